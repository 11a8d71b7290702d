#include "link/effect_playback.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>

#include "link/effect_cache.h"
#include "link/service_link.h"
#include "runtime/diagnostic_log.h"
#include "runtime/log_text.h"
#include "runtime/runtime.h"

namespace SkyrimVR_Korvane {

const char* const kFetchedEffectNames[70] = {
    "Explosion",
    "GiantClubLeft",
    "GiantClubRight",
    "MeleePowerAttack",
    "MeleeBash",
    "MeleeAxeLeft",
    "MeleeAxeRight",
    "MeleeDaggerLeft",
    "MeleeDaggerRight",
    "MeleeMaceLeft",
    "MeleeMaceRight",
    "MeleeSwordLeft",
    "MeleeSwordRight",
    "Melee2HAxeLeft",
    "Melee2HAxeRight",
    "Melee2HSwordLeft",
    "Melee2HSwordRight",
    "MeleeFist",
    "MeleeHead",
    "UnarmedDefault",
    "UnarmedFrostbiteSpider",
    "UnarmedSabreCat",
    "UnarmedSkeever",
    "UnarmedSlaughterfish",
    "UnarmedWisp",
    "UnarmedDragonPriest",
    "UnarmedDraugr",
    "UnarmedWolf",
    "GiantStomp",
    "UnarmedGiant",
    "UnarmedIceWraith",
    "UnarmedChaurus",
    "UnarmedMammoth",
    "UnarmedFrostAtronach",
    "UnarmedFalmer",
    "UnarmedHorse",
    "UnarmedStormAtronach",
    "UnarmedElk",
    "UnarmedDwarvenSphere",
    "UnarmedDwarvenSteam",
    "UnarmedDwarvenSpider",
    "UnarmedBear",
    "UnarmedFlameAtronach",
    "UnarmedWitchlight",
    "UnarmedHorker",
    "UnarmedTroll",
    "UnarmedHagraven",
    "UnarmedSpriggan",
    "UnarmedMudcrab",
    "UnarmedWerewolf",
    "UnarmedChaurusFlyer",
    "UnarmedGargoyle",
    "UnarmedRiekling",
    "UnarmedScrib",
    "UnarmedSeeker",
    "UnarmedMountedRiekling",
    "UnarmedNetch",
    "UnarmedBenthicLurker",
    "Bite",
    "UnarmedHead",
    "PlayerBowPullRight",
    "PlayerBowPullLeft",
    "Ranged",
    "MagicAlteration",
    "MagicIllusion",
    "MagicRestoration",
    "MagicFire",
    "MagicIce",
    "MagicShock",
    "MagicPoison",
};

namespace {

constexpr const char* kEffectSeparatorLine = "-------------------------------------------------";

// Sector 9: the edges of the angle range, where a pattern keeps its columns.
constexpr int32_t kEdgeSector = 9;
// From this sector on the column rule leaves entries where they are.
constexpr int32_t kFirstUnturnedSector = 8;

// Heights are compared in single precision: the offset arrives as a float, and 0.1 itself must
// give no shift.
constexpr float kRaiseThreshold = 0.1f;
constexpr int32_t kRaiseRows = -4;
constexpr int32_t kLowerRows = 8;

constexpr int32_t kFirstFrontMotor = 0;
constexpr int32_t kFirstBackMotor = 100;
// Entries below this sit on the front grid (or below it), the others on the back grid.
constexpr int64_t kBackGridThreshold = 50;

std::atomic<bool> g_vestLinkStarted{false};

void TurnShakeTrack(EffectTrack& track, int32_t sector, int32_t rowShift) {
    std::vector<int32_t> turned;
    turned.reserve(track.motorIndices.size());
    for (const int32_t index : track.motorIndices) {
        // 64 bits: indices come from the service unchecked, and the walk must not overflow.
        const int64_t result = ApplyColumnRule(static_cast<int64_t>(index) + rowShift, sector);
        if (result >= INT32_MIN && result <= INT32_MAX &&
            IsValidMotorIndex(static_cast<int32_t>(result))) {
            turned.push_back(static_cast<int32_t>(result));
        }
    }
    track.motorIndices = std::move(turned);
}

void TurnElectricalTrack(EffectTrack& track, int32_t sector) {
    const int32_t motor = sector <= 4 ? kFirstFrontMotor : kFirstBackMotor;
    std::fill(track.motorIndices.begin(), track.motorIndices.end(), motor);
    if (sector == 1 || sector == 4 || sector == 5 || sector == 8) {
        track.motorIndices = {kFirstFrontMotor, kFirstBackMotor};
    }
}

}  // namespace

int32_t SectorForAngle(float angle) {
    const float past = angle - 22.5f;
    const float width = past > 0.0f ? past : 360.0f - angle;
    const float sectors = width / 45.0f;
    // Not a number, infinite, or too large for the sector to fit: treat as the edge sector.
    if (!(sectors >= 0.0f) || !(sectors < 2147483520.0f)) {
        return kEdgeSector;
    }
    return static_cast<int32_t>(sectors) + 1;
}

int32_t RowShiftForVertical(float vertical) {
    if (vertical > kRaiseThreshold) {
        return kRaiseRows;
    }
    if (vertical < 0.0f) {
        return kLowerRows;
    }
    return 0;
}

int64_t ApplyColumnRule(int64_t v, int32_t s) {
    if (s >= kFirstUnturnedSector) {
        return v;
    }
    const int64_t r = v % 4;  // truncating: keeps the sign of v
    if (v < kBackGridThreshold) {
        if (s <= r) {
            return v - s;
        }
        if (s <= r + 4) {
            return v + s - 2 * r + 99;
        }
        return v + 2;
    }
    const int64_t q = 3 - r;
    if (s <= q) {
        return v + s;
    }
    if (s <= q + 4) {
        return v + 2 * q - s - 99;
    }
    return v - 2;
}

EffectDescription DirectEffect(EffectDescription description, float angle, float vertical) {
    const int32_t rowShift = RowShiftForVertical(vertical);
    const int32_t sector = SectorForAngle(angle);
    for (EffectTrack& track : description.tracks) {
        switch (track.actionType) {
            case ActionType::Shake:
                TurnShakeTrack(track, sector, rowShift);
                break;
            case ActionType::Electrical:
                TurnElectricalTrack(track, sector);
                break;
            case ActionType::Stop:
                break;
        }
    }
    return description;
}

std::string EffectTimestamp() {
    const LocalTimestamp now = LocalNow();
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &now.calendar);
    std::snprintf(text + length, sizeof text - length, ".%03d", now.milliseconds);
    return text;
}

void StartVestLink() {
    if (g_vestLinkStarted.load()) {
        return;
    }
    ConnectToPlayerService();
    for (const char* name : kFetchedEffectNames) {
        SeedEffectCache(name);
    }
    SendRegisterApp();
    g_vestLinkStarted.store(true);
}

void PlayEffect(std::string name) {
    const std::string timestamp = EffectTimestamp();
    LogMessage("%s", kEffectSeparatorLine);
    LogMessage("[%s]\tevent :%s", timestamp.c_str(), EscapeControlCharacters(name).c_str());
    SendPlayEffectByUuid(name);
}

void PlayEffectDirectional(std::string name, float angle, float vertical) {
    const std::string timestamp = EffectTimestamp();
    LogMessage("%s", kEffectSeparatorLine);
    LogMessage("[%s]\tevent :%s , angle :%f , vertial :%f", timestamp.c_str(),
               EscapeControlCharacters(name).c_str(), static_cast<double>(angle),
               static_cast<double>(vertical));
    bool askService = false;
    try {
        const EffectDescription directed =
            DirectEffect(GetCachedEffect(name, &askService), angle, vertical);
        SendPlayEffectByContent(SerializeEffectDescription(directed));
    } catch (...) {
        // Whatever went wrong with the copy, the player still feels the effect, undirected.
        SendPlayEffectByUuid(name);
    }
    // A name not fetched at start is played empty the first time; asking the service for it now
    // lets later plays be directed. Asked until the request is queued (a busy link lock or a full
    // connection drops it, and the next play asks again); not at all while there is no link, so
    // that nothing but the play's own lines is logged then.
    if (askService && IsLinkUp()) {
        const SendOutcome outcome = SendSeekEffectByUUid(name);
        if (outcome == SendOutcome::kQueued || outcome == SendOutcome::kLinkDown) {
            NoteSeekQueued(name);
        }
    }
}

void PlayEffectRepeated(std::string name, uint32_t interval, int32_t count) {
    for (int32_t play = 0; play < count; ++play) {
        SleepMilliseconds(interval);
        const std::string timestamp = EffectTimestamp();
        LogMessage("[%s]\tevent :%s , time :%d , count :%d", timestamp.c_str(),
                   EscapeControlCharacters(name).c_str(), static_cast<int>(interval), count);
        SendPlayEffectByUuid(name);
    }
}

}  // namespace SkyrimVR_Korvane
