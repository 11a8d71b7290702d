#pragma once

#include <string_view>

#include "host/host_views.h"

namespace SkyrimVR_Korvane {

// Names the vest effect of magic that strikes the player: by the element or school of the
// spell's effects, else by words in the model path of the object its menus show. Concentration
// spells take the continuous variant ("MagicContinuousFire"). Logs one line when neither the
// effects nor a menu display object tell anything.
const char* MagicEffectNameForSpell(FormHandle spell);

// The arm variant of a body effect name ("MagicFire" -> "MagicLeftArmFire"); any name without
// an arm variant gives the illusion arm effect.
const char* LeftArmMagicName(std::string_view name);
const char* RightArmMagicName(std::string_view name);

// The vest effect of a shout, by words in its name; "Shout" when none match.
const char* ShoutEffectName(std::string_view name);

}  // namespace SkyrimVR_Korvane
