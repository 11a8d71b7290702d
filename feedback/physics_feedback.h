#pragma once

#include "host/game_host.h"
#include "host/other_plugins.h"

namespace SkyrimVR_Korvane {

// Registers the four callbacks below with HIGGS, in the order its interface takes them.
void InstallHiggsCallbacks(HiggsInterface* higgs);

// HIGGS calls these from its own threads when the player's VR hands pull, stash, consume or
// collide.
void HiggsPulled(bool isLeft, FormHandle pulledReference);
void HiggsStashed(bool isLeft, FormHandle stashedForm);
void HiggsConsumed(bool isLeft, FormHandle consumedForm);
void HiggsCollision(bool isLeft, float mass, float separatingVelocity);

}  // namespace SkyrimVR_Korvane
