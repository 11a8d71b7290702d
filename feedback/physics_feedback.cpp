#include "feedback/physics_feedback.h"

namespace SkyrimVR_Korvane {

void InstallHiggsCallbacks(HiggsInterface* higgs) {
    higgs->AddPulledCallback(HiggsPulled);
    higgs->AddStashedCallback(HiggsStashed);
    higgs->AddConsumedCallback(HiggsConsumed);
    higgs->AddCollisionCallback(HiggsCollision);
}

// Registered with HIGGS at start-up; the hand and shoulder effects they play are not built yet.
void HiggsPulled(bool /*isLeft*/, FormHandle /*pulledReference*/) {}

void HiggsStashed(bool /*isLeft*/, FormHandle /*stashedForm*/) {}

void HiggsConsumed(bool /*isLeft*/, FormHandle /*consumedForm*/) {}

void HiggsCollision(bool /*isLeft*/, float /*mass*/, float /*separatingVelocity*/) {}

}  // namespace SkyrimVR_Korvane
