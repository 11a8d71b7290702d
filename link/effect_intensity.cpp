/*
 * Multiplies the start and end intensities of a description's tracks by a factor, working on a
 * by-value copy so the caller's own description keeps its unscaled numbers.
 */
#include "link/effect_intensity.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/player_settings.h"

namespace SkyrimVR_Korvane {
namespace {

int32_t Scaled(int32_t intensity, double scale) {
    // Rounded and clamped as a double, so an oversized product is capped before the cast; 25 at
    // scale 0.5 is 12.5, which rounds to 13.
    const double scaled = std::round(static_cast<double>(intensity) * scale);
    const double lowest = static_cast<double>(std::numeric_limits<int32_t>::min());
    return static_cast<int32_t>(
        std::clamp(scaled, lowest, static_cast<double>(kVestMaximumIntensity)));
}

}  // namespace

EffectDescription ScaleEffectIntensity(EffectDescription description, double scale) {
    for (EffectTrack& track : description.tracks) {
        if (track.actionType == ActionType::Stop) {
            continue;
        }
        track.startIntensity = Scaled(track.startIntensity, scale);
        track.endIntensity = Scaled(track.endIntensity, scale);
    }
    return description;
}

}  // namespace SkyrimVR_Korvane
