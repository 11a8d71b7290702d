#include "plugin/script_functions.h"

#include "backend/native_functions.h"
#include "link/effect_playback.h"
#include "runtime/diagnostic_log.h"

namespace SkyrimVR_Korvane {
namespace {

using game::kScriptTypeBool;
using game::kScriptTypeFloat;
using game::kScriptTypeString;

// PlayShock(string name, float angle, float vertical, float, bool) and StopShock(string name),
// as the scripts declare them.
constexpr uint64_t kPlayShockParameters[] = {kScriptTypeString, kScriptTypeFloat, kScriptTypeFloat,
                                             kScriptTypeFloat, kScriptTypeBool};
constexpr uint64_t kStopShockParameters[] = {kScriptTypeString};

// The machine's calls: unpack the frame's values, run the function, report no result. Nothing
// may be thrown back into the game's code.
KORVANE_GAME_CALL bool RunPlayShock(game::NativeFunctionRecord*, game::ScriptVariable*,
                                    GameScriptRegistry*, uint32_t, game::ScriptVariable* result,
                                    game::ScriptFrame* frame) {
    try {
        std::string name = game::ReadStringArgument(game::FrameArgument(frame, 0));
        const float angle = game::ReadFloatArgument(game::FrameArgument(frame, 1));
        const float vertical = game::ReadFloatArgument(game::FrameArgument(frame, 2));
        const float extraValue = game::ReadFloatArgument(game::FrameArgument(frame, 3));
        const bool extraFlag = game::ReadBoolArgument(game::FrameArgument(frame, 4));
        PlayShock(std::move(name), angle, vertical, extraValue, extraFlag);
    } catch (...) {
    }
    game::SetNoneResult(result);
    return true;
}

KORVANE_GAME_CALL bool RunStopShock(game::NativeFunctionRecord*, game::ScriptVariable*,
                                    GameScriptRegistry*, uint32_t, game::ScriptVariable* result,
                                    game::ScriptFrame*) {
    StopShock({});
    game::SetNoneResult(result);
    return true;
}

void Register(GameScriptRegistry* registry, const game::NativeFunctionSpec& spec) {
    // When memory for the object cannot be had, nothing is registered for this function and the
    // next registration still runs.
    if (game::NativeFunctionRecord* function = game::BuildNativeFunction(spec)) {
        game::RegisterNativeFunction(registry, function);
    }
}

}  // namespace

void PlayShock(std::string name, float angle, float vertical, float /*extraValue*/,
               bool /*extraFlag*/) {
    PlayEffectDirectional(FeltFeature::kScriptShocks, std::move(name), angle, vertical);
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
