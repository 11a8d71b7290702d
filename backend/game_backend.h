#pragma once

// The game host over the game's own memory, for the real game, where the loader offers no
// game-data interface. It reads the game's records through the layout table (game_record_layouts.h)
// and calls the game's functions at their addresses (host/game_addresses.h) and its tables by
// slot. A record that is missing or does not read as what it should be answers "absent" (null,
// empty, false), which every feature treats as nothing to play.

#include <cstdint>
#include <string>
#include <vector>

#include "host/game_host.h"
#include "host/loader_interface.h"

namespace SkyrimVR_Korvane::backend {

// The one runtime the backend's addresses and layouts are for: Skyrim VR 1.4.15.
inline constexpr uint32_t kBackendRuntimeVersion = 0x010400F1;

// Where the backend finds the game: the executable's image and folder and the VR runtime's
// entry points (from the process, or from a simulated host's stand-in).
struct GameProcess {
    uintptr_t imageBase = 0;
    size_t imageSize = 0;
    std::string folder;
    const VRRuntimeEntries* vrRuntime = nullptr;
};

// What the process holds: the executable's module, its folder, and openvr_api.dll's exports when
// that module is already loaded (never loaded here).
GameProcess FindGameProcess();

class GameBackend final : public GameHost {
public:
    explicit GameBackend(GameProcess process);
    GameBackend(const GameBackend&) = delete;
    GameBackend& operator=(const GameBackend&) = delete;

    // False when the process holds no image that reaches the game's data the backend reads
    // (no game runs here): no address may be used then.
    bool Usable() const;

    double GetGameSetting(const char* name) override;
    double GetIniSetting(const char* name) override;
    std::string GameFolder() override;
    const VRRuntimeEntries* GetVRRuntime() override;
    // The script event source holder's sources and the menu manager's open/close source, the
    // game's own records; asking for either first makes the sink arrays grow on the game's heap.
    GameEventSources* GetEventSources() override;
    EventSource<MenuOpenCloseEvent>* GetMenuOpenCloseSource() override;
    uint32_t GetActorValueIndex(const char* name) override;
    uintptr_t GetImageBase() override;
    void* CreateTrampolineNearImage(size_t size) override;

    bool HasDataHandler() override;
    std::optional<uint8_t> PluginLoadIndex(const char* fileName) override;
    FormHandle LookupForm(FormId id) override;
    FormId GetFormId(FormHandle form) override;
    FormType GetFormType(FormHandle form) override;
    bool HasKeyword(FormHandle form, FormHandle keyword) override;
    std::optional<std::string> GetFullName(FormHandle form) override;
    std::optional<std::string> GetModelPath(FormHandle form) override;
    std::optional<MagicItemView> GetMagicItem(FormHandle form) override;
    std::optional<MagicEffectView> GetMagicEffect(FormHandle form) override;
    std::optional<Point3> GetReferencePosition(FormHandle reference) override;
    NodeHandle GetRootNode(FormHandle reference) override;
    NodeHandle FindNode(NodeHandle root, const char* name) override;
    NodeHandle GetNodeParent(NodeHandle node) override;
    std::optional<std::string> GetNodeName(NodeHandle node) override;
    std::optional<NodeTransform> GetWorldTransform(NodeHandle node) override;
    NodeHandle GetPlayerRigNode(uint32_t entry) override;
    bool IsActor(FormHandle reference) override;
    FormHandle GetActorBase(FormHandle actor) override;
    FormHandle GetRace(FormHandle actor) override;
    FormHandle GetBodyPartData(FormHandle race) override;
    std::optional<BodyPartView> GetBodyPart(FormHandle bodyPartData, uint32_t index) override;
    FormHandle GetEquippedObject(FormHandle actor, bool leftHand) override;
    FormHandle GetReadySpell(FormHandle actor, bool leftHand) override;
    bool ExplosionGate(FormHandle actor, FormHandle other) override;
    std::optional<WeaponView> GetWeapon(FormHandle form) override;
    std::optional<ExplosionView> GetExplosion(FormHandle form) override;
    std::optional<HazardView> GetHazard(FormHandle form) override;
    std::optional<uint32_t> GetArmorSlotMask(FormHandle form) override;
    bool IsAmmoObject(FormHandle form) override;
    std::optional<uint32_t> GetPotionFlags(FormHandle form) override;
    std::optional<uint8_t> GetWeaponTypeOf(FormHandle form) override;
    FormHandle GetPlayerSelectedSpell(bool leftHand) override;
    FormHandle GetPlayerEquippedObject(bool leftHand) override;
    float GetPlayerActorValue(uint32_t index) override;
    bool GetPlayerBlockWanted() override;
    bool GetPlayerAnimationVariableBool(const char* name) override;
    bool IsPlayerMounted() override;
    std::optional<ProjectileView> GetProjectile(FormHandle projectile) override;
    FormHandle LookupReferenceByHandle(uint32_t handle) override;
    std::optional<BipedSlotView> GetPlayerBipedSlot(uint32_t slot) override;
    PlayerHandsView GetPlayerHandsForImpact() override;
    bool PassesArmorQuery(FormHandle armor) override;
    FormHandle GetAnimationEventOwner(const void* object) override;
    FormHandle GetBaseObject(FormHandle reference) override;
    bool IsActivatorObject(FormHandle form) override;
    float GetPlayerActorValueMaximum(uint32_t index) override;
    FormHandle GetPlayerCell() override;
    std::vector<FormHandle> GetCellReferences(FormHandle cell) override;
    WaterManagerHandle GetWaterManager() override;
    std::vector<WaterObjectView> GetWaterObjects(WaterManagerHandle manager) override;
    bool IsPlayerUnderwater() override;
    uint32_t GetPlayerMovementState() override;
    std::optional<uint32_t> GetPlayerControllerState() override;
    FormHandle GetPlayerFurnitureBase() override;
    uint32_t GetPlayerReferenceHandle() override;
    ProcessListsHandle GetProcessLists() override;
    uint32_t GetActiveVisualEffectCount(ProcessListsHandle lists) override;
    uint32_t ScanActiveVisualEffects(ProcessListsHandle lists,
                                     const std::function<void(VisualEffectHandle)>& visit) override;
    std::optional<VisualEffectView> GetVisualEffect(VisualEffectHandle effect) override;
    bool IsVisualEffectFinished(VisualEffectHandle effect) override;
    std::optional<uint32_t> GetArtObjectType(FormHandle art) override;

    // What the backend found in the game's memory, one line each beginning "Game memory: ": the
    // singletons, the water system, the event sources once asked for, and the type information
    // confirming the player's record; a feature left silent says so and why.
    std::vector<std::string> Findings();
    // Writes Findings() to the log.
    void ReportFindings();

private:
    void UseGameHeapOnce();
    // True when the object's table is preceded by the game's type information naming the type
    // descriptor at `typeDescriptor` (an offset into the image).
    bool IsOfType(const void* object, uintptr_t typeDescriptor) const;
    // A game function at its offset in the image.
    template <class FunctionType>
    FunctionType Function(uintptr_t offset) const;
    // What a global of the game at `offset` points at.
    const void* Singleton(uintptr_t offset) const;
    // The player character, or null when the game has none (or the record is not an actor).
    const void* Player() const;
    // The game's cast of `object` between two of its types (type descriptors by offset); null
    // when the object is not of the target type.
    const void* Cast(const void* object, uintptr_t fromType, uintptr_t toType) const;
    const void* PlayerMiddleHighProcess() const;
    // True when [address, address + size) can be read without a fault.
    bool Readable(const void* address, size_t size) const;
    // True for an address inside the game's image: a table's, a routine's, a singleton's.
    bool InImage(uintptr_t address) const;
    // The water system's object array (its count in `count`) when the record at `system` reads
    // as one: readable, its size within its capacity, every entry null or a TESWaterObject by
    // the game's type information. Null otherwise: the system's address is a guess.
    const void* const* WaterObjectArray(const void* system, uint32_t& count) const;
    bool IsWaterObject(const void* object) const;
    // The player's actor value through the actor-value owner's table slot `slot`.
    float PlayerActorValue(uint32_t index, uint32_t slot) const;

    GameProcess process_;
    VRRuntimeEntries vrRuntime_{};
    // Asked on the host's thread that adds the sinks, once the game has made its sources.
    bool gameHeapInUse_ = false;
    GameEventSources eventSources_{};
    // What asking for the event sources found, for the report.
    std::string sourcesFinding_;
    std::string menuFinding_;
};

template <class FunctionType>
FunctionType GameBackend::Function(uintptr_t offset) const {
    return reinterpret_cast<FunctionType>(process_.imageBase + offset);
}

}  // namespace SkyrimVR_Korvane::backend
