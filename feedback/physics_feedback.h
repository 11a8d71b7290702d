#pragma once

#include "host/game_host.h"
#include "host/other_plugins.h"

namespace SkyrimVR_Korvane {

// Registers the four callbacks below with HIGGS, each in its own slot of HIGGS's interface:
// pulled (1), stashed (4), consumed (5), collision (6).
void InstallHiggsCallbacks(HiggsInterface* higgs);

// HIGGS calls these from its own threads when the player's VR hands pull, stash, consume or
// collide; each logs its line and plays the hand's or shoulder's effect at once.
void HiggsPulled(bool isLeft, FormHandle pulledReference);
void HiggsStashed(bool isLeft, FormHandle stashedForm);
void HiggsConsumed(bool isLeft, FormHandle consumedForm);
void HiggsCollision(bool isLeft, float mass, float separatingVelocity);

}  // namespace SkyrimVR_Korvane
