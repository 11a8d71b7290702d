#pragma once

#include <cstdint>
#include <type_traits>

#include "host/host_views.h"
#include "host/other_plugins.h"

namespace SkyrimVR_Korvane {

// Everything the plugin has learnt of the game and is read by many features: the handedness the
// player chose, the forms resolved once the game data loaded, and the facts found at start-up.
// Readers take one snapshot and read every value from it, so a value pair that changes together
// (the mode and its controller codes) is never seen half changed.
struct GameKnowledge {
    // Handedness, from "bLeftHandedMode:VRInput"; rewritten when certain menus close.
    int32_t LeftHandedMode = 0;           // nonzero in left-handed mode
    int32_t RightHandControllerCode = 1;  // controller holding the game's right hand
    int32_t LeftHandControllerCode = 2;   // controller holding the game's left hand
    // One of the two fixed names "PlayerBowHoldRight" and "PlayerBowHoldLeft".
    const char* BowHoldEffect = "PlayerBowHoldRight";

    // Resolved forms: the load indexes of four optional plug-ins and eight keywords. The defaults
    // hold until the game data has loaded.
    bool FormsResolved = false;      // the lookups ran (they run once per process)
    int32_t ThrowingModIndex = 999;  // "WeaponThrowVR.esp" at a valid index, else matching none
    bool ArcheryModPresent = false;  // "Simple Realistic Archery VR.esp" at a valid index
    uint8_t DragonbornIndex = 4;     // "Dragonborn.esm", the index as found
    uint8_t DawnguardIndex = 2;      // "Dawnguard.esm", the index as found
    // Keyword forms; null until resolved, and null when the game has no keyword there.
    FormHandle PoisonKeyword = nullptr;
    FormHandle ShieldKeyword = nullptr;
    FormHandle CuirassKeyword = nullptr;
    FormHandle HelmetKeyword = nullptr;
    FormHandle GauntletsKeyword = nullptr;
    FormHandle BodyClothingKeyword = nullptr;
    FormHandle HeadClothingKeyword = nullptr;
    FormHandle ArmorSpellKeyword = nullptr;

    // Start-up facts, each written once before its readers need it.
    void* VRSystemHandle = nullptr;                              // "IVRSystem_019", or null
    double SwimBreathLimit = 22.0;                               // "fActorSwimBreathBase" + 12
    SkyrimVR_Korvane::HiggsInterface* HiggsInterface = nullptr;  // cached on the first success
    const VRToolsApi* VRToolsSource = nullptr;                   // SkyrimVRTools' message data
    bool LocationalDamageInstalled = false;
};

// The snapshot in use now. It stays valid for the rest of the process, whatever is published
// later, so a reader may keep the reference for as long as it likes. Never waits.
const GameKnowledge& Knowledge();

// Publishes `next` in place of `current` when `current` is still the snapshot in use; false when
// another writer published first (the caller then starts again from the new one). Never waits.
bool PublishKnowledge(const GameKnowledge& current, const GameKnowledge& next);

// Copies the snapshot in use, lets `change` modify the copy and publishes it whole; retried from
// the newer snapshot when another writer got in between, so no writer's change is lost. `change`
// may return false to publish nothing. Returns whether this call published.
template <typename Change>
bool UpdateKnowledge(Change&& change) {
    for (;;) {
        const GameKnowledge& current = Knowledge();
        GameKnowledge next = current;
        if constexpr (std::is_void_v<decltype(change(next))>) {
            change(next);
        } else if (!change(next)) {
            return false;
        }
        if (PublishKnowledge(current, next)) {
            return true;
        }
    }
}

// Publishes the values a process starts with (tests call it between cases).
void ResetKnowledge();

}  // namespace SkyrimVR_Korvane
