// Preloaded into korvane-sim (LD_PRELOAD): counts the CPU time of the threads the plugin starts,
// and of no other thread of the process (the simulated host's and the player service's are left
// out). A thread is the plugin's when the plugin's library is among the callers that create it.
// Each such thread's CPU clock is read when it ends, and, for those still running, when the
// process exits; the totals go to the file named by KORVANE_THREAD_CPU_OUT (standard error
// without it), one line per thread, then one summary line.
//
// Linux only; built beside the benchmarks and driven by bench/tour_cpu.sh, which plays the tour
// through it before and after a change, the same way each time.

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr const char* kPluginLibraryName = "SkyrimVR_Korvane";
constexpr int kCallerFrames = 24;
// Callers inside the plugin noted per thread, innermost first: the runtime's own start, then
// whoever asked for the thread.
constexpr int kNotedCallers = 4;

struct CountedThread {
    pthread_t handle{};
    uintptr_t creators[kNotedCallers] = {};  // callers inside the plugin, offsets into its library
    int64_t startedNs = 0;
    int64_t endedNs = -1;
    int64_t cpuNs = -1;  // known once the thread ended
};

std::mutex g_lock;
std::vector<CountedThread>* g_threads =
    new std::vector<CountedThread>;  // never freed: read at exit
int64_t g_firstStartNs = -1;
bool g_written = false;

int64_t Now(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// Notes the offsets of the callers that lie in the plugin's library; false when none does.
bool PluginCallers(uintptr_t (&creators)[kNotedCallers]) {
    void* frames[kCallerFrames];
    const int count = backtrace(frames, kCallerFrames);
    int noted = 0;
    for (int i = 0; i < count && noted < kNotedCallers; ++i) {
        Dl_info info{};
        if (dladdr(frames[i], &info) != 0 && info.dli_fname != nullptr &&
            std::strstr(info.dli_fname, kPluginLibraryName) != nullptr) {
            creators[noted++] = reinterpret_cast<uintptr_t>(frames[i]) -
                                reinterpret_cast<uintptr_t>(info.dli_fbase);
        }
    }
    return noted > 0;
}

struct Start {
    void* (*routine)(void*);
    void* argument;
    size_t index;
};

void* CountedStart(void* raw) {
    Start start = *static_cast<Start*>(raw);
    delete static_cast<Start*>(raw);
    void* result = start.routine(start.argument);
    const int64_t cpu = Now(CLOCK_THREAD_CPUTIME_ID);
    std::lock_guard<std::mutex> guard(g_lock);
    (*g_threads)[start.index].cpuNs = cpu;
    (*g_threads)[start.index].endedNs = Now(CLOCK_MONOTONIC);
    return result;
}

void WriteTotals() {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_written) {
        return;
    }
    g_written = true;
    const int64_t now = Now(CLOCK_MONOTONIC);
    const char* path = std::getenv("KORVANE_THREAD_CPU_OUT");
    FILE* out = path != nullptr ? std::fopen(path, "w") : nullptr;
    if (out == nullptr) {
        out = stderr;
    }
    int64_t total = 0;
    for (CountedThread& thread : *g_threads) {
        if (thread.cpuNs < 0) {
            clockid_t clock{};
            if (pthread_getcpuclockid(thread.handle, &clock) == 0) {
                thread.cpuNs = Now(clock);
            }
        }
        const int64_t cpu = thread.cpuNs < 0 ? 0 : thread.cpuNs;
        total += cpu;
        const int64_t end = thread.endedNs < 0 ? now : thread.endedNs;
        std::fprintf(out, "thread started_ms=%.1f lived_ms=%.1f cpu_us=%.1f callers",
                     (thread.startedNs - g_firstStartNs) * 1e-6, (end - thread.startedNs) * 1e-6,
                     cpu * 1e-3);
        for (const uintptr_t creator : thread.creators) {
            if (creator != 0) {
                std::fprintf(out, " 0x%zx", static_cast<size_t>(creator));
            }
        }
        std::fprintf(out, "\n");
    }
    const double seconds = g_firstStartNs < 0 ? 0 : (now - g_firstStartNs) * 1e-9;
    std::fprintf(out, "plugin threads %zu cpu_ms %.3f over %.3f s: %.3f ms per second\n",
                 g_threads->size(), total * 1e-6, seconds,
                 seconds > 0 ? total * 1e-6 / seconds : 0.0);
    if (out != stderr) {
        std::fclose(out);
    }
}

__attribute__((destructor)) void WriteAtExit() {
    WriteTotals();
}

}  // namespace

extern "C" {

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                   void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    uintptr_t creators[kNotedCallers] = {};
    if (!PluginCallers(creators)) {
        return real(thread, attributes, routine, argument);
    }
    size_t index = 0;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        index = g_threads->size();
        CountedThread counted;
        std::memcpy(counted.creators, creators, sizeof creators);
        counted.startedNs = Now(CLOCK_MONOTONIC);
        if (g_firstStartNs < 0) {
            g_firstStartNs = counted.startedNs;
        }
        g_threads->push_back(counted);
    }
    const int result = real(thread, attributes, CountedStart, new Start{routine, argument, index});
    std::lock_guard<std::mutex> guard(g_lock);
    if (result == 0) {
        (*g_threads)[index].handle = *thread;
    } else {
        (*g_threads)[index].cpuNs = 0;
        (*g_threads)[index].endedNs = (*g_threads)[index].startedNs;
    }
    return result;
}

// korvane-sim ends with _Exit, which runs no destructor: the totals are written first.
[[noreturn]] void _Exit(int status) {
    WriteTotals();
    using Exit = void (*)(int);
    static const Exit real = reinterpret_cast<Exit>(dlsym(RTLD_NEXT, "_Exit"));
    real(status);
    __builtin_unreachable();
}

}  // extern "C"
