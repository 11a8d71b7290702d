#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "host/game_events.h"
#include "host/game_host.h"
#include "sim/host/sim_forms.h"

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
};

}  // namespace SkyrimVR_Korvane::sim
