#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

namespace SkyrimVR_Korvane {

// A value passed from a game script to a native function.
using ScriptValue = std::variant<int32_t, float, bool, std::string>;

// A global native function offered to game scripts under a script class name.
class NativeFunction {
public:
    NativeFunction(std::string name, std::string className)
        : name_(std::move(name)), className_(std::move(className)) {}
    virtual ~NativeFunction() = default;

    const std::string& Name() const { return name_; }
    const std::string& ClassName() const { return className_; }
    virtual size_t ArgumentCount() const = 0;
    // Runs the function with the script's arguments; false (and nothing run) when their number
    // or types do not match the declaration.
    virtual bool Invoke(const std::vector<ScriptValue>& arguments) = 0;

private:
    std::string name_;
    std::string className_;
};

// A native function with a fixed argument list and no result, such as
// NativeGlobalFunction<std::string, float, float, float, bool>.
template <class... Arguments>
class NativeGlobalFunction final : public NativeFunction {
public:
    using Callback = void (*)(Arguments...);

    NativeGlobalFunction(std::string name, std::string className, Callback callback)
        : NativeFunction(std::move(name), std::move(className)), callback_(callback) {}

    size_t ArgumentCount() const override { return sizeof...(Arguments); }

    bool Invoke(const std::vector<ScriptValue>& arguments) override {
        if (arguments.size() != sizeof...(Arguments)) {
            return false;
        }
        return InvokeUnpacked(arguments, std::index_sequence_for<Arguments...>{});
    }

private:
    template <size_t... Indexes>
    bool InvokeUnpacked(const std::vector<ScriptValue>& arguments,
                        std::index_sequence<Indexes...>) {
        const bool typesMatch =
            (std::holds_alternative<std::decay_t<Arguments>>(arguments[Indexes]) && ...);
        if (!typesMatch) {
            return false;
        }
        callback_(std::get<std::decay_t<Arguments>>(arguments[Indexes])...);
        return true;
    }

    Callback callback_;
};

// The script machine's class registry, handed to the script-registration callback. It keeps
// every function registered with it for the rest of the run.
class ScriptRegistry {
public:
    virtual ~ScriptRegistry() = default;
    virtual void RegisterFunction(std::unique_ptr<NativeFunction> function) = 0;
};

}  // namespace SkyrimVR_Korvane
