#include "sim/host/script_machine.h"

namespace SkyrimVR_Korvane::sim {

void ScriptMachine::RegisterFunction(std::unique_ptr<NativeFunction> function) {
    if (!function) {
        return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    functions_.push_back(std::move(function));
}

bool ScriptMachine::Call(const std::string& className, const std::string& functionName,
                         const std::vector<ScriptValue>& arguments) {
    NativeFunction* target = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& function : functions_) {
            if (function->ClassName() == className && function->Name() == functionName) {
                target = function.get();
            }
        }
    }
    // Registered functions are never removed, so the call runs outside the lock like a script
    // thread would.
    return target != nullptr && target->Invoke(arguments);
}

std::vector<ScriptMachine::Registration> ScriptMachine::Registrations() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Registration> registrations;
    for (const auto& function : functions_) {
        registrations.push_back(
            {function->ClassName(), function->Name(), function->ArgumentCount()});
    }
    return registrations;
}

}  // namespace SkyrimVR_Korvane::sim
