#pragma once

#include <functional>

namespace SkyrimVR_Korvane {

// Starts `body` on a new operating-system thread that nobody joins, or throws std::system_error
// when the system gives no thread. An exception escaping `body` ends the process, as it would
// from a std::thread.
//
// Under Windows the thread is started by the C runtime itself, not through std::thread: the
// MinGW thread library's detach races with the end of the thread it detaches, and under a burst
// of short threads some never run their body and others fault as they start.
void StartDetachedThread(std::function<void()> body);

}  // namespace SkyrimVR_Korvane
