// The player feels a crossbow's shot and kick-back on its hand, and shouts and powers.

#include "feedback/player_actions.h"

#include <cstdint>
#include <optional>

#include "game/game_knowledge.h"
#include "host/host_context.h"
#include "link/effect_playback.h"
#include "runtime/runtime.h"

namespace SkyrimVR_Korvane {
namespace {

// Plays effects for the player's own action events. ReceiveEvent sends a bow release to the
// crossbow check and a cast from the voice slot to FeelVoice, which picks between a shout and a
// power by the form's type and spell type. PlayShout then chooses by name, and leaves follow-up
// effects to PlayLater so that the event call never waits for them. The handler and its sink are
// static and serve the whole run once InstallPlayerActions has added the sink.
MYSKSEActionEvent g_actionHandler;
GameEventSink<MYSKSEActionEvent> g_actionSink{g_actionHandler};

// A follow-up effect that plays once, `delayMs` after now, on a thread of its own.
void PlayLater(std::string name, uint32_t delayMs) {
    SpawnDetached([name = std::move(name), delayMs] {
        PlayEffectRepeated(FeltFeature::kShouts, name, delayMs, 1);
    });
}

bool IsCrossbow(GameHost& host, FormHandle form) {
    if (form == nullptr || host.GetFormType(form) != FormType::kWeapon) {
        return false;
    }
    const std::optional<uint8_t> weaponType = host.GetWeaponTypeOf(form);
    // A weapon whose type byte can't be read counts as no crossbow; the optional is tested before
    // it is dereferenced.
    return weaponType &&
           (*weaponType == kCrossbowWeaponType || *weaponType == kCrossbowWeaponTypeAlt);
}

// The crossbow sits in the game's right hand, which left-handed mode puts on the left.
void FeelCrossbowShot() {
    if (Knowledge().LeftHandedMode != 0) {
        PlayEffect(FeltFeature::kBow, "PlayerCrossbowFireLeft");
        PlayEffect(FeltFeature::kBow, "PlayerCrossbowKickbackLeft");
    } else {
        PlayEffect(FeltFeature::kBow, "PlayerCrossbowFireRight");
        PlayEffect(FeltFeature::kBow, "PlayerCrossbowKickbackRight");
    }
}

void FeelVoice(GameHost& host, FormHandle form) {
    if (form == nullptr) {
        return;
    }
    const FormType type = host.GetFormType(form);
    if (type == FormType::kSpell) {
        const std::optional<MagicItemView> spell = host.GetMagicItem(form);
        if (!spell) {
            return;
        }
        // Spell types other than a shout word or one of the two powers play nothing, even from the
        // voice slot.
        if (spell->spellType == kShoutWordSpellType) {
            PlayShout(host.GetFullName(form).value_or(""));
        } else if (spell->spellType == kPowerSpellType ||
                   spell->spellType == kLesserPowerSpellType) {
            PlayEffect(FeltFeature::kShouts, "PlayerShoutBindHands");
        }
    } else if (type == FormType::kShout) {
        // A shout without a readable name is passed on as an empty text, which matches neither
        // special name and so plays the plain shout effect.
        PlayShout(host.GetFullName(form).value_or(""));
    }
}

}  // namespace

void InstallPlayerActions(const MessagingInterface* messaging) {
    if (EventSource<SKSEActionEvent>* dispatcher = ActionEventDispatcher(messaging)) {
        AddEventSink(*dispatcher, g_actionSink.Sink());
    }
}

void PlayShout(const std::string& fullName) {
    if (fullName == "Bind") {
        PlayEffect(FeltFeature::kShouts, "PlayerShoutBindVest");
        // PlayLater returns immediately, so the vest effect starts now and the hands follow 250 ms
        // later.
        PlayLater("PlayerShoutBindHands", 250);
    } else if (fullName == "Sprint") {
        PlayEffect(FeltFeature::kShouts, "PlayerShout");
        PlayLater("TravelEffect", 800);
    } else {
        PlayEffect(FeltFeature::kShouts, "PlayerShout");
    }
}

EventResult MYSKSEActionEvent::ReceiveEvent(const SKSEActionEvent& event,
                                            EventSource<SKSEActionEvent>* /*source*/) {
    GameHost& host = Host();
    // The null test has to come first: if the player's form is not found either, two nulls would
    // compare equal and the event would pass as the player's.
    if (event.actor == nullptr || event.actor != host.LookupForm(kPlayerFormId)) {
        return EventResult::kContinue;
    }
    if (event.type == ActionEventType::kBowRelease) {
        // Releases of an ordinary bow also arrive here and play nothing.
        if (IsCrossbow(host, event.sourceForm)) {
            FeelCrossbowShot();
        }
        return EventResult::kContinue;
    }
    const bool voiceAction = event.type == ActionEventType::kVoiceCast ||
                             event.type == ActionEventType::kSpellCast ||
                             event.type == ActionEventType::kSpellFire;
    // Hand spells raise the same cast actions, so the slot is what limits this branch to shouts
    // and powers.
    if (event.slot == ActionEventSlot::kVoice && voiceAction) {
        FeelVoice(host, event.sourceForm);
    }
    return EventResult::kContinue;
}

}  // namespace SkyrimVR_Korvane
