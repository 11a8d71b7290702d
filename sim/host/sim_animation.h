#pragma once

// The game's three animation-graph event slots, as the simulated game sends events through them.

namespace SkyrimVR_Korvane::sim {

// Whose receiver an event goes to: the player character (slot A), a world reference (slot B) or
// an actor (slot C). The value is the fake image's slot index.
enum class AnimationSlot { kPlayer = 0, kReference = 1, kActor = 2 };

}  // namespace SkyrimVR_Korvane::sim
