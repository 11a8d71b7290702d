#include "plugin/script_functions.h"

#include <memory>
#include <new>

#include "link/effect_playback.h"
#include "runtime/diagnostic_log.h"

namespace SkyrimVR_Korvane {
namespace {

template <class Function, class... Arguments>
void Register(ScriptRegistry* registry, const char* name, const char* className,
              void (*callback)(Arguments...)) {
    std::unique_ptr<NativeFunction> function;
    try {
        function = std::make_unique<Function>(name, className, callback);
    } catch (const std::bad_alloc&) {
        return;  // nothing registered for this one; the next registration still runs
    }
    registry->RegisterFunction(std::move(function));
}

}  // namespace

void PlayShock(std::string name, float angle, float vertical, float /*extraValue*/,
               bool /*extraFlag*/) {
    PlayEffectDirectional(std::move(name), angle, vertical);
}

void StopShock(std::string /*name*/) {}

void RegisterScriptFunctions(ScriptRegistry* registry) {
    Register<NativeGlobalFunction<std::string, float, float, float, bool>>(
        registry, "PlayShock", kPlayShockClass, PlayShock);
    Register<NativeGlobalFunction<std::string>>(registry, "StopShock", kStopShockClass, StopShock);
    LogMessage("Korvane registerFunction");
}

}  // namespace SkyrimVR_Korvane
