/*
 * Starts a function on a thread that nobody joins, with _beginthreadex on Windows and std::thread
 * elsewhere. Either way a failed start reaches the caller as std::system_error.
 */
#include "runtime/detached_thread.h"

#include <cstdint>
#include <memory>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <process.h>
#include <windows.h>

#include <cerrno>
#else
#include <thread>
#endif

namespace SkyrimVR_Korvane {

#ifdef _WIN32
namespace {

// Being noexcept, it ends the process if the body throws, as std::thread does.
unsigned __stdcall RunDetachedBody(void* argument) noexcept {
    // Takes over the pointer the starter releases, so the body is freed when the thread finishes.
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    (*body)();
    return 0;
}

}  // namespace

void StartDetachedThread(std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    errno = 0;
    const uintptr_t handle = _beginthreadex(nullptr, 0, &RunDetachedBody, owned.get(), 0, nullptr);
    if (handle == 0) {
        // Since errno was cleared beforehand, zero means no reason was given, and EAGAIN is
        // reported.
        const int error = errno != 0 ? errno : EAGAIN;
        throw std::system_error(error, std::generic_category(), "_beginthreadex");
    }
    // The thread owns its body now; the handle is not needed to let it run to its end.
    owned.release();
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}
#else
void StartDetachedThread(std::function<void()> body) {
    std::thread(std::move(body)).detach();
}
#endif

}  // namespace SkyrimVR_Korvane
