#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "host/game_events.h"
#include "host/game_host.h"
#include "sim/host/fake_game_image.h"
#include "sim/host/locational_damage_stand_in.h"
#include "sim/host/sim_forms.h"
#include "sim/host/sim_projectiles.h"

namespace SkyrimVR_Korvane::sim {

// The simulated game: the data side of the host that the plugin reads. Scenarios and tests build
// it with the setters; the plugin reads it through GameHost from the host's threads and from its
// own monitor threads, so every member is guarded.
class SimWorld final : public GameHost {
public:
    SimWorld();

    void SetGameSetting(const std::string& name, double value);
    void SetIniSetting(const std::string& name, double value);
    void RemoveGameSetting(const std::string& name);
    void RemoveIniSetting(const std::string& name);
    void SetGameFolder(const std::string& folder);
    void SetVRRuntime(VRRuntime* runtime);
    void SetEventSourcesPresent(bool present);

    GameEventSources& EventSources() { return eventSources_; }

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
    VRRuntime* GetVRRuntime() override;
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
    mutable std::mutex lock_;
    std::map<std::string, double> gameSettings_;
    std::map<std::string, double> iniSettings_;
    std::string gameFolder_;
    VRRuntime* vrRuntime_ = nullptr;
    bool eventSourcesPresent_ = true;
    GameEventSources eventSources_;

    bool menuManagerPresent_ = true;
    EventSource<MenuOpenCloseEvent> menuSource_;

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
};

}  // namespace SkyrimVR_Korvane::sim
