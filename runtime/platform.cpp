/*
 * Gives the rest of the program one set of operating-system services, with a Windows body and a
 * POSIX body behind the same signatures. Most failures come back as an empty string, null, false
 * or 0, while StartDetachedThread throws. The page functions build on each other: ToPlatform turns
 * PageAccess into native flags for both setting and querying, and PageSize supplies the alignment
 * mask. On Linux, QueryPageAccess and ScopedWritableMemory learn a page's present protection from
 * CurrentProtection. A semaphore or a writable scope releases or restores in its destructor what
 * its constructor took or changed.
 */
#include "runtime/platform.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#ifdef _WIN32
// Windows sockets first, then windows.h, then the headers that need its types.
#include <winsock2.h>

#include <windows.h>

#include <io.h>
#include <process.h>
#include <psapi.h>
#include <shlobj.h>
#else
#include <dlfcn.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#endif

namespace SkyrimVR_Korvane::platform {

bool StartSocketLayer() {
#ifdef _WIN32
    WSADATA data;
    // WSAStartup returns its error code directly, with zero for success.
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
#else
    return true;
#endif
}

std::string OwnModuleFolder() {
    // The loader can map an address back to the file it came from, so this byte identifies the
    // plugin's module and not the executable that loaded it.
    static const char anchor = 0;  // any address inside this module
#ifdef _WIN32
    HMODULE module = nullptr;
    // UNCHANGED_REFCOUNT makes this a borrowed handle, so it must not be passed to FreeLibrary.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&anchor), &module)) {
        return {};
    }
    // Long enough for an extended-length Windows path, which can go far beyond MAX_PATH.
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    // A result equal to the buffer size means the path was cut, and a cut path would name the
    // wrong folder.
    if (length == 0 || length >= path.size()) {
        return {};
    }
    path.resize(length);
    // u8string yields char8_t characters, so the bytes are copied one by one into an ordinary
    // string that holds UTF-8.
    const std::u8string folder = std::filesystem::path(path).parent_path().u8string();
    return std::string(folder.begin(), folder.end());
#else
    Dl_info info{};
    if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::error_code error;
    // The loader may report a relative name, which is resolved here against the current working
    // directory.
    const std::filesystem::path file =
        std::filesystem::absolute(std::filesystem::path(info.dli_fname), error);
    return error ? std::string{} : file.parent_path().string();
#endif
}

std::string DocumentsFolder() {
#ifdef _WIN32
    // Shell folder 5 (personal documents), created when missing.
    char path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr,
                                SHGFP_TYPE_CURRENT, path))) {
        return {};
    }
    return path;
#else
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        return {};
    }
    std::string documents = JoinPath({home, "Documents"});
    return CreateFolders(documents) ? documents : std::string{};
#endif
}

// The result of create_directories is not used, because it is false when the folder already
// existed. The is_directory query decides instead, so an existing folder counts as success and a
// plain file at that path does not.
bool CreateFolders(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
}

// A folder passes as well as a file, since the kind of entry is not looked at.
bool FileExists(const std::string& path) {
#ifdef _WIN32
    struct _stat64 status;
    return _stat64(path.c_str(), &status) == 0;
#else
    struct stat status;
    return stat(path.c_str(), &status) == 0;
#endif
}

std::string JoinPath(std::initializer_list<std::string> pieces) {
    std::string joined;
    for (const std::string& piece : pieces) {
        // No separator goes before the first piece or after one that already ends in it, so {"a/",
        // "b"} and {"a", "b"} both give "a/b" on Linux. An empty last piece leaves a separator at
        // the end.
        if (!joined.empty() && joined.back() != kPathSeparator) {
            joined += kPathSeparator;
        }
        joined += piece;
    }
    return joined;
}

namespace {

#ifdef _WIN32
// QueryPageAccess runs this mapping backwards by comparing results, so two PageAccess values must
// not share one native value. A value outside the enumeration falls through to no access.
DWORD ToPlatform(PageAccess access) {
    switch (access) {
        case PageAccess::kNone:
            return PAGE_NOACCESS;
        case PageAccess::kRead:
            return PAGE_READONLY;
        case PageAccess::kReadWrite:
            return PAGE_READWRITE;
        case PageAccess::kReadExecute:
            return PAGE_EXECUTE_READ;
        case PageAccess::kReadWriteExecute:
            return PAGE_EXECUTE_READWRITE;
    }
    return PAGE_NOACCESS;
}

// Callers build masks from PageSize() - 1, which relies on the page size being a power of two.
uintptr_t PageSize() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}
#else
int ToPlatform(PageAccess access) {
    switch (access) {
        case PageAccess::kNone:
            return PROT_NONE;
        case PageAccess::kRead:
            return PROT_READ;
        case PageAccess::kReadWrite:
            return PROT_READ | PROT_WRITE;
        case PageAccess::kReadExecute:
            return PROT_READ | PROT_EXEC;
        case PageAccess::kReadWriteExecute:
            return PROT_READ | PROT_WRITE | PROT_EXEC;
    }
    return PROT_NONE;
}

uintptr_t PageSize() {
    return static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
}

// mprotect does not report what a page allowed before, so the kernel's map of the process is
// read for it.
std::optional<int> CurrentProtection(uintptr_t page) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        // Room for the four permission letters and the terminating NUL. The fourth letter tells
        // private from shared mappings and is not used.
        char permissions[5] = {};
        if (std::sscanf(line.c_str(), "%llx-%llx %4s", &start, &end, permissions) != 3) {
            continue;
        }
        // The end address in the map is exclusive, so an address equal to it belongs to the next
        // mapping, if there is one.
        if (page >= start && page < end) {
            int protection = PROT_NONE;
            // For example, "r-xp" becomes PROT_READ | PROT_EXEC.
            protection |= permissions[0] == 'r' ? PROT_READ : 0;
            protection |= permissions[1] == 'w' ? PROT_WRITE : 0;
            protection |= permissions[2] == 'x' ? PROT_EXEC : 0;
            return protection;
        }
    }
    // No mapping holds the address. This differs from PROT_NONE, which describes a page that is
    // mapped but closed to use.
    return std::nullopt;
}
#endif

}  // namespace

bool SetPageAccess(void* address, size_t size, PageAccess access) {
    // An empty range touches no page, so it succeeds without a system call.
    if (size == 0) {
        return true;
    }
#ifdef _WIN32
    // VirtualProtect fails without a place to store the old protection, even though it is not
    // needed here.
    DWORD previous = 0;
    return VirtualProtect(address, size, ToPlatform(access), &previous) != 0;
#else
    const uintptr_t page = PageSize();
    // mprotect wants a page-aligned start, so the range grows downward. With 4096-byte pages,
    // address 0x1010 and size 0x20 give start 0x1000 and end 0x1030; the kernel rounds the length
    // of 0x30 up to a whole page.
    const uintptr_t start = reinterpret_cast<uintptr_t>(address) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(address) + size;
    return mprotect(reinterpret_cast<void*>(start), end - start, ToPlatform(access)) == 0;
#endif
}

bool QueryPageAccess(const void* address, PageAccess& access) {
#ifdef _WIN32
    MEMORY_BASIC_INFORMATION region;
    // Free and merely reserved regions have no usable protection value to report.
    if (VirtualQuery(address, &region, sizeof region) == 0 || region.State != MEM_COMMIT) {
        return false;
    }
    const DWORD protection = region.Protect;  // the same type ToPlatform gives
#else
    const std::optional<int> current = CurrentProtection(reinterpret_cast<uintptr_t>(address));
    if (!current) {
        return false;
    }
    const int protection = *current;
#endif
    // Only an exact match counts, so a protection with extra flags ends in false and leaves
    // `access` as the caller set it.
    for (PageAccess candidate : {PageAccess::kNone, PageAccess::kRead, PageAccess::kReadWrite,
                                 PageAccess::kReadExecute, PageAccess::kReadWriteExecute}) {
        if (ToPlatform(candidate) == protection) {
            access = candidate;
            return true;
        }
    }
    return false;
}

// Pages are changed one at a time because neighbours may have different protections, and each
// needs its own value to go back to.
ScopedWritableMemory::ScopedWritableMemory(void* address, size_t size) {
    // With nothing to write, pages_ stays empty and Writable() stays false.
    if (size == 0) {
        return;
    }
    const uintptr_t pageSize = PageSize();
    const uintptr_t first = reinterpret_cast<uintptr_t>(address) & ~(pageSize - 1);
    // Taken from the last byte, not from one past it. With 4096-byte pages, address 0x1FF0 and
    // size 0x10 stay on page 0x1000, while size 0x20 reaches 0x200F and adds page 0x2000.
    const uintptr_t last = (reinterpret_cast<uintptr_t>(address) + size - 1) & ~(pageSize - 1);
    writable_ = true;
    for (uintptr_t page = first; writable_; page += pageSize) {
#ifdef _WIN32
        DWORD original = 0;
        // Execute stays allowed, since other code on the same page may run while the change is in
        // force.
        if (VirtualProtect(reinterpret_cast<void*>(page), pageSize, PAGE_EXECUTE_READWRITE,
                           &original) == 0) {
            writable_ = false;
            break;
        }
        // Recorded only after the change succeeded, so the destructor also restores the earlier
        // pages when a later one fails.
        pages_.push_back({page, original});
#else
        const std::optional<int> original = CurrentProtection(page);
        // Read and write are added to what the page already allowed, so an executable page stays
        // executable.
        if (!original || mprotect(reinterpret_cast<void*>(page), pageSize,
                                  *original | PROT_READ | PROT_WRITE) != 0) {
            writable_ = false;
            break;
        }
        pages_.push_back({page, static_cast<uint32_t>(*original)});
#endif
        // Leaving on equality handles the last page before the increment, so `page` never steps
        // past it.
        if (page == last) {
            break;
        }
    }
}

// Runs over the recorded pages whether or not Writable() was true, which undoes a partly completed
// constructor.
ScopedWritableMemory::~ScopedWritableMemory() {
    const uintptr_t pageSize = PageSize();
    for (const Page& page : pages_) {
#ifdef _WIN32
        DWORD previous = 0;
        VirtualProtect(reinterpret_cast<void*>(page.start), pageSize, page.original, &previous);
#else
        mprotect(reinterpret_cast<void*>(page.start), pageSize, static_cast<int>(page.original));
#endif
    }
}

bool WithinRel32(uintptr_t from, uintptr_t target) {
    // The unsigned subtraction wraps and the cast turns it into a signed distance: from 0x2000 to
    // 0x1000 gives -0x1000.
    const int64_t difference = static_cast<int64_t>(target - from);
    return difference >= std::numeric_limits<int32_t>::min() &&
           difference <= std::numeric_limits<int32_t>::max();
}

// In the Windows branch the leading :: selects the system's function; without it the call would
// find this one again.
void FlushInstructionCache(void* address, size_t size) {
#ifdef _WIN32
    ::FlushInstructionCache(GetCurrentProcess(), address, size);
#else
    char* begin = static_cast<char*>(address);
    __builtin___clear_cache(begin, begin + size);
#endif
}

void* AllocateExecutableNear(uintptr_t anchor, size_t size) {
    // Candidates are tried outward from `anchor` in steps of the allocation granularity, keeping
    // the whole block within reach of it.
    constexpr uintptr_t kStep = 0x10000;
    // One step short of 2 GiB. Rounding `anchor` down to `origin` can add up to 0xFFFF bytes to
    // the distance of a block below it, and this margin absorbs that.
    constexpr uintptr_t kReach = 0x7FFF0000;
    const uintptr_t rounded = (size + kStep - 1) & ~(kStep - 1);
    const uintptr_t origin = anchor & ~(kStep - 1);
    // Each distance is tried below and then above. For anchor 0x140001234 and size 0x100, origin
    // is 0x140000000 and rounded is 0x10000, so the first candidates are 0x13FFE0000 and
    // 0x140010000.
    for (uintptr_t distance = kStep; distance + rounded < kReach; distance += kStep) {
        for (int side = 0; side < 2; ++side) {
            // The subtraction for the lower side would wrap below address zero.
            if (side == 0 && origin < distance + rounded) {
                continue;
            }
            const uintptr_t candidate = side == 0 ? origin - distance - rounded : origin + distance;
#ifdef _WIN32
            MEMORY_BASIC_INFORMATION region;
            // The whole block must fit in one free region, or the reservation fails.
            if (VirtualQuery(reinterpret_cast<void*>(candidate), &region, sizeof region) == 0 ||
                region.State != MEM_FREE || region.RegionSize < rounded) {
                continue;
            }
            void* block = VirtualAlloc(reinterpret_cast<void*>(candidate), rounded,
                                       MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
#else
#ifndef MAP_FIXED_NOREPLACE
// For headers that lack the name. The flag makes mmap fail when the range is occupied, where plain
// MAP_FIXED would replace the mapping already there.
#define MAP_FIXED_NOREPLACE 0x100000
#endif
            void* block = mmap(reinterpret_cast<void*>(candidate), rounded,
                               PROT_READ | PROT_WRITE | PROT_EXEC,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            if (block == MAP_FAILED) {
                continue;
            }
            // An older kernel, or a sanitizer that moves the hint, may place it elsewhere.
            const uintptr_t placed = reinterpret_cast<uintptr_t>(block);
            // Both the start and the end are checked, because a block can begin within reach and
            // end outside it.
            if (!WithinRel32(anchor, placed) || !WithinRel32(anchor, placed + rounded)) {
                munmap(block, rounded);
                continue;
            }
#endif
            // VirtualAlloc can still return null if another thread took the region after the
            // query; the search then moves on.
            if (block != nullptr) {
                return block;
            }
        }
    }
    return nullptr;
}

void* AllocatePages(size_t size, PageAccess access) {
#ifdef _WIN32
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, ToPlatform(access));
#else
    void* block = mmap(nullptr, size, ToPlatform(access), MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap signals failure with MAP_FAILED, which is not null, so it is translated for callers
    // that test for null.
    return block == MAP_FAILED ? nullptr : block;
#endif
}

void ReleasePages(void* address, size_t size) {
#ifdef _WIN32
    (void)size;
    // MEM_RELEASE requires a size of zero and the exact address VirtualAlloc returned; it frees
    // the whole reservation.
    VirtualFree(address, 0, MEM_RELEASE);
#else
    munmap(address, size);
#endif
}

void* OpenLibrary(const std::string& path, std::string& error) {
#ifdef _WIN32
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr) {
        error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    }
    return reinterpret_cast<void*>(library);
#else
    // RTLD_NOW makes an unresolved function symbol fail here and not at its first call. RTLD_LOCAL
    // keeps the library's symbols from resolving references in libraries loaded later.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror may return null, which must not be assigned to a std::string.
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "dlopen failed";
    }
    return library;
#endif
}

void* LibraryFunction(void* library, const char* name) {
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return dlsym(library, name);
#endif
}

bool SetEnvironment(const std::string& name, const std::string& value) {
#ifdef _WIN32
    // The C library's copy (getenv) and the process's own (what the shell reads) both change.
    return _putenv_s(name.c_str(), value.c_str()) == 0 &&
           SetEnvironmentVariableA(name.c_str(), value.c_str()) != 0;
#else
    // The final 1 asks setenv to replace an existing value.
    return setenv(name.c_str(), value.c_str(), 1) == 0;
#endif
}

long ProcessId() {
#ifdef _WIN32
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(getpid());
#endif
}

uint32_t CurrentThreadId() {
#ifdef _WIN32
    return static_cast<uint32_t>(GetCurrentThreadId());
#else
    return static_cast<uint32_t>(gettid());
#endif
}

#ifdef _WIN32
namespace {

// noexcept turns an exception escaping the body into std::terminate. The unique_ptr takes
// ownership first, so the function object is destroyed on this thread once the body returns.
unsigned __stdcall RunDetachedBody(void* argument) noexcept {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    (*body)();
    return 0;
}

}  // namespace

void StartDetachedThread(std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    // Cleared so that a stale value from an earlier call is not reported as the reason for a
    // failure.
    errno = 0;
    // The thread may finish and delete the body before this call returns, so after success `owned`
    // may only be released, not read through. On failure `owned` still holds the body and frees it
    // as the exception leaves.
    const uintptr_t handle = _beginthreadex(nullptr, 0, &RunDetachedBody, owned.get(), 0, nullptr);
    if (handle == 0) {
        const int error = errno != 0 ? errno : EAGAIN;
        throw std::system_error(error, std::generic_category(), "_beginthreadex");
    }
    // The thread owns its body now; the handle is not needed to let it run to its end.
    owned.release();
    // Closing the handle does not stop the thread; keeping it open would leak one handle per
    // start.
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}
#else
void StartDetachedThread(std::function<void()> body) {
    // The std::thread constructor itself throws std::system_error when no thread can be made.
    std::thread(std::move(body)).detach();
}
#endif

size_t ResidentMemoryBytes() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) == 0) {
        return 0;
    }
    return counters.WorkingSetSize;
#else
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    size_t resident = 0;
    // The second number in statm is the resident size in pages: 2500 pages of 4096 bytes give
    // 10240000. If the file cannot be read, the result is 0.
    statm >> pages >> resident;
    return resident * static_cast<size_t>(PageSize());
#endif
}

bool StandardOutputIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

#ifdef _WIN32
const char* const kNullDevice = "NUL";
#else
const char* const kNullDevice = "/dev/null";
#endif

uintptr_t ExecutableImageBase() {
#ifdef _WIN32
    // A null name means the process's executable, even when the caller is a DLL.
    return reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr));
#else
    return 0;
#endif
}

size_t ExecutableImageSize() {
#ifdef _WIN32
    MODULEINFO information{};
    if (!GetModuleInformation(GetCurrentProcess(), GetModuleHandleW(nullptr), &information,
                              sizeof information)) {
        return 0;
    }
    return information.SizeOfImage;
#else
    return 0;
#endif
}

std::string ExecutableFolder() {
#ifdef _WIN32
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length equal to the buffer size means the path was cut.
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    std::string folder(path, length);
    const size_t separator = folder.find_last_of("\\/");
    // The + 1 keeps the separator, so a file name can be appended directly.
    return separator == std::string::npos ? std::string() : folder.substr(0, separator + 1);
#else
    return {};
#endif
}

void* LoadedModuleFunction(const char* moduleName, const char* name) {
#ifdef _WIN32
    HMODULE module = GetModuleHandleA(moduleName);
    return module != nullptr ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
#else
    // RTLD_NOLOAD: only a library the process already holds.
    void* module = dlopen(moduleName, RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr) {
        return nullptr;
    }
    void* function = dlsym(module, name);
    // Gives back the reference that dlopen took even with RTLD_NOLOAD. The returned address stays
    // valid only while something else keeps the library loaded.
    dlclose(module);
    return function;
#endif
}

#ifdef _WIN32
// The count starts at zero, so a wait blocks until the first Release.
WakeSemaphore::WakeSemaphore() : handle_(CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr)) {}

WakeSemaphore::~WakeSemaphore() {
    if (handle_ != nullptr) {
        CloseHandle(handle_);
    }
}

void WakeSemaphore::Release() {
    ReleaseSemaphore(handle_, 1, nullptr);
}

bool WakeSemaphore::TryAcquireFor(int64_t milliseconds) {
    // A negative wait becomes a poll. The upper limit stays one below INFINITE, which would mean
    // waiting without end.
    const DWORD wait =
        static_cast<DWORD>(std::clamp<int64_t>(milliseconds, 0, int64_t{INFINITE} - 1));
    return WaitForSingleObject(handle_, wait) == WAIT_OBJECT_0;
}

bool WakeSemaphore::TryAcquire() {
    return WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0;
}
#else
// The header stores only a void pointer, so it needs no system semaphore header. The first 0 for
// sem_init shares the semaphore among this process's threads only, and the second is the starting
// count.
WakeSemaphore::WakeSemaphore() : handle_(new sem_t) {
    sem_init(static_cast<sem_t*>(handle_), 0, 0);
}

// No thread may still be waiting on the semaphore when it is destroyed.
WakeSemaphore::~WakeSemaphore() {
    sem_destroy(static_cast<sem_t*>(handle_));
    delete static_cast<sem_t*>(handle_);
}

void WakeSemaphore::Release() {
    sem_post(static_cast<sem_t*>(handle_));
}

bool WakeSemaphore::TryAcquireFor(int64_t milliseconds) {
    timespec deadline{};
    // The monotonic clock does not jump when the wall clock is set, and sem_clockwait must be
    // given the same clock.
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // Milliseconds are split into seconds and a remainder, with a carry. At 10 s and 900000000 ns,
    // a wait of 1250 ms gives 1150000000 ns here, so the deadline becomes 12 s and 150000000 ns.
    // The carry matters because tv_nsec must stay below one second.
    const int64_t nanoseconds =
        deadline.tv_nsec + std::clamp<int64_t>(milliseconds, 0, int64_t{1} << 40) % 1000 * 1000000;
    deadline.tv_sec += static_cast<time_t>(
        std::clamp<int64_t>(milliseconds, 0, int64_t{1} << 40) / 1000 + nanoseconds / 1000000000);
    deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    // The deadline is absolute, so retrying after a signal does not lengthen the wait. A release
    // that is already available is taken even if the deadline has passed.
    while (sem_clockwait(static_cast<sem_t*>(handle_), CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool WakeSemaphore::TryAcquire() {
    return sem_trywait(static_cast<sem_t*>(handle_)) == 0;
}
#endif

}  // namespace SkyrimVR_Korvane::platform
