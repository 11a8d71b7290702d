// The player feels falling, riding at the horse's pace and the magic visuals that strike them.

#include "feedback/effect_monitor.h"

#include <cmath>
#include <optional>
#include <vector>

#include "feedback/animation_events.h"
#include "feedback/vital_monitors.h"
#include "game/game_knowledge.h"
#include "game/menu_state.h"
#include "game/text_match.h"
#include "host/host_context.h"
#include "link/effect_playback.h"
#include "runtime/diagnostic_log.h"
#include "runtime/runtime.h"

namespace SkyrimVR_Korvane {

using namespace EffectMonitorLimits;

namespace {

// One row of the visual feedback table. A row matches when the path contains any of `words`
// and none of `unless`; the first matching row decides.
struct VisualFeedbackRow {
    // Plain pieces of text in lower case, since the path is lowered before the match; a short one
    // such as "ice" also matches inside a longer word like "device".
    std::vector<std::string_view> words;
    std::vector<std::string_view> unless;
    const char* name;            // null: the art is ignored
    const char* leftHandedName;  // null: the same name in either mode
    const char* cloakName;       // null: no cloak variant
    // The ignored row holds 0 here, which is never read because its null name decides first.
    int plays;                   // 1 or 3
    // Waited after each play, the last included; a row with one play never uses it.
    int64_t pauseMs;
};

// The feedback table of visual effects, tested on the art's trimmed lower-case model path. The
// fire row is split in two (fire unless a campfire or cookfire; burn or flame) with one outcome.
// Never destroyed: feedback threads may still read it while the process exits.
const std::vector<VisualFeedbackRow>& VisualFeedbackTable() {
    // Row order carries meaning. The ignored row comes first, so a path with both "weapon" and
    // "fire" stays silent, and "greybeardpowerabsorb" must precede "powerabsorb", which it
    // contains. A campfire path fails the "fire" row but is still tested further down: "campfire"
    // together with "burn" plays "EnvironmentalFire" through the next row.
    static const std::vector<VisualFeedbackRow>& table = *new std::vector<VisualFeedbackRow>{
        {{"po3", "vibrant", "conduit", "cste_", "weapon", "axe", "sword", "dagger", "mace"},
         {},
         nullptr,
         nullptr,
         nullptr,
         0,
         0},
        {{"dlc1snowelftelekinesishandl"},
         {},
         "PlayerSpellWardLeft",
         "PlayerSpellWardRight",
         nullptr,
         3,
         500},
        {{"dlc1snowelftelekinesishandr"},
         {},
         "PlayerSpellWardRight",
         "PlayerSpellWardLeft",
         nullptr,
         3,
         500},
        {{"healtargetfx", "healcontargetfx"}, {}, "MagicRestoration", nullptr, nullptr, 3, 1000},
        {{"greybeardpowerabsorb"}, {}, "GreybeardPowerAbsorb", nullptr, nullptr, 3, 500},
        {{"powerabsorb"}, {}, "DragonSoul", nullptr, nullptr, 3, 500},
        {{"travel"}, {}, "TravelEffect", nullptr, nullptr, 1, 0},
        {{"summon"}, {}, "Teleport", nullptr, nullptr, 1, 0},
        {{"fire"},
         {"campfire", "cookfire"},
         "EnvironmentalFire",
         nullptr,
         "EnvironmentalFireCloak",
         3,
         500},
        {{"burn", "flam"}, {}, "EnvironmentalFire", nullptr, "EnvironmentalFireCloak", 3, 500},
        {{"frost", "ice", "freez"},
         {},
         "EnvironmentalFrost",
         nullptr,
         "EnvironmentalFrostCloak",
         3,
         500},
        {{"shock", "electri", "lightning"},
         {},
         "EnvironmentalElectric",
         nullptr,
         "EnvironmentalElectricCloak",
         3,
         500},
        {{"poison"}, {}, "EnvironmentalPoison", nullptr, nullptr, 3, 500},
    };
    return table;
}

// Words that make an art a cloak's (or a body-wide cast's) own visual. Never destroyed, like the
// table.
const std::vector<std::string_view>& kCloakWords =
    *new std::vector<std::string_view>{"cloak", "castbodyfx"};

// Text of nothing but white space comes back empty, which the caller treats as no model path.
std::string Trimmed(const std::string& text) {
    const char* const space = " \t\n\r\f\v";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) {
        return "";
    }
    // The last match exists because the first one does. For "  a b " the first is 2 and the last
    // 4, so 3 characters are kept: "a b".
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

// Expects a path already trimmed and lowered. There are three outcomes: ignored, a name with its
// plays and pause, or an empty name when no row matches. The caller logs the last case but not the
// ignored one.
VisualFeedbackChoice ClassifyVisualEffect(std::string_view loweredPath, bool leftHanded) {
    for (const VisualFeedbackRow& row : VisualFeedbackTable()) {
        if (!ContainsAny(loweredPath, row.words) || ContainsAny(loweredPath, row.unless)) {
            continue;
        }
        VisualFeedbackChoice choice;
        if (row.name == nullptr) {
            choice.ignored = true;
            return choice;
        }
        choice.name = row.name;
        // The hand swap is tested ahead of the cloak variant; no row of the table has both, so
        // neither hides the other.
        if (leftHanded && row.leftHandedName != nullptr) {
            choice.name = row.leftHandedName;
        } else if (row.cloakName != nullptr && ContainsAny(loweredPath, kCloakWords)) {
            choice.name = row.cloakName;
        }
        choice.plays = row.plays;
        choice.pauseMs = row.pauseMs;
        return choice;
    }
    // No row matched: the empty name tells the caller to play nothing.
    return {};
}

// Sleeps between plays, so it must run on a thread of its own. A row with 3 plays and a 500 ms
// pause keeps that thread for about 1500 ms unless the visual ends sooner.
void VisualEffectFeedback(VisualEffectHandle effect, FormHandle artObject) {
    if (effect == nullptr || artObject == nullptr) {
        return;
    }
    GameHost& host = Host();
    const std::string trimmed = Trimmed(host.GetModelPath(artObject).value_or(""));
    if (trimmed.empty()) {
        return;
    }
    const std::string path = LowerCaseText(trimmed);
    const VisualFeedbackChoice choice = ClassifyVisualEffect(path, Knowledge().LeftHandedMode != 0);
    if (choice.ignored) {
        return;
    }
    LogMessage("Processing Visual Effect: %s", path.c_str());
    if (choice.name.empty()) {
        return;
    }
    PlayEffect(FeltFeature::kMagicVisuals, choice.name);
    if (choice.plays <= 1) {
        return;
    }
    SleepMilliseconds(choice.pauseMs);
    // Starts at 1 because the first play is already done. The visual is asked about before each
    // repeat, so an ended one stops the series after at most one more pause.
    for (int play = 1; play < choice.plays; ++play) {
        if (host.IsVisualEffectFinished(effect)) {
            return;
        }
        PlayEffect(FeltFeature::kMagicVisuals, choice.name);
        SleepMilliseconds(choice.pauseMs);
    }
}

EffectWatch::EffectWatch(std::function<void()> requestHooks)
    : requestHooks_(std::move(requestHooks)) {}

// One step of the monitor. Both ways out sleep, which is what paces the endless loop around it.
// Positions, ground height and cooldown carry over from pass to pass, so a single thread should
// drive one watch.
void EffectWatch::Pass() {
    GameHost& host = Host();
    // Stands before the player test, whose early return would otherwise skip the request while no
    // player is loaded.
    if (!hooksRequested_ && IsMenuOpen("Main Menu")) {
        // Asked once whatever the outcome: the chained hook must not be placed twice.
        hooksRequested_ = true;
        requestHooks_();
    }
    const FormHandle player = LoadedPlayer();
    const std::optional<NodeTransform> root =
        player == nullptr ? std::nullopt : host.GetWorldTransform(host.GetRootNode(player));
    // Nothing is recorded on this path: the position history, the ground height and the riding
    // cooldown stay as they were until play goes on.
    if (!root || IsMonitorPauseMenuOpen()) {
        SleepMilliseconds(kPausedMs);
        return;
    }
    // Zero means not fetched yet, so the question is repeated on later passes until a handle comes
    // back.
    if (playerHandle_ == 0) {
        playerHandle_ = host.GetPlayerReferenceHandle();
    }
    if (processLists_ == nullptr) {
        processLists_ = host.GetProcessLists();
    }

    const Point3 here = root->position;
    // Compares with the ground height of an earlier pass, so it must run before that height is
    // updated below. The effect repeats on each pass while the player is far enough beneath it.
    if (lastGroundHeight_ - here.z > kFallHeight && !Loading().IsActive()) {
        PlayEffect(FeltFeature::kFalling, "FallEffect");
    }

    stepDistance_ = kDefaultStep;
    // Until enough positions are gathered the player counts as moving, at the default step.
    if (history_.size() < kHistoryLength) {
        moving_ = true;
    } else {
        moving_ = false;
        const Point3& oldest = history_.front();
        // Finds the first position that differs from the oldest in x or y and takes the distance
        // between the two, height included. With (0,0,0), (0,0,0), (3,4,0) the second is skipped
        // and the third gives a step of 5. A purely vertical change leaves the player counted as
        // not moving.
        for (size_t i = 1; i < history_.size(); ++i) {
            const Point3& later = history_[i];
            if (later.x != oldest.x || later.y != oldest.y) {
                const float dx = later.x - oldest.x;
                const float dy = later.y - oldest.y;
                const float dz = later.z - oldest.z;
                stepDistance_ = std::sqrt(dx * dx + dy * dy + dz * dz);
                moving_ = true;
                break;
            }
        }
    }
    history_.push_back(here);

    // A player without a controller counts as standing: only the two airborne states keep the
    // last ground height.
    const std::optional<uint32_t> state = host.GetPlayerControllerState();
    if (!state || (*state != ControllerState::kJumping && *state != ControllerState::kInAir)) {
        lastGroundHeight_ = here.z;
    }
    // One position is added per pass, so dropping one is enough to keep the length at the limit.
    if (history_.size() > kHistoryLength) {
        history_.pop_front();
    }

    // Reads the movement flag and step worked out above, so it has to follow them.
    Ride();
    ScanVisualEffects();
    SleepMilliseconds(kPassMs);
}

void EffectWatch::Ride() {
    GameHost& host = Host();
    const uint32_t movement = host.GetPlayerMovementState();
    bool inCart = false;
    // The cart counts just while the player is seated, even if the cart ride flag is still set.
    if ((movement & MovementState::kSeated) != 0) {
        inCart = host.GetFormId(host.GetPlayerFurnitureBase()) == kCartFurniture ||
                 AnimationHooks().IsCartRide();
    }
    // Returning here leaves the cooldown untouched, so it resumes where it stopped when the ride
    // goes on.
    if (!(host.IsPlayerMounted() || inCart) || Water().IsPlayerInWater() || !moving_ ||
        !(stepDistance_ > kRidingMinimumStep)) {
        return;
    }
    // Counts passes, not milliseconds: a cooldown of 2 keeps two riding passes silent and the
    // third plays.
    if (ridingCooldown_ > 0) {
        --ridingCooldown_;
        return;
    }
    // A longer step means a higher pace, which divides the cooldown and brings the hoofbeats
    // closer together.
    const float pace = stepDistance_ / kRidingStepUnit;
    if ((movement & MovementState::kSprinting) != 0) {
        PlayEffect(FeltFeature::kRiding, "HorseRiding");
        const int32_t spread = RandomInRange(0, kSprintRidingSpread);
        ridingCooldown_ =
            static_cast<int32_t>(static_cast<float>((kSprintRidingBase + spread) / 100) / pace);
    } else {
        PlayEffect(FeltFeature::kRiding, "HorseRidingSlow");
        // The cast drops the fraction: a quotient of 2.5 waits 2 passes, and one below 1 waits
        // none, so the next riding pass plays again.
        ridingCooldown_ = static_cast<int32_t>(static_cast<float>(kSlowRidingPasses) / pace);
    }
}

void EffectWatch::ScanVisualEffects() {
    GameHost& host = Host();
    if (processLists_ == nullptr) {
        return;
    }
    // Every pass looks at every entry: one visual may end and another begin between two passes,
    // leaving the list as long as before. The processed identifiers keep each visual to one start.
    if (host.GetActiveVisualEffectCount(processLists_) == 0) {
        return;
    }
    host.ScanActiveVisualEffects(processLists_, [&](VisualEffectHandle entry) {
        const std::optional<VisualEffectView> view = host.GetVisualEffect(entry);
        // Entries refused here are not marked as processed, so they are looked at again on later
        // passes and can still start once they qualify.
        if (!view || processedEffects_.count(view->effectId) != 0 || !view->isReferenceEffect ||
            !view->isModelReferenceEffect || view->artObject == nullptr ||
            host.GetArtObjectType(view->artObject) != kArtTypeMagicHitEffect) {
            return;
        }
        const FormHandle art = view->artObject;
        const std::string model = host.GetModelPath(art).value_or("");
        const FormId artId = host.GetFormId(art);
        if (playerHandle_ == view->targetHandle || playerHandle_ == view->aimAtTargetHandle) {
            // The feedback sleeps between plays and would hold up the whole monitor if called
            // directly. The handles are captured by value because the thread outlives this
            // callback.
            SpawnDetached([entry, art] { VisualEffectFeedback(entry, art); });
            LogMessage(
                "ON PLAYER: Currently active magic effectId: %x ArtObjectFormID: %x Model: %s - "
                "TargetRef:%x AimAtTargetRef:%x PlayerHandle:%x",
                view->effectId, artId, model.c_str(), view->targetHandle, view->aimAtTargetHandle,
                playerHandle_);
        } else if (LowerCaseText(model).find("greybeardpowerabsorb") != std::string::npos) {
            SpawnDetached([entry, art] { VisualEffectFeedback(entry, art); });
            LogMessage(
                "Environment: currently active magic effectId: %x ArtObjectFormID: %x Model: %s - "
                "TargetRef:%x AimAtTargetRef:%x",
                view->effectId, artId, model.c_str(), view->targetHandle, view->aimAtTargetHandle);
        }
        // Reached for visuals that started nothing as well, so an effect on somebody else is not
        // examined further on later passes.
        processedEffects_.insert(view->effectId);
    });
}

// Never returns, so it needs a thread to itself; the watch lives as long as the loop, and the
// waiting happens inside each pass.
void EffectMonitor(std::function<void()> requestHooks) {
    EffectWatch watch(std::move(requestHooks));
    for (;;) {
        watch.Pass();
    }
}

}  // namespace SkyrimVR_Korvane
