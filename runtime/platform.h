#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Operating-system specifics, kept in one place. The plugin's real target is Windows; the Linux
// side is what runs here.
namespace SkyrimVR_Korvane::platform {

// The calling convention the game uses for the routines its machine code calls (Windows x64:
// rcx, rdx, r8, r9, then the stack after 32 bytes of shadow space). Handlers that the game's code
// or a generated stub calls are declared with it, so one source serves both platforms.
#ifdef _WIN32
#define KORVANE_GAME_CALL
#else
#define KORVANE_GAME_CALL __attribute__((ms_abi))
#endif

// The separator between folders in a path on this platform.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// A counting semaphore whose wait blocks in the system at once: the standard library's spins
// and yields before blocking, which costs a thread that sleeps on it CPU at every wake-up. A
// semaphore (POSIX, or the Windows kernel's), since posting one never waits for a lock.
class WakeSemaphore {
public:
    WakeSemaphore();
    ~WakeSemaphore();
    WakeSemaphore(const WakeSemaphore&) = delete;
    WakeSemaphore& operator=(const WakeSemaphore&) = delete;

    void Release();
    // True when a release was taken, at once or within `milliseconds`.
    bool TryAcquireFor(int64_t milliseconds);
    bool TryAcquire();

private:
    void* handle_;  // the system's semaphore
};

// Starts the sockets layer (Windows sockets 2.2 on Windows; nothing to do elsewhere).
bool StartSocketLayer();

// The current user's documents folder, created when missing; empty when it cannot be found.
std::string DocumentsFolder();

// The folder of the file this code was loaded from (the plugin's DLL in the game), UTF-8, with no
// separator at the end; empty when it cannot be found.
std::string OwnModuleFolder();

// Creates every missing folder of `path` (a folder path). True when the folder exists afterwards.
bool CreateFolders(const std::string& path);

// True when the file-status query on `path` succeeds.
bool FileExists(const std::string& path);

// Joins path pieces with the platform's separator: JoinPath({"a", "b"}) is "a/b" here.
std::string JoinPath(std::initializer_list<std::string> pieces);

// --- Memory pages ---

// What a page of memory may be used for.
enum class PageAccess { kNone, kRead, kReadWrite, kReadExecute, kReadWriteExecute };

// Sets the access of every page that [address, address + size) touches. False on failure.
bool SetPageAccess(void* address, size_t size, PageAccess access);
// The access of the page holding `address`; false when it cannot be read, or the page allows
// something PageAccess does not name (write without read, Windows' copy-on-write or guard pages).
bool QueryPageAccess(const void* address, PageAccess& access);

// Makes [address, address + size) writable (keeping what else each page allowed) for the life of
// the scope and then gives every page back the access it had: the game's code and tables are
// changed this way, with their protection lifted only for the write.
class ScopedWritableMemory {
public:
    ScopedWritableMemory(void* address, size_t size);
    ~ScopedWritableMemory();
    ScopedWritableMemory(const ScopedWritableMemory&) = delete;
    ScopedWritableMemory& operator=(const ScopedWritableMemory&) = delete;

    // False when the protection could not be lifted; nothing may be written then.
    bool Writable() const { return writable_; }

private:
    struct Page {
        uintptr_t start;
        uint32_t original;  // the platform's own protection value
    };
    std::vector<Page> pages_;
    bool writable_ = false;
};

// Readable, writable and executable memory of `size` bytes that lies wholly within 2 GiB (either
// way) of `anchor`, so 32-bit displacements from there reach it; null when none could be found.
// Never released, like the code the game runs. (Not named `near`: Windows headers define it.)
void* AllocateExecutableNear(uintptr_t anchor, size_t size);

// Makes the processor fetch the code of [address, address + size) afresh after it was rewritten
// (Windows' FlushInstructionCache; x86-64 processors on Linux see their own writes at once).
void FlushInstructionCache(void* address, size_t size);

// True when `target - from` fits in a signed 32-bit displacement.
bool WithinRel32(uintptr_t from, uintptr_t target);

// Fresh pages of at least `size` bytes anywhere in the address space, with `access`; null on
// failure. The simulated game's image and the tests' distant memory are made this way.
void* AllocatePages(size_t size, PageAccess access);
// Gives back pages from AllocatePages (the same address and size).
void ReleasePages(void* address, size_t size);

// --- Loading a plugin library (the simulated script extender does) ---

// Loads the shared library (a DLL on Windows) at `path` and binds it at once; null on failure,
// with the system's reason in `error`.
void* OpenLibrary(const std::string& path, std::string& error);
// The address of the exported function `name` in a library from OpenLibrary; null when missing.
void* LibraryFunction(void* library, const char* name);

// --- The game's process, as the plugin finds it there ---
// Where the process's executable (the game) starts in memory; 0 where there is no such image
// (on Linux, where no game runs).
uintptr_t ExecutableImageBase();
// How many bytes that image spans in memory; 0 where there is none.
size_t ExecutableImageSize();
// The folder of the process's executable, ending in the path separator; empty when unknown.
std::string ExecutableFolder();
// The exported function `name` of the module `moduleName` when that module is already loaded in
// the process; null otherwise. The module is never loaded by this call.
void* LoadedModuleFunction(const char* moduleName, const char* name);

// --- The process ---

// Sets (replacing) an environment variable of this process.
bool SetEnvironment(const std::string& name, const std::string& value);
// This process's identifier.
long ProcessId();
// The calling thread's identifier as the system numbers it (never 0): the game's locks record
// their owner this way.
uint32_t CurrentThreadId();
// Starts `body` on a new thread that nobody joins, or throws std::system_error when the system
// gives no thread. An exception escaping `body` ends the process, as it would from a
// std::thread. Under Windows the C runtime starts the thread, not std::thread: the MinGW thread
// library's detach races with the end of the thread it detaches, and under a burst of short
// threads some never run their body and others fault as they start.
void StartDetachedThread(std::function<void()> body);
// The memory of this process held in RAM (resident set; the working set on Windows), in bytes.
size_t ResidentMemoryBytes();
// True when standard output is a terminal (or a Windows console).
bool StandardOutputIsTerminal();
// The file that swallows everything written to it ("/dev/null", "NUL" on Windows).
extern const char* const kNullDevice;

}  // namespace SkyrimVR_Korvane::platform
