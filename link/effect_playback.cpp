#include "link/effect_playback.h"

#include <atomic>
#include <ctime>

#include "link/base64.h"
#include "link/effect_cache.h"
#include "link/effect_direction.h"
#include "link/effect_intensity.h"
#include "link/effect_json.h"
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

std::atomic<bool> g_vestLinkStarted{false};
std::atomic<PlayerSettingsSource> g_settingsSource{nullptr};

const PlayerSettings& CurrentSettings() {
    static const PlayerSettings kDesign;
    const PlayerSettingsSource source = g_settingsSource.load(std::memory_order_acquire);
    return source != nullptr ? source() : kDesign;
}

// A play by name: by name at the design's strength; scaled, the description scaled. A name not
// described yet is played by name and asked of the service (as a directed play asks), so that
// the plays after its answer are scaled too.
void SendPlayByName(const std::string& name, double scale, LogLines* lines) {
    if (scale == 1.0) {
        SendPlayEffectByUuid(name, lines);
        return;
    }
    bool askService = false;
    std::string scaledText;
    try {
        EffectDescription description = GetCachedEffect(name, &askService);
        if (!description.uuid.empty()) {
            scaledText = EncodeBase64(
                SerializeEffectDescription(ScaleEffectIntensity(std::move(description), scale)));
        }
    } catch (...) {
        // A scaled copy that cannot be made is still felt, at the strength the service stores.
        scaledText.clear();
    }
    if (scaledText.empty()) {
        SendPlayEffectByUuid(name, lines);
    } else {
        SendPlayEffectByEncodedContent(scaledText, lines);
    }
    if (askService && IsLinkUp()) {
        const SendOutcome outcome = SendSeekEffectByUUid(name);
        if (outcome == SendOutcome::kQueued || outcome == SendOutcome::kLinkDown) {
            NoteSeekQueued(name);
        }
    }
}

}  // namespace

void ReadPlaybackSettingsFrom(PlayerSettingsSource source) {
    g_settingsSource.store(source, std::memory_order_release);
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

void PlayEffect(FeltFeature feature, std::string name) {
    const PlayerSettings& settings = CurrentSettings();
    if (!settings.Enabled(feature)) {
        return;
    }
    const std::string timestamp = EffectTimestamp();
    // The play's lines and its request's leave in one write.
    LogLines lines;
    lines.Add("%s", kEffectSeparatorLine);
    lines.Add("[%s]\tevent :%s", timestamp.c_str(), EscapeControlCharacters(name).c_str());
    SendPlayByName(name, settings.ScaleOf(feature), &lines);
}

void PlayEffectDirectional(FeltFeature feature, std::string name, float angle, float vertical) {
    const PlayerSettings& settings = CurrentSettings();
    if (!settings.Enabled(feature)) {
        return;
    }
    const double scale = settings.ScaleOf(feature);
    const std::string timestamp = EffectTimestamp();
    LogLines lines;
    lines.Add("%s", kEffectSeparatorLine);
    lines.Add("[%s]\tevent :%s , angle :%f , vertial :%f", timestamp.c_str(),
              EscapeControlCharacters(name).c_str(), static_cast<double>(angle),
              static_cast<double>(vertical));
    bool askService = false;
    try {
        // The same effect from the same side is the same text: written once and kept with its
        // description, so a play mostly costs its lines and its send.
        static_assert(kDirectionKeys == kDirectedTextKeys);
        if (scale == 1.0) {
            SendPlayEffectByEncodedContent(
                DirectedEffectText(name, DirectionKey(angle, vertical), &askService,
                                   [angle, vertical](const EffectDescription& description) {
                                       return EncodeBase64(SerializeEffectDescription(
                                           DirectEffect(description, angle, vertical)));
                                   }),
                &lines);
        } else {
            // Scaled texts are written at each play: the kept ones are the design's strength.
            SendPlayEffectByEncodedContent(
                EncodeBase64(SerializeEffectDescription(ScaleEffectIntensity(
                    DirectEffect(GetCachedEffect(name, &askService), angle, vertical), scale))),
                &lines);
        }
    } catch (...) {
        // Whatever went wrong with the copy, the player still feels the effect, undirected.
        SendPlayEffectByUuid(name, &lines);
    }
    // A name not fetched at start is played empty the first time; asking the service for it now
    // lets later plays be directed. Asked until the request is handed over (a full queue drops it,
    // and the next play asks again); not at all while there is no link, so that nothing but the
    // play's own lines is logged then.
    if (askService && IsLinkUp()) {
        const SendOutcome outcome = SendSeekEffectByUUid(name);
        if (outcome == SendOutcome::kQueued || outcome == SendOutcome::kLinkDown) {
            NoteSeekQueued(name);
        }
    }
}

void PlayEffectRepeated(FeltFeature feature, std::string name, uint32_t interval, int32_t count) {
    for (int32_t play = 0; play < count; ++play) {
        SleepMilliseconds(interval);
        const PlayerSettings& settings = CurrentSettings();
        if (!settings.Enabled(feature)) {
            continue;
        }
        const std::string timestamp = EffectTimestamp();
        LogLines lines;
        lines.Add("[%s]\tevent :%s , time :%d , count :%d", timestamp.c_str(),
                  EscapeControlCharacters(name).c_str(), static_cast<int>(interval), count);
        SendPlayByName(name, settings.ScaleOf(feature), &lines);
    }
}

}  // namespace SkyrimVR_Korvane
