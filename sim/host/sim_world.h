#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/action_records.h"
#include "host/game_events.h"
#include "host/game_host.h"
#include "sim/host/fake_game_image.h"
#include "sim/host/locational_damage_stand_in.h"
#include "sim/host/sim_animation.h"
#include "sim/host/sim_combat.h"
#include "sim/host/sim_event_sources.h"
#include "sim/host/sim_forms.h"
#include "sim/host/sim_game_settings.h"
#include "sim/host/sim_projectiles.h"
#include "sim/host/world_memory_writer.h"

namespace SkyrimVR_Korvane::sim {

class HiggsStandIn;
class VRToolsStandIn;
class VRRuntimeStandIn;

// The simulated game: the data side of the host that the plugin reads. Scenarios and tests build
// it with the setters; the plugin reads it through GameHost from the host's threads and from its
// own monitor threads, so every member is guarded.
class SimWorld final : public GameHost {
public:
    SimWorld();

    // Memory mode: from now on the world is also laid out as the game lays it out, in the fake
    // game image (WorldMemoryWriter), and laid out again at every RefreshGameMemory.
    void EnableGameMemory();
    // Lays the world out again after a change; nothing unless memory mode is on. Call it on the
    // thread that changed the world.
    void RefreshGameMemory();
    // The writer of memory mode, or null.
    WorldMemoryWriter* GameMemory();
    // What the game hands the plugin for a form in an event or a call into its code: the form
    // itself, or in memory mode the record laid out for it (lay the world out first).
    FormHandle AsGameHandsIt(FormHandle form);

    void SetGameSetting(const std::string& name, double value);
    void SetIniSetting(const std::string& name, double value);
    void RemoveGameSetting(const std::string& name);
    void RemoveIniSetting(const std::string& name);
    void SetGameFolder(const std::string& folder);
    // The VR runtime whose exports the plugin finds; null for none.
    void SetVRRuntime(VRRuntimeStandIn* runtime);
    void SetEventSourcesPresent(bool present);

    // The game's sources the world raises its events on: records of the world's own unless
    // PlaceEventSources moved them.
    GameEventSources& EventSources() { return eventSources_; }
    // Moves the hit, equip, container, quest-stage and menu sources to records laid out
    // elsewhere (the fake game image); call before the plugin loads.
    void PlaceEventSources(const GameEventSources& sources, EventSource<MenuOpenCloseEvent>* menus);

    // --- Menus ---
    void SetMenuManagerPresent(bool present);
    // Raise the menu manager's open/close event to its sinks on the calling thread, as the
    // game does on its own thread.
    void OpenMenu(const std::string& name);
    void CloseMenu(const std::string& name);

    // --- Data handler and forms (sim_forms.cpp) ---
    void SetDataHandlerPresent(bool present);
    void AddPlugin(const std::string& fileName, uint8_t loadIndex);
    // Adding a form whose identifier exists turns that record into the new one in place, so
    // handles the plugin holds stay valid.
    void AddForm(FormId id, FormType type);
    void AddKeyword(FormId id);
    void AddKeywordTo(FormId form, FormId keyword);
    void SetFullName(FormId form, const std::string& name);
    void SetModelPath(FormId form, const std::string& modelPath);
    void AddStatic(FormId id, const std::string& modelPath);
    void AddMagicEffect(FormId id, const MagicEffectSpec& effect);
    void AddSpell(FormId id, const MagicItemSpec& spell);
    void AddMagicItem(FormId id, FormType type, const MagicItemSpec& item);
    void AddShout(FormId id, const std::string& name);
    // How often the plugin looked up a form or a plug-in.
    size_t FormLookups() const;
    size_t PluginLookups() const;

    // --- Scene (sim_scene.cpp) ---
    // The player (form 0x14) stands at `position`, turned `yawDegrees` counter-clockwise from
    // facing +y, its 3D loaded with a humanoid skeleton and the VR rig's head-mounted display
    // (entry 48), arms (20, 33) and hands (52, 53) at a standing player's places.
    void PlacePlayer(Point3 position, float yawDegrees);
    // A reference of another kind: an object (no nodes but its root) or an actor (with the
    // humanoid skeleton). Placing an existing reference again moves it and its standard nodes.
    void PlaceReference(FormId id, Point3 position, float yawDegrees, bool actor);
    // A node of that name in a reference's 3D, at a world position, under the node named
    // `parentName` (the root when empty). An existing node of that name moves instead. False
    // when the reference has no 3D or the parent is not in it.
    bool SetNode(FormId reference, const std::string& name, Point3 worldPosition,
                 const std::string& parentName = "");
    // Sets the world rotation of a reference's root node (the player's facing comes from it).
    // False when the reference has no 3D. Unload3D leaves the reference without loaded 3D
    // until it is placed again.
    bool SetRootRotation(FormId reference, const Rotation3& rotation);
    bool Unload3D(FormId reference);
    void SetPlayerRigNode(uint32_t entry, Point3 worldPosition);
    void RemovePlayerRigNode(uint32_t entry);

    double GetGameSetting(const char* name) override;
    double GetIniSetting(const char* name) override;
    std::string GameFolder() override;
    const VRRuntimeEntries* GetVRRuntime() override;
    GameEventSources* GetEventSources() override;

    EventSource<MenuOpenCloseEvent>* GetMenuOpenCloseSource() override;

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

private:
    // Reads the world's records to lay them out; takes lock_ and effectListLock_ as they are
    // taken here.
    friend class WorldMemoryWriter;
    std::unique_ptr<WorldMemoryWriter> memoryWriter_;

    mutable std::mutex lock_;
    std::map<std::string, double> gameSettings_;
    std::map<std::string, double> iniSettings_;
    std::string gameFolder_;
    VRRuntimeStandIn* vrRuntime_ = nullptr;
    // The same settings in the game's layout, for the plugin's built-in backend.
    LaidOutSettings laidOutSettings_;
    bool eventSourcesPresent_ = true;
    OwnedEventSource<TESHitEvent> hitRecord_;
    OwnedEventSource<TESEquipEvent> equipRecord_;
    OwnedEventSource<TESContainerChangedEvent> containerChangedRecord_;
    OwnedEventSource<TESQuestStageEvent> questStageRecord_;
    GameEventSources eventSources_{hitRecord_.get(), equipRecord_.get(),
                                   containerChangedRecord_.get(), questStageRecord_.get()};

    bool menuManagerPresent_ = true;
    OwnedEventSource<MenuOpenCloseEvent> menuRecord_;
    EventSource<MenuOpenCloseEvent>* menuSource_ = menuRecord_.get();

    // Form and scene helpers; the caller holds lock_.
    SimForm& FormRecord(FormId id, FormType type);
    SimForm& ReferenceRecord(FormId id, FormType type);
    SimNode* NewNode(const std::string& name, SimNode* parent);
    SimNode* NodeOf(SimForm& reference, const std::string& name, const std::string& parentName);
    void PlaceHumanoid(SimForm& reference, Point3 position, float yawDegrees);
    void PlaceRigNode(uint32_t entry, Point3 worldPosition);
    const SimForm* FindForm(FormId id) const;

    bool dataHandlerPresent_ = true;
    std::map<std::string, uint8_t> plugins_;
    std::map<FormId, std::unique_ptr<SimForm>> forms_;
    std::deque<std::unique_ptr<SimNode>> nodes_;
    std::map<uint32_t, SimNode*> rig_;
    size_t formLookups_ = 0;
    size_t pluginLookups_ = 0;

    // --- Combat: actors, weapons, explosions, hazards, hits (sim_combat.cpp) ---
public:
    // A weapon of the game's weapon-type byte (0 hand to hand ... 9 crossbow, 10 to 19 alike).
    // The type is the form's own: hits, action events and projectiles all read it.
    void AddWeapon(FormId id, uint8_t weaponType, const std::string& name = "");
    // A race, and the body part data it names (0: none).
    void AddRace(FormId id, FormId bodyPartData);
    void AddBodyPartData(FormId id, const BodyPartsSpec& parts);
    // An impact data set (explosions and hazards name one; its identifier gives the element).
    void AddImpactDataSet(FormId id);
    void AddExplosion(FormId id, const ExplosionSpec& explosion);
    void AddHazard(FormId id, const HazardSpec& hazard);
    // An enchantment with its magic effects.
    void AddEnchantment(FormId id, const MagicItemSpec& enchantment);
    // Places an actor (with the humanoid skeleton) at `position`, or around the player: at
    // `bearing` degrees from the player's facing (0 ahead, 90 left), `distance` units away and
    // `height` units above the player's feet, turned to face the player. Replaces what the actor
    // was made of with `actor`.
    void PlaceActor(FormId id, Point3 position, float yawDegrees, const ActorSpec& actor);
    void PlaceActorAroundPlayer(FormId id, float bearing, float distance, float height,
                                const ActorSpec& actor);
    // What an actor (the player included) holds in a hand, or holds ready as a spell (0: empty).
    void Equip(FormId actor, bool leftHand, FormId object);
    void ReadySpell(FormId actor, bool leftHand, FormId spell);
    void SetExplosionGate(FormId attacker, bool answer);
    // Raises the game's hit event to its sinks on the calling thread, as the game does on its
    // own. Identifiers that name no form become absent target or cause.
    void RaiseHit(const HitSpec& hit);
    void RaiseHit(const TESHitEvent& event);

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

private:
    // Keyed by identifier beside the form records, so a record placed or replaced later keeps
    // what it is made of. The caller holds lock_.
    FormHandle HandleOf(FormId id) const;
    std::map<FormId, FormId> races_;
    std::map<FormId, BodyPartsSpec> bodyParts_;
    std::map<FormId, ExplosionSpec> explosions_;
    std::map<FormId, HazardSpec> hazards_;
    std::map<FormId, ActorSpec> actors_;
    // --- Equipment, consumption, the player's actions and HIGGS (sim_equipment.cpp) ---
public:
    // An armour object worn in the body slots of `slotMask` (bit n is body slot 30 + n; 0: an
    // armour without a slot), carrying `keywords`.
    void AddApparel(FormId id, uint32_t slotMask, const std::vector<FormId>& keywords = {},
                    const std::string& name = "");
    // An ammunition object (arrows, bolts).
    void AddAmmo(FormId id, const std::string& name = "");
    // A potion object (food and drink too) with its flags (PotionFlag), carrying `keywords`.
    void AddPotion(FormId id, uint32_t flags, const std::vector<FormId>& keywords = {},
                   const std::string& name = "");
    // A weapon object of the game's weapon-type byte (7 bow, 9 crossbow, ...), as the player's
    // action events name it: the same weapon record as AddWeapon makes.
    void AddRangedWeapon(FormId id, uint8_t weaponType, const std::string& name = "");

    // Raise the game's equip, container-changed and quest-stage events to their sinks on the
    // calling thread, as the game does on its own. An actor identifier that names no form
    // becomes an absent actor.
    void RaiseEquip(FormId actor, FormId object, bool equipped);
    void RaiseEquip(const TESEquipEvent& event);
    void RaiseContainerChanged(const TESContainerChangedEvent& event);
    void RaiseQuestStage(FormId quest, uint16_t stage);

    // The script extender's action-event dispatcher (dispatcher 3), or null when it is absent.
    EventSource<SKSEActionEvent>* ActionDispatcher();
    void SetActionDispatcherPresent(bool present);
    // Raise an action event to the dispatcher's sinks on the calling thread. Identifiers that
    // name no form become an absent actor or source.
    void RaiseAction(uint32_t type, FormId actor, FormId source, uint32_t slot);
    void RaiseAction(const SKSEActionEvent& event);

    // The HIGGS stand-in whose callbacks the HIGGS world actions raise; null when none is
    // attached (the simulated loader attaches its own for its lifetime).
    void AttachHiggs(HiggsStandIn* higgs);
    HiggsStandIn* AttachedHiggs() const;

    std::optional<uint32_t> GetArmorSlotMask(FormHandle form) override;
    bool IsAmmoObject(FormHandle form) override;
    std::optional<uint32_t> GetPotionFlags(FormHandle form) override;
    std::optional<uint8_t> GetWeaponTypeOf(FormHandle form) override;

private:
    // Keyed by identifier beside the form records; read only while the record still has the
    // matching form type. The caller holds lock_.
    std::map<FormId, uint32_t> armorSlots_;
    std::set<FormId> ammo_;
    std::map<FormId, uint32_t> potionFlags_;
    bool actionDispatcherPresent_ = true;
    // The script extender's own record, not the game's.
    OwnedEventSource<SKSEActionEvent> actionDispatcher_;
    HiggsStandIn* higgs_ = nullptr;
    // --- Spellcasting: the player's hands, actor values, blocking and mount
    // (sim_spellcasting.cpp) ---
public:
    // The spell selected for a hand and the object equipped in it, by form identifier (0: none).
    // Handles are resolved when the plugin asks, so the forms may be added before or after.
    void SetPlayerSelectedSpell(bool leftHand, FormId spell);
    void SetPlayerEquippedObject(bool leftHand, FormId object);
    // A spell readied in a hand as the game has it: selected and equipped alike.
    void PutSpellInHand(bool leftHand, FormId spell);
    // A staff in a hand: the staff is equipped (made as a weapon form when it does not exist)
    // and the spell it casts is selected.
    void EquipStaff(bool leftHand, FormId staff, FormId spell);
    // Nothing selected, nothing equipped.
    void EmptyHand(bool leftHand);
    // The game's actor-value index of a name; "Health" 24, "Magicka" 25 and "Stamina" 26 from
    // the start.
    void SetActorValueIndex(const std::string& name, uint32_t index);
    // The player's current value of an actor value; 100 for the three above from the start.
    void SetPlayerActorValue(uint32_t index, float value);
    // The player's current Magicka, at the index the world gives "Magicka".
    void SetPlayerMagicka(float value);
    void SetPlayerBlockWanted(bool wanted);
    void SetPlayerAnimationVariable(const std::string& name, bool value);
    void SetPlayerMounted(bool mounted);

    FormHandle GetPlayerSelectedSpell(bool leftHand) override;
    FormHandle GetPlayerEquippedObject(bool leftHand) override;
    uint32_t GetActorValueIndex(const char* name) override;
    float GetPlayerActorValue(uint32_t index) override;
    bool GetPlayerBlockWanted() override;
    bool GetPlayerAnimationVariableBool(const char* name) override;
    bool IsPlayerMounted() override;

private:
    // Index 0 is the right hand, 1 the left.
    FormId selectedSpells_[2] = {0, 0};
    FormId equippedObjects_[2] = {0, 0};
    std::map<std::string, uint32_t, std::less<>> actorValueIndexes_ = {
        {"Health", 24}, {"Magicka", 25}, {"Stamina", 26}};
    std::map<uint32_t, float> playerActorValues_ = {{24, 100.0f}, {25, 100.0f}, {26, 100.0f}};
    bool playerBlockWanted_ = false;
    std::map<std::string, bool, std::less<>> playerAnimationVariables_;
    bool playerMounted_ = false;
    // --- Code hooks and projectiles (sim_projectiles.cpp) ---
public:
    // The game image with the code the plugin patches; made on first use.
    FakeGameImage& Image();
    // Locational Damage VR hooks the projectile-hit site (once; later calls return the same).
    LocationalDamageStandIn& InstallLocationalDamageStandIn(
        LocationalDamageStandIn::CellPlacement placement =
            LocationalDamageStandIn::CellPlacement::kOwnMemory);
    // The stand-in, or null when it is not installed.
    LocationalDamageStandIn* LocationalDamage();
    // The host kit's legacy trampoline creation fails on its `nth` call and every later one (1:
    // the branch pool, 2: the code pool); 0 never fails.
    void FailLegacyTrampolineFrom(int nth);
    // Executable memory within 2 GiB of the image, as the loader's interface 7 hands it out.
    void* TrampolineMemoryNearImage(size_t size);

    // A projectile record as the game has it at impact; its handle is what the game passes.
    FormHandle AddProjectile(const ProjectileSpec& projectile);
    // Lets the projectile strike: enters the game's projectile-hit site on the calling thread,
    // as the game does when a projectile hits, and returns what the code after the call saw.
    uint64_t FireProjectile(const ProjectileSpec& projectile);
    // The game's handle of a reference (made on first use; never 0).
    uint32_t ReferenceHandleOf(FormId reference);
    // A biped slot of the player: its item and a 3D object node of that name under the node
    // `parentName` of the player's 3D, placed at `position`. False without the player's 3D or
    // that parent. An item of 0 leaves the slot without item.
    bool SetPlayerBipedSlot(uint32_t slot, FormId item, const std::string& nodeName,
                            const std::string& parentName, Point3 position);
    void ClearPlayerBipedSlot(uint32_t slot);
    // What the player holds in a hand; 0 empties it.
    void SetPlayerHand(bool leftHand, FormId item);
    // The answer of the armour form's own query (true unless set otherwise).
    void SetArmorQueryAnswer(FormId armor, bool answer);

    uintptr_t GetImageBase() override;
    void* CreateTrampolineNearImage(size_t size) override;
    std::optional<ProjectileView> GetProjectile(FormHandle projectile) override;
    FormHandle LookupReferenceByHandle(uint32_t handle) override;
    std::optional<BipedSlotView> GetPlayerBipedSlot(uint32_t slot) override;
    PlayerHandsView GetPlayerHandsForImpact() override;
    bool PassesArmorQuery(FormHandle armor) override;

private:
    struct SimProjectile {
        ProjectileSpec spec;
        NodeHandle node = nullptr;
        float impact[6] = {};  // the impact position and the next three floats
    };
    struct SimBipedSlot {
        FormId item = 0;
        SimNode* object = nullptr;
    };
    std::mutex imageLock_;
    std::unique_ptr<FakeGameImage> image_;
    std::unique_ptr<LocationalDamageStandIn> locationalDamage_;
    int legacyTrampolineCalls_ = 0;
    int legacyTrampolineFailsFrom_ = 0;
    FormId nextProjectileId_ = 0xFF000800;
    std::map<FormId, std::unique_ptr<SimProjectile>> projectiles_;
    std::map<uint32_t, FormId> referenceByHandle_;
    std::map<FormId, uint32_t> handleByReference_;
    std::map<uint32_t, SimBipedSlot> playerSlots_;
    FormId playerLeftHand_ = 0;
    FormId playerRightHand_ = 0;
    std::map<FormId, bool> armorQueryAnswers_;
    // --- Controller pulses: SkyrimVRTools and the bow in hand (sim_controllers.cpp) ---
public:
    // The SkyrimVRTools stand-in whose callbacks the controller world actions raise; null when
    // none is attached (the simulated loader attaches its own for its lifetime).
    void AttachVRTools(VRToolsStandIn* tools);
    VRToolsStandIn* AttachedVRTools() const;

private:
    VRToolsStandIn* vrTools_ = nullptr;

    // --- Animation event owners: world objects, their graphs and the slots' events
    // (sim_animation.cpp) ---
public:
    // A base object of a form type (36 a movable static such as a door, 24 an activator such as
    // a word wall) with its model path and name.
    void AddBaseObject(FormId id, FormType type, const std::string& modelPath,
                       const std::string& name = "");
    // A placed reference's base object (an actor's is its character record, given when placed).
    void SetReferenceBase(FormId reference, FormId base);
    // What the host answers when asked whether an activator form is an activator object (true
    // unless set).
    void SetActivatorAccepted(FormId form, bool accepted);
    // The object the game runs the animation-slot routines of `owner`'s graph on: one per
    // identifier, made on first use, whether or not such a reference exists.
    const void* AnimationGraphOf(FormId owner);
    // The game sends an animation-graph event: reads the slot's current routine from the fake
    // image and calls it, on the calling thread, with the graph object and an event laid out as
    // the game's. A null text makes an event without text. Returns the routine's result.
    uint64_t SendAnimationEvent(AnimationSlot slot, FormId owner, const char* text);
    // The same with any object and event address (null ones included).
    uint64_t SendAnimationEvent(AnimationSlot slot, const void* object, const void* event);
    // A host fault for tests: the owner lookup throws.
    void SetAnimationOwnerLookupThrows(bool throws);

    FormHandle GetAnimationEventOwner(const void* object) override;
    FormHandle GetBaseObject(FormHandle reference) override;
    bool IsActivatorObject(FormHandle form) override;

private:
    struct AnimationGraph {
        FormId owner = 0;
    };
    std::map<FormId, std::unique_ptr<AnimationGraph>> animationGraphs_;
    std::map<const void*, FormId> graphOwners_;
    std::map<FormId, FormId> referenceBases_;
    std::map<FormId, bool> activatorAccepted_;
    bool ownerLookupThrows_ = false;

    // --- Monitors: health, cell, water, movement, mount, visual effects (sim_monitors.cpp) ---
public:
    // How a visual effect of the game's active list is made.
    struct VisualEffectSpec {
        uint32_t effectId = 0;
        FormId artObject = 0;  // 0: none
        FormId target = 0;     // the reference it strikes (0: none)
        FormId aimAtTarget = 0;
        bool referenceEffect = true;
        bool modelReferenceEffect = true;
    };
    // The player's permanent maximum of an actor value; 100 for health from the start.
    void SetPlayerActorValueMaximum(uint32_t index, float value);
    // Health as current and maximum ("Health" is 24).
    void SetPlayerHealth(float current, float maximum);
    // The player's cell (0: none); a cell form is made when missing.
    void SetPlayerCell(FormId cell);
    // Places an object reference of base object `base` at `position` and appends it to the
    // cell's references (0 as `reference` appends an empty slot).
    void AddCellReference(FormId cell, FormId reference, FormId base, Point3 position);
    // An art object of a model path and art type (1: magic hit effect).
    void AddArtObject(FormId id, const std::string& modelPath, uint32_t artType);
    // The water manager and its water objects, each a list of boxes.
    void SetWaterManagerPresent(bool present);
    void AddWaterObject(const std::vector<WaterBox>& boxes);
    void ClearWater();
    void SetPlayerUnderwater(bool underwater);
    void SetPlayerMovementState(uint32_t bits);
    // The character-controller state; empty: the player has no controller.
    void SetPlayerControllerState(std::optional<uint32_t> state);
    // The furniture the player occupies by its base form (0: none); a furniture form is made
    // when missing.
    void SetPlayerFurnitureBase(FormId base);
    // Moves the player, its 3D and its rig by `delta`.
    void MovePlayerBy(Point3 delta);
    void SetProcessListsPresent(bool present);
    // Appends a visual effect to the active list, under the list's lock.
    void AddVisualEffect(const VisualEffectSpec& effect);
    // Marks the effect finished and takes it off the active list; false when it is not there.
    bool FinishVisualEffect(uint32_t effectId);
    // How often the effect list was scanned under its lock.
    size_t VisualEffectScans() const;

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

private:
    struct SimVisualEffect {
        VisualEffectSpec spec;
        std::atomic<bool> finished{false};
    };
    std::map<uint32_t, float> playerActorValueMaximums_ = {{24, 100.0f}};
    FormId playerCell_ = 0;
    std::map<FormId, std::vector<FormId>> cellReferences_;
    std::map<FormId, uint32_t> artTypes_;
    bool waterManagerPresent_ = true;
    std::vector<WaterObjectView> waterObjects_;
    bool playerUnderwater_ = false;
    uint32_t playerMovementState_ = 0;
    std::optional<uint32_t> playerControllerState_ = ControllerState::kOnGround;
    FormId playerFurnitureBase_ = 0;
    bool processListsPresent_ = true;
    // The active list has its own lock, taken before lock_ when both are held: the scan calls
    // back into the world under it.
    mutable std::mutex effectListLock_;
    std::vector<SimVisualEffect*> activeEffects_;           // under effectListLock_
    std::atomic<uint32_t> activeEffectCount_{0};            // read without the lock, as the game
    std::deque<std::unique_ptr<SimVisualEffect>> effects_;  // never freed; under effectListLock_
    size_t visualEffectScans_ = 0;                          // under effectListLock_
};

}  // namespace SkyrimVR_Korvane::sim
