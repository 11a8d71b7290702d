// The player feels the game's own controller pulses: strikes, rumbles, the bow draw and hold.

#include "feedback/controller_pulses.h"

#include <algorithm>
#include <array>
#include <optional>

#include "feedback/spellcasting.h"
#include "game/game_knowledge.h"
#include "game/menu_state.h"
#include "host/host_context.h"
#include "link/effect_playback.h"
#include "runtime/diagnostic_log.h"
#include "runtime/runtime.h"

namespace SkyrimVR_Korvane {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Constant-initialised: the game's threads may pulse before anything else of the plugin runs.
constinit PulseRecogniser thePulses;

// --- Pulse durations the game uses, in microseconds ---
constexpr uint32_t kStrikePulse = 1199;
constexpr std::array<uint32_t, 3> kRumblePulses = {91, 92, 239};
// Never a twin of anything: the left-over twin check passes it by.
constexpr uint32_t kNoTwinPulse = 399;
// The game's other short pulses; none of them is part of a draw.
constexpr std::array<uint32_t, 8> kNotDrawPulses = {599, 399, 749, 239, 91, 92, 519, 1199};
// A full draw; also the scale of the string's height on the vest.
constexpr uint32_t kFullDrawPulse = 3199;
constexpr float kFullDrawScale = 3199.0f;

// --- Other codes ---
constexpr uint32_t kRecognisedAxis = 0;
constexpr int32_t kTriggerKind = 3;
constexpr int32_t kTriggerButton = 33;
constexpr std::array<uint8_t, 2> kBowWeaponTypes = {7, 17};

// --- Counts and timing ---
// How often a twin's arrival from another thread is looked for, without pausing.
constexpr int kTwinReads = 100;
constexpr int32_t kRisingPulsesToHold = 10;  // more than this starts the hold
constexpr int32_t kFallingPulsesToStop = 3;
constexpr int32_t kReleasePulsesToStop = 2;
constexpr int64_t kHoldPeriodMs = 100;

constexpr const char* kAttackLeft = "PlayerAttackLeft";
constexpr const char* kAttackRight = "PlayerAttackRight";
constexpr const char* kEnvironmentRumble = "EnvironmentRumble";
constexpr const char* kPullLeft = "PlayerBowPullLeft";
constexpr const char* kPullRight = "PlayerBowPullRight";

template <size_t N>
bool OneOf(const std::array<uint32_t, N>& values, uint32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

void PulseRecogniser::ResetBowState() {
    BowPullActive.store(false, kRelaxed);
    RisingPulseCount.store(0, kRelaxed);
    ReleasePulseCount.store(0, kRelaxed);
    LeftPulseMax.store(0, kRelaxed);
    RightPulseMax.store(0, kRelaxed);
}

// Looks for the twin a pulse on the other controller left, re-reading so that a twin stored by
// another thread meanwhile is seen. True when found.
bool PulseRecogniser::TwinWaiting(uint32_t duration) const {
    for (int read = 0; read < kTwinReads; ++read) {
        if (static_cast<uint32_t>(PendingPulseDuration.load(kRelaxed)) == duration) {
            return true;
        }
    }
    return false;
}

namespace {

// Only a bow in the left hand makes pulses a draw. Without a player there is nothing to ask,
// and the pulse is taken as one.
bool BowInLeftHand(GameHost& host) {
    if (host.LookupForm(kPlayerFormId) == nullptr) {
        return true;
    }
    const FormHandle held = host.GetPlayerEquippedObject(true);
    if (held == nullptr || host.GetFormType(held) != FormType::kWeapon) {
        return false;
    }
    const std::optional<uint8_t> weaponType = host.GetWeaponTypeOf(held);
    return weaponType && std::find(kBowWeaponTypes.begin(), kBowWeaponTypes.end(), *weaponType) !=
                             kBowWeaponTypes.end();
}

// The string's height on both sides of the chest: the bow hand's side moves against the draw.
void PlayPullPair(uint32_t duration, const GameKnowledge& knowledge) {
    const float p = static_cast<float>(duration) / kFullDrawScale - 0.5f;
    if (knowledge.LeftHandedMode == 0) {
        PlayEffectDirectional(FeltFeature::kBow, kPullLeft, 0.0f, -p);
        PlayEffectDirectional(FeltFeature::kBow, kPullRight, 0.0f, p);
    } else {
        PlayEffectDirectional(FeltFeature::kBow, kPullRight, 0.0f, -p);
        PlayEffectDirectional(FeltFeature::kBow, kPullLeft, 0.0f, p);
    }
}

}  // namespace

// A longer pulse than the hand's longest so far is the string drawn further; a shorter one
// while holding is the string let down.
void PulseRecogniser::UpdatePulseMax(std::atomic<uint32_t>& maximum, uint32_t duration) {
    const uint32_t current = maximum.load(kRelaxed);
    const bool holding = BowPullActive.load(kRelaxed);
    if (duration > current && !holding) {
        maximum.store(duration, kRelaxed);
        RisingPulseCount.fetch_add(1, kRelaxed);
    } else if (duration < current && holding) {
        maximum.store(duration, kRelaxed);
        FallingPulseCount.fetch_add(1, kRelaxed);
    }
}

void PulseRecogniser::TrackBow(uint32_t duration, int32_t controller,
                               const GameKnowledge& knowledge) {
    if (OneOf(kNotDrawPulses, duration)) {
        return;
    }
    const int32_t rightHand = knowledge.RightHandControllerCode;
    const int32_t leftHand = knowledge.LeftHandControllerCode;
    if (duration < kFullDrawPulse) {
        if (controller == rightHand) {
            UpdatePulseMax(RightPulseMax, duration);
            PlayPullPair(duration, knowledge);
        } else if (controller == leftHand) {
            UpdatePulseMax(LeftPulseMax, duration);
            PlayPullPair(duration, knowledge);
        }
    } else if (duration == kFullDrawPulse && controller == leftHand) {
        ReleasePulseCount.fetch_add(1, kRelaxed);
    }
}

void PulseRecogniser::StartStopOrRelease() {
    if (RisingPulseCount.load(kRelaxed) > kRisingPulsesToHold && !BowPullActive.load(kRelaxed)) {
        RisingPulseCount.store(0, kRelaxed);
        BowPullActive.store(true, kRelaxed);
        LogMessage("Start bow pulling feedback.");
        const uint32_t hold = CurrentBowHold.fetch_add(1) + 1;
        SpawnDetached([this, hold] { RunBowHoldLoop(hold); });
    }
    if (FallingPulseCount.load(kRelaxed) >= kFallingPulsesToStop) {
        RisingPulseCount.store(0, kRelaxed);
        FallingPulseCount.store(0, kRelaxed);
        BowPullActive.store(false, kRelaxed);
        RightPulseMax.store(0, kRelaxed);
        LeftPulseMax.store(0, kRelaxed);
    }
    if (ReleasePulseCount.load(kRelaxed) >= kReleasePulsesToStop) {
        BowPullActive.store(false, kRelaxed);
        ReleasePulseCount.store(0, kRelaxed);
        FallingPulseCount.store(0, kRelaxed);
        RightPulseMax.store(0, kRelaxed);
        LeftPulseMax.store(0, kRelaxed);
    }
}

void InstallControllerCallbacks(const VRToolsApi& api) {
    // The interface is fetched anew before each registration.
    if (VRToolsInterface* tools = CallVRManagerGetter(api)) {
        tools->table->RegisterVRButtonListener(tools, OnControllerButton);
    }
    if (VRToolsInterface* tools = CallVRManagerGetter(api)) {
        tools->table->RegisterVRHapticListener(tools, OnHapticPulse);
    }
}

// Releasing the trigger on the bow-string hand lets the arrow go.
void PulseRecogniser::OnControllerButton(int32_t kind, int32_t button, int32_t controller) {
    if (kind == kTriggerKind && button == kTriggerButton &&
        controller == Knowledge().RightHandControllerCode) {
        ResetBowState();
    }
}

void PulseRecogniser::OnHapticPulse(uint32_t axis, uint32_t duration, int32_t controller) {
    GameHost& host = Host();
    // One snapshot for the whole pulse: the mode and its codes as they were published together.
    const GameKnowledge& knowledge = Knowledge();
    const int32_t leftHand = knowledge.LeftHandControllerCode;
    const int32_t rightHand = knowledge.RightHandControllerCode;
    const bool axisRecognised = axis == kRecognisedAxis;
    // Strikes, rumbles and twins: what the hands and the world do, whatever the player holds.
    if (axisRecognised && duration == kStrikePulse && controller == leftHand &&
        !BowPullActive.load(kRelaxed)) {
        PlayEffect(FeltFeature::kBlows, kAttackLeft);
    } else if (axisRecognised && duration == kStrikePulse && controller == rightHand &&
               !BowPullActive.load(kRelaxed)) {
        PlayEffect(FeltFeature::kBlows, kAttackRight);
    } else if (axisRecognised && OneOf(kRumblePulses, duration) && !BowPullActive.load(kRelaxed) &&
               !host.IsPlayerMounted()) {
        // The game shakes the controller of the right hand first, then its twin on the left.
        if (controller == leftHand) {
            if (TwinWaiting(duration)) {
                LogMessage("Both Controller Haptic Event detected: PulseDuration: %d",
                           static_cast<int>(duration));
                PlayEffect(FeltFeature::kDoors, kEnvironmentRumble);
            }
            PendingPulseDuration.store(0, kRelaxed);
        } else {
            PendingPulseDuration.store(static_cast<int32_t>(duration), kRelaxed);
        }
    } else if (axisRecognised && controller == leftHand && !BowPullActive.load(kRelaxed) &&
               duration != kNoTwinPulse && !host.IsPlayerMounted()) {
        if (TwinWaiting(duration)) {
            LogMessage(
                "Possible unprocessed Both Controller Haptic Event detected: PulseDuration: %d",
                static_cast<int>(duration));
            PendingPulseDuration.store(0, kRelaxed);
        }
    }

    // The bow: only a bow in the left hand draws, and menus let it down unless the right hand
    // casts.
    if (!BowInLeftHand(host)) {
        return;
    }
    if (IsPulseBlockingMenuOpen() && !IsHandCasting(false)) {
        ResetBowState();
        LogMessage("Menu is open. Skipping.");
        return;
    }
    if (axisRecognised) {
        TrackBow(duration, controller, knowledge);
    }
    StartStopOrRelease();
}

void PulseRecogniser::RunBowHoldLoop(uint32_t hold) {
    // A newer hold means the bow was let down and drawn again meanwhile: its loop plays now.
    // A menu that pauses the game sends no pulses to let the bow down, so the loop itself keeps
    // quiet while one is open, as the hand loops do, and plays on once it closes.
    while (BowPullActive.load(kRelaxed) && CurrentBowHold.load() == hold) {
        if (!IsPulseBlockingMenuOpen()) {
            PlayEffect(FeltFeature::kBow, Knowledge().BowHoldEffect);
        }
        SleepMilliseconds(kHoldPeriodMs);
    }
    LogMessage("End of bow pulling feedback.");
}

PulseCounts PulseRecogniser::Read() const {
    return {BowPullActive.load(kRelaxed),     PendingPulseDuration.load(kRelaxed),
            RisingPulseCount.load(kRelaxed),  FallingPulseCount.load(kRelaxed),
            ReleasePulseCount.load(kRelaxed), RightPulseMax.load(kRelaxed),
            LeftPulseMax.load(kRelaxed)};
}

void PulseRecogniser::SetHolding(bool holding) {
    BowPullActive.store(holding, kRelaxed);
}

void PulseRecogniser::Reset() {
    ResetBowState();
    PendingPulseDuration.store(0, kRelaxed);
    FallingPulseCount.store(0, kRelaxed);
    // Counted on, not back to 0: a hold loop of an earlier test must not take a later hold for its
    // own.
    CurrentBowHold.fetch_add(1);
}

PulseRecogniser& Pulses() {
    return thePulses;
}

void OnHapticPulse(uint32_t axis, uint32_t duration, int32_t controller) {
    thePulses.OnHapticPulse(axis, duration, controller);
}

void OnControllerButton(int32_t kind, int32_t button, int32_t controller) {
    thePulses.OnControllerButton(kind, button, controller);
}

void RunBowHoldLoop(uint32_t hold) {
    thePulses.RunBowHoldLoop(hold);
}

}  // namespace SkyrimVR_Korvane
