/*
 * Reads a script source in two passes: Tokenize turns the whole text into tokens, then
 * SourceReader walks them once, left to right, to fill a ScriptDeclaration. Line ends stay in the
 * token list because they finish a declaration, while comments and continuations vanish before the
 * reader sees them. The reader shares one position between its methods, and each method leaves it
 * just behind what it took. The first problem ends the reading with a SourceError that carries a
 * line, so no partial declaration is returned.
 */
#include "tools/pex/papyrus_source.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace SkyrimVR_Korvane::pex {
namespace {

// The reader accepts no kLiteral anywhere; the kind exists so that a number or quoted text can be
// named in an error.
enum class TokenKind { kWord, kDoc, kSymbol, kLiteral, kEndOfLine };

// The text is spelled as in the source, except that a doc string comes without its braces and a
// line end is empty. The line is the one the token starts on, counted from 1.
struct Token {
    TokenKind kind;
    std::string text;
    int line;
};

// The cast matters: the character functions are undefined for negative values, which a plain char
// may hold for bytes above 127.
bool IsWordStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool IsWordPart(char c) {
    return IsWordStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The keyword must be given in lower case, since only the token's side is lowered. The kind is
// checked too, so a doc string reading "global" is no flag.
bool Is(const Token& token, const char* keyword) {
    return token.kind == TokenKind::kWord && Lower(token.text) == keyword;
}

std::string Describe(const Token& token) {
    switch (token.kind) {
        case TokenKind::kEndOfLine:
            return "the end of the line";
        case TokenKind::kDoc:
            return "a {doc string}";
        default:
            return "'" + token.text + "'";
    }
}

// Splits the source into words, symbols, doc strings and line ends; comments and line
// continuations are dropped here.
std::vector<Token> Tokenize(const std::string& text) {
    std::vector<Token> tokens;
    int line = 1;
    size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '\n') {
            // The token gets the number of the line it ends, so it is pushed before the count goes
            // up.
            tokens.push_back({TokenKind::kEndOfLine, "", line});
            ++line;
            ++at;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            ++at;
        } else if (c == '\\') {
            // A line continuation: only blanks may follow it on its line.
            size_t next = at + 1;
            while (next < text.size() &&
                   (text[next] == ' ' || text[next] == '\t' || text[next] == '\r')) {
                ++next;
            }
            // Reaching the end of the text here is accepted, so a backslash may be the last thing
            // in the source.
            if (next < text.size() && text[next] != '\n') {
                throw SourceError(line, "a '\\' must end its line");
            }
            // Steps over the newline without a kEndOfLine token, which is what joins the two
            // lines. At the end of the text this lands one past the size, and the loop condition
            // still stops there.
            at = next + 1;
            ++line;
        } else if (c == ';' && at + 1 < text.size() && text[at + 1] == '/') {
            const int opened = line;
            // The search starts behind both opening characters, so the slash of ';/' cannot also
            // serve as the start of '/;'.
            const size_t end = text.find("/;", at + 2);
            if (end == std::string::npos) {
                throw SourceError(opened, "the comment opened with ';/' is never closed with '/;'");
            }
            line += static_cast<int>(std::count(text.begin() + at, text.begin() + end, '\n'));
            at = end + 2;
        } else if (c == ';') {
            // Stops on the newline without taking it, so the line still gets its kEndOfLine token.
            while (at < text.size() && text[at] != '\n') {
                ++at;
            }
        } else if (c == '{') {
            const int opened = line;
            const size_t end = text.find('}', at + 1);
            if (end == std::string::npos) {
                throw SourceError(opened, "the doc string opened with '{' is never closed");
            }
            // The token carries the opening line, even when the text runs over several; the
            // newlines inside are added to the count afterwards.
            tokens.push_back({TokenKind::kDoc, text.substr(at + 1, end - at - 1), opened});
            line += static_cast<int>(std::count(text.begin() + at, text.begin() + end, '\n'));
            at = end + 1;
        } else if (IsWordStart(c)) {
            const size_t start = at;
            while (at < text.size() && IsWordPart(text[at])) {
                ++at;
            }
            tokens.push_back({TokenKind::kWord, text.substr(start, at - start), line});
        } else if (std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.') {
            // A number: no declaration takes one, but reading it lets the refusal say why.
            const size_t start = at;
            // Letters are taken as well, so 0x1F or -1.5 becomes one token and is shown whole in
            // the message.
            while (at < text.size() &&
                   (IsWordPart(text[at]) || text[at] == '.' || text[at] == '-')) {
                ++at;
            }
            tokens.push_back({TokenKind::kLiteral, text.substr(start, at - start), line});
        } else if (c == '"') {
            // Whichever comes first decides: a newline before the closing quote means the text is
            // unclosed. Backslashes have no special meaning here.
            const size_t end = text.find_first_of("\"\n", at + 1);
            if (end == std::string::npos || text[end] != '"') {
                throw SourceError(line, "the text opened with '\"' is not closed on its line");
            }
            tokens.push_back({TokenKind::kLiteral, text.substr(at, end - at + 1), line});
            at = end + 1;
        } else if (c == '(' || c == ')' || c == ',' || c == '[' || c == ']' || c == '=') {
            tokens.push_back({TokenKind::kSymbol, std::string(1, c), line});
            ++at;
        } else {
            // A byte that cannot be printed is shown by number. A file that starts with a UTF-8
            // byte order mark, for instance, is refused with "byte 239".
            const std::string shown = std::isprint(static_cast<unsigned char>(c))
                                          ? std::string(1, c)
                                          : "byte " + std::to_string(static_cast<unsigned char>(c));
            throw SourceError(line, "unexpected character '" + shown + "'");
        }
    }
    // This closing token is always added, even after a final newline. It ends a last line that has
    // no newline, and it guarantees the reader a token to look at, even for an empty source.
    tokens.push_back({TokenKind::kEndOfLine, "", line});
    return tokens;
}

// A doc string keeps its text without the blanks around it, as the game's compiler does.
std::string TrimDoc(const std::string& doc) {
    // A doc string of blanks alone becomes empty, the same result as having none. For "  ab " the
    // first kept index is 2 and the last is 3, so two characters are copied.
    const size_t first = doc.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return "";
    }
    const size_t last = doc.find_last_not_of(" \t\r\n");
    return doc.substr(first, last - first + 1);
}

// A one-pass reader that looks at most one token ahead. The token list does not change after
// construction, so the references that Peek and Next return stay valid while later tokens are
// read.
class SourceReader {
public:
    SourceReader(std::vector<Token> tokens, const std::string& fileStem)
        : tokens_(std::move(tokens)), fileStem_(fileStem) {}

    // Meant to be called once per reader, since the position and the collected script are not put
    // back. The Scriptname line has to come first, and every further entry must be a function
    // declaration.
    ScriptDeclaration Read() {
        SkipEmptyLines();
        if (AtEnd()) {
            throw SourceError(1, "the source has no Scriptname line");
        }
        ReadScriptname();
        std::set<std::string> names;
        while (true) {
            SkipEmptyLines();
            if (AtEnd()) {
                break;
            }
            const Token& first = Peek();
            if (Is(first, "scriptname")) {
                throw SourceError(first.line, "a second Scriptname line");
            }
            if (first.kind == TokenKind::kDoc) {
                throw SourceError(first.line,
                                  "a {doc string} belongs right after the Scriptname line or a "
                                  "function declaration");
            }
            NativeFunction function = ReadFunction();
            // Names are compared in lower case but stored as written, so Play and PLAY collide.
            // The checks run after the whole declaration is read, which is why they report line_,
            // its first line.
            const std::string key = Lower(function.name);
            if (key == "getstate" || key == "gotostate") {
                throw SourceError(line_, "'" + function.name +
                                             "' is written into every script by the compiler "
                                             "itself and cannot be declared");
            }
            if (!names.insert(key).second) {
                throw SourceError(line_, "the function '" + function.name +
                                             "' is declared twice (names ignore case)");
            }
            script_.functions.push_back(std::move(function));
        }
        return script_;
    }

private:
    const Token& Peek() const { return tokens_[at_]; }
    // True already on the last token, because that is the line end Tokenize adds and not something
    // from the source.
    bool AtEnd() const { return at_ + 1 >= tokens_.size(); }
    // The last token is returned but never stepped over, so further calls give that same line end
    // again and cannot run off the list.
    const Token& Next() {
        const Token& token = tokens_[at_];
        if (at_ + 1 < tokens_.size()) {
            ++at_;
        }
        return token;
    }

    void SkipEmptyLines() {
        while (!AtEnd() && Peek().kind == TokenKind::kEndOfLine) {
            ++at_;
        }
    }

    std::string ExpectName(const char* what) {
        const Token& token = Next();
        if (token.kind != TokenKind::kWord) {
            throw SourceError(token.line,
                              std::string("expected ") + what + ", found " + Describe(token));
        }
        return token.text;
    }

    void ExpectSymbol(const char* symbol) {
        const Token& token = Next();
        if (token.kind != TokenKind::kSymbol || token.text != symbol) {
            throw SourceError(token.line,
                              std::string("expected '") + symbol + "', found " + Describe(token));
        }
    }

    void ExpectEndOfLine() {
        const Token& token = Next();
        if (token.kind != TokenKind::kEndOfLine) {
            throw SourceError(token.line,
                              "unexpected " + Describe(token) + " at the end of the line");
        }
    }

    // A {doc string} on the same line or the next one that is not empty.
    std::string ReadOptionalDoc() {
        if (Peek().kind == TokenKind::kDoc) {
            std::string doc = TrimDoc(Next().text);
            // Nothing may follow the closing brace on its line, not even another doc string.
            ExpectEndOfLine();
            return doc;
        }
        ExpectEndOfLine();
        // Blank lines are passed over in the search for a doc string. When none follows they stay
        // consumed, which does no harm because Read skips empty lines before each declaration
        // anyway.
        SkipEmptyLines();
        if (Peek().kind == TokenKind::kDoc) {
            std::string doc = TrimDoc(Next().text);
            ExpectEndOfLine();
            return doc;
        }
        return "";
    }

    void ReadScriptname() {
        const Token& keyword = Next();
        line_ = keyword.line;
        if (!Is(keyword, "scriptname")) {
            throw SourceError(keyword.line, "the source must begin with a Scriptname line, found " +
                                                Describe(keyword));
        }
        script_.className = ExpectName("the script's name after Scriptname");
        // The script's name must match the file's stem, ignoring case: a script named Foo may be
        // in foo.psc.
        if (Lower(script_.className) != Lower(fileStem_)) {
            throw SourceError(line_, "the script '" + script_.className +
                                         "' must be in a file of its own name, not '" + fileStem_ +
                                         ".psc'");
        }
        // Flags run until the first token that is no word. ReadOptionalDoc then takes a doc string
        // or the line end and refuses everything else. Hidden given twice is accepted, as it sets
        // the same bits again.
        while (Peek().kind == TokenKind::kWord) {
            const Token& flag = Next();
            if (Is(flag, "hidden")) {
                script_.userFlags |= kHiddenFlag;
            } else if (Is(flag, "conditional")) {
                script_.userFlags |= kConditionalFlag;
            } else if (Is(flag, "extends")) {
                throw SourceError(flag.line,
                                  "'extends' is not taken: a script of global native functions "
                                  "extends nothing");
            } else {
                throw SourceError(flag.line, "unknown script flag " + Describe(flag) +
                                                 " (Hidden and Conditional are taken)");
            }
        }
        script_.doc = ReadOptionalDoc();
    }

    // One of the four types a native function of these scripts takes or returns.
    std::string ReadType(const Token& token) {
        static const char* const kTypes[] = {"bool", "int", "float", "string"};
        // Matching ignores case, but the type is returned in the source's own spelling, so INT
        // stays INT in the declaration.
        const std::string key = Lower(token.text);
        if (std::find(std::begin(kTypes), std::end(kTypes), key) == std::end(kTypes)) {
            throw SourceError(token.line, "the type " + Describe(token) +
                                              " is not taken (Bool, Int, Float and String are)");
        }
        // The type token must already be taken when this method is called, because the next token
        // is what shows whether an array is meant.
        if (Peek().kind == TokenKind::kSymbol && Peek().text == "[") {
            throw SourceError(Peek().line, "arrays are not taken");
        }
        return token.text;
    }

    NativeFunction ReadFunction() {
        NativeFunction function;
        const Token& first = Next();
        line_ = first.line;
        if (first.kind != TokenKind::kWord) {
            throw SourceError(first.line, "expected a Global Native function declaration, found " +
                                              Describe(first));
        }
        // With no type in front the first word is Function itself, and the return type is recorded
        // as None.
        if (Is(first, "function")) {
            function.returnType = "None";
        } else {
            // The type is judged only once Function is seen to follow it. A line such as Event
            // OnInit() is therefore refused as not being a declaration, and not for an unknown
            // type called Event.
            if (Peek().kind == TokenKind::kWord && Is(Peek(), "function")) {
                function.returnType = ReadType(first);
                Next();
            } else if (Peek().kind == TokenKind::kSymbol && Peek().text == "[") {
                ReadType(first);  // names the unknown type first, else refuses the array
                throw SourceError(Peek().line, "arrays are not taken");
            } else {
                throw SourceError(
                    first.line,
                    "expected a Global Native function declaration, found " + Describe(first));
            }
        }
        function.name = ExpectName("the function's name");
        ExpectSymbol("(");
        std::set<std::string> parameterNames;
        // An empty list is handled apart, because the loop below demands a parameter on every
        // turn. That also refuses a trailing comma: in (Int a, ) the token after the comma is no
        // type word.
        if (Peek().kind == TokenKind::kSymbol && Peek().text == ")") {
            Next();
        } else {
            while (true) {
                NativeParameter parameter;
                const Token& type = Next();
                if (type.kind != TokenKind::kWord) {
                    throw SourceError(type.line,
                                      "expected a parameter's type, found " + Describe(type));
                }
                parameter.type = ReadType(type);
                parameter.name = ExpectName("the parameter's name");
                if (Peek().kind == TokenKind::kSymbol && Peek().text == "=") {
                    throw SourceError(Peek().line, "default values of parameters are not taken");
                }
                // The set belongs to this one function, so different functions may use the same
                // parameter names.
                if (!parameterNames.insert(Lower(parameter.name)).second) {
                    throw SourceError(type.line, "the parameter '" + parameter.name +
                                                     "' is named twice (names ignore case)");
                }
                function.parameters.push_back(std::move(parameter));
                const Token& separator = Next();
                if (separator.kind == TokenKind::kSymbol && separator.text == ")") {
                    break;
                }
                if (separator.kind != TokenKind::kSymbol || separator.text != ",") {
                    throw SourceError(separator.line,
                                      "expected ',' or ')', found " + Describe(separator));
                }
            }
        }
        bool global = false;
        bool native = false;
        while (Peek().kind == TokenKind::kWord) {
            const Token& flag = Next();
            // For an unknown word this refers to native, but the next check throws before the
            // reference is read or written. Global and Native may come in either order, each once.
            bool& seen = Is(flag, "global") ? global : native;
            if (!Is(flag, "global") && !Is(flag, "native")) {
                throw SourceError(flag.line, "unknown function flag " + Describe(flag) +
                                                 " (Global and Native are taken)");
            }
            if (seen) {
                throw SourceError(flag.line, "the flag " + Describe(flag) + " is given twice");
            }
            seen = true;
        }
        if (!global || !native) {
            throw SourceError(line_, "the function '" + function.name + "' must be Global Native" +
                                         " (only declarations of the plugin's functions are "
                                         "taken, no script code)");
        }
        function.doc = ReadOptionalDoc();
        return function;
    }

    std::vector<Token> tokens_;
    std::string fileStem_;
    size_t at_ = 0;
    int line_ = 1;  // the line of the declaration being read
    ScriptDeclaration script_;
};

}  // namespace

// The stem is the file name without its folder and extension. A SourceError from either pass goes
// through to the caller, who adds the file's name to the line it carries.
ScriptDeclaration ReadPapyrusSource(const std::string& text, const std::string& fileStem) {
    return SourceReader(Tokenize(text), fileStem).Read();
}

}  // namespace SkyrimVR_Korvane::pex
