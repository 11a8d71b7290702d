#pragma once

#include <atomic>
#include <cstdint>

namespace SkyrimVR_Korvane {

// Which hand the game treats as the main hand, and what follows from it. Rewritten on the menu
// thread when the console or journal closes while other threads read: every value is a single
// word, and readers take whatever value they find.
extern std::atomic<int32_t> LeftHandedMode;           // nonzero in left-handed mode
extern std::atomic<int32_t> RightHandControllerCode;  // controller holding the game's right hand
extern std::atomic<int32_t> LeftHandControllerCode;   // controller holding the game's left hand
// One of the two fixed names "PlayerBowHoldRight" and "PlayerBowHoldLeft"; never rewritten in
// place, so no reader can see a torn name.
extern std::atomic<const char*> BowHoldEffect;

// Reads "bLeftHandedMode:VRInput" from the host and updates the values above when it changed.
void ReadLeftHandedMode();

}  // namespace SkyrimVR_Korvane
