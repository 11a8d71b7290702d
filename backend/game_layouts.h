#pragma once

// The game's records the plugin reads or builds itself, in the layout of Skyrim VR 1.4.15 as the
// game's MSVC build lays them out. Facts from the shared reference: the script extender's
// PapyrusNativeFunctions.h, PapyrusVM.h, PapyrusValue.h, PapyrusArgs.h, gametypes.h,
// GameSettings.h and NiTypes.h (sksevr/skse64/), checked against commonlibvr's
// NativeFunctionBase.h, VDescTable.h and StackFrame.h. Each record carries its offsets, so a moved
// field fails to compile. Game objects are never called through a C++ class with virtual members:
// their tables are arrays of function pointers indexed by the slot numbers below.

#include <cstddef>
#include <cstdint>

namespace SkyrimVR_Korvane::backend {

// BSFixedString (StringCache::Ref): one pointer into the game's string cache. Made and released
// only through the game's own functions (GameOffset::kFixedString*).
struct FixedString {
    const char* data;  // 00
};
static_assert(sizeof(FixedString) == 0x08);

// BSScript::Variable (VMValue): a type word and an 8-byte value.
struct ScriptVariable {
    uint64_t type;  // 00 kScriptType*
    union {
        int32_t i;
        float f;
        uint8_t b;
        const char* str;  // a string-cache entry's text
        void* p;
    } data;  // 08
};
static_assert(offsetof(ScriptVariable, data) == 0x08);
static_assert(sizeof(ScriptVariable) == 0x10);

// VMValue::kType_*.
inline constexpr uint64_t kScriptTypeNone = 0;
inline constexpr uint64_t kScriptTypeString = 2;
inline constexpr uint64_t kScriptTypeInt = 3;
inline constexpr uint64_t kScriptTypeFloat = 4;
inline constexpr uint64_t kScriptTypeBool = 5;

// BSScript::Stack (the argument list the frame names); opaque, read through the game's
// functions GameOffset::kStackGetPageForFrame / kStackGetFrameVariable.
struct ScriptStack;

// BSScript::StackFrame (VMState).
struct ScriptFrame {
    ScriptStack* stack;      // 00 parent (argList)
    uint64_t unknown08[6];   // 08
    uint32_t argumentCount;  // 38 numArgs
    uint32_t pad3C;          // 3C
};
static_assert(offsetof(ScriptFrame, argumentCount) == 0x38);

// One parameter of a native function: BSTTuple<BSFixedString, TypeInfo>.
struct ScriptParameter {
    FixedString name;  // 00
    uint64_t type;     // 08 a kScriptType*
};
static_assert(sizeof(ScriptParameter) == 0x10);

// Internal::VDescTable (NativeFunctionBase::ParameterInfo). `entries` is a SimpleArray: the
// entry count sits in the 8 bytes before the first entry.
struct ScriptParameterTable {
    ScriptParameter* entries;  // 00
    uint16_t parameterCount;   // 08
    uint16_t totalEntries;     // 0A parameters plus locals
    uint32_t pad0C;            // 0C
};
static_assert(sizeof(ScriptParameterTable) == 0x10);

// BSScript::NF_util::NativeFunctionBase, then NativeFunction's callback: the object the game's
// script machine keeps and calls for a native function.
struct NativeFunctionRecord {
    const void* const* table;         // 00 IFunction's table (kFunctionSlot*)
    uint32_t referenceCount;          // 08 BSIntrusiveRefCounted
    uint32_t pad0C;                   // 0C
    FixedString name;                 // 10 _name
    FixedString className;            // 18 _objName
    FixedString stateName;            // 20 _stateName, empty
    uint64_t returnType;              // 28 _retType
    ScriptParameterTable parameters;  // 30 _descTable
    uint8_t isStatic;                 // 40 _isStatic
    uint8_t isCallableFromTasklet;    // 41
    uint8_t isLatent;                 // 42
    uint8_t pad43;                    // 43
    uint32_t userFlags;               // 44
    FixedString docString;            // 48
    void* callback;                   // 50 NativeFunction::m_callback
    uint8_t usesLongSignature;        // 58
};
static_assert(offsetof(NativeFunctionRecord, referenceCount) == 0x08);
static_assert(offsetof(NativeFunctionRecord, name) == 0x10);
static_assert(offsetof(NativeFunctionRecord, className) == 0x18);
static_assert(offsetof(NativeFunctionRecord, returnType) == 0x28);
static_assert(offsetof(NativeFunctionRecord, parameters) == 0x30);
static_assert(offsetof(NativeFunctionRecord, isStatic) == 0x40);
static_assert(offsetof(NativeFunctionRecord, userFlags) == 0x44);
static_assert(offsetof(NativeFunctionRecord, docString) == 0x48);
static_assert(offsetof(NativeFunctionRecord, callback) == 0x50);

// IFunction's table in the game's (MSVC) order: one deleting-destructor slot, then the members
// as declared (PapyrusNativeFunctions.h IFunction, commonlibvr IFunction / NativeFunctionBase).
enum FunctionSlot : uint32_t {
    kFunctionSlotDestructor = 0x00,
    kFunctionSlotGetName = 0x01,
    kFunctionSlotGetObjectTypeName = 0x02,
    kFunctionSlotGetStateName = 0x03,
    kFunctionSlotGetReturnType = 0x04,
    kFunctionSlotGetParamCount = 0x05,
    kFunctionSlotGetParam = 0x06,
    kFunctionSlotGetStackFrameSize = 0x07,
    kFunctionSlotGetIsNative = 0x08,
    kFunctionSlotGetIsStatic = 0x09,
    kFunctionSlotGetIsEmpty = 0x0A,
    kFunctionSlotGetFunctionType = 0x0B,
    kFunctionSlotGetUserFlags = 0x0C,
    kFunctionSlotGetDocString = 0x0D,
    kFunctionSlotInsertLocals = 0x0E,
    kFunctionSlotCall = 0x0F,
    kFunctionSlotGetSourceFilename = 0x10,
    kFunctionSlotTranslateIPToLineNumber = 0x11,
    kFunctionSlotGetVarNameForStackIndex = 0x12,
    kFunctionSlotCanBeCalledFromTasklets = 0x13,
    kFunctionSlotSetCallableFromTasklets = 0x14,
    kFunctionSlotHasStub = 0x15,
    kFunctionSlotMarshallAndDispatch = 0x16,  // Run: unpacks the arguments, calls the callback
    kFunctionSlotCount = 0x17,
};

// VMClassRegistry's table: slot 0x18 is RegisterFunction(IFunction*) (PapyrusVM.h, counting the
// destructor as slot 0 and the two slots VR 1.4.15 added after it).
inline constexpr uint32_t kRegistrySlotRegisterFunction = 0x18;

// The game's class registry handed to the registration callback: its first word is its table.
struct ScriptRegistryRecord {
    const void* const* table;
};

// Setting: a game or initialisation setting; the first letter of its name gives its type.
struct Setting {
    const void* table;  // 00
    union {
        uint32_t u32;
        int32_t s32;
        float f32;
        uint8_t u8;
        const char* s;
    } data;            // 08
    const char* name;  // 10
};
static_assert(offsetof(Setting, data) == 0x08);
static_assert(offsetof(Setting, name) == 0x10);
static_assert(sizeof(Setting) == 0x18);

// SettingCollectionList (the INI collections): a singly linked list of its settings at 0x118.
struct SettingListEntry {
    Setting* setting;        // 00
    SettingListEntry* next;  // 08
};
struct SettingCollectionList {
    const void* table;                 // 000
    uint64_t pad008[(0x118 - 8) / 8];  // 008
    SettingListEntry items;            // 118
};
static_assert(offsetof(SettingCollectionList, items) == 0x118);

// NiTMap<const char*, Setting*> (case-insensitive): the game settings' map.
struct SettingMapItem {
    SettingMapItem* next;  // 00
    const char* key;       // 08
    Setting* value;        // 10
};
struct SettingMap {
    const void* const* table;  // 00 kSettingMapSlot*
    uint32_t bucketCount;      // 08
    uint32_t unknown0C;        // 0C
    SettingMapItem** buckets;  // 10
    uint32_t entryCount;       // 18
    uint32_t unknown1C;        // 1C
};
static_assert(offsetof(SettingMap, buckets) == 0x10);
static_assert(offsetof(SettingMap, entryCount) == 0x18);

// NiTMap's table: slot 0 the destructor, 1 GetBucket(key), 2 Compare(lhs, rhs).
inline constexpr uint32_t kSettingMapSlotGetBucket = 1;
inline constexpr uint32_t kSettingMapSlotCompare = 2;

// SettingCollectionMap (the game settings): the map at 0x118.
struct SettingCollectionMap {
    const void* table;                 // 000
    uint64_t pad008[(0x118 - 8) / 8];  // 008
    SettingMap items;                  // 118
};
static_assert(offsetof(SettingCollectionMap, items) == 0x118);

// ScriptEventSourceHolder: the game's event sources for scripts, one BSTEventSource record
// (host/game_events.h EventSourceRecord) after another; the offsets of the four the plugin
// listens to and the VR record's size (commonlibvr RE/S/ScriptEventSourceHolder.h base offsets
// and the VR size assert; sksevr GameEvents.h EventDispatcherList agrees on the combat source at
// 0x2C0 and the death source at 0x370).
inline constexpr size_t kHolderContainerChangedSource = 0x318;
inline constexpr size_t kHolderEquipSource = 0x478;
inline constexpr size_t kHolderHitSource = 0x5D8;
inline constexpr size_t kHolderQuestStageSource = 0xA50;
inline constexpr size_t kScriptEventSourceHolderSize = 0x1238;

// UI, the menu manager: its open/close source follows the singleton's one word (commonlibvr
// RE/U/UI.h BSTEventSource<MenuOpenCloseEvent> base at 0x008 and the VR size assert; sksevr
// GameMenus.h MenuManager::menuOpenCloseEventDispatcher).
inline constexpr size_t kMenuManagerOpenCloseSource = 0x008;
inline constexpr size_t kMenuManagerSize = 0x1D0;

}  // namespace SkyrimVR_Korvane::backend
