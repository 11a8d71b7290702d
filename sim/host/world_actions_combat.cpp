/*
 * Holds the table of combat and spellcasting actions: it defines weapons, races, explosions and
 * other forms, places and arms actors, raises hits, sets the player's hands and states, and fires
 * projectiles. Handlers gather members into a spec structure or into locals and hand these to
 * SimWorld, with the two longest, FireProjectile and EquipPlayerSlot, standing as functions of
 * their own. Forms that a later action looks up, such as the spell of a projectile or the item of
 * a biped slot, must have been added by an earlier one. In optional identifiers, 0 stands for
 * none.
 */
#include "sim/host/world_actions_combat.h"

#include <optional>
#include <vector>

namespace SkyrimVR_Korvane::sim {
namespace {

using nlohmann::json;

// Spellcasting actions name a hand as "left" or "right".
bool LeftHandOf(const ActionReader& read) {
    // The text must match exactly, so "Left" is refused. The result is true for the left hand, the
    // meaning SimWorld's hand arguments have throughout this file.
    const std::string hand = read.Text("hand");
    if (hand != "left" && hand != "right") {
        read.Fail("hand", "\"left\" or \"right\"");
    }
    return hand == "left";
}

// Fires an arrow, a bolt or a spell at a reference (the player unless "target" says otherwise)
// and lets it strike through the game's projectile-hit site.
void FireProjectile(const ActionReader& read, SimWorld& world) {
    const std::string kind = read.Text("kind");
    ProjectileSpec projectile;
    if (kind == "arrow" || kind == "bolt") {
        const bool bolt = kind == "bolt";
        projectile.type = kFormTypeArrowProjectile;
        // The default weapon follows the kind of projectile, so an action that gives only "kind"
        // and "impact" is enough for an arrow or a bolt.
        projectile.weapon = read.Id("weapon", bolt ? 0x000F1AC1 : 0x00013985);
        // A weapon that exists keeps its type unless the action names one.
        if (read.Has("weaponType") || world.LookupForm(projectile.weapon) == nullptr) {
            // Reached when the action names a type or the weapon does not exist yet. A bolt with
            // neither "weaponType" nor an existing weapon gets 9, an arrow 7; if the weapon exists
            // and no type is named, the field keeps the value ProjectileSpec gave it.
            projectile.weaponType = static_cast<uint8_t>(read.Integer("weaponType", bolt ? 9 : 7));
        }
    } else if (kind == "spell") {
        projectile.type = kFormTypeMissileProjectile;
        projectile.spell = read.Id("spell");
        // Unlike a weapon, a spell has no fallback and must already exist, so addSpell has to run
        // before this action.
        if (!world.LookupForm(projectile.spell)) {
            read.Fail("spell", "a spell that exists (addSpell)");
        }
        projectile.castingSource = read.Integer("castingSource", 1);
    } else {
        read.Fail("kind", "\"arrow\", \"bolt\" or \"spell\"");
    }
    projectile.shooter = read.Id("shooter", 0);
    // A shooter of 0 means none and skips the check. Any other identifier must have a position in
    // the world, so a form that was merely added but not placed is refused.
    if (projectile.shooter != 0 &&
        world.GetReferencePosition(world.LookupForm(projectile.shooter)) == std::nullopt) {
        read.Fail("shooter", "a placed reference");
    }
    // The target is not checked here, unlike the shooter; left out, it is the player.
    projectile.target = read.Id("target", kPlayerFormId);
    projectile.impact = read.Position("impact");
    // Stays empty when no node is named, so SimWorld can tell that apart from a node with an empty
    // name.
    projectile.node = read.OptionalText("node");
    projectile.material = read.Id("material", 0);
    projectile.materialRelated = read.Id("materialRelated", 0);
    world.FireProjectile(projectile);
}

// Puts an item into one of the player's biped slots with its 3D under a node of the player's
// skeleton, and optionally into a hand.
void EquipPlayerSlot(const ActionReader& read, SimWorld& world) {
    // Slots run from 0 to 41 inclusive, which makes 42 of them; 42 itself is refused.
    const uint32_t slot = read.Unsigned("slot", 41);
    const FormId item = read.Id("item");
    if (!world.LookupForm(item)) {
        read.Fail("item", "a form that exists");
    }
    const std::string node = read.Text("node");
    const std::string parent = read.Text("parent");
    // Fails when the parent cannot be found in the player's 3D, so placePlayer has to come before
    // this action.
    if (!world.SetPlayerBipedSlot(slot, item, node, parent, read.Position("position"))) {
        read.Fail("parent", "a node of the placed player's 3D");
    }
    // A missing "hand" becomes an empty text, which matches neither test below, so the item goes
    // into the slot alone. "both" matches the two of them and sets the left hand, then the right.
    const std::string hand = read.OptionalText("hand").value_or("");
    if (hand == "left" || hand == "both") {
        world.SetPlayerHand(true, item);
    }
    if (hand == "right" || hand == "both") {
        world.SetPlayerHand(false, item);
    }
    if (!hand.empty() && hand != "left" && hand != "right" && hand != "both") {
        read.Fail("hand", "\"left\", \"right\" or \"both\"");
    }
}

}  // namespace

// Built on the first call and shared afterwards. ApplyWorldAction finds these handlers by name, so
// a key is the "action" text exactly as a scenario writes it.
const std::map<std::string, Handler>& CombatWorldActions() {
    static const std::map<std::string, Handler> handlers = {
        // --- Attackers, their weapons and magic, and hits ---
        {"addWeapon",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             // The reader has already limited the number to 255, so the cast keeps its value.
             const uint8_t type = static_cast<uint8_t>(read.Unsigned("weaponType", 255));
             world.AddWeapon(id, type, read.OptionalText("name").value_or(""));
         }},
        {"addArmor",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             world.AddForm(id, FormType::kArmor);
             if (const std::optional<std::string> name = read.OptionalText("name")) {
                 world.SetFullName(id, *name);
             }
         }},
        {"addRace",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             world.AddRace(id, read.Id("bodyPartData", 0));
         }},
        {"addBodyPartData",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             const char* expected = "up to five parts, each null or {\"name\": ..., \"node\": ...}";
             const json& parts = read.Required("parts", expected);
             // The size limit also protects the loop below, which uses the position in the JSON
             // array directly as the index into spec.
             if (!parts.is_array() || parts.size() > kBodyPartCount) {
                 read.Fail("parts", expected);
             }
             BodyPartsSpec spec;
             for (size_t index = 0; index < parts.size(); ++index) {
                 const json& part = parts[index];
                 // A null part is skipped but still uses up its place: [null, {"name": "Head"}]
                 // leaves spec[0] as it was and fills spec[1].
                 if (part.is_null()) {
                     continue;
                 }
                 // These members are read straight from the JSON, not through the reader, so their
                 // kinds are checked here. Otherwise the library would throw its own exception
                 // type, which ApplyWorldAction does not turn into kMalformed. A "node" may be
                 // missing, and is then empty, but may not be null.
                 if (!part.is_object() || !part.contains("name") || !part["name"].is_string() ||
                     (part.contains("node") && !part["node"].is_string())) {
                     read.Fail("parts", expected);
                 }
                 spec[index] = BodyPartSpec{part["name"].get<std::string>(),
                                            part.value("node", std::string())};
             }
             world.AddBodyPartData(id, spec);
         }},
        {"addImpactDataSet", [](const ActionReader& read,
                                SimWorld& world) { world.AddImpactDataSet(read.Id("formId")); }},
        {"addExplosion",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             ExplosionSpec explosion;
             explosion.enchantment = read.Id("enchantment", 0);
             // Passes the field's own initial value as the fallback, so the default damage is
             // defined in ExplosionSpec alone.
             explosion.damage = read.Float("damage", explosion.damage);
             explosion.impactDataSet = read.Id("impactDataSet", 0);
             const std::vector<FormId> sounds = read.Ids("sounds");
             if (sounds.size() > 2) {
                 read.Fail("sounds", "at most two form identifiers");
             }
             // Sounds fill the two fields in order and the rest become 0: one identifier sets the
             // first and leaves the second at 0, and an empty or missing list leaves both at 0.
             explosion.firstSound = sounds.size() > 0 ? sounds[0] : 0;
             explosion.secondSound = sounds.size() > 1 ? sounds[1] : 0;
             world.AddExplosion(id, explosion);
         }},
        {"addHazard",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             // Both reads can stand in one call because a braced list is evaluated from left to
             // right, unlike plain function arguments; a bad spell is reported before a bad impact
             // data set.
             world.AddHazard(id, {read.Id("spell", 0), read.Id("impactDataSet", 0)});
         }},
        {"addEnchantment",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             MagicItemSpec enchantment;
             // Only the casting type, name and effects are read; the other fields of the spec keep
             // their initial values.
             enchantment.castingType = read.Integer("castingType", 1);
             enchantment.fullName = read.OptionalText("name");
             enchantment.effects = read.Ids("effects");
             world.AddEnchantment(id, enchantment);
         }},
        {"placeActor",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             // Checked before the rest is read, so an action aimed at the player gets this
             // complaint first.
             if (id == kPlayerFormId) {
                 read.Fail("formId", "an actor other than the player (use placePlayer)");
             }
             ActorSpec actor;
             actor.base = read.Id("base", 0);
             actor.race = read.Id("race", 0);
             actor.leftHand = read.Id("left", 0);
             actor.rightHand = read.Id("right", 0);
             actor.leftSpell = read.Id("leftSpell", 0);
             actor.rightSpell = read.Id("rightSpell", 0);
             actor.explosionGate = read.Flag("explosionGate", true);
             // An actor is placed in one of two ways. With "position" the place is absolute and
             // "yaw" may be given; "bearing", "distance" and "height" are then ignored.
             if (read.Has("position")) {
                 const Point3 position = read.Position("position");
                 world.PlaceActor(id, position, read.Float("yaw", 0.0f), actor);
                 return;
             }
             // Without "position", bearing and distance have no fallback and must both be given,
             // so an action with no place at all is reported as missing "bearing". "yaw" is not
             // read on this path.
             const float bearing = read.Float("bearing");
             const float distance = read.Float("distance");
             world.PlaceActorAroundPlayer(id, bearing, distance, read.Float("height", 0.0f), actor);
         }},
        {"equip",
         [](const ActionReader& read, SimWorld& world) {
             const FormId actor = read.Id("actor", kPlayerFormId);
             const std::string hand = read.Text("hand");
             if (hand != "left" && hand != "right") {
                 read.Fail("hand", "\"left\" or \"right\"");
             }
             // A missing "object" passes 0 for the hand, so the action can be written with just a
             // hand. The actor defaults to the player.
             world.Equip(actor, hand == "left", read.Id("object", 0));
         }},
        {"readySpell",
         [](const ActionReader& read, SimWorld& world) {
             const FormId actor = read.Id("actor", kPlayerFormId);
             const std::string hand = read.Text("hand");
             if (hand != "left" && hand != "right") {
                 read.Fail("hand", "\"left\" or \"right\"");
             }
             world.ReadySpell(actor, hand == "left", read.Id("spell", 0));
         }},
        {"setExplosionGate",
         [](const ActionReader& read, SimWorld& world) {
             const FormId actor = read.Id("actor");
             // The answer must be stated outright, because Flag would otherwise turn a forgotten
             // member into true.
             if (!read.Has("answer")) {
                 read.Fail("answer", "true or false (missing)");
             }
             world.SetExplosionGate(actor, read.Flag("answer", true));
         }},
        {"raiseHit",
         [](const ActionReader& read, SimWorld& world) {
             HitSpec hit;
             hit.target = read.Id("target", kPlayerFormId);
             hit.cause = read.Id("cause", 0);
             hit.source = read.Id("source", 0);
             // Starts from the raw bits, and the three named members below can then add to them. A
             // named member set to false clears nothing: a bit already present in "flags" stays
             // set even with "bash": false.
             hit.flags = static_cast<uint32_t>(read.Integer("flags", 0));
             hit.flags |= read.Flag("powerAttack", false) ? HitFlag::kPowerAttack : 0;
             hit.flags |= read.Flag("bash", false) ? HitFlag::kBash : 0;
             hit.flags |= read.Flag("blocked", false) ? HitFlag::kBlocked : 0;
             world.RaiseHit(hit);
         }},
        // --- Spellcasting: the player's hands, Magicka, blocking and mount ---
        {"putSpellInHand",
         [](const ActionReader& read, SimWorld& world) {
             // The hand is read first, so a wrong hand is reported before a wrong spell.
             const bool leftHand = LeftHandOf(read);
             world.PutSpellInHand(leftHand, read.Id("spell"));
         }},
        {"equipStaff",
         [](const ActionReader& read, SimWorld& world) {
             const bool leftHand = LeftHandOf(read);
             const FormId staff = read.Id("formId");
             const FormId spell = read.Id("spell");
             // Read before the staff is equipped, so a "name" that is not a text is refused while
             // the world is still unchanged. It is applied after the staff has been equipped.
             const std::optional<std::string> name = read.OptionalText("name");
             world.EquipStaff(leftHand, staff, spell);
             if (name) {
                 world.SetFullName(staff, *name);
             }
         }},
        {"emptyHand",
         [](const ActionReader& read, SimWorld& world) { world.EmptyHand(LeftHandOf(read)); }},
        {"setMagicka", [](const ActionReader& read,
                          SimWorld& world) { world.SetPlayerMagicka(read.Float("value")); }},
        {"setBlocking",
         [](const ActionReader& read, SimWorld& world) {
             // Either member alone is enough; only an action with neither is refused, since it
             // would change nothing.
             if (!read.Has("blockWanted") && !read.Has("isBlocking")) {
                 read.Fail("blockWanted", "true or false (missing, as is \"isBlocking\")");
             }
             // Both flags are read before either is applied, so a bad "isBlocking" cannot leave
             // "blockWanted" already changed.
             const bool wanted = read.Flag("blockWanted", false);
             const bool blocking = read.Flag("isBlocking", false);
             // The false that stands in for an absent member must not reach the world, so presence
             // is tested again and a state the action does not mention stays as it was.
             if (read.Has("blockWanted")) {
                 world.SetPlayerBlockWanted(wanted);
             }
             if (read.Has("isBlocking")) {
                 world.SetPlayerAnimationVariable("IsBlocking", blocking);
             }
         }},
        {"setMounted",
         [](const ActionReader& read, SimWorld& world) {
             // Leaving the member out is refused, since the fallback below would otherwise
             // dismount the player unasked.
             if (!read.Has("mounted")) {
                 read.Fail("mounted", "true or false (missing)");
             }
             world.SetPlayerMounted(read.Flag("mounted", false));
         }},
        // --- Projectiles and what the player holds ---
        {"fireProjectile",
         [](const ActionReader& read, SimWorld& world) { FireProjectile(read, world); }},
        {"equipPlayerSlot",
         [](const ActionReader& read, SimWorld& world) { EquipPlayerSlot(read, world); }},
    };
    return handlers;
}

}  // namespace SkyrimVR_Korvane::sim
