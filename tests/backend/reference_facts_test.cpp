// Every game fact the plugin and the simulated game compile with, held against the published
// layouts themselves: the test reads the reference's headers at run time (the VR branch of each,
// as the game's VR build sees it) and finds each fact the table in reference_facts.h names.
// Transcribing a value twice cannot catch a wrong reading; asking the reference each time can.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "tests/backend/reference_facts.h"

namespace SkyrimVR_Korvane::reference {
namespace {

namespace fs = std::filesystem;

// --- Reading a header as the VR build sees it ---------------------------------------------------

// The VR build defines SKYRIMVR and nothing else the branches test (no AE, no IntelliSense).
bool MacroDefined(const std::string& name) {
    return name == "SKYRIMVR";
}

std::string Trim(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) {
        return {};
    }
    const auto end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

// Keeps the lines of the active branches; drops the directives themselves. Conditions other than
// `#ifdef`/`#ifndef` (none of the files the table reads test SKYRIMVR that way) count as true,
// except `#if 0`.
std::string ActiveBranches(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    std::string kept;
    std::vector<std::pair<bool, bool>> stack;  // (this branch active, parent active)
    auto active = [&] { return stack.empty() || stack.back().first; };
    while (std::getline(lines, line)) {
        const std::string code = Trim(line);
        if (!code.empty() && code[0] == '#') {
            std::string directive = Trim(code.substr(1));
            std::istringstream words(directive);
            std::string keyword, argument;
            words >> keyword >> argument;
            if (keyword == "ifdef" || keyword == "ifndef" || keyword == "if") {
                bool condition = true;
                if (keyword == "ifdef") {
                    condition = MacroDefined(argument);
                } else if (keyword == "ifndef") {
                    condition = !MacroDefined(argument);
                } else if (argument == "0") {
                    condition = false;
                }
                const bool parent = active();
                stack.emplace_back(parent && condition, parent);
                continue;
            }
            if (keyword == "else" && !stack.empty()) {
                stack.back().first = stack.back().second && !stack.back().first;
                continue;
            }
            if (keyword == "endif" && !stack.empty()) {
                stack.pop_back();
                continue;
            }
            if (keyword == "elif") {
                // None in the files read; taking none of its branch keeps the reading strict.
                if (!stack.empty()) {
                    stack.back().first = false;
                }
                continue;
            }
        }
        if (active()) {
            kept += line;
            kept += '\n';
        }
    }
    return kept;
}

// The same text with each comment blanked (line breaks kept), so braces and semicolons in
// comments do not count and positions stay the same.
std::string WithoutComments(const std::string& text) {
    std::string code = text;
    for (size_t i = 0; i + 1 < code.size(); ++i) {
        if (code[i] == '/' && code[i + 1] == '/') {
            while (i < code.size() && code[i] != '\n') {
                code[i++] = ' ';
            }
        } else if (code[i] == '/' && code[i + 1] == '*') {
            while (i + 1 < code.size() && !(code[i] == '*' && code[i + 1] == '/')) {
                if (code[i] != '\n') {
                    code[i] = ' ';
                }
                ++i;
            }
            code[i] = ' ';
            if (i + 1 < code.size()) {
                code[i + 1] = ' ';
            }
        } else if (code[i] == '"') {
            ++i;
            while (i < code.size() && code[i] != '"') {
                i += code[i] == '\\' ? 2 : 1;
            }
        }
    }
    return code;
}

struct Header {
    std::string text;  // the active branches, comments kept
    std::string code;  // the same with comments blanked
};

class Reference {
public:
    explicit Reference(fs::path root) : root_(std::move(root)) {}

    // Paths name the reference's top folders; a bare path is under commonlibvr's include/RE/.
    const Header& Read(const std::string& path) {
        const auto known = headers_.find(path);
        if (known != headers_.end()) {
            return known->second;
        }
        const bool fromRoot = path.starts_with("sksevr/") || path.starts_with("commonlibvr/") ||
                              path.starts_with("other-plugins/");
        const fs::path file = fromRoot ? root_ / path : root_ / "commonlibvr/include/RE" / path;
        std::ifstream in(file);
        if (!in) {
            throw std::runtime_error("no file " + file.string());
        }
        std::stringstream whole;
        whole << in.rdbuf();
        Header header;
        header.text = ActiveBranches(whole.str());
        header.code = WithoutComments(header.text);
        return headers_.emplace(path, std::move(header)).first->second;
    }

    bool Has(const std::string& path) const {
        return fs::exists(root_ / "commonlibvr/include/RE" / path);
    }

private:
    fs::path root_;
    std::map<std::string, Header> headers_;
};

[[noreturn]] void Fail(const std::string& why) {
    throw std::runtime_error(why);
}

// A number as the headers write it: hexadecimal after 0x, else decimal (a leading zero is no
// octal there); anything left over is no number.
uint64_t Number(const std::string& text) {
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    size_t used = 0;
    const uint64_t value = std::stoull(hex ? text.substr(2) : text, &used, hex ? 16 : 10);
    if (used != text.size() - (hex ? 2 : 0)) {
        Fail("no number '" + text + "'");
    }
    return value;
}

// --- Finding a record and what it holds --------------------------------------------------------

// A record in the header: its heading (names and bases) and its body between the braces.
struct Region {
    size_t headingBegin = 0;
    size_t bodyBegin = 0;  // after the opening brace
    size_t bodyEnd = 0;    // at the closing brace
};

size_t MatchingBrace(const std::string& code, size_t open) {
    int depth = 0;
    for (size_t i = open; i < code.size(); ++i) {
        if (code[i] == '{') {
            ++depth;
        } else if (code[i] == '}' && --depth == 0) {
            return i;
        }
    }
    Fail("unbalanced braces");
}

// The first definition (not a declaration) of class, struct, union, enum or namespace `name`
// inside [begin, end).
std::optional<Region> FindDefinition(const std::string& code, const std::string& name, size_t begin,
                                     size_t end) {
    const std::regex heading("\\b(class|struct|union|enum|namespace)\\s+(class\\s+|struct\\s+)?" +
                             name + "\\b");
    auto from = code.cbegin() + static_cast<std::ptrdiff_t>(begin);
    const auto until = code.cbegin() + static_cast<std::ptrdiff_t>(end);
    std::smatch found;
    while (std::regex_search(from, until, found, heading)) {
        const size_t at = static_cast<size_t>(found[0].first - code.cbegin());
        const size_t stop = code.find_first_of(";{", at);
        if (stop != std::string::npos && stop < end && code[stop] == '{') {
            return Region{at, stop + 1, MatchingBrace(code, stop)};
        }
        from = found[0].second;
    }
    return std::nullopt;
}

// `A::B` is B defined inside A (a nested class or a namespace).
Region FindRecord(const Header& header, const std::string& path) {
    size_t begin = 0;
    size_t end = header.code.size();
    std::optional<Region> region;
    size_t start = 0;
    while (true) {
        const size_t separator = path.find("::", start);
        const std::string name = path.substr(start, separator - start);
        region = FindDefinition(header.code, name, begin, end);
        if (!region) {
            Fail("no definition of " + path);
        }
        if (separator == std::string::npos) {
            return *region;
        }
        begin = region->bodyBegin;
        end = region->bodyEnd;
        start = separator + 2;
    }
}

// The lines of a region's body at its own depth (not inside a nested record or function body),
// each with its comment's text.
struct BodyLine {
    std::string code;
    std::string comment;
};

std::vector<BodyLine> OwnLines(const Header& header, const Region& region) {
    std::vector<BodyLine> lines;
    int depth = 0;
    size_t lineBegin = region.bodyBegin;
    for (size_t i = region.bodyBegin; i <= region.bodyEnd; ++i) {
        const bool lineEnds = i == region.bodyEnd || header.code[i] == '\n';
        if (!lineEnds) {
            continue;
        }
        const std::string code = header.code.substr(lineBegin, i - lineBegin);
        const std::string text = header.text.substr(lineBegin, i - lineBegin);
        const int depthAtStart = depth;
        for (const char c : code) {
            depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        }
        if (depthAtStart == 0) {
            // A comment is where the text has "//" and the code only blanks.
            size_t comment = std::string::npos;
            for (size_t j = 0; j + 1 < text.size(); ++j) {
                if (text[j] == '/' && text[j + 1] == '/' && code[j] == ' ') {
                    comment = j;
                    break;
                }
            }
            lines.push_back({code, comment == std::string::npos ? "" : text.substr(comment + 2)});
        }
        lineBegin = i + 1;
    }
    return lines;
}

std::optional<uint64_t> LeadingHex(const std::string& comment) {
    static const std::regex hex("^\\s*([0-9A-Fa-f]+)\\b");
    std::smatch found;
    if (!std::regex_search(comment, found, hex)) {
        return std::nullopt;
    }
    return std::stoull(found[1].str(), nullptr, 16);
}

// An offset comment: its leading number, or the number after "VR" where it gives the VR build's
// own ("// 110 VR 138").
std::optional<uint64_t> OffsetComment(const std::string& comment) {
    static const std::regex vr("\\bVR\\s+([0-9A-Fa-f]+)\\b");
    std::smatch found;
    if (std::regex_search(comment, found, vr)) {
        return std::stoull(found[1].str(), nullptr, 16);
    }
    return LeadingHex(comment);
}

std::string LastName(const std::string& path) {
    const size_t separator = path.rfind("::");
    return separator == std::string::npos ? path : path.substr(separator + 2);
}

// A member's offset: the file's `static_assert(offsetof(Record, member) == N)` where it has one,
// else the offset comment of the member's declaration in the record.
uint64_t FieldOffset(const Header& header, const std::string& record, const std::string& member) {
    const std::regex asserted("offsetof\\(\\s*(\\w+::)*" + LastName(record) + "\\s*,\\s*" + member +
                              "\\s*\\)\\s*==\\s*(0x[0-9A-Fa-f]+|\\d+)");
    std::smatch found;
    if (std::regex_search(header.code, found, asserted)) {
        return Number(found[2].str());
    }
    const std::regex declared("^[^(){}=]*[\\s*&>]" + member +
                              "\\s*(\\[[^\\]]*\\])?\\s*(\\{[^}]*\\})?\\s*(=[^;]*)?;");
    for (const BodyLine& line : OwnLines(header, FindRecord(header, record))) {
        if (std::regex_search(line.code, declared)) {
            if (const auto offset = OffsetComment(line.comment)) {
                return *offset;
            }
            Fail(record + "::" + member + " has no offset comment");
        }
    }
    Fail("no member " + record + "::" + member);
}

// A base's offset: the comment on its line in the record's heading.
uint64_t BaseOffset(const Header& header, const std::string& record, const std::string& base) {
    const Region region = FindRecord(header, record);
    std::istringstream heading(
        header.text.substr(region.headingBegin, region.bodyBegin - region.headingBegin));
    // The base as a whole name (`public X,`), not part of another base's name or arguments.
    const std::string escaped = std::regex_replace(base, std::regex("[<>*]"), "\\$&");
    const std::regex named("(public|protected|private|virtual)\\s+(\\w+::)*" + escaped +
                           "\\s*(,|$)");
    std::string line;
    while (std::getline(heading, line)) {
        const size_t comment = line.find("//");
        if (comment != std::string::npos &&
            std::regex_search(Trim(line.substr(0, comment)), named)) {
            if (const auto offset = LeadingHex(line.substr(comment + 2))) {
                return *offset;
            }
        }
    }
    Fail("no base " + base + " of " + record);
}

uint64_t RecordSize(const Header& header, const std::string& record) {
    const std::regex asserted("sizeof\\(\\s*(\\w+::)*" + LastName(record) +
                              "\\s*(<[^()]*>)?\\s*\\)\\s*==\\s*(0x[0-9A-Fa-f]+|\\d+)");
    std::smatch found;
    if (!std::regex_search(header.code, found, asserted)) {
        Fail("no size asserted for " + record);
    }
    return Number(found[3].str());
}

// The mask of a one-bit field: the widths of the bit fields before it, counted.
uint64_t BitMask(const Header& header, const std::string& record, const std::string& member) {
    const std::regex bitField("\\b(\\w+)\\s*:\\s*(\\d+)\\s*;");
    uint64_t position = 0;
    for (const BodyLine& line : OwnLines(header, FindRecord(header, record))) {
        std::smatch found;
        if (!std::regex_search(line.code, found, bitField)) {
            continue;
        }
        if (found[1].str() == member) {
            return uint64_t{1} << position;
        }
        position += std::stoull(found[2].str());
    }
    Fail("no bit field " + record + "::" + member);
}

// --- Enumerations: each enumerator's value, counted as the compiler counts --------------------

class ExpressionReader {
public:
    ExpressionReader(std::string text, const std::map<std::string, uint64_t>& known)
        : text_(std::regex_replace(text, std::regex("static_cast<[^()]*>"), "")), known_(known) {}

    uint64_t Read() {
        const uint64_t value = Either();
        Skip();
        if (at_ != text_.size()) {
            Fail("cannot read '" + text_ + "'");
        }
        return value;
    }

private:
    void Skip() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) {
            ++at_;
        }
    }
    bool Take(std::string_view token) {
        Skip();
        if (text_.compare(at_, token.size(), token) == 0) {
            at_ += token.size();
            return true;
        }
        return false;
    }
    uint64_t Either() {
        uint64_t value = Shifted();
        while (true) {
            if (Take("|")) {
                value |= Shifted();
            } else if (Take("+")) {
                value += Shifted();
            } else {
                return value;
            }
        }
    }
    uint64_t Shifted() {
        uint64_t value = Single();
        while (Take("<<")) {
            value <<= Single();
        }
        return value;
    }
    uint64_t Single() {
        Skip();
        if (Take("-")) {
            return uint64_t{0} - Single();
        }
        if (Take("(")) {
            const uint64_t value = Either();
            if (!Take(")")) {
                Fail("unbalanced '" + text_ + "'");
            }
            return value;
        }
        const size_t begin = at_;
        while (at_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_')) {
            ++at_;
        }
        const std::string word = text_.substr(begin, at_ - begin);
        if (word.empty()) {
            Fail("cannot read '" + text_ + "'");
        }
        if (std::isdigit(static_cast<unsigned char>(word[0]))) {
            return Number(std::regex_replace(word, std::regex("[uUlL]+$"), ""));
        }
        const auto known = known_.find(word);
        if (known == known_.end()) {
            Fail("unknown name " + word + " in '" + text_ + "'");
        }
        return known->second;
    }

    std::string text_;
    const std::map<std::string, uint64_t>& known_;
    size_t at_ = 0;
};

std::map<std::string, uint64_t> Enumerators(const Header& header, const Region& region) {
    std::map<std::string, uint64_t> values;
    const std::string body =
        header.code.substr(region.bodyBegin, region.bodyEnd - region.bodyBegin);
    uint64_t next = 0;
    std::string item;
    int depth = 0;
    auto finish = [&] {
        const std::string entry = Trim(item);
        item.clear();
        if (entry.empty()) {
            return;
        }
        const size_t equals = entry.find('=');
        const std::string name = Trim(entry.substr(0, equals));
        const uint64_t value = equals == std::string::npos
                                   ? next
                                   : ExpressionReader(entry.substr(equals + 1), values).Read();
        values[name] = value;
        next = value + 1;
    };
    for (const char c : body) {
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (c == ',' && depth == 0) {
            finish();
        } else {
            item += c;
        }
    }
    finish();
    return values;
}

// `Enum.name`, or a bare `name` found in whichever enumeration of the file declares it.
uint64_t EnumeratorValue(const Header& header, const std::string& record,
                         const std::string& member) {
    if (!record.empty()) {
        const auto values = Enumerators(header, FindRecord(header, record));
        const auto found = values.find(member);
        if (found == values.end()) {
            Fail("no enumerator " + record + "::" + member);
        }
        return found->second;
    }
    const std::regex enumeration("\\benum\\b[^;{}]*\\{");
    for (auto it = std::sregex_iterator(header.code.begin(), header.code.end(), enumeration);
         it != std::sregex_iterator(); ++it) {
        const size_t open = static_cast<size_t>(it->position() + it->length() - 1);
        const Region region{static_cast<size_t>(it->position()), open + 1,
                            MatchingBrace(header.code, open)};
        const std::string body =
            header.code.substr(region.bodyBegin, region.bodyEnd - region.bodyBegin);
        if (!std::regex_search(body, std::regex("\\b" + member + "\\b"))) {
            continue;  // another enumeration, which may count from names of other files
        }
        const auto values = Enumerators(header, region);
        const auto found = values.find(member);
        if (found != values.end()) {
            return found->second;
        }
    }
    Fail("no enumerator " + member);
}

// --- Virtual slots, counted with MSVC's rules ------------------------------------------------

// The statements of a record's body at its own depth, comments and access labels dropped; a
// nested record's or an inline function's body ends the statement before it.
std::vector<std::string> OwnStatements(const Header& header, const Region& region) {
    std::string body = header.code.substr(region.bodyBegin, region.bodyEnd - region.bodyBegin);
    body = std::regex_replace(body, std::regex("\\b(public|protected|private)\\s*:(?!:)"), " ");
    std::vector<std::string> statements;
    std::string statement;
    int depth = 0;
    auto finish = [&] {
        const std::string text = Trim(statement);
        statement.clear();
        if (!text.empty()) {
            statements.push_back(text);
        }
    };
    for (const char c : body) {
        if (c == '{') {
            if (depth++ == 0) {
                finish();
            }
        } else if (c == '}') {
            --depth;
        } else if (depth == 0) {
            if (c == ';') {
                finish();
            } else {
                statement += c;
            }
        }
    }
    finish();
    return statements;
}

// One table slot: its function's name, its parameters (as written, blanks dropped) and which of
// the record's declarations of that name it is.
struct Slot {
    std::string name;
    std::string parameters;
    int overload = 0;
    std::string Label() const { return name + "#" + std::to_string(overload); }
};

// The slots a record's own virtual declarations add, overrides left out.
std::vector<Slot> NewSlots(const Header& header, const Region& region) {
    std::vector<Slot> declared;
    std::map<std::string, int> overloads;
    for (const std::string& text : OwnStatements(header, region)) {
        if (!std::regex_search(text, std::regex("^(\\[\\[[^\\]]*\\]\\]\\s*)*virtual\\b")) ||
            std::regex_search(text, std::regex("\\boverride\\b"))) {
            continue;
        }
        std::smatch found;
        Slot slot;
        if (std::regex_search(text, found, std::regex("operator\\s*\\(\\s*\\)\\s*\\(([^)]*)\\)"))) {
            slot.name = "operator()";
        } else if (std::regex_search(text, found, std::regex("(~?\\w+)\\s*\\(([^)]*)\\)"))) {
            slot.name = found[1].str();
        } else {
            continue;
        }
        slot.parameters =
            std::regex_replace(found[found.size() - 1].str(), std::regex("\\s+|\\bvoid\\b"), "");
        slot.overload = overloads[slot.name]++;
        declared.push_back(slot);
    }
    // MSVC puts a function's overloads together, at the first one's place, the last declared
    // first.
    std::vector<Slot> slots;
    std::set<std::string> placed;
    for (const Slot& first : declared) {
        if (!placed.insert(first.name).second) {
            continue;
        }
        std::vector<Slot> group;
        for (const Slot& other : declared) {
            if (other.name == first.name) {
                group.insert(group.begin(), other);
            }
        }
        slots.insert(slots.end(), group.begin(), group.end());
    }
    return slots;
}

// The record's first base, whose table the record's own slots extend; empty without one.
std::string PrimaryBase(const Header& header, const Region& region) {
    const std::string heading =
        header.code.substr(region.headingBegin, region.bodyBegin - 1 - region.headingBegin);
    std::smatch found;
    if (!std::regex_search(heading, found,
                           std::regex(":\\s*(public\\s+|virtual\\s+)*((\\w+::)*)(\\w+)"))) {
        return {};
    }
    return found[4].str();
}

class SlotCounter {
public:
    explicit SlotCounter(Reference& reference) : reference_(reference) {}

    // Every slot of the record's table: its bases' first, in order.
    std::vector<Slot> Slots(const std::string& path, const std::string& record) {
        const Header& header = reference_.Read(path);
        const Region region = FindRecord(header, record);
        std::vector<Slot> slots;
        const std::string base = PrimaryBase(header, region);
        if (!base.empty()) {
            slots = Slots(BaseFile(path, header, base), base);
        }
        // A virtual the bases already have, with the same parameters (the extender writes
        // overrides with `virtual`, not `override`), takes their slot; so does a destructor.
        auto inherited = [&](const Slot& own) {
            for (const Slot& slot : slots) {
                if ((slot.name == own.name && slot.parameters == own.parameters) ||
                    (own.name[0] == '~' && slot.name[0] == '~')) {
                    return true;
                }
            }
            return false;
        };
        std::vector<Slot> added;
        for (const Slot& own : NewSlots(header, region)) {
            if (!inherited(own)) {
                added.push_back(own);
            }
        }
        slots.insert(slots.end(), added.begin(), added.end());
        return slots;
    }

private:
    // A base defined in the same file, else commonlibvr's file for it (<first letter>/<name>.h).
    std::string BaseFile(const std::string& path, const Header& header, const std::string& base) {
        if (FindDefinition(header.code, base, 0, header.code.size())) {
            return path;
        }
        const std::string conventional = std::string(1, base[0]) + "/" + base + ".h";
        if (!path.starts_with("sksevr/") && reference_.Has(conventional)) {
            return conventional;
        }
        Fail("no file for base " + base);
    }

    Reference& reference_;
};

uint64_t SlotOf(Reference& reference, const std::string& path, const std::string& record,
                const std::string& member) {
    const std::string wanted = member.find('#') == std::string::npos ? member + "#0" : member;
    const auto slots = SlotCounter(reference).Slots(path, record);
    for (size_t slot = 0; slot < slots.size(); ++slot) {
        if (slots[slot].Label() == wanted) {
            return slot;
        }
    }
    Fail("no virtual " + record + "::" + member);
}

// An address: the number the declaration named `name` is made from, inside namespace or record
// `scope` when one is given (commonlibvr's Offsets_VR*.h, the extender's Reloc declarations).
uint64_t Address(const Header& header, const std::string& scope, const std::string& name) {
    size_t begin = 0;
    size_t end = header.code.size();
    if (!scope.empty()) {
        const Region region = FindRecord(header, scope);
        begin = region.bodyBegin;
        end = region.bodyEnd;
    }
    const std::regex declared("\\b" + name +
                              "\\s*\\(\\s*(static_cast<[^>]*>\\s*\\()?\\s*(0x[0-9A-Fa-f]+)");
    // The extender's member functions: DEFINE_MEMBER_FN(name, type, address, ...).
    const std::regex member("DEFINE_MEMBER_FN\\(\\s*" + name + "\\s*,[^,]*,\\s*(0x[0-9A-Fa-f]+)");
    std::smatch found;
    const auto from = header.code.cbegin() + static_cast<std::ptrdiff_t>(begin);
    const auto until = header.code.cbegin() + static_cast<std::ptrdiff_t>(end);
    if (std::regex_search(from, until, found, declared)) {
        return Number(found[2].str());
    }
    if (std::regex_search(from, until, found, member)) {
        return Number(found[1].str());
    }
    Fail("no address " + scope + "::" + name);
}

// A member's offset in a plain C record from its members' types (the extender's interfaces carry
// no offset comments): natural alignment, pointers 8 bytes. `sizeof` asks the record's size.
uint64_t TypeSize(const std::string& type) {
    static const std::map<std::string, uint64_t> sizes = {
        {"bool", 1},     {"char", 1},    {"UInt8", 1},    {"SInt8", 1},  {"uint8_t", 1},
        {"UInt16", 2},   {"SInt16", 2},  {"uint16_t", 2}, {"UInt32", 4}, {"SInt32", 4},
        {"uint32_t", 4}, {"int32_t", 4}, {"int", 4},      {"float", 4},  {"PluginHandle", 4},
        {"UInt64", 8},   {"SInt64", 8},  {"uint64_t", 8}, {"double", 8}, {"uintptr_t", 8},
        {"size_t", 8},
    };
    if (type.find('*') != std::string::npos) {
        return 8;
    }
    std::smatch last;
    std::regex_search(type, last, std::regex("(\\w+)\\s*$"));
    const auto known = sizes.find(last[1].str());
    if (known == sizes.end()) {
        Fail("no size known for type '" + type + "'");
    }
    return known->second;
}

uint64_t PlainLayout(const Header& header, const std::string& record, const std::string& member) {
    uint64_t offset = 0;
    uint64_t alignment = 1;
    const std::regex functionPointer("\\(\\s*\\*\\s*(\\w+)\\s*\\)");
    const std::regex plain("^(.*[^\\w])(\\w+)\\s*(\\[\\s*(\\w+)\\s*\\])?$");
    const auto statements = OwnStatements(header, FindRecord(header, record));
    for (const std::string& statement : statements) {
        if (std::regex_search(statement, std::regex("^virtual\\b"))) {
            offset = alignment = 8;  // the record's table comes first
            break;
        }
    }
    for (std::string statement : statements) {
        statement = Trim(std::regex_replace(statement, std::regex("(=[^=]*|\\{[^}]*\\})$"), ""));
        if (std::regex_search(statement,
                              std::regex("^(typedef|using|enum|struct|class|static|friend)\\b"))) {
            continue;
        }
        std::string name;
        uint64_t size = 8;
        uint64_t count = 1;
        std::smatch found;
        if (std::regex_search(statement, found, functionPointer)) {
            name = found[1].str();
        } else if (statement.find('(') != std::string::npos) {
            continue;  // a member function
        } else if (std::regex_match(statement, found, plain)) {
            name = found[2].str();
            size = TypeSize(found[1].str());
            count = found[4].matched ? Number(found[4].str()) : 1;
        } else {
            continue;
        }
        offset = (offset + size - 1) / size * size;
        alignment = std::max(alignment, size);
        if (name == member) {
            return offset;
        }
        offset += size * count;
    }
    if (member == "sizeof") {
        return (offset + alignment - 1) / alignment * alignment;
    }
    Fail("no member " + record + "::" + member);
}

// The length of an array member: its bound, a number or an enumerator of the same file.
uint64_t ArrayLength(const Header& header, const std::string& record, const std::string& member) {
    const std::regex declared("\\b" + member + "\\s*\\[\\s*(\\w+)\\s*\\]");
    for (const std::string& statement : OwnStatements(header, FindRecord(header, record))) {
        std::smatch found;
        if (std::regex_search(statement, found, declared)) {
            const std::string bound = found[1].str();
            return std::isdigit(static_cast<unsigned char>(bound[0]))
                       ? Number(bound)
                       : EnumeratorValue(header, "", bound);
        }
    }
    Fail("no array " + record + "::" + member);
}

// A runtime version the extender defines as MAKE_EXE_VR_VERSION(major, minor, build), packed
// as the file's MAKE_EXE_VERSION_EX does (sub version 1 for VR).
uint64_t RuntimeVersion(const Header& header, const std::string& name) {
    std::smatch found;
    if (!std::regex_search(
            header.code, found,
            std::regex(
                "#define\\s+" + name +
                "\\s+MAKE_EXE_VR_VERSION\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)\\s*\\)"))) {
        Fail("no version " + name);
    }
    return ((Number(found[1].str()) & 0xFF) << 24) | ((Number(found[2].str()) & 0xFF) << 16) |
           ((Number(found[3].str()) & 0xFFF) << 4) | 1;
}

// The value `name = value` gives, wherever the file gives it (a constant or an enumerator).
uint64_t ConstantValue(const Header& header, const std::string& name) {
    std::smatch found;
    if (!std::regex_search(header.code, found, std::regex("\\b" + name + "\\s*=\\s*([^;,}]+)"))) {
        Fail("no value given " + name);
    }
    static const std::map<std::string, uint64_t> kNoNames;
    return ExpressionReader(found[1].str(), kNoNames).Read();
}

// --- One term of a fact's source ---------------------------------------------------------------

// "kind path Record.member", the kinds reference_facts.h describes.
uint64_t ReadTerm(Reference& reference, const std::string& term) {
    std::istringstream words(term);
    std::string kind, path, target;
    words >> kind >> path >> target;
    if (kind == "value") {
        return Number(path);
    }
    const Header& header = reference.Read(path);
    const size_t dot = target.rfind('.');
    const std::string record = dot == std::string::npos ? "" : target.substr(0, dot);
    const std::string member = dot == std::string::npos ? target : target.substr(dot + 1);
    if (kind == "field") {
        return FieldOffset(header, record, member);
    }
    if (kind == "layout") {
        return PlainLayout(header, record, member);
    }
    if (kind == "version") {
        return RuntimeVersion(header, target);
    }
    if (kind == "count") {
        return ArrayLength(header, record, member);
    }
    if (kind == "constant") {
        return ConstantValue(header, target);
    }
    if (kind == "base") {
        return BaseOffset(header, record, member);
    }
    if (kind == "size") {
        return RecordSize(header, target);
    }
    if (kind == "bit") {
        return BitMask(header, record, member);
    }
    if (kind == "enum") {
        return EnumeratorValue(header, record, member);
    }
    if (kind == "slot") {
        return SlotOf(reference, path, record, member);
    }
    if (kind == "address") {
        const size_t scope = target.rfind("::");
        return scope == std::string::npos
                   ? Address(header, "", target)
                   : Address(header, target.substr(0, scope), target.substr(scope + 2));
    }
    Fail("unknown kind " + kind);
}

// A fact's source is one term or several added (a field of a member record: the member's
// offset plus the field's).
uint64_t ReadSource(Reference& reference, const std::string& source) {
    uint64_t total = 0;
    size_t start = 0;
    while (true) {
        const size_t plus = source.find(" + ", start);
        total += ReadTerm(reference, source.substr(start, plus - start));
        if (plus == std::string::npos) {
            return total;
        }
        start = plus + 3;
    }
}

std::string Hex(uint64_t value) {
    std::ostringstream text;
    text << "0x" << std::uppercase << std::hex << value;
    return text.str();
}

// The reference's folder: the build's (the CMake cache variable KORVANE_REFERENCE_DIR), or the
// environment's variable of that name where it is set, so one build can be held against another
// copy of the reference.
fs::path ReferenceFolder() {
    const char* chosen = std::getenv("KORVANE_REFERENCE_DIR");
    return chosen != nullptr && *chosen != '\0' ? fs::path(chosen)
                                                : fs::path(KORVANE_REFERENCE_DIR);
}

// Every fact of the list the reference states, read and compared; a mismatch or a source that
// cannot be read fails, naming the fact and where it was looked for.
void CheckFacts(const std::vector<Fact>& facts) {
    Reference reference(ReferenceFolder());
    for (const Fact& fact : facts) {
        if (fact.source.starts_with("unstated")) {
            EXPECT_GT(fact.source.size(), std::string_view("unstated: ").size())
                << fact.name << ": a fact the reference does not state says why it is held";
            continue;
        }
        uint64_t stated = 0;
        try {
            stated = ReadSource(reference, std::string(fact.source));
        } catch (const std::exception& error) {
            ADD_FAILURE() << fact.name << ": cannot read " << fact.source << ": " << error.what();
            continue;
        }
        EXPECT_EQ(Hex(fact.value), Hex(stated))
            << fact.name << " differs from the reference (" << fact.source << ")";
    }
}

class ReferenceFacts : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::is_directory(ReferenceFolder() / "commonlibvr")) {
            GTEST_SKIP() << "the published layouts are not at " << ReferenceFolder().string()
                         << " (set KORVANE_REFERENCE_DIR to check the game facts against them)";
        }
    }

    static void Check(const std::vector<Fact>& facts) { CheckFacts(facts); }
};

TEST_F(ReferenceFacts, BackendRecordsAgreeWithThePublishedLayouts) {
    Check(BackendFacts());
}

TEST_F(ReferenceFacts, LoaderSideAgreesWithThePublishedLayouts) {
    Check(LoaderFacts());
}

TEST_F(ReferenceFacts, SimulatedGameMemoryAgreesWithThePublishedLayouts) {
    Check(SimulatedGameFacts());
}

// Facts planted off their published values, one kind of reading each: every one must fail.
// (EXPECT_NONFATAL_FAILURE takes no local variables: the plant in hand is a static.)
const std::vector<Fact>& Plants() {
    static const std::vector<Fact> plants = {
        {"field off by one", backend::layout::kProjectileSpell + 1,
         "field P/Projectile.h Projectile.spell"},
        {"field off by 8", sim::records::Actor::race + 8, "field A/Actor.h Actor.race"},
        {"slot moved by one", backend::layout::kMagicItemSlotGetDelivery + 1,
         "slot M/MagicItem.h MagicItem.GetDelivery"},
        {"slot moved by 32", backend::layout::kNiObjectSlotAsNode + 32,
         "slot N/NiObject.h NiObject.AsNode"},
        {"extender's slot moved by one", backend::kRegistrySlotRegisterFunction - 1,
         "slot sksevr/skse64/PapyrusVM.h VMClassRegistry.RegisterFunction"},
        {"base off by 8", backend::kHolderHitSource + 8,
         "base S/ScriptEventSourceHolder.h ScriptEventSourceHolder.BSTEventSource<TESHitEvent>"},
        {"address off by one", GameOffset::kTypeTESForm + 1,
         "address Offsets_VR_RTTI.h RTTI_TESForm"},
        {"enumerator off by one", kInterfaceMessaging + 1,
         "enum sksevr/skse64/PluginAPI.h kInterface_Messaging"},
        {"bit moved by one", backend::layout::kActorState2WantBlocking << 1,
         "bit A/ActorState.h ActorState::ActorState2.wantBlocking"},
        {"size off by 8", backend::kScriptEventSourceHolderSize + 8,
         "size S/ScriptEventSourceHolder.h ScriptEventSourceHolder"},
        {"plain layout off by 8", offsetof(LoaderInterface, QueryInterface) + 8,
         "layout sksevr/skse64/PluginAPI.h SKSEInterface.QueryInterface"},
    };
    return plants;
}

size_t plantInHand = 0;

TEST_F(ReferenceFacts, AFactPlantedOffItsPublishedValueFails) {
    for (plantInHand = 0; plantInHand < Plants().size(); ++plantInHand) {
        SCOPED_TRACE(std::string(Plants()[plantInHand].name));
        EXPECT_NONFATAL_FAILURE(CheckFacts({Plants()[plantInHand]}), "differs from the reference");
    }
}

TEST_F(ReferenceFacts, NamesHandedToThePlatformAreThePublishedOnes) {
    Reference reference(ReferenceFolder());
    for (const TextFact& fact : TextFacts()) {
        const Header& header = reference.Read(std::string(fact.path));
        std::smatch found;
        const std::regex given("\\b" + std::string(fact.declaration) + "\\s*=\\s*\"([^\"]*)\"");
        ASSERT_TRUE(std::regex_search(header.text, found, given))
            << fact.name << ": no " << fact.declaration << " in " << fact.path;
        EXPECT_EQ(fact.text, found[1].str()) << fact.name << " differs from " << fact.path;
    }
}

// The names the backend holds the rig's nodes to: each the name sksevr gives the entry (its
// enumerator of PlayerCharacter::Node without kNode_, or the skeleton's name in its comment), or
// the name of commonlibvr's member at the entry's place.
TEST_F(ReferenceFacts, TheRigsNodeNamesAreThePublishedOnes) {
    Reference reference(ReferenceFolder());
    const std::string extender = reference.Read("sksevr/skse64/GameReferences.h").text;
    const std::string library = reference.Read("P/PlayerCharacter.h").text;
    const size_t open = extender.find('{', extender.find("enum Node"));
    const size_t close = extender.find("};", open);  // a comment inside holds a lone brace
    ASSERT_NE(close, std::string::npos) << "no PlayerCharacter::Node in sksevr";
    std::vector<std::string> enumerators;
    std::istringstream body(extender.substr(open + 1, close - open - 1));
    for (std::string line; std::getline(body, line);) {
        if (line.find("kNode_") != std::string::npos) {
            enumerators.push_back(line);
        }
    }
    for (const backend::layout::RigNodeName& wanted : backend::layout::kRigNodeNames) {
        ASSERT_LT(wanted.entry, enumerators.size());
        const std::string& line = enumerators[wanted.entry];
        std::ostringstream place;
        place << std::uppercase << std::hex << backend::layout::kPlayerRigNodes + 8 * wanted.entry;
        for (const char* name : {wanted.name, wanted.otherName}) {
            if (name == nullptr) {
                continue;
            }
            const std::string text = name;
            const size_t comment = line.find("//");
            const bool byExtender =
                line.find("kNode_" + text + ",") != std::string::npos ||
                (comment != std::string::npos && line.find(text, comment) != std::string::npos);
            const std::regex member("\\b" + text + ";\\s*// " + place.str() + "\\b");
            const bool byLibrary = std::regex_search(library, member);
            EXPECT_TRUE(byExtender || byLibrary)
                << "entry " << wanted.entry << ": neither reference names its node " << text;
        }
    }
}

// The parser itself, on small texts whose answers are plain: the branches, the counting rules.
TEST(ReferenceReading, KeepsTheVrBranchOnly) {
    const std::string text =
        "a\n#ifndef SKYRIMVR\nflat\n#else\nvr\n#endif\n#ifdef SKYRIMVR\nvr2\n#endif\n"
        "#ifdef SKYRIM_SUPPORT_AE\nae\n#else\nse\n#endif\n#if 0\nnever\n#endif\n";
    EXPECT_EQ(ActiveBranches(text), "a\nvr\nvr2\nse\n");
}

TEST(ReferenceReading, CountsSlotsAsMsvcLaysThemOut) {
    Header header;
    header.text =
        "class A {\npublic:\n virtual ~A();\n virtual void F(int);\n virtual void G();\n"
        " virtual void F(float);\n virtual void H() { return; }\n void I();\n};\n";
    header.code = WithoutComments(header.text);
    std::vector<std::string> labels;
    for (const Slot& slot : NewSlots(header, FindRecord(header, "A"))) {
        labels.push_back(slot.Label());
    }
    const std::vector<std::string> expected = {"~A#0", "F#1", "F#0", "G#0", "H#0"};
    EXPECT_EQ(labels, expected);
}

// A derived record's slots follow its bases' (found in commonlibvr's <letter>/<name>.h); an
// override, marked or (as the extender writes it) redeclared with the same parameters, adds none;
// the same name with other parameters does; a VR-only virtual counts only in the VR branch.
TEST(ReferenceReading, CountsTheBasesSlotsFirst) {
    const fs::path root =
        fs::temp_directory_path() / ("korvane_reference_" + std::to_string(getpid()));
    fs::create_directories(root / "commonlibvr/include/RE/B");
    fs::create_directories(root / "commonlibvr/include/RE/D");
    std::ofstream(root / "commonlibvr/include/RE/B/Base.h")
        << "class Base {\npublic:\n virtual ~Base();\n virtual void Load(int a);\n};\n";
    std::ofstream(root / "commonlibvr/include/RE/D/Derived.h")
        << "class Derived : public Base {\npublic:\n ~Derived() override;\n"
           " void Load(int a) override;\n virtual void Load(int a, bool b);\n"
           "#ifdef SKYRIMVR\n virtual void OnlyInVr();\n#endif\n#ifndef SKYRIMVR\n"
           " virtual void OnlyFlat();\n#endif\n virtual ~Derived();\n virtual void Find();\n};\n";
    Reference reference(root);
    std::vector<std::string> labels;
    for (const Slot& slot : SlotCounter(reference).Slots("D/Derived.h", "Derived")) {
        labels.push_back(slot.Label());
    }
    fs::remove_all(root);
    const std::vector<std::string> expected = {"~Base#0", "Load#0", "Load#0", "OnlyInVr#0",
                                               "Find#0"};
    EXPECT_EQ(labels, expected);
}

TEST(ReferenceReading, CountsEnumeratorsAndBitFields) {
    Header header;
    header.text =
        "enum class E { kA, kB = 0x10, kC, kD = static_cast<int>(kA) + 4, kE = 1 << 3 };\n"
        "struct S {\n unsigned a: 2;  // 0:00\n unsigned b: 1;\n};\n";
    header.code = WithoutComments(header.text);
    EXPECT_EQ(EnumeratorValue(header, "E", "kC"), 0x11U);
    EXPECT_EQ(EnumeratorValue(header, "", "kD"), 4U);
    EXPECT_EQ(EnumeratorValue(header, "E", "kE"), 8U);
    EXPECT_EQ(BitMask(header, "S", "b"), 4U);
}

}  // namespace
}  // namespace SkyrimVR_Korvane::reference
