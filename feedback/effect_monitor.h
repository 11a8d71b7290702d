#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "host/game_host.h"

namespace SkyrimVR_Korvane {

// The player feels falling, riding in the rhythm of the horse's (or the cart's) speed, and the
// magic visuals that strike them: cloaks, fire, frost, shock, poison, healing, travel, dragon
// souls and the Greybeards' power. One background monitor polls the game every 100 ms for these,
// and asks for the code hooks the first time the main menu is open.

// The monitor's fixed values.
namespace EffectMonitorLimits {
inline constexpr int64_t kPassMs = 100;
inline constexpr int64_t kPausedMs = 1000;
inline constexpr float kFallHeight = 100.0f;  // a drop beyond this below the ground is a fall
inline constexpr size_t kHistoryLength = 5;   // positions kept after each pass
inline constexpr float kDefaultStep = 25.0f;
inline constexpr float kRidingMinimumStep = 9.0f;  // slower steps play nothing
inline constexpr float kRidingStepUnit = 35.0f;    // the step the cooldowns are measured against
inline constexpr int32_t kSlowRidingPasses = 30;
inline constexpr int32_t kSprintRidingBase = 3000;  // (base + 0..150) div 100 passes
inline constexpr int32_t kSprintRidingSpread = 150;
inline constexpr FormId kCartFurniture = 0x00103445;  // the cart of the opening scene
}  // namespace EffectMonitorLimits

// What a visual effect's art makes the player feel.
struct VisualFeedbackChoice {
    bool ignored = false;  // an ignored word: nothing is played and nothing logged
    std::string name;      // empty: nothing is played
    int plays = 0;         // 1: once; 3: up to three times while the visual lasts
    int64_t pauseMs = 0;   // between the plays
};

// Classifies a trimmed, lower-case art model path by the feedback table (first row that
// matches). `leftHanded` swaps the telekinesis hands.
VisualFeedbackChoice ClassifyVisualEffect(std::string_view loweredPath, bool leftHanded);

// Body of a detached thread: plays what the art of a visual effect makes the player feel, once
// or up to three times while the effect has not finished.
void VisualEffectFeedback(VisualEffectHandle effect, FormHandle artObject);

// The effect monitor with the state it keeps from one pass to the next.
class EffectWatch {
public:
    // `requestHooks` is called once, at the first pass that sees "Main Menu" open.
    explicit EffectWatch(std::function<void()> requestHooks);

    // One pass, its sleep included.
    void Pass();

private:
    void Ride();
    void ScanVisualEffects();

    std::function<void()> requestHooks_;
    bool hooksRequested_ = false;
    float lastGroundHeight_ = 0;
    std::deque<Point3> history_;
    float stepDistance_ = EffectMonitorLimits::kDefaultStep;
    bool moving_ = false;
    int32_t ridingCooldown_ = 0;
    uint32_t playerHandle_ = 0;
    ProcessListsHandle processLists_ = nullptr;
    std::set<uint32_t> processedEffects_;
};

// Thread body: EffectWatch passes for ever, asking for the code hooks through `requestHooks`.
void EffectMonitor(std::function<void()> requestHooks);

}  // namespace SkyrimVR_Korvane
