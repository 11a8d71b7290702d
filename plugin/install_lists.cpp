/*
 * Ties each start-up moment to a fixed run of calls into the feature modules and keeps no state of
 * its own. The event sinks reach the game through the host context, so the query must have stored
 * a game host and the load a messaging interface before they are built.
 */
#include "plugin/install_lists.h"

#include "combat/hit_events.h"
#include "combat/projectile_hook.h"
#include "feedback/animation_events.h"
#include "feedback/consumption_feedback.h"
#include "feedback/controller_pulses.h"
#include "feedback/equipment_feedback.h"
#include "feedback/monitors.h"
#include "feedback/physics_feedback.h"
#include "feedback/player_actions.h"
#include "feedback/quest_rumbles.h"
#include "game/handedness.h"
#include "game/menu_state.h"
#include "game/resolved_forms.h"
#include "game/startup_state.h"
#include "host/host_context.h"
#include "link/effect_playback.h"
#include "link/service_link.h"
#include "plugin/player_settings_file.h"
#include "plugin/script_functions.h"
#include "runtime/diagnostic_log.h"
#include "runtime/runtime.h"

namespace SkyrimVR_Korvane {

void InstallHiggsFeatures(HiggsInterface* higgs) {
    InstallHiggsCallbacks(higgs);
}

void InstallVRToolsFeatures(const VRToolsApi& api) {
    InstallControllerCallbacks(api);
}

void BuildEventSinks() {
    LogMessage("Building Event Sinks...");
    // The game's own event sources; without their list these sinks are skipped.
    if (GameEventSources* sources = Host().GetEventSources()) {
        // Each feature gets the same list by reference, so a null list has to be ruled out first.
        InstallHitEvents(*sources);
        InstallConsumptionFeedback(*sources);
        InstallEquipmentFeedback(*sources);
        InstallQuestRumbles(*sources);
    }
    // Outside the check above: these two are installed even when the game has no source list yet.
    InstallPlayerActions(HostMessaging());
    InstallMenuTracking();
}

void InstallAtDataLoaded() {
    ResolveGameForms();
    DetectLocationalDamage();
    InstallProjectileHookAtDataLoaded();
}

bool StartPlugin(GameScriptRegistry* registry) {
    CheckVRSystem();
    ReadLeftHandedMode();
    // Must precede the link's start, which goes by the reconnection choice set here.
    ConfigureLinkFromSettings();
    StartVestLink();
    // The link's loop gets its own thread, so the script registration callback can go on and
    // return.
    SpawnDetached(RunLinkThread);
    InstallAnimationEventHooks();
    ReadSwimBreathLimit();
    StartMonitors(PerformHooks);
    RegisterScriptFunctions(registry);
    return true;
}

}  // namespace SkyrimVR_Korvane
