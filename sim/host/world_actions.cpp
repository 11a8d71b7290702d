#include "sim/host/world_actions.h"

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

// A member that is missing or of the wrong kind; the message names it.
class MalformedAction : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the members of one action and names the action in every complaint.
class ActionReader {
public:
    ActionReader(const json& action, std::string name) : action_(action), name_(std::move(name)) {}

    bool Has(const char* member) const { return action_.contains(member); }

    [[noreturn]] void Fail(const char* member, const std::string& expected) const {
        throw MalformedAction(name_ + ": member \"" + member + "\": expected " + expected);
    }

    const json& Required(const char* member, const std::string& expected) const {
        if (!Has(member)) {
            Fail(member, expected + " (missing)");
        }
        return action_[member];
    }

    std::string Text(const char* member) const {
        const json& value = Required(member, "a text");
        if (!value.is_string()) {
            Fail(member, "a text");
        }
        return value.get<std::string>();
    }

    int32_t Integer(const char* member, int32_t fallback) const {
        if (!Has(member)) {
            return fallback;
        }
        const json& value = action_[member];
        if (!value.is_number_integer() ||
            value.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
            value.get<int64_t>() > std::numeric_limits<int32_t>::max()) {
            Fail(member, "a whole number");
        }
        return static_cast<int32_t>(value.get<int64_t>());
    }

    uint32_t Unsigned(const char* member, uint32_t highest) const {
        const std::string expected = "a whole number from 0 to " + std::to_string(highest);
        const json& value = Required(member, expected);
        if (!value.is_number_integer() || value.get<int64_t>() < 0 ||
            value.get<int64_t>() > static_cast<int64_t>(highest)) {
            Fail(member, expected);
        }
        return static_cast<uint32_t>(value.get<int64_t>());
    }

    bool Flag(const char* member, bool fallback) const {
        if (!Has(member)) {
            return fallback;
        }
        if (!action_[member].is_boolean()) {
            Fail(member, "true or false");
        }
        return action_[member].get<bool>();
    }

    // A number that fits a float: the world keeps single-precision values.
    float Float(const char* member, std::optional<float> fallback = std::nullopt) const {
        if (!Has(member) && fallback) {
            return *fallback;
        }
        const std::optional<float> number = ToFloat(Required(member, "a number"));
        if (!number) {
            Fail(member, "a number");
        }
        return *number;
    }

    Point3 Position(const char* member) const {
        const std::string expected = "a position [x, y, z] of numbers";
        const json& value = Required(member, expected);
        if (!value.is_array() || value.size() != 3) {
            Fail(member, expected);
        }
        const std::optional<float> x = ToFloat(value[0]);
        const std::optional<float> y = ToFloat(value[1]);
        const std::optional<float> z = ToFloat(value[2]);
        if (!x || !y || !z) {
            Fail(member, expected);
        }
        return {*x, *y, *z};
    }

    FormId Id(const char* member, std::optional<FormId> fallback = std::nullopt) const {
        if (!Has(member) && fallback) {
            return *fallback;
        }
        const char* expected = "a form identifier such as \"0x0008CDED\"";
        const std::optional<FormId> id = ParseId(Required(member, expected));
        if (!id) {
            Fail(member, expected);
        }
        return *id;
    }

    std::vector<FormId> Ids(const char* member) const {
        std::vector<FormId> ids;
        if (!Has(member)) {
            return ids;
        }
        const char* expected = "an array of form identifiers";
        const json& values = action_[member];
        if (!values.is_array()) {
            Fail(member, expected);
        }
        for (const json& value : values) {
            const std::optional<FormId> id = ParseId(value);
            if (!id) {
                Fail(member, expected);
            }
            ids.push_back(*id);
        }
        return ids;
    }

    std::optional<std::string> OptionalText(const char* member) const {
        return Has(member) ? std::optional<std::string>(Text(member)) : std::nullopt;
    }

    // A setting value: a number, true or false, or null for "remove".
    std::optional<double> SettingValue(const char* member) const {
        const json& value = Required(member, "a number, true, false or null");
        if (value.is_null()) {
            return std::nullopt;
        }
        if (value.is_boolean()) {
            return value.get<bool>() ? 1.0 : 0.0;
        }
        if (!value.is_number()) {
            Fail(member, "a number, true, false or null");
        }
        return value.get<double>();
    }

private:
    static std::optional<float> ToFloat(const json& value) {
        if (!value.is_number()) {
            return std::nullopt;
        }
        const double number = value.get<double>();
        if (!(std::fabs(number) <= std::numeric_limits<float>::max())) {
            return std::nullopt;
        }
        return static_cast<float>(number);
    }

    static std::optional<FormId> ParseId(const json& value) {
        if (value.is_number_integer()) {
            const int64_t number = value.get<int64_t>();
            if (number >= 0 && number <= 0xFFFFFFFFll) {
                return static_cast<FormId>(number);
            }
            return std::nullopt;
        }
        if (!value.is_string()) {
            return std::nullopt;
        }
        const std::string text = value.get<std::string>();
        if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') {
            return std::nullopt;
        }
        try {
            size_t used = 0;
            const unsigned long long number = std::stoull(text, &used, 0);
            if (used == text.size() && number <= 0xFFFFFFFFull) {
                return static_cast<FormId>(number);
            }
        } catch (const std::exception&) {
        }
        return std::nullopt;
    }

    const json& action_;
    std::string name_;
};

using Handler = std::function<void(const ActionReader&, SimWorld&)>;

void SetSetting(const ActionReader& read, SimWorld& world, bool ini) {
    const std::string name = read.Text("name");
    const std::optional<double> value = read.SettingValue("value");
    if (ini) {
        value ? world.SetIniSetting(name, *value) : world.RemoveIniSetting(name);
    } else {
        value ? world.SetGameSetting(name, *value) : world.RemoveGameSetting(name);
    }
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
    const auto handler = Handlers().find(name);
    if (handler == Handlers().end()) {
        return WorldActionResult::kNotMine;
    }
    try {
        handler->second(ActionReader(action, name), world);
    } catch (const MalformedAction& malformed) {
        error = malformed.what();
        return WorldActionResult::kMalformed;
    }
    return WorldActionResult::kApplied;
}

}  // namespace SkyrimVR_Korvane::sim
