#pragma once

#include <cstdint>

// The fixed facts of the game's compiled script files, shared by the writer and the reader.
namespace SkyrimVR_Korvane::pex {

constexpr uint32_t kMagic = 0xFA57C0DE;  // the game's files are big-endian
constexpr uint8_t kMajorVersion = 3;
constexpr uint8_t kMinorVersion = 2;
constexpr uint16_t kGameId = 1;

// Bits of a function's flags byte.
constexpr uint8_t kFunctionGlobal = 0x01;
constexpr uint8_t kFunctionNative = 0x02;

// Bits of a property's flags byte.
constexpr uint8_t kPropertyRead = 0x01;
constexpr uint8_t kPropertyWrite = 0x02;
constexpr uint8_t kPropertyAuto = 0x04;

enum class ValueType : uint8_t {
    kNone = 0,
    kIdentifier = 1,
    kString = 2,
    kInteger = 3,
    kFloat = 4,
    kBool = 5,
};

// The opcodes of the functions the compiler writes into every script.
constexpr uint8_t kOpAssign = 0x0D;      // destination, source
constexpr uint8_t kOpCallMethod = 0x17;  // method, object, result; then variable arguments
constexpr uint8_t kOpReturn = 0x1A;      // value

// The user flags the compiler declares in every file, by bit.
constexpr const char* kUserFlagHidden = "hidden";
constexpr const char* kUserFlagConditional = "conditional";

// What the compiler writes into the empty state of every script that extends nothing.
constexpr const char* kGetStateDoc = "Function that returns the current state";
constexpr const char* kGotoStateDoc = "Function that switches this object to the specified state";

}  // namespace SkyrimVR_Korvane::pex
