/*
 * Makes functions of our own callable from the game's scripts and unpacks the arguments they get.
 * BuildNativeFunction lays out a record, its function table and its parameters in one block, and
 * RegisterNativeFunction hands that record to the registry. The table mixes slots answered here,
 * which mostly return the record's fields, with the game's own routines, and its dispatch slot
 * holds the spec's run function. FrameArgument finds an argument's variable in a script frame, and
 * the Read functions turn it into a plain value, with a default for null or an unfit type.
 */
#include "backend/native_functions.h"

#include <cstring>
#include <new>

#include "host/game_addresses.h"

namespace SkyrimVR_Korvane::backend {
namespace {

using FixedStringConstruct = FixedString*(KORVANE_GAME_CALL*)(FixedString* self, const char* text);
using FixedStringRelease = void(KORVANE_GAME_CALL*)(FixedString* self);
using StackGetPageForFrame = uint32_t(KORVANE_GAME_CALL*)(ScriptStack* stack, ScriptFrame* frame);
using StackGetFrameVariable = ScriptVariable*(KORVANE_GAME_CALL*)(ScriptStack* stack,
                                                                  ScriptFrame* frame,
                                                                  uint32_t index, uint32_t page);
using RegistryRegisterFunction = void(KORVANE_GAME_CALL*)(GameScriptRegistry* registry,
                                                          NativeFunctionRecord* function);

// Nothing checks the type against the game's code: the aliases above must match its calling
// convention, argument order and widths.
template <class Function>
Function GameFunction(uintptr_t offset) {
    return reinterpret_cast<Function>(GameAddress(offset));
}

// Whatever `target` held is overwritten without a release, so pass only a fresh string or one
// already released.
void MakeFixedString(FixedString* target, const char* text) {
    target->data = nullptr;
    GameFunction<FixedStringConstruct>(GameOffset::kFixedStringConstruct)(target, text);
}

// The slots every native function answers alike. They run on the machine's threads and only
// read or write the record.
KORVANE_GAME_CALL NativeFunctionRecord* Destroy(NativeFunctionRecord* self, uint32_t /*flags*/) {
    return self;  // the machine keeps its functions for the whole run; nothing is freed
}
// This and the other name slots return addresses inside the record, so they hold only as long as
// its block does.
KORVANE_GAME_CALL const FixedString* GetName(NativeFunctionRecord* self) {
    return &self->name;
}
KORVANE_GAME_CALL const FixedString* GetObjectTypeName(NativeFunctionRecord* self) {
    return &self->className;
}
KORVANE_GAME_CALL const FixedString* GetStateName(NativeFunctionRecord* self) {
    return &self->stateName;
}
// A type returned by value comes back through a pointer the caller passes (MSVC member
// functions do so for every class type).
KORVANE_GAME_CALL uint64_t* GetReturnType(NativeFunctionRecord* self, uint64_t* out) {
    *out = self->returnType;
    return out;
}
KORVANE_GAME_CALL uint32_t GetParamCount(NativeFunctionRecord* self) {
    return self->parameters.parameterCount;
}
// Equals the parameter count, because BuildNativeFunction sets both to the same number and
// InsertLocals adds nothing.
KORVANE_GAME_CALL uint32_t GetStackFrameSize(NativeFunctionRecord* self) {
    return self->parameters.totalEntries;
}
KORVANE_GAME_CALL bool GetIsNative(NativeFunctionRecord*) {
    return true;
}
KORVANE_GAME_CALL bool GetIsStatic(NativeFunctionRecord* self) {
    return self->isStatic != 0;
}
KORVANE_GAME_CALL bool GetIsEmpty(NativeFunctionRecord*) {
    return false;
}
KORVANE_GAME_CALL uint32_t GetFunctionType(NativeFunctionRecord*) {
    return 0;
}
KORVANE_GAME_CALL uint32_t GetUserFlags(NativeFunctionRecord* self) {
    return self->userFlags;
}
KORVANE_GAME_CALL const FixedString* GetDocString(NativeFunctionRecord* self) {
    return &self->docString;
}
KORVANE_GAME_CALL void InsertLocals(NativeFunctionRecord*, void*) {}
// The line is written even though the answer is false, so the caller's variable is never left
// unset.
KORVANE_GAME_CALL bool TranslateIPToLineNumber(NativeFunctionRecord*, uint32_t, uint32_t* line) {
    *line = 0;
    return false;
}
KORVANE_GAME_CALL bool CanBeCalledFromTasklets(NativeFunctionRecord* self) {
    return self->isCallableFromTasklet != 0;
}
// The flag starts at 0 from the zeroed block, so a new function is not callable from tasklets
// until this is called.
KORVANE_GAME_CALL void SetCallableFromTasklets(NativeFunctionRecord* self, bool callable) {
    self->isCallableFromTasklet = callable ? 1 : 0;
}
// Depends on the spec's callback alone: a function built with a null callback reports no stub,
// even with a run function in its table.
KORVANE_GAME_CALL bool HasStub(NativeFunctionRecord* self) {
    return self->callback != nullptr;
}

// One allocation per function: the record, its table and its parameter entries (a SimpleArray:
// the count before the first entry).
struct NativeFunctionBlock {
    // As the first member, the record shares its address with the whole allocation.
    NativeFunctionRecord record;
    // Each function has its own table because the dispatch slot differs from one to the next.
    const void* table[kFunctionSlotCount];
    // Must stay directly before `parameters`: the record holds only the address of the first
    // entry, and the count is looked for just ahead of it.
    uint64_t parameterCountHeader;
    ScriptParameter parameters[1];  // parameterCount entries follow
};

// Writes into zeroed memory, so a slot left out here would stay null.
void FillTable(const void** table, NativeRun run) {
    table[kFunctionSlotDestructor] = reinterpret_cast<const void*>(&Destroy);
    table[kFunctionSlotGetName] = reinterpret_cast<const void*>(&GetName);
    table[kFunctionSlotGetObjectTypeName] = reinterpret_cast<const void*>(&GetObjectTypeName);
    table[kFunctionSlotGetStateName] = reinterpret_cast<const void*>(&GetStateName);
    table[kFunctionSlotGetReturnType] = reinterpret_cast<const void*>(&GetReturnType);
    table[kFunctionSlotGetParamCount] = reinterpret_cast<const void*>(&GetParamCount);
    // This slot, Call, GetSourceFilename and GetVarNameForStackIndex go to the game's own code,
    // which gets our record as its object. The record's layout must therefore match what that code
    // expects.
    table[kFunctionSlotGetParam] =
        reinterpret_cast<const void*>(GameAddress(GameOffset::kNativeFunctionGetParam));
    table[kFunctionSlotGetStackFrameSize] = reinterpret_cast<const void*>(&GetStackFrameSize);
    table[kFunctionSlotGetIsNative] = reinterpret_cast<const void*>(&GetIsNative);
    table[kFunctionSlotGetIsStatic] = reinterpret_cast<const void*>(&GetIsStatic);
    table[kFunctionSlotGetIsEmpty] = reinterpret_cast<const void*>(&GetIsEmpty);
    table[kFunctionSlotGetFunctionType] = reinterpret_cast<const void*>(&GetFunctionType);
    table[kFunctionSlotGetUserFlags] = reinterpret_cast<const void*>(&GetUserFlags);
    table[kFunctionSlotGetDocString] = reinterpret_cast<const void*>(&GetDocString);
    table[kFunctionSlotInsertLocals] = reinterpret_cast<const void*>(&InsertLocals);
    table[kFunctionSlotCall] =
        reinterpret_cast<const void*>(GameAddress(GameOffset::kNativeFunctionCall));
    table[kFunctionSlotGetSourceFilename] =
        reinterpret_cast<const void*>(GameAddress(GameOffset::kNativeFunctionGetSourceFilename));
    table[kFunctionSlotTranslateIPToLineNumber] =
        reinterpret_cast<const void*>(&TranslateIPToLineNumber);
    table[kFunctionSlotGetVarNameForStackIndex] = reinterpret_cast<const void*>(
        GameAddress(GameOffset::kNativeFunctionGetVarNameForStackIndex));
    table[kFunctionSlotCanBeCalledFromTasklets] =
        reinterpret_cast<const void*>(&CanBeCalledFromTasklets);
    table[kFunctionSlotSetCallableFromTasklets] =
        reinterpret_cast<const void*>(&SetCallableFromTasklets);
    table[kFunctionSlotHasStub] = reinterpret_cast<const void*>(&HasStub);
    // The one slot that comes from the spec; `run` must have the signature the machine uses for
    // this slot.
    table[kFunctionSlotMarshallAndDispatch] = reinterpret_cast<const void*>(run);
}

}  // namespace

NativeFunctionRecord* BuildNativeFunction(const NativeFunctionSpec& spec) {
    // The block already contains one entry, so three parameters add two more. The test keeps zero
    // parameters from taking an entry away.
    const size_t size =
        sizeof(NativeFunctionBlock) +
        sizeof(ScriptParameter) * (spec.parameterCount > 0 ? spec.parameterCount - 1 : 0);
    void* memory = ::operator new(size, std::nothrow);
    // Out of memory comes back as null, not as an exception. The caller must check it, since
    // RegisterNativeFunction does not.
    if (memory == nullptr) {
        return nullptr;
    }
    // Fields not set below, such as userFlags and isCallableFromTasklet, rely on this to read 0.
    std::memset(memory, 0, size);
    auto* block = static_cast<NativeFunctionBlock*>(memory);
    FillTable(block->table, spec.run);

    NativeFunctionRecord& record = block->record;
    // The table and, further down, the parameter entries are pointers into this same block, so it
    // must not be moved or copied once built.
    record.table = block->table;
    MakeFixedString(&record.name, spec.name);
    MakeFixedString(&record.className, spec.className);
    MakeFixedString(&record.stateName, "");
    MakeFixedString(&record.docString, "");
    record.returnType = kScriptTypeNone;
    block->parameterCountHeader = spec.parameterCount;
    // `parameterTypes` must hold at least `parameterCount` types. The parameters get empty names;
    // only their types and order come from the spec.
    for (uint16_t index = 0; index < spec.parameterCount; ++index) {
        MakeFixedString(&block->parameters[index].name, "");
        block->parameters[index].type = spec.parameterTypes[index];
    }
    record.parameters.entries = block->parameters;
    record.parameters.parameterCount = spec.parameterCount;
    // Counts parameters and locals together; with no locals, two parameters give 2 here as well.
    record.parameters.totalEntries = spec.parameterCount;
    record.isStatic = 1;  // a global function: no object is passed
    record.callback = spec.callback;
    return &record;
}

// Calls the registry's own method through its table, with the registry as the object. Neither
// pointer is checked, and the record must stay allocated afterwards, as the machine keeps it.
void RegisterNativeFunction(GameScriptRegistry* registry, NativeFunctionRecord* function) {
    const auto* self = reinterpret_cast<const ScriptRegistryRecord*>(registry);
    auto registerFunction =
        reinterpret_cast<RegistryRegisterFunction>(self->table[kRegistrySlotRegisterFunction]);
    registerFunction(registry, function);
}

// Indexes count from 0: with two arguments, 0 and 1 are found and 2 gives null. The Read functions
// accept that null, so the result can go straight into them.
const ScriptVariable* FrameArgument(ScriptFrame* frame, uint32_t index) {
    if (frame == nullptr || index >= frame->argumentCount) {
        return nullptr;
    }
    // The variable lookup needs the stack page that holds this frame, so the page is asked for
    // first.
    const uint32_t page =
        GameFunction<StackGetPageForFrame>(GameOffset::kStackGetPageForFrame)(frame->stack, frame);
    return GameFunction<StackGetFrameVariable>(GameOffset::kStackGetFrameVariable)(
        frame->stack, frame, index, page);
}

// Only a string variable is read; a number or bool gives an empty string and is not converted,
// unlike in the float and bool readers.
std::string ReadStringArgument(const ScriptVariable* value) {
    if (value == nullptr || value->type != kScriptTypeString || value->data.str == nullptr) {
        return {};
    }
    // The game's own string: made from the machine's text and released again, as the game's
    // unpacking does.
    FixedString text{};
    MakeFixedString(&text, value->data.str);
    // Copied before the release, because the game's text may not outlive it.
    std::string copy = text.data != nullptr ? text.data : "";
    GameFunction<FixedStringRelease>(GameOffset::kFixedStringRelease)(&text);
    return copy;
}

// Script integers and bools are converted too. Integers beyond 2^24 can be rounded: 16777217
// becomes 16777216.
float ReadFloatArgument(const ScriptVariable* value) {
    if (value == nullptr) {
        return 0.0f;
    }
    switch (value->type) {
        case kScriptTypeInt:
            return static_cast<float>(value->data.i);
        case kScriptTypeFloat:
            return value->data.f;
        case kScriptTypeBool:
            return value->data.b != 0 ? 1.0f : 0.0f;
        default:
            return 0.0f;
    }
}

// Any nonzero number is true, so 0.1 gives true, while 0.0 and -0.0 give false. A string or an
// object gives false whatever it holds.
bool ReadBoolArgument(const ScriptVariable* value) {
    if (value == nullptr) {
        return false;
    }
    switch (value->type) {
        case kScriptTypeInt:
            return value->data.i != 0;
        case kScriptTypeFloat:
            return value->data.f != 0.0f;
        case kScriptTypeBool:
            return value->data.b != 0;
        default:
            return false;
    }
}

// The data is cleared along with the type, so no pointer from an earlier value remains behind a
// none. A null result is ignored.
void SetNoneResult(ScriptVariable* result) {
    if (result != nullptr) {
        result->type = kScriptTypeNone;
        result->data.p = nullptr;
    }
}

}  // namespace SkyrimVR_Korvane::backend
