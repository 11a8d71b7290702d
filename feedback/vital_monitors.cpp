// The player feels a heartbeat at low health, swimming and drowning, and a word wall's pull.

#include "feedback/vital_monitors.h"

#include <optional>

#include "game/game_knowledge.h"
#include "game/text_match.h"
#include "host/host_context.h"
#include "link/effect_playback.h"
#include "runtime/diagnostic_log.h"
#include "runtime/runtime.h"

namespace SkyrimVR_Korvane {

using namespace VitalMonitorLimits;

// Gate for all three monitors: a null result sends the caller into its idle wait. The null test
// comes first because the later calls need a form to ask about.
FormHandle LoadedPlayer() {
    GameHost& host = Host();
    FormHandle player = host.LookupForm(kPlayerFormId);
    if (player == nullptr || !host.IsActor(player) || host.GetRootNode(player) == nullptr) {
        return nullptr;
    }
    return player;
}

// A base object without a model path gives an empty optional and so counts as no word wall. The
// path is lowered first, so the needle must stay lower case to match.
bool IsWordWall(FormHandle reference) {
    GameHost& host = Host();
    const std::optional<std::string> model = host.GetModelPath(host.GetBaseObject(reference));
    return model && LowerCaseText(*model).find("powerword") != std::string::npos;
}

// --- Health ---

void HealthPass() {
    GameHost& host = Host();
    if (LoadedPlayer() == nullptr) {
        SleepMilliseconds(kHealthyCheckMs);
        return;
    }
    // Read once per pass, so a heartbeat series runs to its end even if health changes meanwhile.
    // 15 of 100 gives 0.15, the slow beat. Should both values be zero, the quotient is NaN, which
    // fails both comparisons and takes the healthy wait.
    const float ratio = host.GetPlayerActorValue(kHealthActorValue) /
                        host.GetPlayerActorValueMaximum(kHealthActorValue);
    // The smaller limit must be tested first, since a ratio below 0.1 is also below 0.2. Seven
    // beats of 428 ms (2996 ms) and four of 750 ms (3000 ms) last about as long as the healthy
    // wait, so health is read again roughly every three seconds on each path.
    if (ratio < kVeryLowHealthRatio) {
        LogMessage("Very Low Health Effect");
        for (int beat = 0; beat < kFastBeats; ++beat) {
            PlayEffect(FeltFeature::kHeartbeat, "HeartBeatFast");
            SleepMilliseconds(kFastBeatMs);
        }
    } else if (ratio < kLowHealthRatio) {
        LogMessage("Low Health Effect");
        for (int beat = 0; beat < kSlowBeats; ++beat) {
            PlayEffect(FeltFeature::kHeartbeat, "HeartBeat");
            SleepMilliseconds(kSlowBeatMs);
        }
    } else {
        SleepMilliseconds(kHealthyCheckMs);
    }
}

// The loop has no wait of its own: it relies on every path through HealthPass sleeping, and a path
// without a sleep would spin this thread.
void HealthMonitor() {
    for (;;) {
        HealthPass();
    }
}

// --- Word walls ---

void WordWallWatch::Pass() {
    GameHost& host = Host();
    const FormHandle player = LoadedPlayer();
    const FormHandle cell = player == nullptr ? nullptr : host.GetPlayerCell();
    if (cell == nullptr) {
        SleepMilliseconds(kWordWallIdleMs);
        return;
    }
    // lastCell_ is left alone while no player or cell is available, so coming back to the same
    // cell handle neither rescans nor clears stopped_.
    if (cell != lastCell_) {
        // A new cell: its references are scanned once, here, and never again while it lasts.
        lastCell_ = cell;
        wordWall_ = nullptr;
        // Lets the effect play again after an earlier wall has silenced it.
        stopped_ = false;
        for (const FormHandle reference : host.GetCellReferences(cell)) {
            if (reference != nullptr && IsWordWall(reference)) {
                wordWall_ = reference;
                break;
            }
        }
    }
    const std::optional<Point3> wall =
        wordWall_ == nullptr ? std::nullopt : host.GetReferencePosition(wordWall_);
    const std::optional<NodeTransform> body = host.GetWorldTransform(host.GetRootNode(player));
    // A cell without a wall, a position that can't be read and a wall already reached all share
    // the long wait; only a change of cell ends the last case.
    if (!wall || !body || stopped_) {
        SleepMilliseconds(kWordWallIdleMs);
        return;
    }
    const float dx = wall->x - body->position.x;
    const float dy = wall->y - body->position.y;
    const float dz = wall->z - body->position.z;
    // Kept squared to match the limits, which spares a root: 90000 is 300 units, 1200000 about
    // 1095. An offset of 300, 400, 0 gives 250000, which lies between them and plays the effect
    // once.
    const float squared = dx * dx + dy * dy + dz * dz;
    if (squared >= kWordWallFarLimit) {
        SleepMilliseconds(kWordWallFarMs);
    } else if (squared < kWordWallNearLimit) {
        // Set before the last three plays; from the next pass on, this wall stays silent until the
        // cell changes.
        stopped_ = true;
        LogMessage("Just a little word wall effect, then stop %g", squared);
        for (int play = 0; play < kWordWallLastPlays; ++play) {
            PlayEffect(FeltFeature::kWordWalls, "WordWall");
            SleepMilliseconds(kWordWallPlayMs);
        }
    } else {
        // The intensity is only told in the log: the effect is the same at every distance.
        LogMessage("Word Wall Effect intensity:%g distance^2:%g", kWordWallFarLimit / squared,
                   squared);
        PlayEffect(FeltFeature::kWordWalls, "WordWall");
        SleepMilliseconds(kWordWallPlayMs);
    }
}

void WordWallMonitor() {
    // Lives outside the loop because the cell, the wall and the stop flag must last from pass to
    // pass.
    WordWallWatch watch;
    for (;;) {
        watch.Pass();
    }
}

// --- Swimming and drowning ---

namespace {

// Constant-initialised: the effect monitor may ask before the swim monitor's first pass.
constinit WaterState theWater;

// The swimming effect and its log line for a water surface at `surface`, by depth band.
void PlaySwimming(double surface, const double bands[4], int waterIndex) {
    // The bands must ascend, as the tests run from the top down and the first match wins. With
    // bands 55, 65, 75 and 85, a surface at 70 plays Swimming60; one exactly on a band falls to
    // the step below.
    if (surface > bands[3]) {
        LogMessage("Moving inside the body of water %d - 100 percent", waterIndex);
        PlayEffect(FeltFeature::kSwimmingAndDrowning, "Swimming100");
    } else if (surface > bands[2]) {
        LogMessage("Moving inside the body of water %d - 80 percent", waterIndex);
        PlayEffect(FeltFeature::kSwimmingAndDrowning, "Swimming80");
    } else if (surface > bands[1]) {
        LogMessage("Moving inside the body of water %d - 60 percent", waterIndex);
        PlayEffect(FeltFeature::kSwimmingAndDrowning, "Swimming60");
    } else if (surface > bands[0]) {
        LogMessage("Moving inside the body of water %d - 40 percent", waterIndex);
        PlayEffect(FeltFeature::kSwimmingAndDrowning, "Swimming40");
    } else {
        LogMessage("Moving inside the body of water %d - 20 percent", waterIndex);
        PlayEffect(FeltFeature::kSwimmingAndDrowning, "Swimming20");
    }
}

}  // namespace

void WaterState::Pass(WaterManagerHandle waterManager) {
    GameHost& host = Host();
    const FormHandle player = host.LookupForm(kPlayerFormId);
    const std::optional<Point3> feetPosition = host.GetReferencePosition(player);
    const std::optional<NodeTransform> hmd =
        host.GetWorldTransform(host.GetPlayerRigNode(RigNode::kHmd));
    // Leaves both flags and the start time as the previous pass set them.
    if (!feetPosition || !hmd) {
        return;
    }
    const double feet = feetPosition->z;
    const double head = hmd->position.z;
    const double low = feet + kSwimLowFraction * (head - feet);
    const double high = feet + kSwimHighFraction * (head - feet);
    double bands[4];
    // Feet at 0 and head at 100 give low 45 and high 95, hence bands at 55, 65, 75 and 85. The top
    // band stays below high because k ends at 4.
    for (int k = 1; k <= 4; ++k) {
        bands[k - 1] = low + kSwimBandStep * k * (high - low);
    }
    const float probeX = feetPosition->x;
    const float probeY = feetPosition->y;
    const float probeZ = static_cast<float>(low);

    // Results gather in locals and are stored once at the end, so a reader on another thread never
    // sees a flag drop to false in mid-pass.
    bool inWater = false;
    bool headUnder = false;
    bool first = true;
    const std::vector<WaterObjectView> waters = host.GetWaterObjects(waterManager);
    for (size_t index = 0; index < waters.size(); ++index) {
        for (const WaterBox& box : waters[index].boxes) {
            if (box.halfSize.z > kWaterBoxHeightLimit) {
                continue;
            }
            const Point3 min{box.centre.x - box.halfSize.x, box.centre.y - box.halfSize.y,
                             box.centre.z - box.halfSize.z};
            const Point3 max{box.centre.x + box.halfSize.x, box.centre.y + box.halfSize.y,
                             box.centre.z + box.halfSize.z};
            const bool over = min.x < probeX && probeX < max.x && min.y < probeY && probeY < max.y;
            // Looser than the effect test below: with the probe at 45, any surface above -55 sets
            // the flag, even one under the feet.
            if (over && max.z > probeZ - kWaterReachBelowProbe) {
                inWater = true;
            }
            // Effects come from one box per pass at most, so overlapping boxes don't play them
            // twice.
            if (!first || !over || !(max.z > probeZ)) {
                continue;
            }
            // The surface is above the probe: the first such box decides this pass.
            if (host.IsPlayerUnderwater() &&
                host.GetPlayerActorValue(kWaterBreathingActorValue) < kWaterBreathingLimit) {
                // Stays false while the player can breathe water, so the breath count starts
                // afresh when that ability ends.
                headUnder = true;
                const int64_t now = MonotonicMilliseconds();
                // The member still holds the previous pass's answer here, so false means the head
                // has just gone under and the count starts now.
                if (!playerUnderwater.load()) {
                    LogMessage("Head is inside water.");
                    underwaterSince.store(now);
                } else {
                    // Milliseconds to microseconds, then to seconds below. With a limit of 10,
                    // drowning starts once more than 8 seconds have passed and repeats on each
                    // later pass that finds the head under.
                    const int64_t micros = (now - underwaterSince.load()) * 1000;
                    if (static_cast<double>(micros) / 1e6 >
                        Knowledge().SwimBreathLimit - kDrowningGraceSeconds) {
                        PlayEffect(FeltFeature::kSwimmingAndDrowning, "Drowning");
                    }
                }
            }
            const uint32_t moving =
                MovementState::kWalking | MovementState::kRunning | MovementState::kSprinting;
            // Standing still mutes the swimming effect only; drowning has been handled above.
            if ((host.GetPlayerMovementState() & moving) != 0) {
                PlaySwimming(max.z, bands, static_cast<int>(index));
            }
            first = false;
        }
    }
    // Must come after the loop, which compares against the old value to spot the start of a dive.
    playerUnderwater.store(headUnder);
    playerInWater.store(inWater);
}

bool WaterState::IsPlayerInWater() const {
    return playerInWater.load();
}

bool WaterState::IsPlayerUnderwater() const {
    return playerUnderwater.load();
}

void WaterState::Restore(bool inWater, bool underwater) {
    playerInWater.store(inWater);
    playerUnderwater.store(underwater);
}

void WaterState::Reset() {
    // Restore leaves the start time alone, so it is cleared separately.
    Restore(false, false);
    underwaterSince.store(0);
}

WaterState& Water() {
    return theWater;
}

void SwimPass(WaterManagerHandle waterManager) {
    theWater.Pass(waterManager);
}

void SwimMonitor() {
    WaterManagerHandle waterManager = nullptr;
    for (;;) {
        if (LoadedPlayer() == nullptr) {
            SleepMilliseconds(kSwimIdleMs);
            continue;
        }
        // Asked for again on each pass until the host supplies one, then kept for the life of the
        // thread.
        if (waterManager == nullptr) {
            waterManager = Host().GetWaterManager();
        }
        if (waterManager != nullptr) {
            SwimPass(waterManager);
        }
        SleepMilliseconds(kSwimPassMs);
    }
}

}  // namespace SkyrimVR_Korvane
