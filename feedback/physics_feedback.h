#pragma once

#include "plugin/game_host.h"

namespace SkyrimVR_Korvane {

// HIGGS calls these from its own threads when the player's VR hands pull, stash, consume or
// collide.
void HiggsPulled(bool isLeft, FormHandle pulledReference);
void HiggsStashed(bool isLeft, FormHandle stashedForm);
void HiggsConsumed(bool isLeft, FormHandle consumedForm);
void HiggsCollision(bool isLeft, float mass, float separatingVelocity);

}  // namespace SkyrimVR_Korvane
