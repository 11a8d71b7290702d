#pragma once

#include <cstdint>

#include "host/code_memory.h"

namespace SkyrimVR_Korvane {

// The only ways the plugin changes the game's code and tables. Each lifts the page protection for
// its write and restores it afterwards.

// Six-byte branch at `location`: 0xFF 0x25 and a signed 32-bit displacement d to a fresh 8-byte
// cell from `cells` (at location + 6 + d) that holds `destination`. Only those six bytes of the
// location change. False, and nothing written, when the pool has no cell, the cell is out of
// 32-bit reach or the page cannot be made writable.
bool WriteBranch6(uintptr_t location, uintptr_t destination, TrampolinePool& cells = BranchPool());

// Five-byte jump at `source`: 0xE9 and target - (source + 5) as a signed 32-bit number. Written
// only when that difference fits; false otherwise or when the page cannot be made writable.
bool WriteJump5(uintptr_t source, uintptr_t target);

// The routine address a slot of a game table holds.
uintptr_t ReadSlot(uintptr_t slot);
// Replaces the eight bytes of a slot by `routine`. False when the page cannot be made writable.
bool WriteSlot(uintptr_t slot, uintptr_t routine);

// The destination of the six-byte branch at `location` as the plugin reads another plugin's:
// bytes 2 to 5 as a signed displacement d (the first two bytes are not checked), the cell at
// location + 6 + d, its 64-bit value.
uintptr_t ReadBranch6Destination(uintptr_t location);

}  // namespace SkyrimVR_Korvane
