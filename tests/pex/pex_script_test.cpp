// The compiled game scripts the build makes from papyrus/, read back field by field, and the
// compiler's refusal of sources it does not take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "tools/pex/papyrus_source.h"
#include "tools/pex/pex_reader.h"
#include "tools/pex/pex_writer.h"

namespace SkyrimVR_Korvane::pex {
namespace {

// A file that cannot be opened records a failure and yields an empty vector. The check has to be
// an EXPECT, because an ASSERT cannot stand in a function that returns a value; the caller's own
// size check then ends the test.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    // Stream buffer iterators take the raw bytes. An istream_iterator would skip every byte that
    // looks like white space and so shift all the fields after it.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One row for each built script. The class name also gives the .pex and .psc file names and the
// suffix of the test's name, so it must be unique and hold only letters, digits and underscores.
struct ExpectedScript {
    const char* className;
    const char* doc;
    // In the order of declaration, since the test compares them with the file's functions by
    // index.
    std::vector<NativeFunction> natives;
};

// What papyrus/ declares, written out here a second time so that a change on either side shows.
const ExpectedScript kBuiltScripts[] = {
    {"Korvnae_PluginScript",
     "Plays haptic vest effects from game scripts through the SkyrimVR_Korvane plugin.",
     {{"PlayShock",
       "None",
       "",
       {{"effectName", "String"},
        {"angle", "Float"},
        {"vertical", "Float"},
        {"unused", "Float"},
        {"unusedFlag", "Bool"}}}}},
    {"Kovrane_PluginScript",
     "Companion of Korvnae_PluginScript (note the different spelling of the class name).",
     {{"StopShock", "None", "", {{"effectName", "String"}}}}},
};

// The type is compared as well as the text, so a value of another type that holds the same text
// still fails.
void ExpectIdentifier(const PexValue& value, const char* name) {
    EXPECT_EQ(value.type, ValueType::kIdentifier);
    EXPECT_EQ(value.text, name);
}

// Expects the operands in the order method, object, destination of the result. A failed ASSERT
// leaves only this helper, not the test that called it; here it keeps the three indexed reads
// within the vector.
void ExpectCallOnSelf(const PexInstruction& instruction, const char* method) {
    EXPECT_EQ(instruction.opcode, kOpCallMethod);
    ASSERT_EQ(instruction.arguments.size(), 3u);
    ExpectIdentifier(instruction.arguments[0], method);
    ExpectIdentifier(instruction.arguments[1], "self");
    ExpectIdentifier(instruction.arguments[2], "::NoneVar");
    EXPECT_TRUE(instruction.variableArguments.empty());
}

// The two functions the game's compiler writes into the empty state of every script.
void ExpectCompilerFunctions(const PexState& state) {
    // Guards the reads of functions 0 and 1 below. As a failure here returns only from this
    // helper, the caller checks the number of functions again before it indexes them.
    ASSERT_GE(state.functions.size(), 2u);
    const PexFunction& getState = state.functions[0];
    EXPECT_EQ(getState.name, "GetState");
    EXPECT_EQ(getState.returnType, "String");
    EXPECT_EQ(getState.doc, "Function that returns the current state");
    EXPECT_EQ(getState.userFlags, 0u);
    EXPECT_EQ(getState.flags, 0);
    EXPECT_TRUE(getState.parameters.empty());
    EXPECT_TRUE(getState.locals.empty());
    ASSERT_EQ(getState.instructions.size(), 1u);
    EXPECT_EQ(getState.instructions[0].opcode, kOpReturn);
    ASSERT_EQ(getState.instructions[0].arguments.size(), 1u);
    ExpectIdentifier(getState.instructions[0].arguments[0], "::state");

    const PexFunction& gotoState = state.functions[1];
    EXPECT_EQ(gotoState.name, "GotoState");
    EXPECT_EQ(gotoState.returnType, "None");
    EXPECT_EQ(gotoState.doc, "Function that switches this object to the specified state");
    EXPECT_EQ(gotoState.userFlags, 0u);
    EXPECT_EQ(gotoState.flags, 0);
    ASSERT_EQ(gotoState.parameters.size(), 1u);
    EXPECT_EQ(gotoState.parameters[0].name, "newState");
    EXPECT_EQ(gotoState.parameters[0].type, "String");
    ASSERT_EQ(gotoState.locals.size(), 1u);
    EXPECT_EQ(gotoState.locals[0].name, "::NoneVar");
    EXPECT_EQ(gotoState.locals[0].type, "None");
    // The order carries the meaning: onEndState is called while ::state still holds the old name,
    // then newState is assigned, and onBeginState is called with the new name in place. Swapping
    // the assignment with either call would run that call under the wrong state.
    ASSERT_EQ(gotoState.instructions.size(), 3u);
    ExpectCallOnSelf(gotoState.instructions[0], "onEndState");
    EXPECT_EQ(gotoState.instructions[1].opcode, kOpAssign);
    ASSERT_EQ(gotoState.instructions[1].arguments.size(), 2u);
    ExpectIdentifier(gotoState.instructions[1].arguments[0], "::state");
    ExpectIdentifier(gotoState.instructions[1].arguments[1], "newState");
    ExpectCallOnSelf(gotoState.instructions[2], "onBeginState");
}

// Every text the file should name, once: nothing missing from the table and nothing extra.
std::set<std::string> NamesOf(const ExpectedScript& script) {
    // Being a set, this takes a text that several fields share only once, as the string table
    // should. The source file, user and machine names are left out, so the comparison also fails
    // if the header's texts turn up in the table.
    std::set<std::string> names = {
        "hidden",         "conditional",
        script.className, "",
        script.doc,       "GetState",
        "String",         "Function that returns the current state",
        "::state",        "GotoState",
        "None",           "Function that switches this object to the specified state",
        "newState",       "::NoneVar",
        "onEndState",     "self",
        "onBeginState"};
    // Adds what the script's own declarations bring. For StopShock, "None" and "String" are
    // already in the set from the compiler's functions, while "StopShock" and "effectName" are
    // new.
    for (const NativeFunction& function : script.natives) {
        names.insert({function.name, function.returnType, function.doc});
        for (const NativeParameter& parameter : function.parameters) {
            names.insert({parameter.name, parameter.type});
        }
    }
    return names;
}

class BuiltScript : public testing::TestWithParam<ExpectedScript> {};

// Needs the build to have written the .pex files under the binary folder first. The raw start of
// the file is compared before the parsed fields, so a byte order mistake shared by the writer and
// the reader cannot cancel itself out.
TEST_P(BuiltScript, ReadsBackFieldByField) {
    const ExpectedScript& expected = GetParam();
    const std::string className = expected.className;
    const std::string path = std::string(KORVANE_BINARY_DIR) + "/scripts/" + className + ".pex";
    const std::vector<uint8_t> bytes = ReadBytes(path);
    // The header's first eight bytes as the game checks them, big-endian.
    const std::vector<uint8_t> start = {0xFA, 0x57, 0xC0, 0xDE, 0x03, 0x02, 0x00, 0x01};
    // Must come before std::equal, which reads as many bytes from the file as the expected start
    // has and does not check that they exist.
    ASSERT_GE(bytes.size(), start.size());
    EXPECT_TRUE(std::equal(start.begin(), start.end(), bytes.begin()));

    const PexFile file = ReadPex(bytes);
    // The same eight bytes as parsed fields: FA 57 C0 DE is the magic, 03 and 02 are the versions,
    // and 00 01 is the game id 1.
    EXPECT_EQ(file.magic, 0xFA57C0DEu);
    EXPECT_EQ(file.majorVersion, 3);
    EXPECT_EQ(file.minorVersion, 2);
    EXPECT_EQ(file.gameId, 1);
    // Compiled after its source was last changed and before now, unless the build fixed the time.
    const std::string source = std::string(KORVANE_SOURCE_DIR) + "/papyrus/" + className + ".psc";
    // File times have a clock and epoch of their own, so the time is converted to the system clock
    // before it is cut to the whole seconds that compileTime is compared in.
    const auto sourceChanged = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(std::filesystem::last_write_time(source))
            .time_since_epoch());
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // An empty variable counts as unset. With a fixed time the stamp need not lie between the two
    // moments, so the range is checked only without one. The second of slack on each side allows
    // for times cut to whole seconds: a source changed at 100.9 counts as 100, and a stamp from 99
    // on is accepted.
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch == nullptr || !*epoch) {
        EXPECT_GE(static_cast<int64_t>(file.compileTime), sourceChanged.count() - 1);
        EXPECT_LE(static_cast<int64_t>(file.compileTime), now.count() + 1);
    }
    EXPECT_EQ(file.sourceFileName, className + ".psc");
    EXPECT_EQ(file.userName, "SkyrimVR_Korvane");
    EXPECT_EQ(file.machineName, "korvane-pex");

    const std::set<std::string> table(file.strings.begin(), file.strings.end());
    // The set drops repeats, so a smaller set than the list means that a text was stored twice.
    // The order of the table is not checked.
    EXPECT_EQ(table.size(), file.strings.size()) << "a text is in the string table twice";
    EXPECT_EQ(table, NamesOf(expected));

    EXPECT_FALSE(file.hasDebugInfo);
    // The bit is a position, not a mask: hidden at 0 gives 0x1 and conditional at 1 gives 0x2, the
    // values that an object's userFlags combine.
    ASSERT_EQ(file.userFlags.size(), 2u);
    EXPECT_EQ(file.userFlags[0].name, "hidden");
    EXPECT_EQ(file.userFlags[0].bit, 0);
    EXPECT_EQ(file.userFlags[1].name, "conditional");
    EXPECT_EQ(file.userFlags[1].bit, 1);

    ASSERT_EQ(file.objects.size(), 1u);
    const PexObject& object = file.objects[0];
    EXPECT_EQ(object.name, className);
    EXPECT_EQ(object.parent, "");
    EXPECT_EQ(object.doc, expected.doc);
    EXPECT_EQ(object.userFlags, 0x1u);  // Hidden
    EXPECT_EQ(object.autoState, "");
    EXPECT_TRUE(object.variables.empty());
    EXPECT_TRUE(object.properties.empty());
    ASSERT_EQ(object.states.size(), 1u);
    const PexState& state = object.states[0];
    EXPECT_EQ(state.name, "");
    ExpectCompilerFunctions(state);
    // The compiler's two functions come first, so native i sits at index 2 + i: with one native
    // there are three functions and the native is at index 2.
    ASSERT_EQ(state.functions.size(), 2 + expected.natives.size());
    for (size_t i = 0; i < expected.natives.size(); ++i) {
        const NativeFunction& native = expected.natives[i];
        const PexFunction& function = state.functions[2 + i];
        // Puts the native's name into every failure message of this pass, which would otherwise
        // show only the compared values.
        SCOPED_TRACE(native.name);
        EXPECT_EQ(function.name, native.name);
        EXPECT_EQ(function.returnType, native.returnType);
        EXPECT_EQ(function.doc, native.doc);
        EXPECT_EQ(function.userFlags, 0u);
        EXPECT_EQ(function.flags, 0x03);  // Global Native
        ASSERT_EQ(function.parameters.size(), native.parameters.size());
        for (size_t p = 0; p < native.parameters.size(); ++p) {
            EXPECT_EQ(function.parameters[p].name, native.parameters[p].name);
            EXPECT_EQ(function.parameters[p].type, native.parameters[p].type);
        }
        // A native is only declared in the script, so it has neither locals nor instructions,
        // unlike the compiler's two functions above.
        EXPECT_TRUE(function.locals.empty());
        EXPECT_TRUE(function.instructions.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(FromPapyrusFolder, BuiltScript, testing::ValuesIn(kBuiltScripts),
                         [](const testing::TestParamInfo<ExpectedScript>& info) {
                             return std::string(info.param.className);
                         });

// The source mixes the case of its keywords, puts comments before and behind the code, and gives
// doc strings on the next line, over two lines and at the end of a declaration. One declaration
// runs on over a backslash.
TEST(PapyrusSource, TakesEveryFormOfDeclarationItKnows) {
    const char* source =
        ";/ A block comment\n"
        "   over two lines /;\n"
        "scriptNAME Sample_Script conditional HIDDEN\n"
        "\n"
        "{ The class's doc,\n  over two lines }\n"
        "Int function Count(string name, INT limit) native global ; a comment\n"
        "{Counts.}\n"
        "Bool Function Check() Global Native\n"
        "Float Function Scale(Float value, \\\n"
        "                     Bool flag) Global Native {Scales.}\n"
        "String Function Name() Global Native\n";
    // The expected name differs from the Scriptname line only in case, so the match must ignore
    // case, while the result keeps the spelling of the source.
    const ScriptDeclaration script = ReadPapyrusSource(source, "sample_script");
    EXPECT_EQ(script.className, "Sample_Script");
    // The blanks just inside the braces are trimmed, but the line break and the indentation within
    // the text stay.
    EXPECT_EQ(script.doc, "The class's doc,\n  over two lines");
    EXPECT_EQ(script.userFlags, kHiddenFlag | kConditionalFlag);
    ASSERT_EQ(script.functions.size(), 4u);
    EXPECT_EQ(script.functions[0].name, "Count");
    EXPECT_EQ(script.functions[0].returnType, "Int");
    EXPECT_EQ(script.functions[0].doc, "Counts.");
    ASSERT_EQ(script.functions[0].parameters.size(), 2u);
    EXPECT_EQ(script.functions[0].parameters[0].type, "string");  // as written
    EXPECT_EQ(script.functions[0].parameters[1].name, "limit");
    EXPECT_EQ(script.functions[1].returnType, "Bool");
    EXPECT_EQ(script.functions[1].doc, "");
    EXPECT_EQ(script.functions[2].parameters.size(), 2u);
    EXPECT_EQ(script.functions[2].doc, "Scales.");
    EXPECT_EQ(script.functions[3].returnType, "String");

    // And written and read back, the object carries both flags and every function after the
    // compiler's two.
    const PexFile file = ReadPex(WritePex(script, {1700000000, "Sample_Script.psc", "u", "m"}));
    EXPECT_EQ(file.compileTime, 1700000000u);
    ASSERT_EQ(file.objects.size(), 1u);
    EXPECT_EQ(file.objects[0].userFlags, 0x3u);
    ASSERT_EQ(file.objects[0].states.size(), 1u);
    // Two compiler functions and four declared ones make six, so Count is at index 2 and Name at
    // index 5.
    ASSERT_EQ(file.objects[0].states[0].functions.size(), 6u);
    EXPECT_EQ(file.objects[0].states[0].functions[2].returnType, "Int");
    EXPECT_EQ(file.objects[0].states[0].functions[5].name, "Name");
}

// A source that must be refused, with the error it must give. The text in what also becomes the
// test's name, so two rows must not end up alike once their punctuation is replaced.
struct BadSource {
    const char* what;
    const char* text;
    // Counted from 1.
    int line;
    const char* message;  // a part of the message
};

const BadSource kBadSources[] = {
    {"empty", "", 1, "no Scriptname line"},
    {"only comments", "; nothing\n\n;/ here /;\n", 1, "no Scriptname line"},
    {"function before Scriptname", "\nFunction F() Global Native\nScriptname Bad\n", 2,
     "must begin with a Scriptname line"},
    {"name differs from the file", "Scriptname Other\n", 1, "file of its own name"},
    {"extends", "Scriptname Bad extends Quest\n", 1, "'extends' is not taken"},
    {"unknown script flag", "Scriptname Bad Hidden Global\n", 1, "unknown script flag 'Global'"},
    {"second Scriptname", "Scriptname Bad\n\nScriptname Bad\n", 3, "second Scriptname"},
    {"not native", "Scriptname Bad\n; fine\nFunction F() Global\n", 3, "must be Global Native"},
    {"not global", "Scriptname Bad\nFunction F() Native\n", 2, "must be Global Native"},
    {"flag twice", "Scriptname Bad\nFunction F() Global Native Global\n", 2, "given twice"},
    {"unknown function flag", "Scriptname Bad\nFunction F() Global Native DebugOnly\n", 2,
     "unknown function flag 'DebugOnly'"},
    {"a function with code", "Scriptname Bad\nFunction F() Global Native\nEndFunction\n", 3,
     "expected a Global Native function declaration, found 'EndFunction'"},
    {"event", "Scriptname Bad\nEvent OnInit()\n", 2, "found 'Event'"},
    {"property", "Scriptname Bad\nInt Property Count Auto\n", 2, "found 'Int'"},
    {"variable", "Scriptname Bad\nFloat speed\n", 2, "found 'Float'"},
    {"import", "Scriptname Bad\nImport Debug\n", 2, "found 'Import'"},
    {"object type", "Scriptname Bad\nFunction F(Actor who) Global Native\n", 2,
     "the type 'Actor' is not taken"},
    {"object result", "Scriptname Bad\nActor Function F() Global Native\n", 2,
     "the type 'Actor' is not taken"},
    {"array parameter", "Scriptname Bad\nFunction F(Int[] values) Global Native\n", 2,
     "arrays are not taken"},
    {"array result", "Scriptname Bad\nInt[] Function F() Global Native\n", 2,
     "arrays are not taken"},
    {"default value", "Scriptname Bad\nFunction F(Float x = 1.0) Global Native\n", 2,
     "default values"},
    {"parameter named twice", "Scriptname Bad\nFunction F(Int a, Float A) Global Native\n", 2,
     "named twice"},
    {"function declared twice",
     "Scriptname Bad\nFunction F() Global Native\nFunction f(Int a) Global Native\n", 3,
     "declared twice"},
    {"compiler's own function", "Scriptname Bad\nString Function GetState() Global Native\n", 2,
     "written into every script by the compiler"},
    {"missing parenthesis", "Scriptname Bad\nFunction F(Int a Global Native\n", 2,
     "expected ',' or ')', found 'Global'"},
    {"missing name", "Scriptname Bad\nFunction (Int a) Global Native\n", 2,
     "expected the function's name"},
    {"string literal", "Scriptname Bad\nFunction F(String s = \"x\") Global Native\n", 2,
     "default values"},
    {"text never closed", "Scriptname Bad\nFunction F(String s = \"x) Global Native\n", 2,
     "not closed on its line"},
    {"stray character", "Scriptname Bad\n\nFunction F() Global Native +\n", 3,
     "unexpected character '+'"},
    {"second doc string", "Scriptname Bad\nFunction F() Global Native\n{a}\n\n{b}\n", 5,
     "belongs right after"},
    {"doc string never closed", "Scriptname Bad\n\n{ open\n\n", 3, "never closed"},
    {"block comment never closed", "Scriptname Bad\n;/ open\n\n", 2, "never closed with '/;'"},
    {"line counted through a block comment and a doc",
     "Scriptname Bad\n{one\ntwo}\n;/ three\nfour /;\nFunction F() Global\n", 6,
     "must be Global Native"},
    {"continuation with text after it", "Scriptname Bad\nFunction F() \\ Global Native\n", 2,
     "must end its line"},
};

class RefusedSource : public testing::TestWithParam<BadSource> {};

TEST_P(RefusedSource, NamesTheLine) {
    const BadSource& bad = GetParam();
    // Caught by hand rather than with EXPECT_THROW, because both the line and the message of the
    // error are compared. An exception of another type is not caught here and fails the test
    // through GoogleTest.
    try {
        ReadPapyrusSource(bad.text, "Bad");
        FAIL() << "taken: " << bad.what;
    } catch (const SourceError& error) {
        EXPECT_EQ(error.line(), bad.line) << error.what();
        EXPECT_NE(std::string(error.what()).find(bad.message), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedSource, testing::ValuesIn(kBadSources),
                         [](const testing::TestParamInfo<BadSource>& info) {
                             // GoogleTest takes only letters, digits and underscores in a test
                             // name, so "compiler's own function" becomes
                             // "compiler_s_own_function".
                             std::string name = info.param.what;
                             for (char& c : name) {
                                 // The cast matters because std::isalnum is undefined for a
                                 // negative char.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

// Builds a valid file in memory with the real source reader and writer, so the damage tests below
// need no built script. The fixed compile time keeps the clock out of its bytes.
std::vector<uint8_t> SmallFile() {
    return WritePex(
        ReadPapyrusSource("Scriptname S Hidden\nFunction F(Int a) Global Native\n", "S"),
        {1, "S.psc", "", ""});
}

TEST(PexReader, RefusesEveryShortenedFile) {
    const std::vector<uint8_t> whole = SmallFile();
    // The whole file must read without error first, otherwise the refusals below would prove
    // nothing about the shortening.
    ASSERT_NO_THROW(ReadPex(whole));
    // Runs from the empty file up to one byte short of the whole, so the cut falls inside every
    // field once, and each time the reader must report a PexFormatError.
    for (size_t length = 0; length < whole.size(); ++length) {
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + length);
        EXPECT_THROW(ReadPex(part), PexFormatError) << length << " bytes";
    }
}

TEST(PexReader, RefusesDamagedFiles) {
    const std::vector<uint8_t> whole = SmallFile();
    const PexFile file = ReadPex(whole);
    // The object's size field sits after the object's name index; find it from the end: the
    // object runs to the end of the file.
    const uint32_t size = file.objects[0].size;
    // The size counts its own four bytes, so going back by it from the end lands on the field's
    // first byte. In a file of 300 bytes with a size of 100, the field is at 200 to 203 and the
    // object's name index at 198 and 199. This holds only while the file has a single object at
    // its end.
    const size_t sizeAt = whole.size() - size;

    struct Damage {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> apply;
        // A part of the expected message, so that a file refused for some other reason does not
        // pass.
        const char* message;
    };
    // The bytes are big-endian: sizeAt + 3 is the lowest byte of the size, so adding 1 there
    // changes the size by one.
    const Damage damages[] = {
        {"little-endian magic", [](auto& b) { std::reverse(b.begin(), b.begin() + 4); }, "magic"},
        {"a byte left over", [](auto& b) { b.push_back(0); }, "left over"},
        {"object size one too large", [&](auto& b) { b[sizeAt + 3] += 1; }, "says it is"},
        {"object name outside the table",
         [&](auto& b) {
             // Sets the two-byte name index to 0x7FFF, which is 32767 and far beyond the few names
             // this small file holds.
             b[sizeAt - 2] = 0x7F;
             b[sizeAt - 1] = 0xFF;
         },
         "outside the table"},
    };
    for (const Damage& damage : damages) {
        // Each damage gets a fresh copy, so that no row sees the changes of the one before it.
        std::vector<uint8_t> bytes = whole;
        damage.apply(bytes);
        try {
            ReadPex(bytes);
            // Unlike FAIL, this does not return, so the remaining kinds of damage are still tried.
            ADD_FAILURE() << "read: " << damage.what;
        } catch (const PexFormatError& error) {
            EXPECT_NE(std::string(error.what()).find(damage.message), std::string::npos)
                << damage.what << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane::pex
