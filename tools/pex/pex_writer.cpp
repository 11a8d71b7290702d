/*
 * Builds a compiled script file in memory from a script declaration and a compile stamp. The
 * string table stands near the front of the file but is known only when everything that uses it
 * has been written, so the body goes into a buffer of its own first and fills the table on the
 * way. The header, the finished table and that buffer are then joined. Counts and lengths that do
 * not fit their 16-bit fields throw std::length_error.
 */
#include "tools/pex/pex_writer.h"

#include <map>
#include <stdexcept>

#include "tools/pex/pex_format.h"

namespace SkyrimVR_Korvane::pex {
namespace {

class ByteWriter {
public:
    void U8(uint8_t value) { bytes_.push_back(value); }
    // High byte first, as the format is big-endian: 0x0102 is written as 01 02. The wider writers
    // split their value the same way.
    void U16(uint16_t value) {
        U8(static_cast<uint8_t>(value >> 8));
        U8(static_cast<uint8_t>(value));
    }
    void U32(uint32_t value) {
        U16(static_cast<uint16_t>(value >> 16));
        U16(static_cast<uint16_t>(value));
    }
    void U64(uint64_t value) {
        U32(static_cast<uint32_t>(value >> 32));
        U32(static_cast<uint32_t>(value));
    }
    void Text(const std::string& text) {
        U16(Count(text.size(), "a text"));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
    }
    void Append(const std::vector<uint8_t>& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
    }
    std::vector<uint8_t>& bytes() { return bytes_; }

    // Guards the narrowing to 16 bits: 65535 passes, 65536 throws instead of wrapping to 0.
    static uint16_t Count(size_t count, const char* what) {
        if (count > 0xFFFF) {
            throw std::length_error(std::string("too long for the file format: ") + what);
        }
        return static_cast<uint16_t>(count);
    }

private:
    std::vector<uint8_t> bytes_;
};

// The string table, filled in the order of first use.
class StringTable {
public:
    uint16_t Index(const std::string& text) {
        // The size before the insertion is the position the new text will get; for a text already
        // present, try_emplace leaves the old index alone. This keeps indices_ and texts_ in step.
        const auto [found, added] = indices_.try_emplace(text, texts_.size());
        if (added) {
            texts_.push_back(text);
        }
        return ByteWriter::Count(found->second, "the string table");
    }
    const std::vector<std::string>& texts() const { return texts_; }

private:
    std::map<std::string, size_t> indices_;
    std::vector<std::string> texts_;
};

// Writes the parts after the string table. Each name written may add to the shared table, so the
// order of calls decides the indices, and the table must outlive this object.
class BodyWriter {
public:
    explicit BodyWriter(StringTable& strings) : strings_(strings) {}

    void Name(ByteWriter& out, const std::string& text) { out.U16(strings_.Index(text)); }

    // A typed value of three bytes: the type, then the index of the name.
    void Identifier(ByteWriter& out, const std::string& name) {
        out.U8(static_cast<uint8_t>(ValueType::kIdentifier));
        Name(out, name);
    }

    // The order is the one the reader expects for this opcode: method, object, result, then the
    // argument count as a typed integer. That makes 1 + 3 × 3 + 5 = 15 bytes.
    void CallMethod(ByteWriter& out, const char* method) {
        out.U8(kOpCallMethod);
        Identifier(out, method);
        Identifier(out, "self");
        Identifier(out, "::NoneVar");
        out.U8(static_cast<uint8_t>(ValueType::kInteger));
        out.U32(0);  // no variable arguments
    }

    // The function body after its name: result, doc, flags, parameters, locals, code.
    void GetState(ByteWriter& out) {
        Name(out, "String");
        Name(out, kGetStateDoc);
        out.U32(0);
        out.U8(0);
        out.U16(0);  // parameters
        out.U16(0);  // locals
        out.U16(1);
        out.U8(kOpReturn);
        Identifier(out, "::state");
    }

    void GotoState(ByteWriter& out) {
        Name(out, "None");
        Name(out, kGotoStateDoc);
        out.U32(0);
        out.U8(0);
        out.U16(1);
        Name(out, "newState");
        Name(out, "String");
        // The one local, ::NoneVar, is declared because both calls below name it as the place for
        // their result.
        out.U16(1);
        Name(out, "::NoneVar");
        Name(out, "None");
        // Must equal the number of instructions that follow: a call, an assignment and a call. The
        // first call runs while ::state still holds the old state, the second once it holds the
        // new one.
        out.U16(3);
        CallMethod(out, "onEndState");
        out.U8(kOpAssign);
        Identifier(out, "::state");
        Identifier(out, "newState");
        CallMethod(out, "onBeginState");
    }

    // A native function has no code here, so its locals and instructions are written as zero
    // counts.
    void Native(ByteWriter& out, const NativeFunction& function) {
        Name(out, function.returnType);
        Name(out, function.doc);
        out.U32(0);
        out.U8(kFunctionGlobal | kFunctionNative);
        out.U16(ByteWriter::Count(function.parameters.size(), "the parameters"));
        for (const NativeParameter& parameter : function.parameters) {
            Name(out, parameter.name);
            Name(out, parameter.type);
        }
        out.U16(0);  // locals
        out.U16(0);  // instructions
    }

    void Object(ByteWriter& out, const ScriptDeclaration& script) {
        Name(out, script.className);
        // Collected apart because the size comes before the data and is known only afterwards.
        ByteWriter data;
        Name(data, "");  // parent: extends nothing
        Name(data, script.doc);
        data.U32(script.userFlags);
        Name(data, "");  // auto state: the empty state
        data.U16(0);     // variables
        data.U16(0);     // properties
        data.U16(1);     // states: the empty one
        Name(data, "");
        // The two extra are GetState and GotoState, written ahead of the declared functions: three
        // natives give a count of 5.
        data.U16(ByteWriter::Count(script.functions.size() + 2, "the functions"));
        Name(data, "GetState");
        GetState(data);
        Name(data, "GotoState");
        GotoState(data);
        for (const NativeFunction& function : script.functions) {
            Name(data, function.name);
            Native(data, function);
        }
        // The object's size counts its own four bytes.
        out.U32(static_cast<uint32_t>(data.bytes().size() + 4));
        out.Append(data.bytes());
    }

private:
    StringTable& strings_;
};

}  // namespace

std::vector<uint8_t> WritePex(const ScriptDeclaration& script, const CompileStamp& stamp) {
    StringTable strings;
    BodyWriter body(strings);
    ByteWriter afterTable;
    afterTable.U8(0);  // no debug information
    afterTable.U16(2);
    body.Name(afterTable, kUserFlagHidden);
    // A bit number, not a mask: bit 0 matches kHiddenFlag (0x1) and bit 1 below matches
    // kConditionalFlag (0x2).
    afterTable.U8(0);
    body.Name(afterTable, kUserFlagConditional);
    afterTable.U8(1);
    afterTable.U16(1);
    body.Object(afterTable, script);

    ByteWriter file;
    file.U32(kMagic);
    file.U8(kMajorVersion);
    file.U8(kMinorVersion);
    file.U16(kGameId);
    file.U64(stamp.compileTime);
    file.Text(stamp.sourceFileName);
    file.Text(stamp.userName);
    file.Text(stamp.machineName);
    // Correct only after body.Object() has run, since a name added later would be missing from the
    // table.
    file.U16(ByteWriter::Count(strings.texts().size(), "the string table"));
    for (const std::string& text : strings.texts()) {
        file.Text(text);
    }
    file.Append(afterTable.bytes());
    // bytes() returns a reference, so the move is needed to hand the buffer over without copying
    // it.
    return std::move(file.bytes());
}

}  // namespace SkyrimVR_Korvane::pex
