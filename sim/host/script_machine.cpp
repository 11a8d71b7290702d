/*
 * Plays the script engine's side of native function calls: a plugin registers function objects
 * through a hand-built table, and the host later calls them by class and function name. The
 * registry pointer given out is really a Face, whose owner field leads the static RegisterFunction
 * back to its machine. Call searches the registered objects under lock_, checks the arguments
 * against the declared parameters, packs them into an array on its own stack and dispatches
 * through the function's table. GetFrameVariable reads that array back, and string values point
 * into a process-wide text cache.
 */
#include "sim/host/script_machine.h"

#include <set>

namespace SkyrimVR_Korvane::sim {
namespace {

using backend::FixedString;
using backend::NativeFunctionRecord;
using backend::ScriptVariable;

using NameSlot = const FixedString*(KORVANE_GAME_CALL*)(NativeFunctionRecord*);
using CountSlot = uint32_t(KORVANE_GAME_CALL*)(NativeFunctionRecord*);
using FlagSlot = bool(KORVANE_GAME_CALL*)(NativeFunctionRecord*);
using RunSlot = bool(KORVANE_GAME_CALL*)(NativeFunctionRecord*, ScriptVariable*,
                                         GameScriptRegistry*, uint32_t, ScriptVariable*,
                                         backend::ScriptFrame*);

template <class Slot>
Slot FunctionSlot(NativeFunctionRecord* function, uint32_t slot) {
    return reinterpret_cast<Slot>(const_cast<void*>(function->table[slot]));
}

std::string Text(const FixedString* text) {
    return text != nullptr && text->data != nullptr ? text->data : "";
}

// What a frame's stack holds in this stand-in: the call's values, in order.
struct ArgumentStack {
    // Call refuses more than 16 arguments before it fills this array.
    ScriptVariable values[16];
};

// The case numbers follow the order of the alternatives in ScriptValue, so reordering the variant
// means reordering these cases.
uint64_t TypeOf(const ScriptValue& value) {
    switch (value.index()) {
        case 0:
            return backend::kScriptTypeInt;
        case 1:
            return backend::kScriptTypeFloat;
        case 2:
            return backend::kScriptTypeBool;
        default:
            return backend::kScriptTypeString;
    }
}

ScriptVariable Pack(const ScriptValue& value) {
    ScriptVariable packed{};
    packed.type = TypeOf(value);
    if (const auto* number = std::get_if<int32_t>(&value)) {
        packed.data.i = *number;
    } else if (const auto* real = std::get_if<float>(&value)) {
        packed.data.f = *real;
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        packed.data.b = *flag ? 1 : 0;
    } else {
        // The variable holds a bare pointer, so the text comes from the cache, which outlives the
        // argument.
        packed.data.str = game_functions::CachedText(std::get<std::string>(value));
    }
    return packed;
}

std::mutex g_stringCacheLock;
std::set<std::string>& StringCache() {
    // A set never moves its elements, so a pointer from c_str() survives later insertions, even
    // for short strings kept inside the string object.
    static auto* cache = new std::set<std::string>();  // texts stay valid for the whole process
    return *cache;
}

}  // namespace

namespace game_functions {

const char* CachedText(const std::string& text) {
    std::lock_guard<std::mutex> guard(g_stringCacheLock);
    // Inserting a text already present yields the existing element, so equal texts share one
    // pointer.
    return StringCache().insert(text).first->c_str();
}

FixedString* ConstructFixedString(FixedString* self, const char* text) {
    self->data = text != nullptr ? CachedText(text) : nullptr;
    return self;
}

void ReleaseFixedString(FixedString* self) {
    // Just the pointer is dropped; the cached text stays for others that share it.
    self->data = nullptr;
}

uint32_t GetPageForFrame(backend::ScriptStack*, backend::ScriptFrame*) {
    return 0;
}

ScriptVariable* GetFrameVariable(backend::ScriptStack* stack, backend::ScriptFrame*, uint32_t index,
                                 uint32_t) {
    // The stack pointer is the ArgumentStack that Call put in the frame, so the index counts
    // arguments from 0 and must stay below 16.
    return &reinterpret_cast<ArgumentStack*>(stack)->values[index];
}

}  // namespace game_functions

ScriptMachine::ScriptMachine() : face_{table_, this} {
    // Fill the whole table first, so that a call through any other slot lands on a function that
    // does nothing, then set the one slot that registers.
    for (const void*& slot : table_) {
        slot = reinterpret_cast<const void*>(&ScriptMachine::UnexpectedSlot);
    }
    table_[backend::kRegistrySlotRegisterFunction] =
        reinterpret_cast<const void*>(&ScriptMachine::RegisterFunction);
}

// The game keeps every registered function until the process ends, and the plugin never frees
// one: the stand-in hands its functions on to a list that outlives it, as the game would keep
// them.
ScriptMachine::~ScriptMachine() {
    static std::mutex keptLock;
    static auto* kept = new std::vector<NativeFunctionRecord*>();
    std::lock_guard<std::mutex> keptGuard(keptLock);
    std::lock_guard<std::mutex> guard(lock_);
    kept->insert(kept->end(), functions_.begin(), functions_.end());
}

void ScriptMachine::RegisterFunction(GameScriptRegistry* registry, NativeFunctionRecord* function) {
    if (function == nullptr) {
        return;
    }
    // Registry() gives out the address of face_, which makes this cast the way back to the
    // machine.
    ScriptMachine& self = *reinterpret_cast<Face*>(registry)->owner;
    std::lock_guard<std::mutex> guard(self.lock_);
    self.functions_.push_back(function);
}

void ScriptMachine::UnexpectedSlot() {
    // The registry's other slots are not the plugin's to call: they do nothing here.
}

bool ScriptMachine::Call(const std::string& className, const std::string& functionName,
                         const std::vector<ScriptValue>& arguments) {
    NativeFunctionRecord* target = nullptr;
    {
        // The lock covers the search and is released before the dispatch, so a running function
        // can register or call others without locking the mutex twice.
        std::lock_guard<std::mutex> guard(lock_);
        for (NativeFunctionRecord* function : functions_) {
            if (Text(FunctionSlot<NameSlot>(
                    function, backend::kFunctionSlotGetObjectTypeName)(function)) == className &&
                Text(FunctionSlot<NameSlot>(function, backend::kFunctionSlotGetName)(function)) ==
                    functionName) {
                // The search goes on after a match, so the latest registration of a name wins.
                target = function;
            }
        }
    }
    // The null test must come first because the later tests call through target. Equal counts also
    // keep the parameter index below within the declared entries.
    if (target == nullptr || arguments.size() > std::size(ArgumentStack{}.values) ||
        FunctionSlot<CountSlot>(target, backend::kFunctionSlotGetParamCount)(target) !=
            arguments.size() ||
        !FunctionSlot<FlagSlot>(target, backend::kFunctionSlotHasStub)(target)) {
        return false;
    }
    // A script compiled against the declaration passes values of the declared types.
    for (size_t index = 0; index < arguments.size(); ++index) {
        // Types must match exactly, with no conversion: an int32_t 1 passed for a float parameter
        // makes the call fail.
        if (target->parameters.entries[index].type != TypeOf(arguments[index])) {
            return false;
        }
    }
    ArgumentStack stack{};
    for (size_t index = 0; index < arguments.size(); ++index) {
        stack.values[index] = Pack(arguments[index]);
    }
    backend::ScriptFrame frame{};
    frame.stack = reinterpret_cast<backend::ScriptStack*>(&stack);
    frame.argumentCount = static_cast<uint32_t>(arguments.size());
    ScriptVariable base{};
    ScriptVariable result{};
    result.type = ~uint64_t{0};  // the function must set it
    const bool ran = FunctionSlot<RunSlot>(target, backend::kFunctionSlotMarshallAndDispatch)(
        target, &base, Registry(), 1, &result, &frame);
    // The type starts with all bits set, so a function that leaves the result untouched counts as
    // not run, and so does one that returns a value.
    return ran && result.type == backend::kScriptTypeNone;
}

std::vector<ScriptMachine::Registration> ScriptMachine::Registrations() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Registration> registrations;
    for (NativeFunctionRecord* function : functions_) {
        registrations.push_back(
            {Text(FunctionSlot<NameSlot>(function,
                                         backend::kFunctionSlotGetObjectTypeName)(function)),
             Text(FunctionSlot<NameSlot>(function, backend::kFunctionSlotGetName)(function)),
             FunctionSlot<CountSlot>(function, backend::kFunctionSlotGetParamCount)(function)});
    }
    return registrations;
}

}  // namespace SkyrimVR_Korvane::sim
