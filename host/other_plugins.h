#pragma once

// What the plugin relies on of the other plugins it works with and of the VR runtime: the
// message that yields each interface and the slots it calls on it. Those plugins are built with
// MSVC, so their objects are reached through explicit tables of function pointers at the slots
// of their published headers (other-plugins/ in the shared reference), never through a C++ class
// of ours with virtual members. Their member functions take the object first, as free functions
// of the game's calling convention do.

#include <cstddef>
#include <cstdint>

#include "host/game_host.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane {

// HIGGS: asked with a message of this type to the receiver "HIGGS"; the answer fills an 8-byte
// slot with a function that, called with the interface revision, returns the interface.
inline constexpr uint32_t kHiggsInterfaceRequest = 0xF9279A57;
inline constexpr uint32_t kHiggsInterfaceRevision = 1;

using HiggsPulledCallback = void (*)(bool isLeft, FormHandle pulledReference);
using HiggsStashedCallback = void (*)(bool isLeft, FormHandle stashedForm);
using HiggsConsumedCallback = void (*)(bool isLeft, FormHandle consumedForm);
using HiggsCollisionCallback = void (*)(bool isLeft, float mass, float separatingVelocity);

struct HiggsInterface;

// IHiggsInterface001 (higgsinterface001.h): a plain list of virtual functions without a virtual
// destructor, so slot n is the n-th declared function. Only the first seven are relied on.
struct HiggsInterfaceTable {
    uint32_t(KORVANE_GAME_CALL* GetBuildNumber)(HiggsInterface* self);                     // 0
    void(KORVANE_GAME_CALL* AddPulledCallback)(HiggsInterface*, HiggsPulledCallback);      // 1
    void(KORVANE_GAME_CALL* AddGrabbedCallback)(HiggsInterface*, void* callback);          // 2
    void(KORVANE_GAME_CALL* AddDroppedCallback)(HiggsInterface*, void* callback);          // 3
    void(KORVANE_GAME_CALL* AddStashedCallback)(HiggsInterface*, HiggsStashedCallback);    // 4
    void(KORVANE_GAME_CALL* AddConsumedCallback)(HiggsInterface*, HiggsConsumedCallback);  // 5
    void(KORVANE_GAME_CALL* AddCollisionCallback)(HiggsInterface*,
                                                  HiggsCollisionCallback);  // 6
};
static_assert(offsetof(HiggsInterfaceTable, AddPulledCallback) == 1 * 8);
static_assert(offsetof(HiggsInterfaceTable, AddStashedCallback) == 4 * 8);
static_assert(offsetof(HiggsInterfaceTable, AddConsumedCallback) == 5 * 8);
static_assert(offsetof(HiggsInterfaceTable, AddCollisionCallback) == 6 * 8);

// The HIGGS interface object: its first word is its table.
struct HiggsInterface {
    const HiggsInterfaceTable* table;
};

// The function HIGGS leaves in the answer slot: a plain exported-style function.
using HiggsInterfaceGetter = HiggsInterface* (*)(uint32_t revision);

// SkyrimVRTools: sends a message of this type whose data is its PapyrusVRAPI record.
inline constexpr uint32_t kVRToolsInitMessage = 40008;

using VRToolsButtonCallback = void (*)(int32_t kind, int32_t button, int32_t controller);
using VRToolsHapticCallback = void (*)(uint32_t axis, uint32_t duration, int32_t controller);

struct VRToolsInterface;

// PapyrusVR::VRManagerAPI (VRManagerAPI.h): slots in declaration order; the plugin calls 2 and 6.
struct VRToolsInterfaceTable {
    bool(KORVANE_GAME_CALL* IsInitialized)(VRToolsInterface* self);  // 0
    void(KORVANE_GAME_CALL* UpdatePoses)(VRToolsInterface* self);    // 1
    void(KORVANE_GAME_CALL* RegisterVRButtonListener)(VRToolsInterface*,
                                                      VRToolsButtonCallback);  // 2
    void(KORVANE_GAME_CALL* UnregisterVRButtonListener)(VRToolsInterface*,
                                                        VRToolsButtonCallback);      // 3
    void(KORVANE_GAME_CALL* RegisterVROverlapListener)(VRToolsInterface*, void*);    // 4
    void(KORVANE_GAME_CALL* UnregisterVROverlapListener)(VRToolsInterface*, void*);  // 5
    void(KORVANE_GAME_CALL* RegisterVRHapticListener)(VRToolsInterface*,
                                                      VRToolsHapticCallback);  // 6
};
static_assert(offsetof(VRToolsInterfaceTable, RegisterVRButtonListener) == 2 * 8);
static_assert(offsetof(VRToolsInterfaceTable, RegisterVRHapticListener) == 6 * 8);

struct VRToolsInterface {
    const VRToolsInterfaceTable* table;
};

// An MSVC x64 std::function as the VR tools plugin's MSVC build lays it out (facts from
// Microsoft's STL, noted in the shared reference's README): 64 bytes, the last pointer (offset
// 56) names the callable's implementation object, null when empty; that object's first word is
// its table, whose slot 2 is _Do_call, a member function returning the call's result.
struct MsvcFunctionImpl;
struct MsvcFunctionImplTable {
    void* copy;                                                // 0 _Copy
    void* move;                                                // 1 _Move
    void*(KORVANE_GAME_CALL* doCall)(MsvcFunctionImpl* self);  // 2 _Do_call, no arguments here
    void* targetType;                                          // 3 _Target_type
    void* deleteThis;                                          // 4 _Delete_this
    void* get;                                                 // 5 _Get
};
static_assert(offsetof(MsvcFunctionImplTable, doCall) == 2 * 8);

struct MsvcFunctionImpl {
    const MsvcFunctionImplTable* table;
};

struct MsvcFunction {
    unsigned char storage[56];  // 00 small-object storage
    MsvcFunctionImpl* impl;     // 38 the callable, null when empty
};
static_assert(offsetof(MsvcFunction, impl) == 56);
static_assert(sizeof(MsvcFunction) == 64);

// PapyrusVRAPI (PapyrusVRAPI.h): the data of message 40008.
struct VRToolsApi {
    MsvcFunction getVRManager;   // 00 yields the VRManagerAPI
    MsvcFunction getOpenVRHook;  // 40 never used here
};
static_assert(offsetof(VRToolsApi, getOpenVRHook) == 64);

// The VR tools interface the API's first function yields. An empty function is the plugin's
// "bad function call": it answers null instead of raising into the caller.
VRToolsInterface* CallVRManagerGetter(const VRToolsApi& api);

// The VR runtime's interface name the plugin asks for.
inline constexpr const char* kVRSystemInterfaceVersion = "IVRSystem_019";

}  // namespace SkyrimVR_Korvane
