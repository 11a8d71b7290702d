#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "host/game_events.h"
#include "host/host_views.h"
#include "host/projectile_records.h"

namespace SkyrimVR_Korvane {

struct GameEventSources;
class VRRuntime;

// The game-data side of the host: everything the plugin reads of the game beyond the loader's
// interfaces. The loader offers it under kInterfaceGameHost. Implementations guard their own
// state: monitor threads call in while the game changes the world.
class GameHost {
public:
    // A game setting ("fActorSwimBreathBase") as a number; -1.0 when it does not exist.
    virtual double GetGameSetting(const char* name) = 0;
    // An initialisation setting ("bLeftHandedMode:VRInput") as a number; -1.0 when missing.
    virtual double GetIniSetting(const char* name) = 0;
    // The folder of the game executable, ending in the path separator; empty when unknown.
    virtual std::string GameFolder() = 0;
    // The VR runtime's entry points, or null when no runtime is loaded.
    virtual VRRuntime* GetVRRuntime() = 0;
    // The game's list of event sources, or null when the game has none yet.
    virtual GameEventSources* GetEventSources() = 0;

    // --- Menus ---
    // The menu manager's open/close event source, or null when the game has no menu manager yet.
    virtual EventSource<MenuOpenCloseEvent>* GetMenuOpenCloseSource() = 0;

    // --- Data handler and forms ---
    // False until the game has made its data handler (the loaded plug-ins and their forms).
    virtual bool HasDataHandler() = 0;
    // The load index of a plug-in file ("Dawnguard.esm"), or empty when it is not loaded or
    // there is no data handler. The index is reported as loaded, 0 and 255 included.
    virtual std::optional<uint8_t> PluginLoadIndex(const char* fileName) = 0;
    // The form with this identifier, or null.
    virtual FormHandle LookupForm(FormId id) = 0;
    // A form's identifier; 0 for null.
    virtual FormId GetFormId(FormHandle form) = 0;
    // A form's type code; kNone for null.
    virtual FormType GetFormType(FormHandle form) = 0;
    // The game's keyword test: true when `form` carries `keyword`. False when either is null.
    virtual bool HasKeyword(FormHandle form, FormHandle keyword) = 0;
    // The name the game shows for a form, or empty when it has none.
    virtual std::optional<std::string> GetFullName(FormHandle form) = 0;
    // The model path of a form that has a model (statics, art objects, base objects), or empty.
    virtual std::optional<std::string> GetModelPath(FormHandle form) = 0;

    // --- Magic ---
    // A spell, enchantment or potion viewed as a magic item; empty for any other form.
    virtual std::optional<MagicItemView> GetMagicItem(FormHandle form) = 0;
    // A base magic effect; empty for any other form.
    virtual std::optional<MagicEffectView> GetMagicEffect(FormHandle form) = 0;

    // --- Scene ---
    // A reference's own position; empty for a form that is no reference.
    virtual std::optional<Point3> GetReferencePosition(FormHandle reference) = 0;
    // The root node of a reference's loaded 3D; null when its 3D is not loaded.
    virtual NodeHandle GetRootNode(FormHandle reference) = 0;
    // The node of that name in the tree under `root` (the root included), or null.
    virtual NodeHandle FindNode(NodeHandle root, const char* name) = 0;
    // A node's parent, or null at the top of its tree.
    virtual NodeHandle GetNodeParent(NodeHandle node) = 0;
    // A node's name, or empty when it has none.
    virtual std::optional<std::string> GetNodeName(NodeHandle node) = 0;
    // A node's world position and rotation; empty for null.
    virtual std::optional<NodeTransform> GetWorldTransform(NodeHandle node) = 0;
    // An entry of the player's VR rig node table (RigNode), or null when the entry is empty.
    virtual NodeHandle GetPlayerRigNode(uint32_t entry) = 0;

    // --- Code: the game image and code memory near it ---
    // Where the game executable's image starts in memory; game offsets are added to it.
    virtual uintptr_t GetImageBase() = 0;
    // The host kit's legacy way to get trampoline memory: `size` bytes of executable memory
    // within 2 GiB of the image, or null when it cannot make any.
    virtual void* CreateTrampolineNearImage(size_t size) = 0;

    // --- Projectiles: what struck the player, and the player's slots and hands ---
    // A game object viewed as a projectile; empty for anything else (null included).
    virtual std::optional<ProjectileView> GetProjectile(FormHandle projectile) = 0;
    // The reference a handle names, or null when the handle names none (0 included). The
    // reference stays valid for the rest of the caller's step.
    virtual FormHandle LookupReferenceByHandle(uint32_t handle) = 0;
    // One of the player's biped object slots (0 to 41); empty when the player has no such slot.
    virtual std::optional<BipedSlotView> GetPlayerBipedSlot(uint32_t slot) = 0;
    // What the player holds in each hand, as impact localisation reads it.
    virtual PlayerHandsView GetPlayerHandsForImpact() = 0;
    // The armour form's own yes/no query that comes before the shield keyword test; what it
    // tests is the game's business. False for anything that is no armour.
    virtual bool PassesArmorQuery(FormHandle armor) = 0;

protected:
    ~GameHost() = default;
};

}  // namespace SkyrimVR_Korvane
