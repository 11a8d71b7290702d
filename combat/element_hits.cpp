// Fire, frost, shock and poison that strike the player (explosions, hazards, enchanted blows and
// traps) are felt as a blast and the element's own pattern.

#include "combat/element_hits.h"

#include <algorithm>
#include <iterator>

#include "game/resolved_forms.h"
#include "host/host_context.h"
#include "link/effect_playback.h"
#include "runtime/diagnostic_log.h"
#include "runtime/runtime.h"

namespace SkyrimVR_Korvane {
namespace {

// ExplosionHitFromActor compares an explosion with these before it looks at any enchantment, and
// CreatureEffectName in combat/hit_events.cpp does the same for a giant's unarmed hit, so an
// identifier added here changes both paths.
constexpr FormId kGiantStompExplosions[] = {0x00072675, 0x00104D46, 0x00105CFF};

// Pairs one impact data set with the effect it stands for. Many sets share an element, so the
// table is searched from set to effect.
struct ImpactElement {
    FormId impactDataSet;
    // A string literal, so ElementOfImpactDataSet can hand the pointer out and the caller can keep
    // it without copying or freeing.
    const char* element;
};

// Rows in the order they are tested.
constexpr ImpactElement kImpactElements[] = {
    {0x00026113, "EnvironmentalFire"},     {0x0001C2AF, "EnvironmentalFire"},
    {0x000647BD, "EnvironmentalFire"},     {0x00020DE1, "EnvironmentalFire"},
    {0x0006051E, "EnvironmentalFire"},     {0x0008F3F0, "EnvironmentalFire"},
    {0x00018A2E, "EnvironmentalFrost"},    {0x000D6C64, "EnvironmentalFrost"},
    {0x00032DA7, "EnvironmentalFrost"},    {0x00049B64, "EnvironmentalFrost"},
    {0x000D7863, "EnvironmentalFrost"},    {0x0003AF15, "EnvironmentalFrost"},
    {0x0008F3F6, "EnvironmentalFrost"},    {0x00038B05, "EnvironmentalElectric"},
    {0x00059ED9, "EnvironmentalElectric"}, {0x00025DAB, "EnvironmentalElectric"},
    {0x000592D0, "EnvironmentalElectric"}, {0x000665B9, "EnvironmentalElectric"},
    {0x000FFF4B, "EnvironmentalPoison"},   {0x00046008, "EnvironmentalPoison"},
};

// A Dragonborn sound that marks an explosion worth feeling even without element data.
constexpr uint32_t kDragonbornBlastSound = 0x0325DC;

// Bits of an effect's flags, tested by mask. Flags of 5 are hostile and detrimental at once; flags
// of 1 are hostile only and get past IsHostile but not past PlayFirstDetrimentalElement.
constexpr uint32_t kHostileFlag = 1;
constexpr uint32_t kDetrimentalFlag = 4;

// The blast is requested under the explosions-and-hazards feature, the two default names under
// blows, so they follow different features.
constexpr const char* kExplosion = "Explosion";
constexpr const char* kDefault = "Default";
constexpr const char* kDefaultHead = "DefaultHead";

// Relies on the upper bound being included: 0 to 10 are eleven values and only 10 succeeds. With
// an excluded bound this could not become true.
bool OneInEleven() {
    return RandomInRange(0, 10) == 10;
}

// The base magic effects of an item's entries that have one, in order.
std::vector<MagicEffectView> BaseEffects(const MagicItemView& item) {
    GameHost& host = Host();
    // The views are gathered before a caller looks at the first one, so a caller that stops early
    // saves playback requests but not host lookups.
    std::vector<MagicEffectView> effects;
    for (FormHandle entry : item.effects) {
        // An entry the host cannot view is left out, so an index into the result need not match
        // the same index in item.effects. The result may be empty even when the item has entries.
        if (const std::optional<MagicEffectView> effect = host.GetMagicEffect(entry)) {
            effects.push_back(*effect);
        }
    }
    return effects;
}

bool IsHostile(const MagicEffectView& effect) {
    return (effect.flags & kHostileFlag) != 0;
}

// The item behind a handle, when it has at least one effect entry.
std::optional<MagicItemView> ItemWithEffects(FormHandle form) {
    // A missing item and an item without entries give the same empty answer, which lets callers
    // fall back to the impact data set in both cases. An item whose entries all lack a base effect
    // still counts as present, and then there is no fallback.
    std::optional<MagicItemView> item = Host().GetMagicItem(form);
    if (item && item->effects.empty()) {
        return std::nullopt;
    }
    return item;
}

// Null is answered before the host is asked, so callers can pass a view's impact data set
// unchecked.
const char* ElementOfImpactSet(FormHandle impactDataSet) {
    return impactDataSet == nullptr ? nullptr
                                    : ElementOfImpactDataSet(Host().GetFormId(impactDataSet));
}

// Walks an explosion's enchantment: the first hostile effect with an element resistance plays a
// blast and the element; any hostile effect earns a closing blast. `directed` blasts are turned
// toward the attacker.
void PlayExplosionEnchantment(const MagicItemView& enchantment, bool directed, float bearing) {
    // Set for a hostile effect before its element is known. With a harmless effect, a hostile one
    // without an element and a hostile fire one, the loop skips the first, sets this on the
    // second, plays blast and fire on the third, and the closing blast follows: three requests.
    bool found = false;
    for (const MagicEffectView& effect : BaseEffects(enchantment)) {
        if (!IsHostile(effect)) {
            continue;
        }
        found = true;
        if (const char* element = ElementOfActorValue(effect.resistanceValue)) {
            // Only this opening blast carries the bearing; the element and the closing blast are
            // played undirected in both modes.
            if (directed) {
                PlayEffectDirectional(FeltFeature::kExplosionsAndHazards, kExplosion, bearing, 0);
            } else {
                PlayEffect(FeltFeature::kExplosionsAndHazards, kExplosion);
            }
            PlayEffect(FeltFeature::kExplosionsAndHazards, element);
            // Leaves the loop but not the function, because the closing blast below must still be
            // played.
            break;
        }
    }
    if (found) {
        PlayEffect(FeltFeature::kExplosionsAndHazards, kExplosion);
    }
}

// The first hostile effect whose primary actor value is an element plays that element.
void PlayFirstHostileElement(const MagicItemView& item) {
    // Looks at the primary actor value, where PlayExplosionEnchantment looks at the resistance. A
    // hostile effect whose primary value is no element does not end the search; the next one gets
    // its turn. If none fits, nothing is played.
    for (const MagicEffectView& effect : BaseEffects(item)) {
        if (!IsHostile(effect)) {
            continue;
        }
        if (const char* element = ElementOfActorValue(effect.primaryValue)) {
            PlayEffect(FeltFeature::kExplosionsAndHazards, element);
            return;
        }
    }
}

// As above, but only hostile and detrimental effects count, and each counted one is logged.
void PlayFirstDetrimentalElement(const MagicItemView& item, const char* format, FormId owner) {
    // The format goes straight to the log with two arguments, so it must have a conversion for the
    // owner's identifier first and one for the integer actor value second.
    for (const MagicEffectView& effect : BaseEffects(item)) {
        if (!IsHostile(effect) || (effect.flags & kDetrimentalFlag) == 0) {
            continue;
        }
        // Written before the element is looked up, so the log also shows values that play nothing.
        // Effects after the one that plays are not logged.
        LogMessage(format, owner, effect.primaryValue);
        if (const char* element = ElementOfActorValue(effect.primaryValue)) {
            PlayEffect(FeltFeature::kExplosionsAndHazards, element);
            return;
        }
    }
}

// A spell with entries settles the matter even if none of its effects plays. The impact data set
// is asked only when there is no such spell.
void PlayHazard(const HazardView& hazard) {
    if (const std::optional<MagicItemView> spell = ItemWithEffects(hazard.spell)) {
        PlayFirstHostileElement(*spell);
        return;
    }
    if (const char* element = ElementOfImpactSet(hazard.impactDataSet)) {
        PlayEffect(FeltFeature::kExplosionsAndHazards, element);
    }
}

// The head effect is added in front of the default one and does not replace it, so a call requests
// one effect or, about once in eleven, two.
void PlayDefault() {
    if (OneInEleven()) {
        PlayEffect(FeltFeature::kBlows, kDefaultHead);
    }
    PlayEffect(FeltFeature::kBlows, kDefault);
}

// An explosion without a cause: only a Destruction effect of an element, or a poison outside
// the schools, plays its element.
void PlaySourceExplosion(const ExplosionView& explosion) {
    // An enchantment with entries rules out the impact data set, even when none of its effects
    // turns out to be hostile.
    const std::optional<MagicItemView> enchantment = ItemWithEffects(explosion.enchantment);
    if (!enchantment) {
        // Without a known element not even the blast is played, so an explosion with an unlisted
        // impact data set stays silent.
        if (const char* element = ElementOfImpactSet(explosion.impactDataSet)) {
            PlayEffect(FeltFeature::kExplosionsAndHazards, kExplosion);
            PlayEffect(FeltFeature::kExplosionsAndHazards, element);
        }
        return;
    }
    bool found = false;
    for (const MagicEffectView& effect : BaseEffects(*enchantment)) {
        if (!IsHostile(effect)) {
            continue;
        }
        found = true;
        // The range test needs the schools of magic to have neighbouring values with Destruction
        // between the two ends; otherwise the test inside could not be reached for it.
        if (effect.magicSkill >= ActorValue::kAlteration &&
            effect.magicSkill <= ActorValue::kRestoration) {
            if (effect.magicSkill == ActorValue::kDestruction &&
                effect.resistanceValue != ActorValue::kPoisonResist) {
                if (const char* element = ElementOfActorValue(effect.resistanceValue)) {
                    PlayEffect(FeltFeature::kExplosionsAndHazards, kExplosion);
                    PlayEffect(FeltFeature::kExplosionsAndHazards, element);
                }
            }
            // The first hostile effect of any school ends the search, whether or not it played. A
            // hostile Restoration effect therefore gives just the closing blast, even if a fire
            // effect comes after it.
            break;
        }
        // Reached only by effects outside the schools. One that resists something other than
        // poison leaves the loop running, so a later effect can still decide.
        if (effect.resistanceValue == ActorValue::kPoisonResist) {
            PlayEffect(FeltFeature::kExplosionsAndHazards, kExplosion);
            // The result needs no null check because ElementOfActorValue has a case for this very
            // value.
            PlayEffect(FeltFeature::kExplosionsAndHazards,
                       ElementOfActorValue(ActorValue::kPoisonResist));
            break;
        }
    }
    if (found) {
        PlayEffect(FeltFeature::kExplosionsAndHazards, kExplosion);
    }
}

}  // namespace

bool IsGiantStompExplosion(FormId id) {
    return std::find(std::begin(kGiantStompExplosions), std::end(kGiantStompExplosions), id) !=
           std::end(kGiantStompExplosions);
}

const char* ElementOfActorValue(int32_t actorValue) {
    switch (actorValue) {
        case ActorValue::kFireResist:
            return "EnvironmentalFire";
        case ActorValue::kFrostResist:
            return "EnvironmentalFrost";
        case ActorValue::kShockResist:
            return "EnvironmentalElectric";
        case ActorValue::kPoisonResist:
            return "EnvironmentalPoison";
        // Null is what makes the effect loops above move on to the next effect, so a new actor
        // value must be given a case before it can be felt.
        default:
            return nullptr;
    }
}

// Compares whole identifiers from the top down, so a set listed twice would get the element of its
// upper row.
const char* ElementOfImpactDataSet(FormId impactDataSet) {
    for (const ImpactElement& row : kImpactElements) {
        if (row.impactDataSet == impactDataSet) {
            return row.element;
        }
    }
    return nullptr;
}

std::optional<MagicItemView> EnchantmentView(FormHandle form) {
    GameHost& host = Host();
    // The type is checked before the item is viewed because spells can be viewed as magic items
    // too and must not pass for enchantments. An enchantment without effects is still returned,
    // which keeps it out of the branches for other objects.
    if (form == nullptr || host.GetFormType(form) != FormType::kEnchantment) {
        return std::nullopt;
    }
    return host.GetMagicItem(form);
}

// The tests run from stomp to enchantment to impact data set to sounds, and the first that applies
// ends the handling even if it plays nothing. Moving one changes which explosions are felt.
void ExplosionHitFromActor(FormHandle explosion, const ExplosionView& view, float bearing) {
    GameHost& host = Host();
    const FormId id = host.GetFormId(explosion);
    LogMessage("Explosion effect on player. FormID: %x ", id);
    if (IsGiantStompExplosion(id)) {
        PlayEffect(FeltFeature::kBlows, "GiantStomp");
        return;
    }
    if (const std::optional<MagicItemView> enchantment = ItemWithEffects(view.enchantment)) {
        PlayExplosionEnchantment(*enchantment, true, bearing);
        return;
    }
    // Kept apart from the element lookup so that a set without a known element ends here in
    // silence. Only an explosion with no set at all gets as far as its sounds.
    if (view.impactDataSet != nullptr) {
        if (const char* element = ElementOfImpactSet(view.impactDataSet)) {
            PlayEffectDirectional(FeltFeature::kExplosionsAndHazards, kExplosion, bearing, 0);
            PlayEffect(FeltFeature::kExplosionsAndHazards, element);
        }
        return;
    }
    const FormId blastSound = DragonbornFormId(kDragonbornBlastSound);
    // Each sound is checked for null before its identifier is read. One match is enough, and it
    // earns a single directed blast without an element.
    if ((view.firstSound != nullptr && host.GetFormId(view.firstSound) == blastSound) ||
        (view.secondSound != nullptr && host.GetFormId(view.secondSound) == blastSound)) {
        PlayEffectDirectional(FeltFeature::kExplosionsAndHazards, kExplosion, bearing, 0);
    }
}

// Also called by HitWithoutUsableActor when the hazard itself is the cause, so it must not assume
// an attacker.
void HazardHitFromActor(FormHandle hazard, const HazardView& view) {
    LogMessage("Caster is a hazard. FormID: %x ", Host().GetFormId(hazard));
    PlayHazard(view);
}

void EnchantmentHitFromActor(FormHandle enchantment, const MagicItemView& view) {
    LogMessage("Caster is an enchantmentItem. FormID: %x ", Host().GetFormId(enchantment));
    PlayFirstHostileElement(view);
}

// PlayHitOnPlayer calls this with a cause that is not null. The specific kinds are tried first,
// and each ends the handling once recognised, so only an unrecognised object reaches the default
// effect.
void HitWithoutUsableActor(FormHandle cause) {
    GameHost& host = Host();
    const FormId id = host.GetFormId(cause);
    if (const std::optional<ExplosionView> explosion = host.GetExplosion(cause)) {
        LogMessage("Caster is an explosion. FormID: %x ", id);
        // Written as a negated comparison so that a damage that is not a number also stops here; a
        // test for zero or less would let it through.
        if (!(explosion->damage > 0)) {
            return;
        }
        if (const std::optional<MagicItemView> enchantment =
                ItemWithEffects(explosion->enchantment)) {
            // There is no attacker to turn toward, so the blast is undirected and the bearing of 0
            // goes unused.
            PlayExplosionEnchantment(*enchantment, false, 0);
        } else if (const char* element = ElementOfImpactSet(explosion->impactDataSet)) {
            PlayEffect(FeltFeature::kExplosionsAndHazards, kExplosion);
            PlayEffect(FeltFeature::kExplosionsAndHazards, element);
        }
        return;
    }
    if (const std::optional<HazardView> hazard = host.GetHazard(cause)) {
        HazardHitFromActor(cause, *hazard);
        return;
    }
    if (const std::optional<MagicItemView> enchantment = EnchantmentView(cause)) {
        EnchantmentHitFromActor(cause, *enchantment);
        return;
    }
    // An actor gets here when it is the player or when one side's 3D is not usable. It is left out
    // before the log line and the default effect, which are meant for traps and other objects.
    if (host.IsActor(cause)) {
        return;
    }
    LogMessage("Caster is not another npc. FormID: %x", id);
    PlayDefault();
}

void HitWithoutCause(FormId source) {
    GameHost& host = Host();
    // Zero means no source and is not looked up. An identifier that finds no form ends up in the
    // same branch and plays the default effect.
    const FormHandle form = source == 0 ? nullptr : host.LookupForm(source);
    if (form == nullptr) {
        LogMessage("player attacked by other stuff");
        PlayDefault();
        return;
    }
    const FormId id = host.GetFormId(form);
    if (const std::optional<ExplosionView> explosion = host.GetExplosion(form)) {
        LogMessage("Source is an explosion. FormID: %x", id);
        // An explosion without damage is logged and then ends in silence; it does not fall back to
        // the default effect.
        if (explosion->damage > 0) {
            PlaySourceExplosion(*explosion);
        }
        return;
    }
    if (const std::optional<HazardView> hazard = host.GetHazard(form)) {
        LogMessage("Source is a hazard. FormID: %x", id);
        // Stricter than PlayHazard: with no cause behind the hit, an effect must be detrimental as
        // well as hostile to count.
        if (const std::optional<MagicItemView> spell = ItemWithEffects(hazard->spell)) {
            PlayFirstDetrimentalElement(*spell, "Hazard %x - effect: PrimaryValue: %d", id);
        } else if (const char* element = ElementOfImpactSet(hazard->impactDataSet)) {
            PlayEffect(FeltFeature::kExplosionsAndHazards, element);
        }
        return;
    }
    if (const std::optional<MagicItemView> enchantment = EnchantmentView(form)) {
        LogMessage("Source is an enchantmentItem. FormID: %x", id);
        PlayFirstDetrimentalElement(*enchantment, "EnchantmentItem %x - effect: PrimaryValue: %d",
                                    id);
        return;
    }
    LogMessage("player attacked by other stuff. FormId: %x FormType: %d", id,
               static_cast<int>(host.GetFormType(form)));
    PlayDefault();
}

}  // namespace SkyrimVR_Korvane
