#pragma once

#include <cstdint>
#include <vector>

#include "host/host_views.h"

namespace SkyrimVR_Korvane {

// What the background monitors read of the game: the player's cell, the water, the player's
// movement and the game's list of active visual effects.

struct HostWaterManagerTag;
using WaterManagerHandle = const HostWaterManagerTag*;  // the game's water manager
struct HostProcessListsTag;
using ProcessListsHandle = const HostProcessListsTag*;  // the game's process lists
struct HostVisualEffectTag;
using VisualEffectHandle = const HostVisualEffectTag*;  // one entry of the active effect list

// Form-type codes of the forms only the monitors meet.
inline constexpr FormType kFurnitureFormType = FormType::kFurniture;
inline constexpr FormType kCellFormType = FormType::kCell;
inline constexpr FormType kArtObjectFormType = FormType::kArtObject;

// One bounding box of a water object: its centre and its half-size on each axis.
struct WaterBox {
    Point3 centre;
    Point3 halfSize;
};

// One water object of the water manager, with its bounding boxes in the game's order.
struct WaterObjectView {
    std::vector<WaterBox> boxes;
};

// Bits of the player's movement-state word, the game's ActorState1 (commonlibvr A/ActorState.h:
// walking bit 6, running 7, sprinting 8; sksevr GameReferences.h ActorState flags).
namespace MovementState {
inline constexpr uint32_t kWalking = 0x40;
inline constexpr uint32_t kRunning = 0x80;
inline constexpr uint32_t kSprinting = 0x100;
inline constexpr uint32_t kSeated = 0x4000;  // sitting in furniture (or a cart)
}  // namespace MovementState

// The player's character-controller states that matter to the monitors.
namespace ControllerState {
inline constexpr uint32_t kOnGround = 0;
inline constexpr uint32_t kJumping = 1;
inline constexpr uint32_t kInAir = 2;
}  // namespace ControllerState

// The art type of an art object shown where magic strikes.
inline constexpr uint32_t kArtTypeMagicHitEffect = 1;

// One entry of the active visual-effect list, as the effect monitor reads it.
struct VisualEffectView {
    uint32_t effectId = 0;
    bool isReferenceEffect = false;       // the game's cast to a reference effect succeeds
    bool isModelReferenceEffect = false;  // and to a model reference effect (it shows an art)
    FormHandle artObject = nullptr;       // the art object shown; null when there is none
    uint32_t targetHandle = 0;            // reference handles; 0 for none
    uint32_t aimAtTargetHandle = 0;
};

}  // namespace SkyrimVR_Korvane
