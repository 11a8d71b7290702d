// The operating-system layer on whichever platform the test runs (Linux here, Windows under Wine):
// page protection lifted only around a write, executable memory within reach of the image, the
// documents folder, the plugin library opened and its entry points found, and threads started
// that nobody joins.

#include "runtime/platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane {
namespace {

using platform::PageAccess;

const char* Name(PageAccess access) {
    // There is no default case, so a compiler can warn when a new kind of access is not named
    // here. The "?" below covers values outside the enumeration.
    switch (access) {
        case PageAccess::kNone:
            return "none";
        case PageAccess::kRead:
            return "read";
        case PageAccess::kReadWrite:
            return "read-write";
        case PageAccess::kReadExecute:
            return "read-execute";
        case PageAccess::kReadWriteExecute:
            return "read-write-execute";
    }
    return "?";
}

// Pages of the test's own, released at the end.
class Pages {
public:
    explicit Pages(size_t count)
        : size_(count * kPage),
          base_(static_cast<uint8_t*>(platform::AllocatePages(size_, PageAccess::kReadWrite))) {}
    ~Pages() { platform::ReleasePages(base_, size_); }
    // The destructor releases the pages, so a copy would release them twice.
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;

    uint8_t* At(size_t offset) const { return base_ + offset; }
    bool Allocated() const { return base_ != nullptr; }

    // Large enough for either platform's page; the tests only rely on it being a multiple.
    static constexpr size_t kPage = 0x10000;

private:
    // Must stay above base_: members are initialised in declaration order, and the initialiser of
    // base_ reads size_.
    size_t size_;
    uint8_t* base_;
};

// ASSERT macros need a void function, so a failed query is recorded with EXPECT and kNone is
// returned. A kNone result is therefore meaningful only if no failure was recorded.
PageAccess AccessOf(const void* address) {
    PageAccess access = PageAccess::kNone;
    EXPECT_TRUE(platform::QueryPageAccess(address, access));
    return access;
}

TEST(PlatformPages, SetAccessIsReadBackForEveryKind) {
    Pages pages(1);
    ASSERT_TRUE(pages.Allocated());
    EXPECT_EQ(AccessOf(pages.At(0)), PageAccess::kReadWrite);
    // The order ends on kReadWrite right after kNone, which shows that access can be given back to
    // a page that had none. The loop only queries the page and never touches its memory, which
    // would fault under kNone.
    for (PageAccess access :
         {PageAccess::kRead, PageAccess::kReadExecute, PageAccess::kReadWriteExecute,
          PageAccess::kNone, PageAccess::kReadWrite}) {
        SCOPED_TRACE(Name(access));
        ASSERT_TRUE(platform::SetPageAccess(pages.At(0), Pages::kPage, access));
        EXPECT_EQ(AccessOf(pages.At(0)), access);
    }
}

TEST(PlatformPages, WritableScopeLiftsProtectionOnlyForTheWriteAndRestoresEachPage) {
    struct Case {
        const char* what;
        PageAccess first;
        PageAccess second;
    };
    const Case cases[] = {
        {"code page then table page", PageAccess::kReadExecute, PageAccess::kRead},
        {"table page then code page", PageAccess::kRead, PageAccess::kReadExecute},
        {"already writable then read-only", PageAccess::kReadWrite, PageAccess::kRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pages pages(2);
        ASSERT_TRUE(pages.Allocated());
        // The fill has to come before the protection changes, since afterwards at least one of the
        // pages is read-only. The 0xCC bytes serve as markers around the patch.
        std::memset(pages.At(0), 0xCC, 2 * Pages::kPage);
        ASSERT_TRUE(platform::SetPageAccess(pages.At(0), Pages::kPage, c.first));
        ASSERT_TRUE(platform::SetPageAccess(pages.At(Pages::kPage), Pages::kPage, c.second));

        // Eight bytes straddling the boundary between the two pages, as a patch may.
        uint8_t* patch = pages.At(Pages::kPage - 4);
        // The patch starts 4 bytes before the boundary, so 4 bytes land on each page and the scope
        // has to lift two different protections.
        const uint8_t bytes[8] = {0x48, 0xB8, 1, 2, 3, 4, 5, 6};
        {
            // The inner block ends the scope before the checks, so they see the restored
            // protections. Reading the patch back still works, as every access used in the cases
            // includes read.
            platform::ScopedWritableMemory writable(patch, sizeof bytes);
            ASSERT_TRUE(writable.Writable());
            std::memcpy(patch, bytes, sizeof bytes);
        }
        EXPECT_EQ(std::memcmp(patch, bytes, sizeof bytes), 0);
        EXPECT_EQ(AccessOf(pages.At(0)), c.first);
        // Each page must get back its own access. Restoring the first page's access over the whole
        // range would fail here, since the two differ in every case.
        EXPECT_EQ(AccessOf(pages.At(Pages::kPage)), c.second);
        // The bytes around the patch are untouched.
        EXPECT_EQ(patch[-1], 0xCC);
        EXPECT_EQ(patch[sizeof bytes], 0xCC);
    }
}

// A function in this program's image: the executable block must be reachable from here.
int ImageAnchor() {
    return 7;
}

TEST(PlatformExecutableMemory, BlockNearTheImageIsWithinReachAndRuns) {
    const uintptr_t anchor = reinterpret_cast<uintptr_t>(&ImageAnchor);
    constexpr size_t kSize = 0x3000;  // more than one page, less than a granule
    // No block is given back, so the second and third requests must also find room within reach of
    // the image.
    for (int block = 0; block < 3; ++block) {
        SCOPED_TRACE(block);
        auto* memory = static_cast<uint8_t*>(platform::AllocateExecutableNear(anchor, kSize));
        ASSERT_NE(memory, nullptr);
        const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
        // Both ends are checked. Reach is one continuous range around the anchor, so every byte
        // between them is within reach too.
        EXPECT_TRUE(platform::WithinRel32(anchor, start));
        EXPECT_TRUE(platform::WithinRel32(anchor, start + kSize));
        // mov eax, 40 + block; ret: a stub written into the block and called.
        const uint8_t stub[] = {0xB8, static_cast<uint8_t>(40 + block), 0, 0, 0, 0xC3};
        // The stub takes the last 6 bytes, from offset 0x2FFA, so running it shows that the end of
        // the block is executable and not just its first page.
        std::memcpy(memory + kSize - sizeof stub, stub, sizeof stub);
        auto* call = reinterpret_cast<int (*)()>(memory + kSize - sizeof stub);
        // The stubs return 40, 41 and 42, so a call that ran an earlier block's stub would be
        // noticed.
        EXPECT_EQ(call(), 40 + block);
    }
}

TEST(PlatformExecutableMemory, WithinRel32AtTheEdgesOfADisplacement) {
    struct Case {
        const char* what;
        int64_t distance;
        bool within;
    };
    // Far enough from zero that going back 2^31 + 1 bytes does not wrap below address 0.
    const uintptr_t from = uintptr_t{1} << 40;
    const Case cases[] = {
        {"largest forward", INT32_MAX, true},
        {"one past forward", int64_t{INT32_MAX} + 1, false},
        {"largest backward", INT32_MIN, true},
        {"one past backward", int64_t{INT32_MIN} - 1, false},
        {"same address", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A negative distance becomes a huge unsigned value, but unsigned addition wraps, so the
        // sum is still the address that many bytes before the start.
        EXPECT_EQ(platform::WithinRel32(from, from + static_cast<uintptr_t>(c.distance)), c.within);
    }
}

TEST(PlatformFolders, DocumentsFolderIsTheUsersAndFoldersAreMadeUnderAnyPath) {
    ASSERT_TRUE(platform::StartSocketLayer());
#ifdef _WIN32
    // The shell's personal folder; in a default profile (Wine's too) the profile's Documents.
    const char* profile = std::getenv("USERPROFILE");
    ASSERT_NE(profile, nullptr);
    const std::string expected = std::string(profile) + "\\Documents";
#else
    const std::string home = testing::MakeTemporaryFolder("korvane-home");
    // Set before DocumentsFolder is called, because the expected path is built from this HOME.
    ASSERT_TRUE(platform::SetEnvironment("HOME", home));
    const std::string expected = home + "/Documents";
#endif
    const std::string documents = platform::DocumentsFolder();
    EXPECT_EQ(documents, expected);
    EXPECT_TRUE(platform::FileExists(documents));
    EXPECT_EQ(
        platform::JoinPath({documents, "My Games", "SKSE"}),
        documents + platform::kPathSeparator + "My Games" + platform::kPathSeparator + "SKSE");

    const std::string nested = platform::JoinPath(
        {testing::MakeTemporaryFolder("korvane-folders"), "My Games", "Skyrim VR", "SKSE"});
    // Checked first so that the later success is due to CreateFolders, which has to make three
    // missing levels in one call.
    EXPECT_FALSE(platform::FileExists(nested));
    EXPECT_TRUE(platform::CreateFolders(nested));
    EXPECT_TRUE(platform::FileExists(nested));
    EXPECT_TRUE(platform::CreateFolders(nested));  // already there
    EXPECT_FALSE(platform::FileExists(platform::JoinPath({nested, "missing"})));
}

TEST(PlatformLibrary, ThePluginOpensAndOnlyItsEntryPointsAreFound) {
    std::string error;
    void* plugin = platform::OpenLibrary(KORVANE_PLUGIN_PATH, error);
    ASSERT_NE(plugin, nullptr) << error;
    EXPECT_NE(platform::LibraryFunction(plugin, "SKSEPlugin_Query"), nullptr);
    EXPECT_NE(platform::LibraryFunction(plugin, "SKSEPlugin_Load"), nullptr);
    EXPECT_EQ(platform::LibraryFunction(plugin, "StartSocketLayer"), nullptr);
    // A C++ function would be exported under its mangled name, so a failed lookup of the plain
    // name proves little. This lookup is the one that would notice the internal function being
    // visible in a build that uses this mangling.
    EXPECT_EQ(
        platform::LibraryFunction(plugin, "_ZN16SkyrimVR_Korvane8platform16StartSocketLayerEv"),
        nullptr);

    // Cleared so that the text checked below can only come from the failed open.
    error.clear();
    EXPECT_EQ(platform::OpenLibrary(std::string(KORVANE_BINARY_DIR) + "/no-such-plugin", error),
              nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(PlatformProcess, EnvironmentSetHereIsSeenByTheCLibrary) {
    ASSERT_TRUE(platform::SetEnvironment("KORVANE_PLATFORM_TEST", "first"));
    // Setting the same name twice shows that a later value replaces the earlier one.
    ASSERT_TRUE(platform::SetEnvironment("KORVANE_PLATFORM_TEST", "second value"));
    // Read through the C library on purpose: on Windows it keeps its own copy of the environment,
    // which a change made only through the system call would not reach.
    const char* value = std::getenv("KORVANE_PLATFORM_TEST");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "second value");
    EXPECT_GT(platform::ProcessId(), 0);
}

// Counts bodies that ran to their end, and lets the test wait for a number of them.
class Finishes {
public:
    void Note() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    // True once `count` bodies have ended; false if they have not after a minute of real time
    // (a body that never ran, which no amount of waiting mends).
    bool WaitFor(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return count_ >= count; });
    }
    int Count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

TEST(PlatformThreads, RunsTheBodyOnAnotherThreadWithWhatItCaptured) {
    Finishes finishes;
    std::thread::id ranOn;
    std::string captured = "the captured text";
    std::string seen;
    platform::StartDetachedThread([&, captured] {
        ranOn = std::this_thread::get_id();
        seen = captured;
        finishes.Note();
    });
    ASSERT_TRUE(finishes.WaitFor(1));
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(seen, "the captured text");
}

// The plugin's threads come in bursts of short ones (an effect's delayed plays, each starting
// the next), started as often from a thread about to end as from the game's. Every one of them
// runs: under Windows, threads detached through the MinGW thread library lost one in a few
// thousand (its body never ran) or faulted as it started.
TEST(PlatformThreads, EveryThreadOfManyShortBurstsRunsItsBody) {
    constexpr int kBursts = 3000;
    constexpr int kChildrenPerBurst = 4;
    Finishes finishes;
    for (int burst = 0; burst < kBursts; ++burst) {
        platform::StartDetachedThread([&finishes] {
            for (int child = 0; child < kChildrenPerBurst; ++child) {
                platform::StartDetachedThread([&finishes] { finishes.Note(); });
            }
            finishes.Note();
        });
        const int expected = (burst + 1) * (kChildrenPerBurst + 1);
        ASSERT_TRUE(finishes.WaitFor(expected))
            << "burst " << burst << ": " << finishes.Count() << " of " << expected << " ran";
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane
