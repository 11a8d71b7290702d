// The player feels the HIGGS hands pull, stash, eat and drink, and strike the world.

#include "feedback/physics_feedback.h"

#include "feedback/consumption_feedback.h"
#include "host/host_context.h"
#include "link/effect_playback.h"
#include "runtime/diagnostic_log.h"

namespace SkyrimVR_Korvane {
namespace {

const char* Side(bool isLeft) {
    return isLeft ? "left" : "right";
}

}  // namespace

void InstallHiggsCallbacks(HiggsInterface* higgs) {
    higgs->table->AddPulledCallback(higgs, HiggsPulled);
    higgs->table->AddStashedCallback(higgs, HiggsStashed);
    higgs->table->AddConsumedCallback(higgs, HiggsConsumed);
    higgs->table->AddCollisionCallback(higgs, HiggsCollision);
}

void HiggsPulled(bool isLeft, FormHandle /*pulledReference*/) {
    LogMessage("HIGGS Pull effect on %s hand", Side(isLeft));
    PlayEffect(FeltFeature::kHiggs, isLeft ? "HiggsPullLeft" : "HiggsPullRight");
}

void HiggsStashed(bool isLeft, FormHandle /*stashedForm*/) {
    LogMessage("HIGGS shoulder stash effect on %s shoulder", Side(isLeft));
    PlayEffect(FeltFeature::kHiggs, isLeft ? "BackpackStoreLeft" : "BackpackStoreRight");
}

// Brought to the mouth: the same food and drink rule as eating from the inventory, whatever
// menu is open.
void HiggsConsumed(bool /*isLeft*/, FormHandle consumedForm) {
    GameHost& host = Host();
    if (consumedForm == nullptr || host.GetFormType(consumedForm) != FormType::kPotion) {
        return;
    }
    LogMessage("Player consumed something with higgs. itemFormId:%x", host.GetFormId(consumedForm));
    PlayConsumedItem(consumedForm);
}

// The effect is the hand's alone: mass and velocity are only logged, so values HIGGS could not
// measure (not finite) change nothing that is played.
void HiggsCollision(bool isLeft, float mass, float separatingVelocity) {
    LogMessage("HIGGS hand collide effect on %s hand %g mass with %g velocity", Side(isLeft),
               static_cast<double>(mass), static_cast<double>(separatingVelocity));
    PlayEffect(FeltFeature::kHiggs,
               isLeft ? "PlayerEnvironmentHitLeft" : "PlayerEnvironmentHitRight");
}

}  // namespace SkyrimVR_Korvane
