#pragma once

#include "link/effect_description.h"

namespace SkyrimVR_Korvane {

// How strongly the player wants a feature felt: every Shake and Electrical track of a copy has
// its start and end intensity multiplied by `scale`, rounded to the nearest whole step and
// capped at the vest's maximum. Stop tracks and everything else stay as they are.
EffectDescription ScaleEffectIntensity(EffectDescription description, double scale);

}  // namespace SkyrimVR_Korvane
