#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "backend/game_layouts.h"
#include "host/loader_interface.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane::sim {

// A value a game script passes to a native function.
using ScriptValue = std::variant<int32_t, float, bool, std::string>;

// The game's script machine, as far as native functions go, in the game's layout: the class
// registry handed to registration callbacks is an object whose first word is its table, and
// slot 0x18 keeps the function object a plugin registers. A call finds the function by the
// names its own slots answer, packs the arguments as the machine's values in a frame and runs
// the function's own MarshallAndDispatch slot, as a game script's call does.
class ScriptMachine {
public:
    struct Registration {
        std::string className;
        std::string functionName;
        size_t argumentCount;
    };

    ScriptMachine();
    ~ScriptMachine();
    ScriptMachine(const ScriptMachine&) = delete;
    ScriptMachine& operator=(const ScriptMachine&) = delete;

    GameScriptRegistry* Registry() { return reinterpret_cast<GameScriptRegistry*>(&face_); }

    // Calls ClassName.FunctionName(arguments); false when no such function is registered, the
    // arguments do not fit its parameters or the function reports that it did not run.
    bool Call(const std::string& className, const std::string& functionName,
              const std::vector<ScriptValue>& arguments);
    std::vector<Registration> Registrations() const;

private:
    struct Face {
        const void* const* table;
        ScriptMachine* owner;
    };
    static constexpr uint32_t kRegistrySlots = 0x40;

    static KORVANE_GAME_CALL void RegisterFunction(GameScriptRegistry* registry,
                                                   backend::NativeFunctionRecord* function);
    static KORVANE_GAME_CALL void UnexpectedSlot();

    const void* table_[kRegistrySlots];
    Face face_;
    mutable std::mutex lock_;
    std::vector<backend::NativeFunctionRecord*> functions_;
};

// The game's functions the plugin calls for strings and frames, as the fake game image lays
// stubs for them at their addresses: a string cache that keeps one text per distinct string, and
// frames whose stack is a plain array of the machine's values.
namespace game_functions {
KORVANE_GAME_CALL backend::FixedString* ConstructFixedString(backend::FixedString* self,
                                                             const char* text);
KORVANE_GAME_CALL void ReleaseFixedString(backend::FixedString* self);
KORVANE_GAME_CALL uint32_t GetPageForFrame(backend::ScriptStack* stack,
                                           backend::ScriptFrame* frame);
KORVANE_GAME_CALL backend::ScriptVariable* GetFrameVariable(backend::ScriptStack* stack,
                                                            backend::ScriptFrame* frame,
                                                            uint32_t index, uint32_t page);
// The cached text for `text` (what a game string made from it points at).
const char* CachedText(const std::string& text);
}  // namespace game_functions

}  // namespace SkyrimVR_Korvane::sim
