#include "plugin/script_functions.h"

#include "backend/native_functions.h"
#include "link/effect_playback.h"
#include "runtime/diagnostic_log.h"

namespace SkyrimVR_Korvane {
namespace {

using backend::kScriptTypeBool;
using backend::kScriptTypeFloat;
using backend::kScriptTypeString;

// PlayShock(string name, float angle, float vertical, float, bool) and StopShock(string name),
// as the scripts declare them.
constexpr uint64_t kPlayShockParameters[] = {kScriptTypeString, kScriptTypeFloat, kScriptTypeFloat,
                                             kScriptTypeFloat, kScriptTypeBool};
constexpr uint64_t kStopShockParameters[] = {kScriptTypeString};

// The machine's calls: unpack the frame's values, run the function, report no result. Nothing
// may be thrown back into the game's code.
KORVANE_GAME_CALL bool RunPlayShock(backend::NativeFunctionRecord*, backend::ScriptVariable*,
                                    GameScriptRegistry*, uint32_t, backend::ScriptVariable* result,
                                    backend::ScriptFrame* frame) {
    try {
        std::string name = backend::ReadStringArgument(backend::FrameArgument(frame, 0));
        const float angle = backend::ReadFloatArgument(backend::FrameArgument(frame, 1));
        const float vertical = backend::ReadFloatArgument(backend::FrameArgument(frame, 2));
        const float extraValue = backend::ReadFloatArgument(backend::FrameArgument(frame, 3));
        const bool extraFlag = backend::ReadBoolArgument(backend::FrameArgument(frame, 4));
        PlayShock(std::move(name), angle, vertical, extraValue, extraFlag);
    } catch (...) {
    }
    backend::SetNoneResult(result);
    return true;
}

KORVANE_GAME_CALL bool RunStopShock(backend::NativeFunctionRecord*, backend::ScriptVariable*,
                                    GameScriptRegistry*, uint32_t, backend::ScriptVariable* result,
                                    backend::ScriptFrame*) {
    StopShock({});
    backend::SetNoneResult(result);
    return true;
}

void Register(GameScriptRegistry* registry, const backend::NativeFunctionSpec& spec) {
    // When memory for the object cannot be had, nothing is registered for this function and the
    // next registration still runs.
    if (backend::NativeFunctionRecord* function = backend::BuildNativeFunction(spec)) {
        backend::RegisterNativeFunction(registry, function);
    }
}

}  // namespace

void PlayShock(std::string name, float angle, float vertical, float /*extraValue*/,
               bool /*extraFlag*/) {
    PlayEffectDirectional(std::move(name), angle, vertical);
}

void StopShock(std::string /*name*/) {}

void RegisterScriptFunctions(GameScriptRegistry* registry) {
    Register(registry, {"PlayShock", kPlayShockClass, kPlayShockParameters, 5, RunPlayShock,
                        reinterpret_cast<void*>(&PlayShock)});
    Register(registry, {"StopShock", kStopShockClass, kStopShockParameters, 1, RunStopShock,
                        reinterpret_cast<void*>(&StopShock)});
    LogMessage("Korvane registerFunction");
}

}  // namespace SkyrimVR_Korvane
