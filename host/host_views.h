#pragma once

#include <cstdint>
#include <vector>

#include "host/form_types.h"

namespace SkyrimVR_Korvane {

// Host objects reach the plugin as opaque handles: comparable for identity, null when absent.
struct HostFormTag;
using FormHandle = const HostFormTag*;  // any game form, references and actors included
struct HostNodeTag;
using NodeHandle = const HostNodeTag*;  // a node of a reference's loaded 3D or of the VR rig

// A form identifier: the top 8 bits are the load index of the plug-in that defines the form, the
// lower 24 bits its number within that plug-in. Base-game forms have index 0.
using FormId = uint32_t;

inline constexpr FormId kPlayerFormId = 0x14;

// Addresses a form of an optional plug-in by the index that plug-in was loaded at.
constexpr FormId FormIdInPlugin(uint8_t loadIndex, uint32_t localId) {
    return (static_cast<FormId>(loadIndex) << 24) | (localId & 0x00FFFFFF);
}

// Actor-value codes that the plugin compares magic data with. -1 is "none".
namespace ActorValue {
inline constexpr int32_t kNone = -1;
inline constexpr int32_t kAlteration = 18;
inline constexpr int32_t kConjuration = 19;
inline constexpr int32_t kDestruction = 20;
inline constexpr int32_t kIllusion = 21;
inline constexpr int32_t kRestoration = 22;
inline constexpr int32_t kPoisonResist = 40;
inline constexpr int32_t kFireResist = 41;
inline constexpr int32_t kShockResist = 42;
inline constexpr int32_t kFrostResist = 43;
}  // namespace ActorValue

// Entries of the player's VR rig node table that the plugin reads.
namespace RigNode {
inline constexpr uint32_t kLeftArm = 20;
inline constexpr uint32_t kRightArm = 33;
inline constexpr uint32_t kHmd = 48;  // the head-mounted display
inline constexpr uint32_t kLeftHand = 52;
inline constexpr uint32_t kRightHand = 53;
inline constexpr uint32_t kEntry55 = 55;  // measured against the right hand when an arrow is taken
}  // namespace RigNode

// A position in the game's world units; z is up.
struct Point3 {
    float x = 0;
    float y = 0;
    float z = 0;

    friend bool operator==(const Point3&, const Point3&) = default;
};

// A node's world rotation, m[row][column] as the game stores it.
struct Rotation3 {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

// Where a node is in the world.
struct NodeTransform {
    Point3 position;
    Rotation3 rotation;
};

// A magic item (spell, enchantment, potion) as the plugin reads it.
struct MagicItemView {
    int32_t castingType = 0;  // 0 constant, 1 fire and forget, 2 concentration
    int32_t spellType = 0;    // 11 is the spell of a shout word; 2 and 3 powers
    int32_t delivery = 0;     // 0 self
    // The base magic effect of each effect entry, in order; null for an entry without one.
    std::vector<FormHandle> effects;
    // The object the menus show for the item (its model path is read through the host); may be
    // null.
    FormHandle menuDisplayObject = nullptr;
};

// A base magic effect: what a magic item's effect entries name.
struct MagicEffectView {
    uint32_t flags = 0;  // bit 0 hostile, bit 2 detrimental
    int32_t magicSkill = ActorValue::kNone;
    int32_t resistanceValue = ActorValue::kNone;
    int32_t primaryValue = ActorValue::kNone;
    int32_t archetype = 0;
};

}  // namespace SkyrimVR_Korvane
