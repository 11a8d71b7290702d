#include "sim/host/world_actions.h"

#include "sim/host/world_action_reader.h"
#include "sim/host/world_actions_animation.h"
#include "sim/host/world_actions_controllers.h"
#include "sim/host/world_actions_equipment.h"
#include "sim/host/world_actions_monitors.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace SkyrimVR_Korvane::sim {
namespace {

using nlohmann::json;

void SetSetting(const ActionReader& read, SimWorld& world, bool ini) {
    const std::string name = read.Text("name");
    const std::optional<double> value = read.SettingValue("value");
    if (ini) {
        value ? world.SetIniSetting(name, *value) : world.RemoveIniSetting(name);
    } else {
        value ? world.SetGameSetting(name, *value) : world.RemoveGameSetting(name);
    }
}

// Spellcasting actions name a hand as "left" or "right".
bool LeftHandOf(const ActionReader& read) {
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
        projectile.weapon = read.Id("weapon", bolt ? 0x000F1AC1 : 0x00013985);
        projectile.weaponType = static_cast<uint8_t>(read.Integer("weaponType", bolt ? 9 : 7));
    } else if (kind == "spell") {
        projectile.type = kFormTypeMissileProjectile;
        projectile.spell = read.Id("spell");
        if (!world.LookupForm(projectile.spell)) {
            read.Fail("spell", "a spell that exists (addSpell)");
        }
        projectile.castingSource = read.Integer("castingSource", 1);
    } else {
        read.Fail("kind", "\"arrow\", \"bolt\" or \"spell\"");
    }
    projectile.shooter = read.Id("shooter", 0);
    if (projectile.shooter != 0 &&
        world.GetReferencePosition(world.LookupForm(projectile.shooter)) == std::nullopt) {
        read.Fail("shooter", "a placed reference");
    }
    projectile.target = read.Id("target", kPlayerFormId);
    projectile.impact = read.Position("impact");
    projectile.node = read.OptionalText("node");
    projectile.material = read.Id("material", 0);
    projectile.materialRelated = read.Id("materialRelated", 0);
    world.FireProjectile(projectile);
}

// Puts an item into one of the player's biped slots with its 3D under a node of the player's
// skeleton, and optionally into a hand.
void EquipPlayerSlot(const ActionReader& read, SimWorld& world) {
    const uint32_t slot = read.Unsigned("slot", 41);
    const FormId item = read.Id("item");
    if (!world.LookupForm(item)) {
        read.Fail("item", "a form that exists");
    }
    const std::string node = read.Text("node");
    const std::string parent = read.Text("parent");
    if (!world.SetPlayerBipedSlot(slot, item, node, parent, read.Position("position"))) {
        read.Fail("parent", "a node of the placed player's 3D");
    }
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

const std::map<std::string, Handler>& Handlers() {
    static const std::map<std::string, Handler> handlers = {
        {"openMenu",
         [](const ActionReader& read, SimWorld& world) { world.OpenMenu(read.Text("menu")); }},
        {"closeMenu",
         [](const ActionReader& read, SimWorld& world) { world.CloseMenu(read.Text("menu")); }},
        {"setIniSetting",
         [](const ActionReader& read, SimWorld& world) { SetSetting(read, world, true); }},
        {"setGameSetting",
         [](const ActionReader& read, SimWorld& world) { SetSetting(read, world, false); }},
        {"placePlayer",
         [](const ActionReader& read, SimWorld& world) {
             const Point3 position = read.Position("position");
             world.PlacePlayer(position, read.Float("yaw", 0.0f));
         }},
        {"placeReference",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             if (id == kPlayerFormId) {
                 read.Fail("formId", "a reference other than the player (use placePlayer)");
             }
             const Point3 position = read.Position("position");
             const float yaw = read.Float("yaw", 0.0f);
             world.PlaceReference(id, position, yaw, read.Flag("actor", false));
         }},
        {"setNode",
         [](const ActionReader& read, SimWorld& world) {
             const FormId reference = read.Id("reference");
             const std::string name = read.Text("name");
             const Point3 position = read.Position("position");
             const std::string parent = read.OptionalText("parent").value_or("");
             if (!world.SetNode(reference, name, position, parent)) {
                 read.Fail(parent.empty() ? "reference" : "parent",
                           parent.empty() ? "a placed reference with loaded 3D"
                                          : "a node of the reference's 3D");
             }
         }},
        {"unload3D",
         [](const ActionReader& read, SimWorld& world) {
             if (!world.Unload3D(read.Id("reference"))) {
                 read.Fail("reference", "a placed reference");
             }
         }},
        {"setRigNode",
         [](const ActionReader& read, SimWorld& world) {
             const uint32_t entry = read.Unsigned("entry", 255);
             world.SetPlayerRigNode(entry, read.Position("position"));
         }},
        {"removeRigNode",
         [](const ActionReader& read, SimWorld& world) {
             world.RemovePlayerRigNode(read.Unsigned("entry", 255));
         }},
        {"addPlugin",
         [](const ActionReader& read, SimWorld& world) {
             const std::string file = read.Text("file");
             world.AddPlugin(file, static_cast<uint8_t>(read.Unsigned("index", 255)));
         }},
        {"setDataHandler",
         [](const ActionReader& read, SimWorld& world) {
             if (!read.Has("present")) {
                 read.Fail("present", "true or false (missing)");
             }
             world.SetDataHandlerPresent(read.Flag("present", true));
         }},
        {"addKeyword",
         [](const ActionReader& read, SimWorld& world) { world.AddKeyword(read.Id("formId")); }},
        {"addForm",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             world.AddForm(id, static_cast<FormType>(read.Unsigned("formType", 255)));
         }},
        {"addKeywordTo",
         [](const ActionReader& read, SimWorld& world) {
             const FormId form = read.Id("formId");
             const FormId keyword = read.Id("keyword");
             if (!world.LookupForm(form)) {
                 read.Fail("formId", "a form that exists");
             }
             world.AddKeywordTo(form, keyword);
         }},
        {"addStatic",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             world.AddStatic(id, read.Text("model"));
         }},
        {"addMagicEffect",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             MagicEffectSpec effect;
             effect.flags = static_cast<uint32_t>(read.Integer("flags", 0));
             effect.magicSkill = read.Integer("magicSkill", ActorValue::kNone);
             effect.resistanceValue = read.Integer("resistance", ActorValue::kNone);
             effect.primaryValue = read.Integer("primaryValue", ActorValue::kNone);
             effect.archetype = read.Integer("archetype", 0);
             effect.keywords = read.Ids("keywords");
             effect.fullName = read.OptionalText("name");
             world.AddMagicEffect(id, effect);
         }},
        {"addSpell",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             MagicItemSpec spell;
             spell.castingType = read.Integer("castingType", 1);
             spell.spellType = read.Integer("spellType", 0);
             spell.delivery = read.Integer("delivery", 1);
             spell.fullName = read.OptionalText("name");
             spell.effects = read.Ids("effects");
             spell.menuDisplayObject = read.Id("menuDisplayObject", 0);
             spell.keywords = read.Ids("keywords");
             world.AddSpell(id, spell);
         }},
        {"addShout",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             world.AddShout(id, read.Text("name"));
         }},
        // --- Combat: attackers, their weapons and magic, and hits ---
        {"addWeapon",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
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
             if (!parts.is_array() || parts.size() > kBodyPartCount) {
                 read.Fail("parts", expected);
             }
             BodyPartsSpec spec;
             for (size_t index = 0; index < parts.size(); ++index) {
                 const json& part = parts[index];
                 if (part.is_null()) {
                     continue;
                 }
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
             explosion.damage = read.Float("damage", explosion.damage);
             explosion.impactDataSet = read.Id("impactDataSet", 0);
             const std::vector<FormId> sounds = read.Ids("sounds");
             if (sounds.size() > 2) {
                 read.Fail("sounds", "at most two form identifiers");
             }
             explosion.firstSound = sounds.size() > 0 ? sounds[0] : 0;
             explosion.secondSound = sounds.size() > 1 ? sounds[1] : 0;
             world.AddExplosion(id, explosion);
         }},
        {"addHazard",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             world.AddHazard(id, {read.Id("spell", 0), read.Id("impactDataSet", 0)});
         }},
        {"addEnchantment",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
             MagicItemSpec enchantment;
             enchantment.castingType = read.Integer("castingType", 1);
             enchantment.fullName = read.OptionalText("name");
             enchantment.effects = read.Ids("effects");
             world.AddEnchantment(id, enchantment);
         }},
        {"placeActor",
         [](const ActionReader& read, SimWorld& world) {
             const FormId id = read.Id("formId");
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
             if (read.Has("position")) {
                 const Point3 position = read.Position("position");
                 world.PlaceActor(id, position, read.Float("yaw", 0.0f), actor);
                 return;
             }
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
             hit.flags = static_cast<uint32_t>(read.Integer("flags", 0));
             hit.flags |= read.Flag("powerAttack", false) ? HitFlag::kPowerAttack : 0;
             hit.flags |= read.Flag("bash", false) ? HitFlag::kBash : 0;
             hit.flags |= read.Flag("blocked", false) ? HitFlag::kBlocked : 0;
             world.RaiseHit(hit);
         }},
        // --- Spellcasting: the player's hands, Magicka, blocking and mount ---
        {"putSpellInHand",
         [](const ActionReader& read, SimWorld& world) {
             const bool leftHand = LeftHandOf(read);
             world.PutSpellInHand(leftHand, read.Id("spell"));
         }},
        {"equipStaff",
         [](const ActionReader& read, SimWorld& world) {
             const bool leftHand = LeftHandOf(read);
             const FormId staff = read.Id("formId");
             const FormId spell = read.Id("spell");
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
             if (!read.Has("blockWanted") && !read.Has("isBlocking")) {
                 read.Fail("blockWanted", "true or false (missing, as is \"isBlocking\")");
             }
             const bool wanted = read.Flag("blockWanted", false);
             const bool blocking = read.Flag("isBlocking", false);
             if (read.Has("blockWanted")) {
                 world.SetPlayerBlockWanted(wanted);
             }
             if (read.Has("isBlocking")) {
                 world.SetPlayerAnimationVariable("IsBlocking", blocking);
             }
         }},
        {"setMounted",
         [](const ActionReader& read, SimWorld& world) {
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

}  // namespace

WorldActionResult ApplyWorldAction(const json& action, SimWorld& world, std::string& error) {
    if (!action.is_object() || !action.contains("action") || !action["action"].is_string()) {
        return WorldActionResult::kNotMine;
    }
    const std::string name = action["action"].get<std::string>();
    // The scene's own actions first, then each area's table; the first that knows the name acts.
    const std::map<std::string, Handler>* const tables[] = {
        &Handlers(), &EquipmentWorldActions(), &ControllerWorldActions(), &AnimationWorldActions(),
        &MonitorWorldActions()};
    const Handler* handler = nullptr;
    for (const auto* table : tables) {
        if (const auto found = table->find(name); found != table->end()) {
            handler = &found->second;
            break;
        }
    }
    if (handler == nullptr) {
        return WorldActionResult::kNotMine;
    }
    try {
        (*handler)(ActionReader(action, name), world);
    } catch (const MalformedAction& malformed) {
        error = malformed.what();
        return WorldActionResult::kMalformed;
    }
    return WorldActionResult::kApplied;
}

}  // namespace SkyrimVR_Korvane::sim
