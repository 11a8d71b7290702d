#pragma once

#include <atomic>
#include <cstdint>

#include "host/game_host.h"

namespace SkyrimVR_Korvane {

// The player feels their heart beat while health is low (faster when very low), the water they
// swim through at its depth, drowning when the breath runs out, and the pull of a word wall as
// they walk up to it. Three background monitors poll the game for these lasting states.

// The monitors' fixed values.
namespace VitalMonitorLimits {
inline constexpr uint32_t kHealthActorValue = 24;
inline constexpr uint32_t kWaterBreathingActorValue = 57;
inline constexpr float kVeryLowHealthRatio = 0.1f;  // below it: the fast heartbeat
inline constexpr float kLowHealthRatio = 0.2f;      // below it: the slow heartbeat
inline constexpr int kFastBeats = 7;
inline constexpr int64_t kFastBeatMs = 428;
inline constexpr int kSlowBeats = 4;
inline constexpr int64_t kSlowBeatMs = 750;
inline constexpr int64_t kHealthyCheckMs = 3000;        // also the wait without a loaded player
inline constexpr float kWordWallFarLimit = 1200000.0f;  // squared units; at or beyond: wait
inline constexpr float kWordWallNearLimit = 90000.0f;   // squared units; below: last three
inline constexpr int kWordWallLastPlays = 3;
inline constexpr int64_t kWordWallPlayMs = 900;
inline constexpr int64_t kWordWallFarMs = 2000;
inline constexpr int64_t kWordWallIdleMs = 5000;
inline constexpr double kSwimLowFraction = 0.45;         // of the player's height: the probe
inline constexpr double kSwimHighFraction = 0.95;        // of the player's height: the top band
inline constexpr double kSwimBandStep = 0.2;             // bands 1 to 4 between low and high
inline constexpr float kWaterBoxHeightLimit = 10.0f;     // largest vertical half-size considered
inline constexpr float kWaterReachBelowProbe = 100.0f;   // water this far under the probe counts
inline constexpr float kWaterBreathingLimit = 0.00001f;  // below it: no water breathing
inline constexpr double kDrowningGraceSeconds = 2.0;     // drowning starts this before the limit
inline constexpr int64_t kSwimPassMs = 300;
inline constexpr int64_t kSwimIdleMs = 5000;
}  // namespace VitalMonitorLimits

// The player (form 0x14) when it exists as an actor with its 3D loaded; else null.
FormHandle LoadedPlayer();

// True when the model path of the reference's base object, in lower case, contains
// "powerword".
bool IsWordWall(FormHandle reference);

// One pass of the health monitor: a heartbeat series while health is low, else a 3000 ms wait.
void HealthPass();
// Thread body: HealthPass for ever.
void HealthMonitor();

// The word wall monitor's state, kept from one pass to the next.
class WordWallWatch {
public:
    // One pass, its sleeps included.
    void Pass();

private:
    FormHandle lastCell_ = nullptr;
    FormHandle wordWall_ = nullptr;
    bool stopped_ = false;
};
// Thread body: WordWallWatch passes for ever.
void WordWallMonitor();

// The swim monitor's results, with one owner: the swim thread writes them, the effect monitor
// reads whether the player is in water to mute riding. Nothing here waits.
class WaterState {
public:
    // One pass over the host's water manager: sets the water flags and plays the swimming and
    // drowning effects. Does not sleep.
    void Pass(WaterManagerHandle waterManager);

    bool IsPlayerInWater() const;
    bool IsPlayerUnderwater() const;
    // Sets what the previous pass found, for tests that start from it.
    void Restore(bool inWater, bool underwater);
    // Back to dry land, as at start.
    void Reset();

private:
    // The previous pass found the head under water without water breathing.
    std::atomic<bool> playerUnderwater{false};
    // The monotonic milliseconds when that began (only the swim thread uses it).
    std::atomic<int64_t> underwaterSince{0};
    // The last pass found the player in water.
    std::atomic<bool> playerInWater{false};
};

// The one instance the swim and effect monitors share.
WaterState& Water();

// Water().Pass(waterManager).
void SwimPass(WaterManagerHandle waterManager);
// Thread body: SwimPass every 300 ms while the player is loaded and the water manager known.
void SwimMonitor();

}  // namespace SkyrimVR_Korvane
