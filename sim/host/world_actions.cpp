/*
 * Applies one JSON action to the simulated world by looking its name up in tables of handlers.
 * ApplyWorldAction picks the handler, gives it a fresh ActionReader and the world, then has the
 * reader refuse members nobody asked about. Handlers report bad input by throwing through the
 * reader, and the exception becomes kMalformed in that one place. The table here covers menus,
 * settings, the scene and game data; a new action of that kind needs only an entry whose handler
 * reads every member it accepts.
 */
#include "sim/host/world_actions.h"

#include "sim/host/world_action_reader.h"
#include "sim/host/world_actions_animation.h"
#include "sim/host/world_actions_combat.h"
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

// Both members are read before the world is touched. The choice below tests whether a value is
// present, not what it is: 0 or false stores 0.0, and only null removes the setting.
void SetSetting(const ActionReader& read, SimWorld& world, bool ini) {
    const std::string name = read.Text("name");
    const std::optional<double> value = read.SettingValue("value");
    if (ini) {
        value ? world.SetIniSetting(name, *value) : world.RemoveIniSetting(name);
    } else {
        value ? world.SetGameSetting(name, *value) : world.RemoveGameSetting(name);
    }
}

// Built on the first call and kept for the rest of the run, so pointers to its handlers stay
// valid.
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
             // Reading into a local first fixes which bad member is reported: C++ leaves the
             // evaluation order of call arguments unspecified, so two reads that can throw inside
             // one call could complain in either order.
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
             // SetNode answers only true or false, so the complaint is chosen by whether the
             // action named a parent: with one it names "parent", without one "reference".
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
             // The limit of 255 makes the narrowing to uint8_t lossless.
             world.AddPlugin(file, static_cast<uint8_t>(read.Unsigned("index", 255)));
         }},
        {"setDataHandler",
         [](const ActionReader& read, SimWorld& world) {
             // Flag alone would accept a missing member and use its fallback. This check makes
             // "present" mandatory, so the true passed below is not used.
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
             // Both identifiers are parsed by now, so a malformed keyword is reported before a
             // form that does not exist. Whether the keyword itself exists is not checked here.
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
             // Read as signed and then reinterpreted as bits: 5 sets bits 0 and 2, and -1 sets all
             // 32.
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
             // The identifiers are passed on in the order given, without a check here that such
             // effects exist.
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
    };
    return handlers;
}

}  // namespace

// Writes `error` only when it returns kMalformed. With kNotMine neither the world nor `error` has
// been touched, so the caller may offer the action elsewhere.
WorldActionResult ApplyWorldAction(const json& action, SimWorld& world, std::string& error) {
    // The order matters: contains guards the const operator[], which needs an existing key.
    if (!action.is_object() || !action.contains("action") || !action["action"].is_string()) {
        return WorldActionResult::kNotMine;
    }
    const std::string name = action["action"].get<std::string>();
    // The scene's own actions first, then each area's table; the first that knows the name acts.
    const std::map<std::string, Handler>* const tables[] = {&Handlers(),
                                                            &CombatWorldActions(),
                                                            &EquipmentWorldActions(),
                                                            &ControllerWorldActions(),
                                                            &AnimationWorldActions(),
                                                            &MonitorWorldActions()};
    const Handler* handler = nullptr;
    for (const auto* table : tables) {
        // Only a pointer to the table's own handler is kept, so the table has to outlive the call
        // below.
        if (const auto found = table->find(name); found != table->end()) {
            handler = &found->second;
            break;
        }
    }
    if (handler == nullptr) {
        return WorldActionResult::kNotMine;
    }
    try {
        const ActionReader reader(action, name);
        (*handler)(reader, world);
        // This has to follow the handler, whose questions build the record of known members; run
        // earlier, it would refuse every member but "action".
        reader.RefuseUnknownMembers();
    } catch (const MalformedAction& malformed) {
        // Only MalformedAction is handled; any other exception from a handler reaches the caller.
        error = malformed.what();
        return WorldActionResult::kMalformed;
    }
    // Done once here for the handlers of every table, after the action and its members have been
    // accepted.
    world.RefreshGameMemory();
    return WorldActionResult::kApplied;
}

}  // namespace SkyrimVR_Korvane::sim
