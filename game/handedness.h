#pragma once

namespace SkyrimVR_Korvane {

// Reads "bLeftHandedMode:VRInput" from the host and, when it changed, publishes the new mode with
// its controller codes and hold effect in one knowledge snapshot (game/game_knowledge.h), so a
// controller thread never sees the new mode with the old codes.
void ReadLeftHandedMode();

}  // namespace SkyrimVR_Korvane
