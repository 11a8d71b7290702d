#pragma once

#include <atomic>
#include <cstdint>

#include "host/other_plugins.h"

namespace SkyrimVR_Korvane {

struct GameKnowledge;

// The player feels the game's own controller pulses on the vest: a weapon strike in the hand
// that struck, an environment rumble when both controllers shake together, the bow string
// following the draw, and a steady hold while the drawn bow is held.

// Registers the button callback, then (fetching the interface again) the pulse callback with
// SkyrimVRTools through the callable its start-up message carries. An empty callable registers
// nothing: calling it would throw out of the host's message loop.
void InstallControllerCallbacks(const VRToolsApi& api);

// SkyrimVRTools reports every controller pulse the game requests and every button event here,
// on the threads the game makes its controller requests on. Neither waits; a held bow starts
// the hold loop on a thread of its own.
void OnHapticPulse(uint32_t axis, uint32_t duration, int32_t controller);
void OnControllerButton(int32_t kind, int32_t button, int32_t controller);

// Body of the detached hold thread of the `hold`-th hold: the hand's bow-hold effect every
// 100 ms while that hold lasts, then "End of bow pulling feedback.". A hold lasts until the bow
// is let down, or until a newer hold begins (let down and drawn again before this loop woke), so
// a quick re-draw never leaves two loops playing.
void RunBowHoldLoop(uint32_t hold);

// What the pulses have told so far, as one copy; all start at 0 or false.
struct PulseCounts {
    bool BowPullActive = false;
    int32_t PendingPulseDuration = 0;
    int32_t RisingPulseCount = 0;
    int32_t FallingPulseCount = 0;
    int32_t ReleasePulseCount = 0;
    uint32_t RightPulseMax = 0;
    uint32_t LeftPulseMax = 0;
};

// The pulse recogniser: the one owner of what the pulses have told. SkyrimVRTools may report
// from several threads: every value is an atomic read and written relaxed, so none is torn, and
// the recogniser's steps stay those of one pulse at a time. Nothing here waits.
class PulseRecogniser {
public:
    void OnHapticPulse(uint32_t axis, uint32_t duration, int32_t controller);
    void OnControllerButton(int32_t kind, int32_t button, int32_t controller);
    void RunBowHoldLoop(uint32_t hold);

    PulseCounts Read() const;
    // Marks the hold as begun or ended without starting its loop, for tests that look at what a
    // pulse does while the bow is held.
    void SetHolding(bool holding);
    // Back to nothing pulsed; a hold loop still running ends at its next step.
    void Reset();

private:
    void ResetBowState();
    bool TwinWaiting(uint32_t duration) const;
    void UpdatePulseMax(std::atomic<uint32_t>& maximum, uint32_t duration);
    void TrackBow(uint32_t duration, int32_t controller, const GameKnowledge& knowledge);
    void StartStopOrRelease();

    std::atomic<bool> BowPullActive{false};  // the hold loop runs
    // The last short rumble pulse seen on a controller other than the left-hand one, waiting for
    // its twin on the left-hand controller; 0 when none waits.
    std::atomic<int32_t> PendingPulseDuration{0};
    std::atomic<int32_t> RisingPulseCount{0};   // pulses that raised a maximum while idle
    std::atomic<int32_t> FallingPulseCount{0};  // pulses that lowered a maximum while holding
    std::atomic<int32_t> ReleasePulseCount{0};  // full-draw pulses on the left-hand controller
    std::atomic<uint32_t> RightPulseMax{0};     // longest pulse of the draw, right-hand controller
    std::atomic<uint32_t> LeftPulseMax{0};      // the same on the left-hand controller
    // Counts the holds started; each hold loop ends when a later one has begun.
    std::atomic<uint32_t> CurrentBowHold{0};
};

// The one recogniser the callbacks above feed.
PulseRecogniser& Pulses();

}  // namespace SkyrimVR_Korvane
