#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "host/hit_records.h"
#include "host/host_views.h"

namespace SkyrimVR_Korvane::sim {

// How tests and scenarios describe the combat side of the simulated world. Identifiers that
// name no form (0, say) read back as absent.

// One part of a race's body part data.
struct BodyPartSpec {
    std::string name;      // "Head"
    std::string nodeName;  // "NPC Head [Head]"
};
using BodyPartsSpec = std::array<std::optional<BodyPartSpec>, kBodyPartCount>;

// What an actor reference is made of besides its place and skeleton.
struct ActorSpec {
    FormId base = 0;  // its character record
    FormId race = 0;
    FormId leftHand = 0;  // the objects in its hands
    FormId rightHand = 0;
    FormId leftSpell = 0;  // the spells it holds ready
    FormId rightSpell = 0;
    bool explosionGate = true;  // what the player's explosion gate answers about it
};

struct ExplosionSpec {
    FormId enchantment = 0;
    float damage = 10;
    FormId impactDataSet = 0;
    FormId firstSound = 0;
    FormId secondSound = 0;
};

struct HazardSpec {
    FormId spell = 0;
    FormId impactDataSet = 0;
};

// One hit as the game raises it; the three forms by identifier (0: none).
struct HitSpec {
    FormId target = kPlayerFormId;
    FormId cause = 0;
    FormId source = 0;
    uint32_t flags = 0;  // HitFlag bits
};

}  // namespace SkyrimVR_Korvane::sim
