#pragma once

// Reads of the game's memory that cannot fault. A pointer the game did not hand over in the call
// itself may point anywhere: at a record freed and reused, at a page given back, at garbage. Each
// read goes through a small load routine of our own; a fault inside it is turned by a handler
// (a vectored exception handler on Windows, a SIGSEGV and SIGBUS handler elsewhere) into a
// failed read, answered "absent" by the caller. Faults anywhere else go on to the handler that
// was there before, as if ours were not installed.

#include <cstddef>
#include <cstdint>

namespace SkyrimVR_Korvane::backend {

// Installs the handler once for the process; later calls do nothing. Until it is installed,
// guarded reads read plainly.
void InstallGuardedReads();

// Copies `size` bytes from `from` to `to`; false, with `to` untouched or partly written, when
// reading `from` faulted. A read of 1, 2, 4 or 8 bytes at an address aligned to its size is one
// load, so a field the game changes meanwhile is never torn.
bool GuardedRead(void* to, const void* from, size_t size);

// How many guarded reads have faulted in this process, for the backend's report and for tests.
uint64_t RefusedReadCount();

}  // namespace SkyrimVR_Korvane::backend
