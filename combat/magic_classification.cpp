/*
 * Picks effect names for magic in two stages: the spell's effect records are walked first, and
 * only if they leave the kind undecided is the model path of its menu object searched for
 * keywords. Either way the result is a MagicKind, which one table turns into the plain or the
 * continuous name. Arm variants are found afterwards from the finished body name, and shouts go by
 * keywords alone. The names handed out are string literals, so callers may keep the pointers and
 * must not free them.
 */
#include "combat/magic_classification.h"

#include <optional>
#include <string>
#include <vector>

#include "game/text_match.h"
#include "host/host_context.h"
#include "runtime/diagnostic_log.h"

namespace SkyrimVR_Korvane {
namespace {

constexpr int32_t kConcentration = 2;

enum class MagicKind { kAlteration, kIllusion, kRestoration, kFire, kIce, kShock, kPoison, kOther };

struct KindNames {
    MagicKind kind;
    const char* name;
    const char* concentrationName;
};

// A new MagicKind needs a row here; without one NameOf falls back to the names for kOther.
constexpr KindNames kKindNames[] = {
    {MagicKind::kAlteration, "MagicAlteration", "MagicContinuousAlteration"},
    {MagicKind::kIllusion, "MagicIllusion", "MagicContinuousIllusion"},
    {MagicKind::kRestoration, "MagicRestoration", "MagicContinuousRestoration"},
    {MagicKind::kFire, "MagicFire", "MagicContinuousFire"},
    {MagicKind::kIce, "MagicIce", "MagicContinuousIce"},
    {MagicKind::kShock, "MagicShock", "MagicContinuousShock"},
    {MagicKind::kPoison, "MagicPoison", "MagicContinuousPoison"},
    {MagicKind::kOther, "MagicOther", "MagicContinuousOther"},
};

struct ArmNames {
    const char* body;
    const char* left;
    const char* right;
};

// Keyed by the plain body names only. Poison, other and the continuous names have no row, so
// "MagicContinuousFire" ends at kOtherArmNames.
constexpr ArmNames kArmNames[] = {
    {"MagicFire", "MagicLeftArmFire", "MagicRightArmFire"},
    {"MagicShock", "MagicLeftArmShock", "MagicRightArmShock"},
    {"MagicIce", "MagicLeftArmIce", "MagicRightArmIce"},
    {"MagicRestoration", "MagicLeftArmRestoration", "MagicRightArmRestoration"},
    {"MagicAlteration", "MagicLeftArmAlteration", "MagicRightArmAlteration"},
    {"MagicIllusion", "MagicLeftArmIllusion", "MagicRightArmIllusion"},
};
// Returned when no row fits; its body field is never compared.
constexpr ArmNames kOtherArmNames = {"", "MagicLeftArmIllusion", "MagicRightArmIllusion"};

// Words in a model path, tried top to bottom. Poison is never found by name.
const std::vector<KeywordRow<MagicKind>>& SpellNameRows() {
    // Row order settles paths that hold words from several rows: "firebolt" contains both "fire"
    // and "bolt", and the fire row comes first. The table is built on the first call and lives
    // until exit, so the returned reference stays valid.
    static const std::vector<KeywordRow<MagicKind>> rows = {
        {{"fire", "destr", "flame", "burn"}, MagicKind::kFire},
        {{"shock", "lightning", "bolt", "spark", "elect"}, MagicKind::kShock},
        {{"ice", "frost", "freez"}, MagicKind::kIce},
        {{"restoration", "heal", "turnundead", "drain", "creeping"}, MagicKind::kRestoration},
        {{"alter", "detect", "telekinesis", "paralyz"}, MagicKind::kAlteration},
        {{"illusion", "invisib", "vanish"}, MagicKind::kIllusion},
    };
    return rows;
}

// The first three rows use the same words as SpellNameRows but give effect names directly; a word
// added to one table is not picked up by the other.
const std::vector<KeywordRow<const char*>>& ShoutRows() {
    static const std::vector<KeywordRow<const char*>> rows = {
        {{"fire", "destr", "flame", "burn"}, "ShoutFire"},
        {{"shock", "lightning", "bolt", "spark", "elect"}, "ShoutLightning"},
        {{"ice", "frost", "freez"}, "ShoutFrost"},
        {{"steam", "vapor"}, "ShoutSteam"},
    };
    return rows;
}

const char* NameOf(MagicKind kind, bool concentration) {
    for (const KindNames& names : kKindNames) {
        if (names.kind == kind) {
            return concentration ? names.concentrationName : names.name;
        }
    }
    return concentration ? "MagicContinuousOther" : "MagicOther";
}

// Tells the element from the actor value that resists the effect, so an effect with no matching
// resistance has no element.
std::optional<MagicKind> ElementOf(int32_t resistanceValue) {
    switch (resistanceValue) {
        case ActorValue::kFireResist:
            return MagicKind::kFire;
        case ActorValue::kFrostResist:
            return MagicKind::kIce;
        case ActorValue::kShockResist:
            return MagicKind::kShock;
        case ActorValue::kPoisonResist:
            return MagicKind::kPoison;
        default:
            return std::nullopt;
    }
}

// The first effect with a base effect in a magic school decides, or ends the walk undecided;
// effects outside the schools decide only by an element.
std::optional<MagicKind> KindByEffects(GameHost& host, const MagicItemView& item) {
    for (FormHandle base : item.effects) {
        const std::optional<MagicEffectView> effect = host.GetMagicEffect(base);
        if (!effect) {
            // A handle without a magic effect record is passed over and does not end the walk.
            continue;
        }
        switch (effect->magicSkill) {
            case ActorValue::kAlteration:
                return MagicKind::kAlteration;
            case ActorValue::kIllusion:
                return MagicKind::kIllusion;
            case ActorValue::kRestoration:
                return MagicKind::kRestoration;
            case ActorValue::kDestruction:
                // Destruction covers several elements, so the resistance has to tell them apart.
                // If it names none, the empty result still ends the walk and later effects are not
                // consulted.
                return ElementOf(effect->resistanceValue);
            case ActorValue::kConjuration:
                // Conjuration has no kind of its own; the caller goes on to the model path.
                return std::nullopt;
            default:
                // Poison can be found here although it belongs to no school: an effect resisted by
                // kPoisonResist decides at once. With no element the walk moves on to the next
                // effect.
                if (const std::optional<MagicKind> element = ElementOf(effect->resistanceValue)) {
                    return element;
                }
                break;
        }
    }
    return std::nullopt;
}

// The comparison is exact, unlike the keyword searches. The reference points into constant tables
// and stays valid.
const ArmNames& ArmNamesOf(std::string_view name) {
    for (const ArmNames& names : kArmNames) {
        if (name == names.body) {
            return names;
        }
    }
    return kOtherArmNames;
}

}  // namespace

const char* MagicEffectNameForSpell(FormHandle spell) {
    GameHost& host = Host();
    const MagicItemView item = host.GetMagicItem(spell).value_or(MagicItemView{});
    // Read before any kind is known, so each of the three exits below, fallbacks included, picks
    // the right variant.
    const bool concentration = item.castingType == kConcentration;
    if (const std::optional<MagicKind> kind = KindByEffects(host, item)) {
        return NameOf(*kind, concentration);
    }
    if (item.menuDisplayObject == nullptr) {
        LogMessage("Couldn't find the magic effect applied");
        return NameOf(MagicKind::kOther, concentration);
    }
    // A display object without a model path is searched as an empty path.
    const std::string modelPath = host.GetModelPath(item.menuDisplayObject).value_or("");
    return NameOf(MatchKeywordRows(modelPath, SpellNameRows(), MagicKind::kOther), concentration);
}

const char* LeftArmMagicName(std::string_view name) {
    return ArmNamesOf(name).left;
}

const char* RightArmMagicName(std::string_view name) {
    return ArmNamesOf(name).right;
}

// "bolt" in a shout's name gives "ShoutLightning" unless a word of the fire row is found first.
const char* ShoutEffectName(std::string_view name) {
    return MatchKeywordRows<const char*>(name, ShoutRows(), "Shout");
}

}  // namespace SkyrimVR_Korvane
