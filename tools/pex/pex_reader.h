#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/pex/pex_format.h"

namespace SkyrimVR_Korvane::pex {

// A compiled script file read back as it stands, every name resolved through the string table.
struct PexValue {
    ValueType type = ValueType::kNone;
    std::string text;  // identifier and string values
    int32_t integer = 0;
    float number = 0;
    bool flag = false;
};

struct PexInstruction {
    uint8_t opcode = 0;
    std::vector<PexValue> arguments;
    std::vector<PexValue> variableArguments;  // the call opcodes only
};

struct PexNamedType {
    std::string name;
    std::string type;
};

struct PexFunction {
    std::string name;
    std::string returnType;
    std::string doc;
    uint32_t userFlags = 0;
    uint8_t flags = 0;
    std::vector<PexNamedType> parameters;
    std::vector<PexNamedType> locals;
    std::vector<PexInstruction> instructions;
};

struct PexVariable {
    std::string name;
    std::string type;
    uint32_t userFlags = 0;
    PexValue defaultValue;
};

struct PexProperty {
    std::string name;
    std::string type;
    std::string doc;
    uint32_t userFlags = 0;
    uint8_t flags = 0;
    std::string autoVariable;
    std::vector<PexFunction> accessors;  // read, then write, of those the flags name
};

struct PexState {
    std::string name;
    std::vector<PexFunction> functions;
};

struct PexObject {
    std::string name;
    uint32_t size = 0;  // as written: the object's bytes after its name, these four included
    std::string parent;
    std::string doc;
    uint32_t userFlags = 0;
    std::string autoState;
    std::vector<PexVariable> variables;
    std::vector<PexProperty> properties;
    std::vector<PexState> states;
};

struct PexUserFlag {
    std::string name;
    uint8_t bit = 0;
};

struct PexDebugFunction {
    std::string objectName;
    std::string stateName;
    std::string functionName;
    uint8_t functionType = 0;
    std::vector<uint16_t> lineNumbers;
};

struct PexFile {
    uint32_t magic = 0;
    uint8_t majorVersion = 0;
    uint8_t minorVersion = 0;
    uint16_t gameId = 0;
    uint64_t compileTime = 0;
    std::string sourceFileName;
    std::string userName;
    std::string machineName;
    std::vector<std::string> strings;
    bool hasDebugInfo = false;
    uint64_t modificationTime = 0;
    std::vector<PexDebugFunction> debugFunctions;
    std::vector<PexUserFlag> userFlags;
    std::vector<PexObject> objects;
};

class PexFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a big-endian compiled script file. Throws PexFormatError, naming the byte offset, for a
// file that ends early, an index outside the string table, an object whose size does not match
// its bytes, an unknown value type or opcode, or bytes left over at the end.
PexFile ReadPex(const std::vector<uint8_t>& bytes);

}  // namespace SkyrimVR_Korvane::pex
