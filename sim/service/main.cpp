// korvane-service: the simulated player service as a program of its own.
//   korvane-service [--port N] [--library FILE]
// Serves ws://127.0.0.1:N/v1/tact/ (18233 by default) with the effects of FILE (by default
// sim/service/effect_library.json under the current folder) and prints every request it receives
// until it is interrupted.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "runtime/log_text.h"
#include "sim/service/player_service.h"

namespace {

// Set by the signal handler and polled by main; atomic because a handler may interrupt the loop at
// any point.
std::atomic<bool> g_stopRequested{false};

// Sets the flag and nothing more, since little else is allowed inside a signal handler; the actual
// shutdown happens in main.
extern "C" void RequestStop(int) {
    g_stopRequested = true;
}

int Usage() {
    std::fprintf(stderr, "usage: korvane-service [--port N] [--library FILE]\n");
    return 2;
}

}  // namespace

// Returns 0 after an interrupted run, 1 when the library cannot be loaded or the port cannot be
// opened, and 2 for bad arguments.
int main(int argc, char** argv) {
    using SkyrimVR_Korvane::sim::EffectLibrary;
    using SkyrimVR_Korvane::sim::PlayerService;
    using SkyrimVR_Korvane::sim::ReceivedRequest;

    long port = PlayerService::kDefaultPort;
    std::string libraryPath = "sim/service/effect_library.json";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--port" && i + 1 < argc) {
            char* end = nullptr;
            port = std::strtol(argv[++i], &end, 10);
            // A trailing character rejects the value, so "80x" prints the usage. Port 0 is
            // accepted and lets the system choose a free port, which the printed URL then shows.
            if (*end != '\0' || port < 0 || port > 65535) {
                return Usage();
            }
        } else if (argument == "--library" && i + 1 < argc) {
            libraryPath = argv[++i];
        } else {
            return Usage();
        }
    }

    EffectLibrary library;
    try {
        library = EffectLibrary::FromFile(libraryPath);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "korvane-service: %s\n", error.what());
        return 1;
    }

    // Counted before the library is moved into the service, because the startup line below still
    // needs the number.
    const size_t effectCount = library.Size();
    PlayerService service(std::move(library));
    // Installed before Start so that even the first request is printed. It runs on the service
    // thread, and an empty method marks text in which no method name was found.
    service.SetRequestObserver([](const ReceivedRequest& request) {
        if (request.method.empty()) {
            std::printf("[%8lld ms] (not a request) %s\n",
                        static_cast<long long>(request.milliseconds),
                        SkyrimVR_Korvane::EscapeControlCharacters(request.text).c_str());
        } else {
            std::printf("[%8lld ms] %s #%s %s\n", static_cast<long long>(request.milliseconds),
                        SkyrimVR_Korvane::EscapeControlCharacters(request.method).c_str(),
                        SkyrimVR_Korvane::EscapeControlCharacters(request.reqId).c_str(),
                        SkyrimVR_Korvane::EscapeControlCharacters(request.body).c_str());
        }
        // Flushed per request so that output sent to a pipe or file appears at once.
        std::fflush(stdout);
    });
    std::string error;
    if (!service.Start(static_cast<uint16_t>(port), &error)) {
        std::fprintf(stderr, "korvane-service: %s\n", error.c_str());
        return 1;
    }
    std::printf("korvane-service: %s with %zu effects from %s\n", service.Url().c_str(),
                effectCount, libraryPath.c_str());
    std::fflush(stdout);

    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    // The loop notices a signal within about 100 ms, then Stop closes the connections and joins
    // the service thread.
    while (!g_stopRequested) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    service.Stop();
    return 0;
}
