/*
 * Turns the bytes of a compiled script file into a PexFile. One parser walks the input from front
 * to back through a single cursor, and its methods follow the nesting of the format: file, object,
 * state, function, instruction, value. The string table is read early because names after it are
 * stored as indices into it. Broken input ends in a PexFormatError, so a caller gets a whole
 * PexFile or none.
 */
#include "tools/pex/pex_reader.h"

#include <bit>
#include <cstdio>

namespace SkyrimVR_Korvane::pex {
namespace {

// A cursor over the input that checks bounds before it moves, so at_ never passes the end. Wider
// numbers are put together from U8, which leaves one place for the end-of-file check.
class ByteReader {
public:
    explicit ByteReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    size_t offset() const { return at_; }
    bool AtEnd() const { return at_ == bytes_.size(); }

    // The offset is where the next read would start, so a field that has been read and then
    // refused lies before it: a wrong magic is reported at byte 4.
    [[noreturn]] void Fail(const std::string& what) const {
        throw PexFormatError(what + " at byte " + std::to_string(at_));
    }

    uint8_t U8() {
        if (at_ >= bytes_.size()) {
            Fail("the file ends early");
        }
        return bytes_[at_++];
    }
    uint16_t U16() {
        // The high byte is read in a statement of its own because C++ does not fix the order in
        // which the two sides of | are evaluated. Bytes 01 02 give 0x0102, which is 258.
        const uint16_t high = U8();
        return static_cast<uint16_t>(high << 8 | U8());
    }
    uint32_t U32() {
        // Held in 32 bits so that the shift by 16 keeps every bit; U64 widens its upper half for
        // the same reason.
        const uint32_t high = U16();
        return high << 16 | U16();
    }
    uint64_t U64() {
        const uint64_t high = U32();
        return high << 32 | U32();
    }
    std::string Text() {
        const uint16_t length = U16();
        // Comparing with the bytes that remain cannot wrap around, since at_ is at most the size.
        if (bytes_.size() - at_ < length) {
            Fail("a text runs past the end of the file");
        }
        std::string text(reinterpret_cast<const char*>(bytes_.data() + at_), length);
        at_ += length;
        return text;
    }

private:
    // A reference, not a copy: the vector has to outlive the reader.
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

// Reads one file once; the cursor is not rewound, so a second file needs a new parser.
class PexParser {
public:
    explicit PexParser(const std::vector<uint8_t>& bytes) : in_(bytes) {}

    PexFile Read() {
        PexFile file;
        file.magic = in_.U32();
        // The check also catches the opposite byte order: a little-endian file would read here as
        // 0xDEC057FA.
        if (file.magic != kMagic) {
            in_.Fail("not a big-endian compiled script (magic " + Hex(file.magic) + ")");
        }
        file.majorVersion = in_.U8();
        file.minorVersion = in_.U8();
        file.gameId = in_.U16();
        file.compileTime = in_.U64();
        file.sourceFileName = in_.Text();
        file.userName = in_.Text();
        file.machineName = in_.Text();
        const uint16_t stringCount = in_.U16();
        for (uint16_t i = 0; i < stringCount; ++i) {
            file.strings.push_back(in_.Text());
        }
        // Set once the table is complete and before the first Name() call, which follows this
        // pointer. It points into the local result, so Name() must not be called after Read()
        // returns.
        strings_ = &file.strings;

        // Without debug information the file goes straight on to the user flags; the modification
        // time stays 0 and the list of debug functions empty.
        file.hasDebugInfo = in_.U8() != 0;
        if (file.hasDebugInfo) {
            file.modificationTime = in_.U64();
            const uint16_t count = in_.U16();
            for (uint16_t i = 0; i < count; ++i) {
                PexDebugFunction function;
                function.objectName = Name();
                function.stateName = Name();
                function.functionName = Name();
                function.functionType = in_.U8();
                const uint16_t lines = in_.U16();
                for (uint16_t line = 0; line < lines; ++line) {
                    function.lineNumbers.push_back(in_.U16());
                }
                file.debugFunctions.push_back(std::move(function));
            }
        }
        const uint16_t flagCount = in_.U16();
        for (uint16_t i = 0; i < flagCount; ++i) {
            PexUserFlag flag;
            flag.name = Name();
            flag.bit = in_.U8();
            file.userFlags.push_back(std::move(flag));
        }
        const uint16_t objectCount = in_.U16();
        for (uint16_t i = 0; i < objectCount; ++i) {
            file.objects.push_back(Object());
        }
        if (!in_.AtEnd()) {
            in_.Fail("bytes left over after the last object");
        }
        return file;
    }

private:
    static std::string Hex(uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", value);
        return text;
    }

    // Valid indices run from 0 to the table's size less one, so an empty table refuses every
    // index. The text is copied out, and results do not depend on the table.
    std::string Name() {
        const uint16_t index = in_.U16();
        if (index >= strings_->size()) {
            in_.Fail("string index " + std::to_string(index) + " outside the table of " +
                     std::to_string(strings_->size()));
        }
        return (*strings_)[index];
    }

    PexValue Value() {
        PexValue value;
        const uint8_t type = in_.U8();
        // ValueType has a fixed underlying type, so any byte can be cast to it; values outside the
        // list reach the default case below.
        value.type = static_cast<ValueType>(type);
        switch (value.type) {
            case ValueType::kNone:
                break;
            case ValueType::kIdentifier:
            case ValueType::kString:
                value.text = Name();
                break;
            case ValueType::kInteger:
                value.integer = static_cast<int32_t>(in_.U32());
                break;
            case ValueType::kFloat:
                // Takes the bits as they are instead of converting the number: 0x3F800000 becomes
                // 1.0.
                value.number = std::bit_cast<float>(in_.U32());
                break;
            case ValueType::kBool:
                value.flag = in_.U8() != 0;
                break;
            default:
                in_.Fail("unknown value type " + std::to_string(type));
        }
        return value;
    }

    // An instruction carries no length of its own, so the opcode alone says how many values
    // follow. An unknown opcode must stop the reading, because the start of the next instruction
    // could not be found.
    PexInstruction Instruction() {
        PexInstruction instruction;
        instruction.opcode = in_.U8();
        size_t fixed = 0;
        bool variable = false;
        switch (instruction.opcode) {
            case kOpAssign:
                fixed = 2;
                break;
            case kOpCallMethod:
                fixed = 3;
                variable = true;
                break;
            case kOpReturn:
                fixed = 1;
                break;
            default:
                in_.Fail("opcode " + std::to_string(instruction.opcode) + " is not read here");
        }
        for (size_t i = 0; i < fixed; ++i) {
            instruction.arguments.push_back(Value());
        }
        if (variable) {
            // The count is stored as a full typed value, not a bare number. An overlarge count
            // ends in the end-of-file error, as each value takes at least one byte.
            const PexValue count = Value();
            if (count.type != ValueType::kInteger || count.integer < 0) {
                in_.Fail("a call's count of variable arguments is not a count");
            }
            for (int32_t i = 0; i < count.integer; ++i) {
                instruction.variableArguments.push_back(Value());
            }
        }
        return instruction;
    }

    std::vector<PexNamedType> NamedTypes() {
        std::vector<PexNamedType> list;
        const uint16_t count = in_.U16();
        for (uint16_t i = 0; i < count; ++i) {
            PexNamedType entry;
            entry.name = Name();
            entry.type = Name();
            list.push_back(std::move(entry));
        }
        return list;
    }

    // Reads the part that state functions and property accessors share. The name is not in it:
    // Object() reads it beforehand for state functions, and accessors keep an empty one.
    PexFunction Function() {
        PexFunction function;
        function.returnType = Name();
        function.doc = Name();
        function.userFlags = in_.U32();
        function.flags = in_.U8();
        function.parameters = NamedTypes();
        function.locals = NamedTypes();
        const uint16_t count = in_.U16();
        for (uint16_t i = 0; i < count; ++i) {
            function.instructions.push_back(Instruction());
        }
        return function;
    }

    PexObject Object() {
        PexObject object;
        object.name = Name();
        // Taken after the name and before the size field, because the stored size counts its own
        // four bytes but not the name.
        const size_t start = in_.offset();
        object.size = in_.U32();
        object.parent = Name();
        object.doc = Name();
        object.userFlags = in_.U32();
        object.autoState = Name();
        const uint16_t variableCount = in_.U16();
        for (uint16_t i = 0; i < variableCount; ++i) {
            PexVariable variable;
            variable.name = Name();
            variable.type = Name();
            variable.userFlags = in_.U32();
            variable.defaultValue = Value();
            object.variables.push_back(std::move(variable));
        }
        const uint16_t propertyCount = in_.U16();
        for (uint16_t i = 0; i < propertyCount; ++i) {
            PexProperty property;
            property.name = Name();
            property.type = Name();
            property.doc = Name();
            property.userFlags = in_.U32();
            property.flags = in_.U8();
            // An auto property stores a variable name in place of function bodies, whatever its
            // read and write bits say. Flags 0x07 read one name, 0x03 two functions, and 0x02 a
            // single one, so the flags are needed to tell which accessor the first entry is.
            if (property.flags & kPropertyAuto) {
                property.autoVariable = Name();
            } else {
                if (property.flags & kPropertyRead) {
                    property.accessors.push_back(Function());
                }
                if (property.flags & kPropertyWrite) {
                    property.accessors.push_back(Function());
                }
            }
            object.properties.push_back(std::move(property));
        }
        const uint16_t stateCount = in_.U16();
        for (uint16_t i = 0; i < stateCount; ++i) {
            PexState state;
            state.name = Name();
            const uint16_t functionCount = in_.U16();
            for (uint16_t f = 0; f < functionCount; ++f) {
                const std::string name = Name();
                PexFunction function = Function();
                function.name = name;
                state.functions.push_back(std::move(function));
            }
            object.states.push_back(std::move(state));
        }
        // The size is compared only after the contents are read; it does not limit the reading. An
        // object with no variables, properties or states takes 4 + 2 + 2 + 4 + 2 bytes and three
        // counts of 2, so it must say 20.
        if (in_.offset() - start != object.size) {
            in_.Fail("the object '" + object.name + "' says it is " + std::to_string(object.size) +
                     " bytes long but holds " + std::to_string(in_.offset() - start));
        }
        return object;
    }

    ByteReader in_;
    // Null until Read() has loaded the table.
    const std::vector<std::string>* strings_ = nullptr;
};

}  // namespace

PexFile ReadPex(const std::vector<uint8_t>& bytes) {
    return PexParser(bytes).Read();
}

}  // namespace SkyrimVR_Korvane::pex
