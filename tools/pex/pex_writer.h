#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pex/papyrus_source.h"

namespace SkyrimVR_Korvane::pex {

// What the header says of where and when the file was made.
struct CompileStamp {
    uint64_t compileTime = 0;  // seconds since 1970
    std::string sourceFileName;
    std::string userName;
    std::string machineName;
};

// The compiled script file the game loads for `script`: one object in the empty state with the
// two functions the game's compiler writes into every script (GetState, GotoState) and then the
// native functions in the order declared, without debug information.
std::vector<uint8_t> WritePex(const ScriptDeclaration& script, const CompileStamp& stamp);

}  // namespace SkyrimVR_Korvane::pex
