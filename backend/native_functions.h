#pragma once

// Native functions for the game's script machine, built by hand in the game's layout: a record
// the machine keeps (NativeFunctionRecord) and a table of plain functions in IFunction's slot
// order, registered through the class registry's own slot. Game scripts' arguments are read
// from the machine's frame through the game's functions, strings through the game's string
// cache.

#include <cstdint>
#include <string>

#include "backend/game_layouts.h"
#include "host/loader_interface.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane::backend {

// MarshallAndDispatch: the machine calls it with the function, the object it runs on (none for a
// global function), the registry, the stack's id, where the result goes and the frame holding
// the arguments. True when it ran.
using NativeRun = bool(KORVANE_GAME_CALL*)(NativeFunctionRecord* self, ScriptVariable* base,
                                           GameScriptRegistry* registry, uint32_t stackId,
                                           ScriptVariable* result, ScriptFrame* frame);

struct NativeFunctionSpec {
    const char* name;
    const char* className;
    const uint64_t* parameterTypes;  // kScriptType* of each parameter, in order
    uint16_t parameterCount;
    NativeRun run;
    void* callback;  // what HasStub answers for; the plugin's own function
};

// A global native function object, with its names made through the game's string cache. Null
// when memory for it cannot be had. The object lives for the rest of the process: the machine
// keeps it.
NativeFunctionRecord* BuildNativeFunction(const NativeFunctionSpec& spec);

// Hands `function` to the registry through the registry's RegisterFunction slot.
void RegisterNativeFunction(GameScriptRegistry* registry, NativeFunctionRecord* function);

// Argument `index` of a frame, through the game's own frame functions; null when the frame has
// no such argument.
const ScriptVariable* FrameArgument(ScriptFrame* frame, uint32_t index);
// The machine's values read as the game's unpacking reads them: a string through the game's
// string cache (empty for any other type), a float from an int, float or bool, a bool from any
// of those.
std::string ReadStringArgument(const ScriptVariable* value);
float ReadFloatArgument(const ScriptVariable* value);
bool ReadBoolArgument(const ScriptVariable* value);

// Marks the result of a function that returns nothing.
void SetNoneResult(ScriptVariable* result);

}  // namespace SkyrimVR_Korvane::backend
