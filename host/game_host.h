#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/game_events.h"
#include "host/hit_records.h"
#include "host/host_views.h"
#include "host/loader_interface.h"
#include "host/monitor_records.h"
#include "host/projectile_records.h"

namespace SkyrimVR_Korvane {

struct GameEventSources;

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
    virtual const VRRuntimeEntries* GetVRRuntime() = 0;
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

    // --- Combat: hits, actors, weapons, explosions, hazards ---
    // True when the reference is an actor (the player included).
    virtual bool IsActor(FormHandle reference) = 0;
    // An actor's base form (its character record); null when it is no actor or has none.
    virtual FormHandle GetActorBase(FormHandle actor) = 0;
    // An actor's race; null when it is no actor or has none.
    virtual FormHandle GetRace(FormHandle actor) = 0;
    // A race's body part data; null when the race has none.
    virtual FormHandle GetBodyPartData(FormHandle race) = 0;
    // Part `index` (0 to 4) of body part data; empty when that part does not exist.
    virtual std::optional<BodyPartView> GetBodyPart(FormHandle bodyPartData, uint32_t index) = 0;
    // The object in an actor's left or right hand (weapon, shield, spell, torch); null when empty.
    virtual FormHandle GetEquippedObject(FormHandle actor, bool leftHand) = 0;
    // The spell an actor holds ready in its left or right hand; null when none.
    virtual FormHandle GetReadySpell(FormHandle actor, bool leftHand) = 0;
    // The game's explosion gate, asked of `actor` (the player) about `other` (an attacker). What it
    // tests is the game's business: true admits the explosion treatment of that attacker's hits.
    virtual bool ExplosionGate(FormHandle actor, FormHandle other) = 0;
    // A form viewed as a weapon, an explosion or a hazard; empty when it is not one.
    virtual std::optional<WeaponView> GetWeapon(FormHandle form) = 0;
    virtual std::optional<ExplosionView> GetExplosion(FormHandle form) = 0;
    virtual std::optional<HazardView> GetHazard(FormHandle form) = 0;
    // --- Equipment, consumption and the player's actions ---
    // The biped slot mask of an armour object (bit n is body slot 30 + n); empty when the form
    // is no armour object.
    virtual std::optional<uint32_t> GetArmorSlotMask(FormHandle form) = 0;
    // True when the form is an ammunition object (arrows, bolts).
    virtual bool IsAmmoObject(FormHandle form) = 0;
    // The flags (PotionFlag) of a potion object, food and drink included; empty for any other
    // form.
    virtual std::optional<uint32_t> GetPotionFlags(FormHandle form) = 0;
    // The weapon-type byte of a weapon object (7 bow, 9 crossbow, ...); empty for any other form.
    virtual std::optional<uint8_t> GetWeaponTypeOf(FormHandle form) = 0;
    // --- Spellcasting: the player's hands, Magicka, blocking and mount ---
    // The spell the player has selected for the left or right hand (a spell, or a staff's
    // enchantment); null when none.
    virtual FormHandle GetPlayerSelectedSpell(bool leftHand) = 0;
    // The object the player has equipped in the left or right hand (a spell, a staff or another
    // weapon, a shield, a torch); null when the hand is empty.
    virtual FormHandle GetPlayerEquippedObject(bool leftHand) = 0;
    // The game's actor-value index for a name ("Magicka"); 164 (the game's count of actor
    // values) or more when the game knows no such name.
    virtual uint32_t GetActorValueIndex(const char* name) = 0;
    // The player's current value of an actor value; 0 for an index the game does not have.
    virtual float GetPlayerActorValue(uint32_t index) = 0;
    // The block-wanted bit of the player's actor state (bit 0x100 of its second word).
    virtual bool GetPlayerBlockWanted() = 0;
    // A boolean animation variable of the player ("IsBlocking"), read as game scripts read it;
    // false when the player's graph has no such variable.
    virtual bool GetPlayerAnimationVariableBool(const char* name) = 0;
    // True while the player sits on a mount.
    virtual bool IsPlayerMounted() = 0;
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

    // --- Animation event owners ---
    // The reference whose animation graph sent an event, from the object the game runs a slot's
    // receiver on (the player, a world reference or an actor); null when it names none.
    virtual FormHandle GetAnimationEventOwner(const void* object) = 0;
    // A reference's base object (for an actor, its character record); null when it has none or
    // is no reference.
    virtual FormHandle GetBaseObject(FormHandle reference) = 0;
    // True when the host accepts the form as an activator object (word walls, the Greybeards'
    // shout effects, stone barriers).
    virtual bool IsActivatorObject(FormHandle form) = 0;

    // --- Monitors: health, word walls, water, movement and active visual effects ---
    // The player's permanent maximum of an actor value (health 24); 0 for an index the game
    // does not have.
    virtual float GetPlayerActorValueMaximum(uint32_t index) = 0;
    // The cell the player is in, or null when it is in none.
    virtual FormHandle GetPlayerCell() = 0;
    // A cell's references in the game's order; an entry may be null (an emptied slot).
    virtual std::vector<FormHandle> GetCellReferences(FormHandle cell) = 0;
    // The game's water manager, or null when the game has none yet.
    virtual WaterManagerHandle GetWaterManager() = 0;
    // The water manager's water objects with their bounding boxes, in the game's order.
    virtual std::vector<WaterObjectView> GetWaterObjects(WaterManagerHandle manager) = 0;
    // The player's underwater flag (the sign bit of its actor flag word): its head is in water.
    virtual bool IsPlayerUnderwater() = 0;
    // The player's movement-state word (MovementState bits).
    virtual uint32_t GetPlayerMovementState() = 0;
    // The player's character-controller state (ControllerState); empty when it has no
    // controller.
    virtual std::optional<uint32_t> GetPlayerControllerState() = 0;
    // The base form of the furniture the player occupies; null when none.
    virtual FormHandle GetPlayerFurnitureBase() = 0;
    // The game's handle of the player reference; 0 when there is none.
    virtual uint32_t GetPlayerReferenceHandle() = 0;
    // The game's process lists, or null when the game has none yet.
    virtual ProcessListsHandle GetProcessLists() = 0;
    // The number of entries of the active visual-effect list, read without its lock.
    virtual uint32_t GetActiveVisualEffectCount(ProcessListsHandle lists) = 0;
    // Takes the active visual-effect list's lock, calls `visit` with every entry in order (null
    // for an empty slot) and returns the list's count read under the lock. `visit` may call the
    // other methods of this host but must not scan the list again.
    virtual uint32_t ScanActiveVisualEffects(
        ProcessListsHandle lists, const std::function<void(VisualEffectHandle)>& visit) = 0;
    // One entry of the list; empty for null. Entries stay valid for the whole run.
    virtual std::optional<VisualEffectView> GetVisualEffect(VisualEffectHandle effect) = 0;
    // True once the visual effect has finished.
    virtual bool IsVisualEffectFinished(VisualEffectHandle effect) = 0;
    // An art object's art type; empty for any other form.
    virtual std::optional<uint32_t> GetArtObjectType(FormHandle art) = 0;

protected:
    ~GameHost() = default;
};

}  // namespace SkyrimVR_Korvane
