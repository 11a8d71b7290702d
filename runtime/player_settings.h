#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the player chose in SkyrimVR_Korvane.ini: each felt feature on or off, how strongly each
// kind of feature plays, and whether the link tries again when the player service goes away.
// The value and the reader sit on the ground floor because both playback (which applies them)
// and the game knowledge (which holds them) read the same value.
namespace SkyrimVR_Korvane {

// Every felt thing the plugin plays; each play names one.
enum class FeltFeature : uint8_t {
    kBlows,
    kArrowsAndSpells,
    kExplosionsAndHazards,
    kCastingHands,
    kShouts,
    kBow,
    kArmourAndClothes,
    kEatingAndDrinking,
    kDoors,
    kWordWalls,
    kDragons,
    kHeartbeat,
    kSwimmingAndDrowning,
    kFalling,
    kRiding,
    kMagicVisuals,
    kHiggs,
    kScriptShocks,
};
inline constexpr size_t kFeltFeatureCount = 18;

// The kinds a player scales together, each with its own key under [Intensity].
enum class IntensityKind : uint8_t {
    kBlows,
    kArrowsAndSpells,
    kWorldAround,
    kOwnActions,
    kLastingStates,
};
inline constexpr size_t kIntensityKindCount = 5;

// The one place a feature meets its key under [Features], its kind and its default.
struct FeltFeatureRow {
    FeltFeature feature;
    const char* key;
    IntensityKind kind;
    bool enabledByDefault;
};
inline constexpr std::array<FeltFeatureRow, kFeltFeatureCount> kFeltFeatureRows = {{
    {FeltFeature::kBlows, "Blows", IntensityKind::kBlows, true},
    {FeltFeature::kArrowsAndSpells, "ArrowsAndSpells", IntensityKind::kArrowsAndSpells, true},
    {FeltFeature::kExplosionsAndHazards, "ExplosionsAndHazards", IntensityKind::kWorldAround, true},
    {FeltFeature::kCastingHands, "CastingHands", IntensityKind::kOwnActions, true},
    {FeltFeature::kShouts, "Shouts", IntensityKind::kOwnActions, true},
    {FeltFeature::kBow, "Bow", IntensityKind::kOwnActions, true},
    {FeltFeature::kArmourAndClothes, "ArmourAndClothes", IntensityKind::kOwnActions, true},
    {FeltFeature::kEatingAndDrinking, "EatingAndDrinking", IntensityKind::kOwnActions, true},
    {FeltFeature::kDoors, "Doors", IntensityKind::kWorldAround, true},
    {FeltFeature::kWordWalls, "WordWalls", IntensityKind::kWorldAround, true},
    {FeltFeature::kDragons, "Dragons", IntensityKind::kWorldAround, true},
    {FeltFeature::kHeartbeat, "Heartbeat", IntensityKind::kLastingStates, true},
    {FeltFeature::kSwimmingAndDrowning, "SwimmingAndDrowning", IntensityKind::kLastingStates, true},
    {FeltFeature::kFalling, "Falling", IntensityKind::kLastingStates, true},
    {FeltFeature::kRiding, "Riding", IntensityKind::kLastingStates, true},
    {FeltFeature::kMagicVisuals, "MagicVisuals", IntensityKind::kLastingStates, true},
    {FeltFeature::kHiggs, "HiggsGrabsAndCollisions", IntensityKind::kOwnActions, true},
    {FeltFeature::kScriptShocks, "ScriptShocks", IntensityKind::kWorldAround, true},
}};

// The keys under [Intensity], by kind, after "Overall".
inline constexpr std::array<const char*, kIntensityKindCount> kIntensityKindKeys = {
    "Blows", "ArrowsAndSpells", "WorldAround", "OwnActions", "LastingStates"};

inline constexpr const char* kSettingsFileName = "SkyrimVR_Korvane.ini";
inline constexpr const char* kFeaturesSection = "Features";
inline constexpr const char* kIntensitySection = "Intensity";
inline constexpr const char* kLinkSection = "Link";
inline constexpr const char* kOverallKey = "Overall";
inline constexpr const char* kReconnectKey = "Reconnect";
inline constexpr const char* kReconnectIntervalKey = "ReconnectIntervalSeconds";

// Scales run from silent to twice as strong; the vest never plays above its maximum.
inline constexpr double kLowestScale = 0.0;
inline constexpr double kHighestScale = 2.0;
inline constexpr int32_t kVestMaximumIntensity = 100;
// The link tries again every few seconds, as the vest's own applications do.
inline constexpr double kDefaultReconnectSeconds = 5.0;
inline constexpr double kLowestReconnectSeconds = 1.0;
inline constexpr double kHighestReconnectSeconds = 3600.0;
// A settings file is a few KB; anything past this is not one, and is not read.
inline constexpr size_t kMaxSettingsFileBytes = size_t{64} << 10;

struct PlayerSettings {
    std::array<bool, kFeltFeatureCount> featureEnabled = [] {
        std::array<bool, kFeltFeatureCount> enabled{};
        for (const FeltFeatureRow& row : kFeltFeatureRows) {
            enabled[static_cast<size_t>(row.feature)] = row.enabledByDefault;
        }
        return enabled;
    }();
    double overallScale = 1.0;
    std::array<double, kIntensityKindCount> kindScale = {1.0, 1.0, 1.0, 1.0, 1.0};
    bool reconnect = false;
    double reconnectSeconds = kDefaultReconnectSeconds;

    bool Enabled(FeltFeature feature) const { return featureEnabled[static_cast<size_t>(feature)]; }
    // Overall times the feature's kind: what every motor's intensity of the feature is scaled by.
    double ScaleOf(FeltFeature feature) const;
    int64_t ReconnectIntervalMilliseconds() const;

    bool operator==(const PlayerSettings&) const = default;
};

const FeltFeatureRow& RowOf(FeltFeature feature);

// What a reading found: the settings (defaults wherever the file said nothing usable) and one
// line for each thing in the file that could not be used, naming the file, the line and the key
// and the default used instead. A missing file is no problem: the defaults are the design.
struct SettingsReading {
    PlayerSettings settings;
    bool fileFound = false;
    std::vector<std::string> problems;
};

// Reads the file at `path` (never writes it). `path` is also how the lines name the file.
SettingsReading ReadPlayerSettingsFile(const std::string& path);
// Reads settings from the text of a file; `fileName` names it in the lines.
SettingsReading ReadPlayerSettingsText(std::string_view text, const std::string& fileName);

}  // namespace SkyrimVR_Korvane
