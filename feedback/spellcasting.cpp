// The player feels each hand that casts a spell, by the kind of spell, while it casts.

#include "feedback/spellcasting.h"

#include <iterator>
#include <optional>
#include <vector>

#include "game/game_knowledge.h"
#include "game/menu_state.h"
#include "game/resolved_forms.h"
#include "game/text_match.h"
#include "host/host_context.h"
#include "link/effect_playback.h"
#include "runtime/diagnostic_log.h"
#include "runtime/runtime.h"

namespace SkyrimVR_Korvane {

// --- Casting events ---
enum class CastingAction : int {
    kRightEquipped,
    kLeftEquipped,
    kDualConcentrationStart,
    kRightConcentrationStart,
    kLeftConcentrationStart,
    kLeftFireAndForgetStart,
    kRightFireAndForgetStart,
    kDualFireAndForgetStart,
    kRitualOut,
    kRightRelease,
    kLeftRelease,
};

namespace {

// Constant-initialised: the game's animation thread may send events before anything else runs.
constinit CastingHands theCasting;

// --- Timing ---
constexpr int64_t kHandLoopPeriodMs = 250;
constexpr int64_t kHandLoopTailMs = 50;  // the loop flag outlives the last play by this much
constexpr int64_t kHealingPeriodMs = 2000;
constexpr int64_t kBurstDelayMs = 100;
// A burst is 5 x 3 = 15 steps of 4 ms, about 60 ms in all, and begins after the 100 ms delay
// above.
constexpr int kBurstRounds = 5;
constexpr int kBurstStepsPerRound = 3;
constexpr int64_t kBurstStepMs = 4;
constexpr int64_t kArmorCheckDelayMs = 100;
// A hand loop reads the menu state again at every step whose counter is a multiple of this.
constexpr int32_t kMenuCheckSteps = 10;

// --- Game codes ---
constexpr int32_t kFireAndForget = 1;  // casting type
constexpr int32_t kSelfDelivery = 0;
constexpr int32_t kLightArchetype = 12;
constexpr int32_t kWardPower = 63;  // primary actor value of ward effects
// The game's count of actor values: an index from its lookup by name is valid below it.
constexpr uint32_t kActorValueCount = 164;
constexpr const char* kMagickaName = "Magicka";
constexpr const char* kBlockingVariable = "IsBlocking";

constexpr const char* kOtherLeft = "PlayerSpellOtherLeft";
constexpr const char* kOtherRight = "PlayerSpellOtherRight";

// --- Spell kinds ---
enum class SpellKind {
    kFire,
    kIce,
    kShock,
    kAlteration,
    kIllusion,
    kRestoration,
    kWard,
    kConjuration,
    kLight,
    kOther,
};

// Each cycle length is the count of a list of controller pulse durations kept for the kind;
// only the counts matter here.
struct SpellKindRow {
    SpellKind kind;
    const char* leftEffect;
    const char* rightEffect;
    int32_t fireAndForgetCycle;  // 0: as the default kind
    int32_t otherCycle;          // 0: as the default kind
    const char* fireAndForgetLine;
    const char* otherLine;
};

// The kOther row has to stay last, because RowOf falls back to the last row. The order of the
// others is free, since they are found by kind or by effect name.
constexpr SpellKindRow kSpellKinds[] = {
    {SpellKind::kFire, "PlayerSpellFireLeft", "PlayerSpellFireRight", 39, 38,
     "fireReady spell selected", "fire spell selected"},
    {SpellKind::kIce, "PlayerSpellIceLeft", "PlayerSpellIceRight", 38, 47,
     "iceReady spell selected", "ice spell selected"},
    {SpellKind::kShock, "PlayerSpellShockLeft", "PlayerSpellShockRight", 56, 62,
     "shockReady spell selected", "shock spell selected"},
    {SpellKind::kAlteration, "PlayerSpellAlterationLeft", "PlayerSpellAlterationRight", 47, 47,
     "alterationReady spell selected", "alteration spell selected"},
    {SpellKind::kIllusion, "PlayerSpellIllusionLeft", "PlayerSpellIllusionRight", 48, 110,
     "illusionReady spell selected", "illusion spell selected"},
    {SpellKind::kRestoration, "PlayerSpellRestorationLeft", "PlayerSpellRestorationRight", 36, 94,
     "restorationReady spell selected", "restoration spell selected"},
    {SpellKind::kWard, "PlayerSpellWardLeft", "PlayerSpellWardRight", 44, 44, "ward spell selected",
     "ward spell selected"},
    {SpellKind::kConjuration, "PlayerSpellConjurationLeft", "PlayerSpellConjurationRight", 54, 54,
     "conjurationReady spell selected", "conjurationReady spell selected"},
    {SpellKind::kLight, "PlayerSpellLightLeft", "PlayerSpellLightRight", 27, 27,
     "lightReady spell selected", "lightReady spell selected"},
    {SpellKind::kOther, kOtherLeft, kOtherRight, 0, 0, "defaultType fire and forget spell selected",
     "defaultType concentration spell selected"},
};

// The kind whose cycle lengths a spell of no recognisable kind takes.
constexpr SpellKind kDefaultSpellKind = SpellKind::kShock;

const SpellKindRow& RowOf(SpellKind kind) {
    for (const SpellKindRow& row : kSpellKinds) {
        if (row.kind == kind) {
            return row;
        }
    }
    return kSpellKinds[std::size(kSpellKinds) - 1];
}

int32_t CycleLength(SpellKind kind, bool fireAndForget) {
    const SpellKindRow& row = RowOf(kind);
    const int32_t cycle = fireAndForget ? row.fireAndForgetCycle : row.otherCycle;
    // A zero length borrows that of the default kind: kOther takes 56 for fire and forget and 62
    // otherwise, both from the shock row. The default kind's own row must therefore hold no zero,
    // or this call would recurse without end.
    return cycle != 0 ? cycle : CycleLength(kDefaultSpellKind, fireAndForget);
}

// Words in a spell's name or model path, tried top to bottom: "flame" and "frost" together are
// fire, because the fire row comes first.
const std::vector<KeywordRow<SpellKind>>& SpellNameRows() {
    // The light row stands last because "lightning" contains "light"; above the shock row it would
    // claim lightning spells. In the same way "bolt" belongs to shock, but a text with both "fire"
    // and "bolt" has already matched the fire row.
    static const std::vector<KeywordRow<SpellKind>> rows = {
        {{"fire", "destr", "flame", "burn"}, SpellKind::kFire},
        {{"shock", "lightning", "bolt", "spark", "elect"}, SpellKind::kShock},
        {{"ice", "frost", "freez"}, SpellKind::kIce},
        {{"restoration", "heal", "turnundead", "drain", "creeping"}, SpellKind::kRestoration},
        {{"ward", "protect"}, SpellKind::kWard},
        {{"conjur", "summon", "bound", "banish", "reanimate"}, SpellKind::kConjuration},
        {{"alter", "detect", "telekinesis", "paralyz"}, SpellKind::kAlteration},
        {{"illusion", "invisib", "vanish"}, SpellKind::kIllusion},
        {{"light"}, SpellKind::kLight},
    };
    return rows;
}

// The first effect with a base effect of a magic school decides; a Destruction effect of no
// known element leaves the decision to the name.
std::optional<SpellKind> KindByEffects(GameHost& host, const MagicItemView& item) {
    for (FormHandle effect : item.effects) {
        if (effect == nullptr) {
            continue;
        }
        const std::optional<MagicEffectView> base = host.GetMagicEffect(effect);
        // This range check also guards the switch below, whose default label stands for
        // Restoration. A skill outside the magic schools has to be skipped here, or it would be
        // taken for a restoration spell.
        if (!base || base->magicSkill < ActorValue::kAlteration ||
            base->magicSkill > ActorValue::kRestoration) {
            continue;
        }
        switch (base->magicSkill) {
            case ActorValue::kAlteration:
                return base->archetype == kLightArchetype ? SpellKind::kLight
                                                          : SpellKind::kAlteration;
            case ActorValue::kConjuration:
                return SpellKind::kConjuration;
            case ActorValue::kDestruction:
                switch (base->resistanceValue) {
                    case ActorValue::kFireResist:
                        return SpellKind::kFire;
                    case ActorValue::kFrostResist:
                        return SpellKind::kIce;
                    case ActorValue::kShockResist:
                        return SpellKind::kShock;
                    default:
                        // Returning here ends the search, so later effects of the same spell are
                        // not looked at and SelectSpellKind turns to its text match.
                        return std::nullopt;
                }
            case ActorValue::kIllusion:
                return SpellKind::kIllusion;
            default:  // Restoration
                return base->primaryValue == kWardPower ? SpellKind::kWard
                                                        : SpellKind::kRestoration;
        }
    }
    return std::nullopt;
}

// --- The player ---
FormHandle PlayerActor(GameHost& host) {
    // Callers take null as "no player yet" and do nothing, so the type is checked as well as the
    // lookup.
    const FormHandle player = host.LookupForm(kPlayerFormId);
    return player != nullptr && host.GetFormType(player) == FormType::kActor ? player : nullptr;
}

// Looked up once a valid answer comes; until then every call asks again.
std::atomic<uint32_t> magickaIndex{kActorValueCount};

// --- Thread starts; each thread owns copies of its names ---
void StartHandCastLoop(bool leftHand, int32_t cycleLength, bool isWeapon, std::string effectName,
                       bool withHealing) {
    SpawnDetached([leftHand, cycleLength, isWeapon, name = std::move(effectName), withHealing] {
        HandCastLoop(leftHand, cycleLength, isWeapon, name, withHealing);
    });
}

void StartReleaseBurst(bool dual, bool leftHand) {
    SpawnDetached([dual, leftHand] { ReleaseBurst(dual, leftHand); });
}

struct CastingEventRow {
    std::vector<std::string_view> texts;
    CastingAction action;
};

// Tried in this order; the first row with the whole text wins.
const std::vector<CastingEventRow>& CastingEvents() {
    // The texts are compared whole and with case, so the uneven spelling, such as
    // "MLH_SpellRelease_event" beside "MRh_SpellRelease_Event", has to stay as it is. The views
    // point at string literals, which live as long as the program.
    static const std::vector<CastingEventRow> rows = {
        {{"MRh_Equipped_Event"}, CastingAction::kRightEquipped},
        {{"MLh_Equipped_Event"}, CastingAction::kLeftEquipped},
        {{"DualMagic_SpellAimedConcentrationStart", "DualMagic_SpellSelfConcentrationStart",
          "RitualSpellAimConcentrationStart"},
         CastingAction::kDualConcentrationStart},
        {{"MRh_SpellAimedConcentrationStart", "MRh_SpellSelfConcentrationStart",
          "MRh_SpellTelekinesisStart", "MRh_WardStart"},
         CastingAction::kRightConcentrationStart},
        {{"MLh_SpellAimedConcentrationStart", "MLh_SpellSelfConcentrationStart",
          "MLh_SpellTelekinesisStart", "MLh_WardStart"},
         CastingAction::kLeftConcentrationStart},
        {{"MLh_SpellAimedStart", "MLh_SpellSelfStart"}, CastingAction::kLeftFireAndForgetStart},
        {{"MRh_SpellAimedStart", "MRh_SpellSelfStart"}, CastingAction::kRightFireAndForgetStart},
        {{"DualMagic_SpellAimedStart", "DualMagic_SpellSelfStart", "RitualSpellStart"},
         CastingAction::kDualFireAndForgetStart},
        {{"RitualSpellOut"}, CastingAction::kRitualOut},
        {{"MRh_SpellRelease_Event", "attackReleaseR"}, CastingAction::kRightRelease},
        {{"MLH_SpellRelease_event", "attackReleaseL"}, CastingAction::kLeftRelease},
    };
    return rows;
}

}  // namespace

// A dual fire-and-forget spell that leaves the hands ends in a burst of both hand names.
void CastingHands::EndDualFireAndForget(bool leftHand) {
    // The flag is cleared before the burst starts, so a release of the other hand for the same
    // dual cast finds it false and adds no second burst. Clearing dualCasting lets the loops of
    // both hands end at their next check.
    if (dualFireAndForget.load()) {
        dualFireAndForget.exchange(false);
        dualCasting.exchange(false);
        StartReleaseBurst(true, leftHand);
    }
}

// Ends what the right hand was casting. On foot, a release stops only fire-and-forget casts; a
// concentration cast has just rightCasting and rightConcentration set, and runs on until the right
// equipped event clears them in Apply.
void CastingHands::RightRelease(bool mounted) {
    // On a mount the game sends releases while a concentration spell still flows.
    if (mounted && rightConcentration.load()) {
        return;
    }
    // The table lists two texts for a right release. When both arrive for one cast, the first
    // clears the flag and starts the burst, and the second finds nothing left to do here.
    if (rightFireAndForget.load()) {
        rightFireAndForget.exchange(false);
        rightCasting.exchange(false);
        StartReleaseBurst(false, false);
    }
    // On a mount a release also ends a cast that is still marked as running without the
    // fire-and-forget flag. No burst is played for it.
    if (mounted && rightCasting.load()) {
        rightFireAndForget.exchange(false);
        rightCasting.exchange(false);
    }
    EndDualFireAndForget(false);
}

// Works like RightRelease but without the early return: there is no concentration flag for the
// left hand, so on a mount a left release ends any left cast.
void CastingHands::LeftRelease(bool mounted) {
    if (leftFireAndForget.load()) {
        leftFireAndForget.exchange(false);
        leftCasting.exchange(false);
        StartReleaseBurst(false, true);
    }
    if (mounted && leftCasting.load()) {
        leftFireAndForget.exchange(false);
        leftCasting.exchange(false);
    }
    EndDualFireAndForget(true);
}

// Moves the flags for one animation event and starts the feedback that goes with it. Each start
// case sets its flags before calling StartSpellFeedback, because the new loop thread tests
// IsHandCasting before its first play and would end at once if the flag came later.
void CastingHands::Apply(CastingAction action, bool mounted) {
    switch (action) {
        case CastingAction::kRightEquipped:
            // The right equipped event is where rightConcentration is cleared in the course of
            // play. If it stayed set, RightRelease would ignore every release on a mount.
            rightConcentration.exchange(false);
            rightCasting.exchange(false);
            dualCasting.exchange(false);
            break;
        case CastingAction::kLeftEquipped:
            leftCasting.exchange(false);
            // Either hand's equipped event ends a dual cast, since IsHandCasting lets dualCasting
            // speak for both hands.
            dualCasting.exchange(false);
            break;
        case CastingAction::kDualConcentrationStart:
            dualCasting.exchange(true);
            // Dual starts pass leftHand as false, which makes StartSpellFeedback go through its
            // left part and then on to its right part.
            StartSpellFeedback(false, true, false);
            break;
        case CastingAction::kRightConcentrationStart:
            rightConcentration.exchange(true);
            rightCasting.exchange(true);
            StartSpellFeedback(false, false, false);
            break;
        case CastingAction::kLeftConcentrationStart:
            leftCasting.exchange(true);
            StartSpellFeedback(false, false, true);
            break;
        case CastingAction::kLeftFireAndForgetStart:
            leftFireAndForget.exchange(true);
            leftCasting.exchange(true);
            StartSpellFeedback(true, false, true);
            break;
        case CastingAction::kRightFireAndForgetStart:
            rightFireAndForget.exchange(true);
            rightCasting.exchange(true);
            StartSpellFeedback(true, false, false);
            break;
        case CastingAction::kDualFireAndForgetStart:
            dualFireAndForget.exchange(true);
            dualCasting.exchange(true);
            StartSpellFeedback(true, true, false);
            break;
        case CastingAction::kRitualOut:
            // Either flag is enough, because a ritual that began as a concentration cast has set
            // dualCasting alone. With both clear there is nothing to end, and no burst is played.
            if (dualFireAndForget.load() || dualCasting.load()) {
                dualFireAndForget.exchange(false);
                dualCasting.exchange(false);
                StartReleaseBurst(true, false);
            }
            break;
        case CastingAction::kRightRelease:
            RightRelease(mounted);
            break;
        case CastingAction::kLeftRelease:
            LeftRelease(mounted);
            break;
    }
}

// Looks the text up in the event table and applies the first match. The result tells whether the
// text is a casting event at all, not whether a flag changed; an unlisted text returns false and
// touches nothing.
bool CastingHands::HandleEvent(std::string_view eventText, bool mounted) {
    for (const CastingEventRow& row : CastingEvents()) {
        for (std::string_view text : row.texts) {
            if (text == eventText) {
                Apply(row.action, mounted);
                return true;
            }
        }
    }
    return false;
}

bool CastingHands::IsHandCasting(bool leftHand) const {
    // A dual cast sets neither hand's own flag, so it has to be asked first: with dualCasting true
    // and leftCasting false, both hands still count as casting.
    if (dualCasting.load()) {
        return true;
    }
    return leftHand ? leftCasting.load() : rightCasting.load();
}

bool CastingHands::IsLoopRunning(bool leftHand) const {
    return leftHand ? leftLoopRunning.load() : rightLoopRunning.load();
}

// HandCastLoop raises this flag when it begins and lowers it when it ends. HealingLoop lives by
// it, and StartSpellFeedback uses it to decide on the extra right-hand loop of a dual cast.
void CastingHands::SetLoopRunning(bool leftHand, bool running) {
    (leftHand ? leftLoopRunning : rightLoopRunning).exchange(running);
}

CastingHandsState CastingHands::Read() const {
    // The values are matched to the fields of CastingHandsState by position, so their order must
    // follow that struct. Each flag is loaded by itself; an event arriving in between can leave
    // the copy with a mix of old and new flags.
    return {rightConcentration.load(), rightCasting.load(),      rightFireAndForget.load(),
            leftCasting.load(),        leftFireAndForget.load(), dualCasting.load(),
            dualFireAndForget.load(),  rightLoopRunning.load(),  leftLoopRunning.load()};
}

void CastingHands::Restore(const CastingHandsState& state) {
    rightConcentration.exchange(state.rightConcentration);
    rightCasting.exchange(state.rightCasting);
    rightFireAndForget.exchange(state.rightFireAndForget);
    leftCasting.exchange(state.leftCasting);
    leftFireAndForget.exchange(state.leftFireAndForget);
    dualCasting.exchange(state.dualCasting);
    dualFireAndForget.exchange(state.dualFireAndForget);
    rightLoopRunning.exchange(state.rightLoopRunning);
    leftLoopRunning.exchange(state.leftLoopRunning);
}

void CastingHands::Reset() {
    Restore({});
}

CastingHands& Casting() {
    return theCasting;
}

bool HandleCastingEvent(std::string_view eventText, bool mounted) {
    return theCasting.HandleEvent(eventText, mounted);
}

// Finds out what is being cast and starts the loop threads for it. A left cast uses only the first
// part, a right cast only the second, and a dual cast both. Apply must already have set the
// casting flags, since the loops run only while those hold.
void StartSpellFeedback(bool fireAndForget, bool dual, bool leftHand) {
    GameHost& host = Host();
    if (PlayerActor(host) == nullptr) {
        return;
    }
    if (leftHand || dual) {
        const FormHandle spell = host.GetPlayerSelectedSpell(true);
        // Both the spell and the equipped object are needed: the spell gives the kind, and the
        // object tells whether a weapon is doing the casting. If either is missing, this part is
        // skipped, but a dual cast still tries the right hand.
        const FormHandle object = host.GetPlayerEquippedObject(true);
        if (spell != nullptr && object != nullptr) {
            const std::string spellName = host.GetFullName(spell).value_or("");
            LogMessage("Name of the Left Spell: %s", spellName.c_str());
            const bool isWeapon = host.GetFormType(object) == FormType::kWeapon;
            std::string name = kOtherLeft;
            // The event's hand, not the left one: a dual cast gives the left spell right-hand
            // names, and the extra right-hand loop below the left-hand ones.
            const int32_t cycle = SelectSpellKind(spell, isWeapon, leftHand, name);
            const std::optional<MagicItemView> item = host.GetMagicItem(spell);
            const bool selfCast = item && item->delivery == kSelfDelivery;
            // The name can equal this left-hand text only when the event was for the left hand,
            // because a dual cast gets right-hand names. The right part tests for dual directly,
            // so a dual cast starts no healing loop in either part.
            const bool withHealing =
                selfCast && !fireAndForget && name == "PlayerSpellRestorationLeft";
            // Read before the loops started here can set their flags: only earlier loops count.
            const bool rightLoopWasRunning = theCasting.IsLoopRunning(false);
            StartHandCastLoop(true, cycle, isWeapon, name, withHealing);
            if (dual && !rightLoopWasRunning) {
                // For a dual fire spell, the left loop plays "PlayerSpellFireRight" and this one
                // the mirrored "PlayerSpellFireLeft", each under its own hand's flags.
                StartHandCastLoop(false, cycle, isWeapon, MirrorHandEffect(name), false);
            }
            LogMessage("Start left spell feedback.");
        }
    }
    if (leftHand) {
        return;
    }
    const FormHandle spell = host.GetPlayerSelectedSpell(false);
    const FormHandle object = host.GetPlayerEquippedObject(false);
    if (spell == nullptr || object == nullptr) {
        return;
    }
    const std::string spellName = host.GetFullName(spell).value_or("");
    LogMessage("Name of the Right Spell: %s", spellName.c_str());
    const bool isWeapon = host.GetFormType(object) == FormType::kWeapon;
    std::string name = kOtherLeft;
    const int32_t cycle = SelectSpellKind(spell, isWeapon, false, name);
    LogMessage("Start right spell feedback.");
    const std::optional<MagicItemView> item = host.GetMagicItem(spell);
    const bool selfCast = item && item->delivery == kSelfDelivery;
    const bool withHealing =
        !dual && selfCast && !fireAndForget && name == "PlayerSpellRestorationRight";
    StartHandCastLoop(false, cycle, isWeapon, std::move(name), withHealing);
}

// Body of a detached thread that plays the short burst when a spell leaves the hand. It reads the
// selected spell again instead of being given it, and keeps the general effect name if the spell
// or the equipped object is missing.
void ReleaseBurst(bool dual, bool leftHand) {
    // A null handle is only logged; the burst goes on.
    if (Knowledge().VRSystemHandle == nullptr) {
        LogMessage("You are missing skyrimvrtools.dll!!!!!!!!");
    }
    LogMessage("Release burst %s", dual ? "dual" : (leftHand ? "left" : "right"));
    GameHost& host = Host();
    if (PlayerActor(host) == nullptr) {
        return;
    }
    std::string name = leftHand ? kOtherLeft : kOtherRight;
    const FormHandle spell = host.GetPlayerSelectedSpell(leftHand);
    const FormHandle object = host.GetPlayerEquippedObject(leftHand);
    if (spell != nullptr && object != nullptr) {
        const bool isWeapon = host.GetFormType(object) == FormType::kWeapon;
        // Only the effect name is wanted here. The cycle length that is returned matters to the
        // loops alone.
        SelectSpellKind(spell, isWeapon, leftHand, name);
        const FormHandle released = host.GetPlayerSelectedSpell(leftHand);
        // The armour check waits 100 ms of its own, so it gets a separate thread and does not hold
        // up the burst. It is handed the spell read just before, so choosing another spell during
        // the wait does not change what is checked.
        SpawnDetached([released] { ArmorSpellCheck(released); });
    }
    SleepMilliseconds(kBurstDelayMs);
    // Worked out once before the steps. In a dual burst each step plays both names, which makes 30
    // plays over the 15 steps.
    const std::string mirrored = dual ? MirrorHandEffect(name) : std::string();
    for (int step = 0; step < kBurstRounds * kBurstStepsPerRound; ++step) {
        PlayEffect(FeltFeature::kCastingHands, name);
        if (dual) {
            PlayEffect(FeltFeature::kCastingHands, mirrored);
        }
        SleepMilliseconds(kBurstStepMs);
    }
}

// Decides the spell's kind, first by its magic effects and, if they don't settle it, by words in a
// text. It writes the hand's effect name to effectName, logs the kind's line and returns the cycle
// length for HandCastLoop. The name is written on every path, so whatever the caller put there is
// replaced.
int32_t SelectSpellKind(FormHandle spell, bool useFullName, bool leftHand,
                        std::string& effectName) {
    GameHost& host = Host();
    const std::optional<MagicItemView> item = host.GetMagicItem(spell);
    std::optional<SpellKind> kind = item ? KindByEffects(host, *item) : std::nullopt;
    if (!kind) {
        std::string text;
        // With a weapon in the hand the words are sought in the spell's name, otherwise in the
        // model path of its menu object. A missing text stays empty and leads to the general kind.
        if (useFullName) {
            text = host.GetFullName(spell).value_or("");
        } else if (item && item->menuDisplayObject != nullptr) {
            text = host.GetModelPath(item->menuDisplayObject).value_or("");
        }
        kind = MatchKeywordRows(text, SpellNameRows(), SpellKind::kOther);
    }
    // Without magic item data the cast counts as not fire and forget, so it gets the other
    // column's length and log line.
    const bool fireAndForget = item && item->castingType == kFireAndForget;
    const SpellKindRow& row = RowOf(*kind);
    effectName = leftHand ? row.leftEffect : row.rightEffect;
    LogMessage("%s", fireAndForget ? row.fireAndForgetLine : row.otherLine);
    return CycleLength(*kind, fireAndForget);
}

// Gives the same kind's effect for the other hand, so "PlayerSpellIceRight" becomes
// "PlayerSpellIceLeft" and the reverse. A name found in no row gives the general left-hand effect.
std::string MirrorHandEffect(std::string_view effectName) {
    for (const SpellKindRow& row : kSpellKinds) {
        if (effectName == row.rightEffect) {
            return row.leftEffect;
        }
        if (effectName == row.leftEffect) {
            return row.rightEffect;
        }
    }
    return kOtherLeft;
}

// Body of a detached thread that repeats a hand's effect every 250 ms while the cast lasts.
// Nothing stops it from outside: it ends itself when the casting flags drop, the magicka runs out
// or the player blocks, so it can go on for up to one period after the event that ended the cast.
void HandCastLoop(bool leftHand, int32_t cycleLength, bool isWeapon, std::string effectName,
                  bool withHealing) {
    // Must be set before the healing thread starts, because HealingLoop tests this flag first and
    // would otherwise finish without playing.
    theCasting.SetLoopRunning(leftHand, true);
    if (withHealing) {
        const bool rightHand = !leftHand;
        SpawnDetached([rightHand] { HealingLoop(rightHand); });
    }
    int32_t step = 0;
    bool menuOpen = false;
    // A cast by a weapon is not tied to the player's magicka, so only the casting flag ends it.
    while ((isWeapon || PlayerHasMagicka()) && IsHandCasting(leftHand)) {
        if (PlayerIsBlocking()) {
            break;
        }
        // The counter decides when the menu state is read again. With a cycle of 27 it runs from 1
        // to 26 and then to 0, so the reads fall on passes 10, 20, 37 and 47. Between reads the
        // last answer stands, and the first nine passes take the menu as closed.
        if (step < cycleLength - 1) {
            ++step;
            if (step % kMenuCheckSteps == 0) {
                menuOpen = IsPulseBlockingMenuOpen();
            }
        } else {
            step = 0;
        }
        // An open menu silences the effect but keeps the loop alive, so it can be felt again after
        // a later check while the cast still lasts.
        if (!menuOpen) {
            PlayEffect(FeltFeature::kCastingHands, effectName);
        }
        SleepMilliseconds(kHandLoopPeriodMs);
    }
    SleepMilliseconds(kHandLoopTailMs);
    theCasting.SetLoopRunning(leftHand, false);
}

// Body of a detached thread that plays the healing effect every 2 seconds beside a hand loop.
void HealingLoop(bool rightHand) {
    LogMessage("Start Healing Effect");
    // The parameter names the hand that is not casting: HandCastLoop passes the opposite of its
    // own, and this negation turns it back. For a left cast, rightHand is true and the left loop's
    // flag is watched.
    while (theCasting.IsLoopRunning(!rightHand) && PlayerHasMagicka()) {
        PlayEffect(FeltFeature::kCastingHands, "MagicRestoration");
        SleepMilliseconds(kHealingPeriodMs);
    }
}

// Body of a detached thread that plays the armour spell effect when the released spell is cast on
// the caster and one of its effects carries the armour spell keyword.
void ArmorSpellCheck(FormHandle spell) {
    SleepMilliseconds(kArmorCheckDelayMs);
    if (spell == nullptr) {
        return;
    }
    const std::optional<MagicItemView> item = Host().GetMagicItem(spell);
    if (!item || item->delivery != kSelfDelivery || item->effects.empty()) {
        return;
    }
    for (FormHandle effect : item->effects) {
        if (effect != nullptr && CarriesKeyword(effect, Knowledge().ArmorSpellKeyword)) {
            PlayEffect(FeltFeature::kCastingHands, "MagicArmorSpell");
            // Returning at the first match keeps the effect to one play for a spell with several
            // such effects.
            return;
        }
    }
}

bool IsHandCasting(bool leftHand) {
    return theCasting.IsHandCasting(leftHand);
}

// Answers false whenever the value can't be read, with no player, no loaded 3D root or no valid
// index. A hand loop that depends on magicka then ends instead of playing on unchecked.
bool PlayerHasMagicka() {
    GameHost& host = Host();
    const FormHandle player = PlayerActor(host);
    if (player == nullptr || host.GetRootNode(player) == nullptr) {
        return false;
    }
    uint32_t index = magickaIndex.load();
    // The starting value 164 is one past the last valid index, so it marks an index not found yet.
    // A failed lookup is not stored, which leaves the mark in place for the next call.
    if (index >= kActorValueCount) {
        index = host.GetActorValueIndex(kMagickaName);
        if (index >= kActorValueCount) {
            return false;
        }
        magickaIndex.store(index);
    }
    return host.GetPlayerActorValue(index) > 0.0f;
}

bool PlayerIsBlocking() {
    GameHost& host = Host();
    if (PlayerActor(host) == nullptr) {
        return false;
    }
    // Either sign is enough: the wish to block, or the animation graph already showing a block.
    // HandCastLoop leaves its loop for good on this, so lowering the block does not resume the
    // effect.
    return host.GetPlayerBlockWanted() || host.GetPlayerAnimationVariableBool(kBlockingVariable);
}

}  // namespace SkyrimVR_Korvane
