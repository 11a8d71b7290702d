// Reads of the game's memory that cannot fault: what the load routines answer for memory that is
// there and memory that is not, and that a fault anywhere else still reaches the handler that was
// installed before ours.

#include "backend/guarded_reads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "runtime/platform.h"

#ifndef _WIN32
#include <setjmp.h>
#include <signal.h>
#endif

namespace SkyrimVR_Korvane::backend {
namespace {

// Two pages: the first readable, the second given back, so a read may run off the first's end.
class PageAndGap {
public:
    static constexpr size_t kPage = 0x1000;
    PageAndGap() {
        base_ = static_cast<unsigned char*>(
            platform::AllocatePages(2 * kPage, platform::PageAccess::kReadWrite));
        EXPECT_NE(base_, nullptr);
        for (size_t i = 0; i < kPage; ++i) {
            base_[i] = static_cast<unsigned char>(i);
        }
        EXPECT_TRUE(platform::SetPageAccess(base_ + kPage, kPage, platform::PageAccess::kNone));
    }
    ~PageAndGap() { platform::ReleasePages(base_, 2 * kPage); }
    const unsigned char* At(size_t offset) const { return base_ + offset; }

private:
    unsigned char* base_ = nullptr;
};

#ifndef _WIN32
sigjmp_buf g_escape;
volatile sig_atomic_t g_earlierHandlerRan = 0;
volatile sig_atomic_t g_escapeArmed = 0;

// Stays beneath ours for the rest of the process: once the test is over, a fault it did not
// arm for ends the process as a fault would.
void EarlierHandler(int signal, siginfo_t*, void*) {
    if (g_escapeArmed == 0) {
        ::signal(signal, SIG_DFL);
        return;
    }
    g_earlierHandlerRan = 1;
    siglongjmp(g_escape, 1);
}

// A fault that is not one of the load routines' goes on to the handler installed before ours:
// the game's own, a crash reporter's or a sanitizer's decides what it means. First in the file,
// so the handlers go in in the game's order (ours is installed once a process).
TEST(GuardedReads, AFaultElsewhereReachesTheEarlierHandler) {
    struct sigaction earlier {};
    earlier.sa_sigaction = &EarlierHandler;
    earlier.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&earlier.sa_mask);
    ASSERT_EQ(sigaction(SIGSEGV, &earlier, nullptr), 0);
    InstallGuardedReads();

    PageAndGap memory;
    uint64_t value = 0;
    EXPECT_FALSE(GuardedRead(&value, memory.At(PageAndGap::kPage), sizeof value));
    EXPECT_EQ(g_earlierHandlerRan, 0) << "a refused read is ours alone";
    g_escapeArmed = 1;
    if (sigsetjmp(g_escape, 1) == 0) {
        const volatile unsigned char* gap = memory.At(PageAndGap::kPage);
        value = *gap;  // faults outside the load routines
        ADD_FAILURE() << "the read did not fault";
    }
    g_escapeArmed = 0;
    EXPECT_EQ(g_earlierHandlerRan, 1);
}
#endif

TEST(GuardedReads, ReadableMemoryReadsAndTheRestIsRefused) {
    InstallGuardedReads();
    PageAndGap memory;
    struct Case {
        const char* name;
        size_t offset;
        size_t size;
        bool reads;
    };
    const Case cases[] = {
        {"one byte", 7, 1, true},
        {"an aligned word of 2", 8, 2, true},
        {"an aligned word of 4", 12, 4, true},
        {"an aligned word of 8", 16, 8, true},
        {"an unaligned 8", 17, 8, true},
        {"a record of 24", 32, 24, true},
        {"the page's last 8", PageAndGap::kPage - 8, 8, true},
        {"8 across into the gap", PageAndGap::kPage - 4, 8, false},
        {"a record across into the gap", PageAndGap::kPage - 16, 24, false},
        {"a byte in the gap", PageAndGap::kPage + 1, 1, false},
        {"an aligned 8 in the gap", PageAndGap::kPage + 8, 8, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        unsigned char read[32] = {};
        const uint64_t refusedBefore = RefusedReadCount();
        EXPECT_EQ(GuardedRead(read, memory.At(row.offset), row.size), row.reads);
        EXPECT_EQ(RefusedReadCount() - refusedBefore, row.reads ? 0u : 1u);
        if (row.reads) {
            EXPECT_EQ(std::memcmp(read, memory.At(row.offset), row.size), 0);
        }
    }
    uint64_t value = 0;
    EXPECT_FALSE(GuardedRead(&value, reinterpret_cast<const void*>(uintptr_t{0x10}), 8));
    EXPECT_FALSE(GuardedRead(&value, reinterpret_cast<const void*>(0x8000000000001000), 8));
}

}  // namespace
}  // namespace SkyrimVR_Korvane::backend
