#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/script_registry.h"

namespace SkyrimVR_Korvane::sim {

// The game's script machine, as far as native functions go: it keeps what plugins register and
// lets scenarios and tests call a function the way a game script would.
class ScriptMachine final : public ScriptRegistry {
public:
    struct Registration {
        std::string className;
        std::string functionName;
        size_t argumentCount;
    };

    void RegisterFunction(std::unique_ptr<NativeFunction> function) override;

    // Calls ClassName.FunctionName(arguments); false when no such function is registered or the
    // arguments do not fit it.
    bool Call(const std::string& className, const std::string& functionName,
              const std::vector<ScriptValue>& arguments);
    std::vector<Registration> Registrations() const;

private:
    mutable std::mutex lock_;
    std::vector<std::unique_ptr<NativeFunction>> functions_;
};

}  // namespace SkyrimVR_Korvane::sim
