// The hooks run as machine code: the fake game image is entered at the projectile-hit site with
// the game's registers, and what the handler, the game's routine and the code after the call see
// is read back.

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>

#if defined(__linux__) && defined(__x86_64__)
#include <signal.h>
#include <ucontext.h>
#endif

#include <gtest/gtest.h>
#include <xbyak/xbyak.h>

#include "combat/projectile_hook.h"
#include "combat/projectile_impact.h"
#include "feedback/animation_events.h"
#include "game/game_knowledge.h"
#include "game/startup_state.h"
#include "host/animation_records.h"
#include "host/code_patches.h"
#include "host/game_addresses.h"
#include "host/host_context.h"
#include "sim/host/sim_world.h"
#include "tests/support/log_capture.h"

namespace SkyrimVR_Korvane {
namespace {

using sim::FakeGameImage;
using sim::LocationalDamageStandIn;
using sim::SiteRegisters;

// The protection of the page holding `address`, as /proc/self/maps shows it ("r-xp", say); read
// through the platform layer, so VirtualQuery answers on Windows.
std::string PagePermissions(uintptr_t address) {
    platform::PageAccess access = platform::PageAccess::kNone;
    // A failed query gives "unmapped", which keeps it apart from a mapped page without access,
    // "---p".
    if (!platform::QueryPageAccess(reinterpret_cast<const void*>(address), access)) {
        return "unmapped";
    }
    switch (access) {
        case platform::PageAccess::kNone:
            return "---p";
        case platform::PageAccess::kRead:
            return "r--p";
        case platform::PageAccess::kReadWrite:
            return "rw-p";
        case platform::PageAccess::kReadExecute:
            return "r-xp";
        case platform::PageAccess::kReadWriteExecute:
            return "rwxp";
    }
    return "unknown";
}

// Returns a copy, so bytes taken before a patch can be compared with the same place afterwards.
// The whole range must be readable.
std::vector<uint8_t> BytesAt(uintptr_t address, size_t length) {
    std::vector<uint8_t> bytes(length);
    std::memcpy(bytes.data(), reinterpret_cast<const void*>(address), length);
    return bytes;
}

// Reads a signed 32-bit displacement with memcpy, since the address inside an instruction need not
// be aligned. The processor counts it from the end of the instruction, so callers add that
// themselves: for the six-byte branch at Site() the field is at Site() + 2 and the target is
// Site() + 6 plus the value.
int32_t Displacement(uintptr_t address) {
    int32_t displacement = 0;
    std::memcpy(&displacement, reinterpret_cast<const void*>(address), sizeof displacement);
    return displacement;
}

// What the test handler received, and the image whose impact routine it calls on.
struct HandlerCall {
    int calls = 0;
    void* projectile = nullptr;
    void* target = nullptr;
    const float* position = nullptr;
    const float* second = nullptr;
    int32_t value = 0;
    // Starts as true because the tests expect false, so the expectation holds only if the handler
    // really received the sixth argument.
    bool flag = true;
};
// The handler is a plain function without a context pointer, so it reports through these globals.
// They have to be set again for each world: g_impactRoutine must be the routine of the image that
// is entered, or the handler calls into the wrong one.
HandlerCall g_handlerCall;
uintptr_t g_impactRoutine = 0;

using ImpactRoutine = uint64_t(KORVANE_GAME_CALL*)(void*, void*, const float*, const float*,
                                                   int32_t, bool);

// Honours OnProjectileImpact's contract: calls the game's routine with the same six values and
// returns its result.
KORVANE_GAME_CALL uint64_t RecordingHandler(void* projectile, void* target, const float* position,
                                            const float* second, int32_t value, bool flag) {
    // The old count is read before the whole record is replaced, so calls adds up while the other
    // fields hold the latest call only.
    g_handlerCall = {g_handlerCall.calls + 1, projectile, target, position, second, value, flag};
    return reinterpret_cast<ImpactRoutine>(g_impactRoutine)(projectile, target, position, second,
                                                            value, flag);
}

// A handler as rough as the game's conventions allow: it fills its shadow space and every
// volatile register it may change (xmm0 to xmm5, r10, r11) with rubbish before the recording
// handler runs, so a stub that keeps anything there is caught.
struct RoughHandler : Xbyak::CodeGenerator {
    RoughHandler() {
        mov(rax, 0x5A5A5A5A5A5A5A5Aull);
        // On entry rsp points at the return address, and the caller's four shadow slots lie above
        // it at rsp + 8, + 0x10, + 0x18 and + 0x20. The fifth and sixth arguments start at rsp +
        // 0x28 and stay untouched.
        for (int offset = 8; offset <= 0x20; offset += 8) {
            mov(ptr[rsp + offset], rax);
        }
        for (int index = 0; index < 6; ++index) {
            // movq fills the low eight bytes and clears the high ones, so pinsrq is needed to put
            // rubbish in the upper half too.
            movq(Xbyak::Xmm(index), rax);
            pinsrq(Xbyak::Xmm(index), rax, 1);
        }
        mov(r10, rax);
        mov(r11, rax);
        // rax carries the rubbish until here, so the address is loaded last. The jump, unlike a
        // call, leaves the stack as the stub set it up: the recording handler finds its stack
        // arguments in place and returns straight to the stub. rcx, rdx, r8 and r9 are left alone
        // because they carry the first four arguments.
        mov(rax, reinterpret_cast<uint64_t>(&RecordingHandler));
        jmp(rax);
    }
    // The pointer leads into this object's own code buffer, so the object must outlive every run
    // of a stub built on it.
    ProjectileImpactHandler Handler() const {
        return reinterpret_cast<ProjectileImpactHandler>(const_cast<uint8_t*>(getCode()));
    }
};

// Gives each test a fresh simulated world and two pools of memory near its image. branches_
// supplies the eight-byte cells that six-byte branches read their destination from, and code_
// supplies room for the stubs. A usual test emits a stub into code_, points the site at it through
// branches_, enters the site and reads the records back.
class CodeHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_handlerCall = {};
        g_impactRoutine = world_.Image().Address(GameOffset::kProjectileImpactRoutine);
        // The cells must lie within a signed 32-bit displacement of the site, so the memory is
        // asked for near the image and not taken from the heap.
        branches_.Assign(world_.TrampolineMemoryNearImage(kTrampolinePoolSize),
                         kTrampolinePoolSize);
        code_.Assign(world_.TrampolineMemoryNearImage(kTrampolinePoolSize), kTrampolinePoolSize);
    }

    FakeGameImage& Image() { return world_.Image(); }
    uintptr_t Site() { return Image().Address(GameOffset::kProjectileHitSite); }
    uintptr_t Resume() { return Image().Address(GameOffset::kProjectileHitResume); }

    sim::SimWorld world_;
    // Takes a reference to world_, so it must be declared after it: members are built in this
    // order and destroyed in reverse.
    ScopedGameHost useWorld_{world_};
    TrampolinePool branches_;
    TrampolinePool code_;
};

// The baseline without any hook. The later tests compare against the same six values: the second
// pointer is three floats, 12 bytes, past the first, and the flag is 0.
TEST_F(CodeHooksTest, TheGameImageRunsItsOwnCallWithTheSixArguments) {
    float position[6] = {1, 2, 3, 4, 5, 6};
    Image().ImpactRoutine().result = 0x1234;
    const uint64_t result =
        Image().EnterProjectileHitSite(0xAAAA, 0xBBBB, reinterpret_cast<uint64_t>(position), 77);
    const sim::ImpactRoutineRecord& impact = Image().ImpactRoutine();
    EXPECT_EQ(impact.calls, 1u);
    EXPECT_EQ(impact.projectile, 0xAAAAu);
    EXPECT_EQ(impact.target, 0xBBBBu);
    EXPECT_EQ(impact.position, reinterpret_cast<uint64_t>(position));
    EXPECT_EQ(impact.second, reinterpret_cast<uint64_t>(position + 3));
    EXPECT_EQ(impact.value, 77u);
    EXPECT_EQ(impact.flag, 0u);
    EXPECT_EQ(Image().Resume().rax, 0x1234u);
    EXPECT_EQ(result, 0x1234u);
    EXPECT_EQ(PagePermissions(Site()), "r-xp");
}

TEST_F(CodeHooksTest, SixByteBranchLeadsThroughAFreshCellAndRestoresTheProtection) {
    // Covers the 21 bytes behind the branch, offsets 6 to 26 from the site, to show that the write
    // does not spill over.
    const std::vector<uint8_t> after = BytesAt(Site() + 6, 21);
    ASSERT_TRUE(WriteBranch6(Site(), 0x1122334455667788ull, branches_));
    EXPECT_EQ(BytesAt(Site(), 2), (std::vector<uint8_t>{0xFF, 0x25}));
    // FF 25 is an indirect jump through memory addressed from the end of the instruction. The
    // displacement at offset 2 therefore leads from Site() + 6 to the cell, and the cell holds the
    // full 64-bit destination.
    const uintptr_t cell = Site() + 6 + Displacement(Site() + 2);
    uint64_t destination = 0;
    std::memcpy(&destination, reinterpret_cast<const void*>(cell), sizeof destination);
    EXPECT_EQ(destination, 0x1122334455667788ull);
    EXPECT_EQ(ReadBranch6Destination(Site()), 0x1122334455667788ull);
    EXPECT_EQ(BytesAt(Site() + 6, 21), after) << "only the first six bytes change";
    // One branch costs one cell, which is one 64-bit address.
    EXPECT_EQ(branches_.Used(), 8u);
    EXPECT_EQ(PagePermissions(Site()), "r-xp");

    // A second branch takes a fresh cell.
    ASSERT_TRUE(WriteBranch6(Site(), 0x42, branches_));
    // The site now points at another cell, so the second write did not take the shortcut of
    // changing the address in the first one.
    EXPECT_NE(Site() + 6 + Displacement(Site() + 2), cell);
    EXPECT_EQ(ReadBranch6Destination(Site()), 0x42u);
}

#if defined(__linux__) && defined(__x86_64__)
// Another game thread may run the site while the branch goes in: at every instruction of the
// write it must find the old bytes or the new ones, never a mix. The writing thread runs with the
// processor's trap flag set, so after each of its instructions a handler looks at the word that
// holds the six bytes, as another thread could at that moment.
struct StepWatch {
    // The signal handler reads and changes these fields between two instructions of the thread
    // being stepped, hence the atomics. word, before and after are plain because they are set
    // while stepping is off.
    std::atomic<bool> stepping{false};
    const uint64_t* word = nullptr;
    uint64_t before = 0;
    uint64_t after = 0;
    std::atomic<uint64_t> steps{0};
    std::atomic<uint64_t> torn{0};
};
// A signal handler is given no pointer of the test's own, so the watch has to be a global.
StepWatch g_stepWatch;
// Bit 8 of the flags register. While it is set, the processor raises a trap after each
// instruction, which Linux delivers as SIGTRAP.
constexpr uint64_t kTrapFlag = 0x100;

// Runs after each stepped instruction. With stepping on, it compares the watched word with the two
// allowed values and counts. With stepping off, it clears the trap flag in the saved context,
// which is what the thread gets back on return, so the single stepping ends there.
void OnStep(int, siginfo_t*, void* context) {
    auto* machine = static_cast<ucontext_t*>(context);
    if (!g_stepWatch.stepping.load(std::memory_order_relaxed)) {
        machine->uc_mcontext.gregs[REG_EFL] &= ~static_cast<greg_t>(kTrapFlag);
        return;
    }
    // The word is aligned and read in one load, so a mixed value was really in memory and did not
    // arise from the reading.
    const uint64_t seen = __atomic_load_n(g_stepWatch.word, __ATOMIC_RELAXED);
    if (seen != g_stepWatch.before && seen != g_stepWatch.after) {
        g_stepWatch.torn.fetch_add(1, std::memory_order_relaxed);
    }
    g_stepWatch.steps.fetch_add(1, std::memory_order_relaxed);
}

TEST(CodePatches, ABranchIsNeverSeenHalfWritten) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // A sanitizer's runtime runs inside every stepped instruction of the write, which turns the
    // few thousand steps into more than the test's time allows; the plain build checks the write.
    GTEST_SKIP() << "the write is stepped in the build without sanitizers";
#endif
    // Large enough for the farther cell, whose eight bytes at 0x10210 end at 0x10218.
    constexpr size_t kRegion = 0x20000;
    auto* region = static_cast<uint8_t*>(
        platform::AllocatePages(kRegion, platform::PageAccess::kReadWriteExecute));
    ASSERT_NE(region, nullptr);
    // The six bytes at offset 2 of an aligned word, as at the game's site.
    const uintptr_t location = reinterpret_cast<uintptr_t>(region) + 2;
    // The previous SIGTRAP action is kept and put back at the end of the test.
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_sigaction = OnStep;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGTRAP, &action, &previous), 0);

    // Over the game's instructions, then over another branch whose displacement differs in both
    // halves (0x100, then 0x10208).
    std::memset(region, 0x90, 16);
    // The branch ends at region + 8, so the displacements are 0x108 - 8 = 0x100 and 0x10210 - 8 =
    // 0x10208. The low 16 bits go from 0x0100 to 0x0208 and the high ones from 0 to 1, so a write
    // in two halves would show a value that is neither the old nor the new one.
    uint8_t* const cells[2] = {region + 0x108, region + 0x10210};
    g_stepWatch.word = reinterpret_cast<const uint64_t*>(region);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "over the game's code" : "over another branch");
        TrampolinePool pool;
        // Exactly one cell at a chosen place, which makes the displacement known before the write.
        pool.Assign(cells[i], 8);
        // Taken anew in each round, since the second round starts from the branch the first one
        // left. The expected word is a copy with bytes 2 to 7 replaced, so bytes 0 and 1 must stay
        // as they were.
        std::memcpy(&g_stepWatch.before, region, sizeof(uint64_t));
        g_stepWatch.after = g_stepWatch.before;
        g_stepWatch.steps.store(0);
        g_stepWatch.torn.store(0);
        // What the write will leave: worked out on the side, then checked below.
        const int32_t displacement = static_cast<int32_t>(cells[i] - (region + 8));
        uint8_t* const after = reinterpret_cast<uint8_t*>(&g_stepWatch.after);
        after[2] = 0xFF;
        after[3] = 0x25;
        std::memcpy(after + 4, &displacement, sizeof displacement);

        // Stepping must be on before the trap flag is set. In the other order the first trap would
        // find it off, and OnStep would clear the flag before the write began.
        g_stepWatch.stepping.store(true);
        asm volatile("pushfq; orq %0, (%%rsp); popfq" : : "i"(kTrapFlag) : "memory", "cc");
        // The destination goes into the cell, outside the watched word, so what the watch sees is
        // the branch itself changing.
        const bool written = WriteBranch6(location, 0x1000 + i, pool);
        // From here on a trap no longer counts, and the next one clears the flag through OnStep.
        g_stepWatch.stepping.store(false);
        asm volatile("pushfq; andq %0, (%%rsp); popfq" : : "i"(~kTrapFlag) : "memory", "cc");

        ASSERT_TRUE(written);
        uint64_t word = 0;
        std::memcpy(&word, region, sizeof word);
        EXPECT_EQ(word, g_stepWatch.after);
        // Shows that the trap flag really took effect. With no steps at all, the count of torn
        // words would be zero too and prove nothing.
        EXPECT_GT(g_stepWatch.steps.load(), 10u);
        EXPECT_EQ(g_stepWatch.torn.load(), 0u) << "of " << g_stepWatch.steps.load() << " steps";
    }
    sigaction(SIGTRAP, &previous, nullptr);
    platform::ReleasePages(region, kRegion);
}
#endif

TEST_F(CodeHooksTest, SixByteBranchNeedsACellWithinReach) {
    const std::vector<uint8_t> before = BytesAt(Site(), 8);
    TrampolinePool unset;
    EXPECT_FALSE(WriteBranch6(Site(), 0x42, unset));
    TrampolinePool full;
    // The memory is eight bytes but the pool is told four, half of what a cell needs.
    full.Assign(world_.TrampolineMemoryNearImage(8), 4);
    EXPECT_FALSE(WriteBranch6(Site(), 0x42, full));
    // Memory far from the image: no 32-bit displacement reaches it.
    void* distantMemory = platform::AllocatePages(4096, platform::PageAccess::kReadWrite);
    ASSERT_NE(distantMemory, nullptr);
    // The system picks the address and may happen to pick one within reach, in which case a
    // refusal could not be expected and the check is left out.
    if (!platform::WithinRel32(Site(), reinterpret_cast<uintptr_t>(distantMemory))) {
        TrampolinePool distant;
        distant.Assign(distantMemory, 4096);
        EXPECT_FALSE(WriteBranch6(Site(), 0x42, distant));
    }
    // None of the refused writes may have touched the site, so a caller can treat false as nothing
    // done.
    EXPECT_EQ(BytesAt(Site(), 8), before);
    platform::ReleasePages(distantMemory, 4096);
}

TEST_F(CodeHooksTest, FiveByteJumpOnlyWhenTheDisplacementFits) {
    const uintptr_t source = Image().Address(GameOffset::kJumpPatchSource);
    struct Case {
        const char* what;
        // E9 counts its displacement from the end of the five-byte jump, so the field is target -
        // 5. The reach is therefore shifted by 5: the farthest targets are 5 + 0x7FFFFFFF forward
        // and 5 - 0x80000000 backward, and one step past either end must be refused. The first
        // row, 0x32, stores 45.
        intptr_t target;  // relative to the source
        bool written;
    };
    const Case cases[] = {
        {"forward over 50 bytes", 0x32, true},
        {"backward", -0x100, true},
        {"largest forward", 5 + 0x7FFFFFFFll, true},
        {"one past the largest forward", 5 + 0x80000000ll, false},
        {"smallest backward", 5 - 0x80000000ll, true},
        {"one before the smallest backward", 4 - 0x80000000ll, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // Read again in each row, because an earlier row that succeeded has left its jump in
        // place.
        const std::vector<uint8_t> before = BytesAt(source, 5);
        EXPECT_EQ(WriteJump5(source, source + row.target), row.written);
        if (row.written) {
            EXPECT_EQ(BytesAt(source, 1)[0], 0xE9);
            EXPECT_EQ(Displacement(source + 1), row.target - 5);
        } else {
            EXPECT_EQ(BytesAt(source, 5), before);
        }
        EXPECT_EQ(PagePermissions(source), "r-xp");
    }
}

TEST_F(CodeHooksTest, DirectStubStandsWhereTheGamesCallStood) {
    // The last argument is where the stub goes on after the handler returns: the game's code
    // behind the call it replaces.
    const uintptr_t stub = EmitDirectStub(code_, &RecordingHandler, Resume());
    ASSERT_NE(stub, 0u);
    ASSERT_TRUE(WriteBranch6(Site(), stub, branches_));

    float position[6] = {10, 20, 30, 40, 50, 60};
    const uint64_t projectile = 0x0000700000001000ull;
    const uint64_t target = 0x0000700000002000ull;
    Image().ImpactRoutine().result = 0xC0FFEE;
    // At the site the values are in r14 (projectile), rbx (target), r13 (position) and ecx
    // (value). The stub has to turn these into a call with six arguments, adding position + 3 and
    // the false flag itself.
    SiteRegisters registers;
    registers.r14 = projectile;
    registers.rbx = target;
    registers.r13 = reinterpret_cast<uint64_t>(position);
    registers.rcx = 0xFFFFFFFF00000000ull | 1234;  // only ecx is the argument
    const uint64_t result = Image().EnterProjectileHitSite(registers);

    EXPECT_EQ(g_handlerCall.calls, 1);
    EXPECT_EQ(reinterpret_cast<uint64_t>(g_handlerCall.projectile), projectile);
    EXPECT_EQ(reinterpret_cast<uint64_t>(g_handlerCall.target), target);
    EXPECT_EQ(g_handlerCall.position, position);
    EXPECT_EQ(g_handlerCall.second, position + 3);
    EXPECT_EQ(g_handlerCall.value, 1234);
    EXPECT_FALSE(g_handlerCall.flag);

    const sim::ImpactRoutineRecord& impact = Image().ImpactRoutine();
    // One call, not two: the stub replaces the game's own call, and the routine runs because the
    // handler calls it. A handler that did not would lose the impact altogether.
    EXPECT_EQ(impact.calls, 1u);
    EXPECT_EQ(impact.projectile, projectile);
    EXPECT_EQ(impact.target, target);
    EXPECT_EQ(impact.position, reinterpret_cast<uint64_t>(position));
    EXPECT_EQ(impact.second, reinterpret_cast<uint64_t>(position + 3));
    EXPECT_EQ(impact.value, 1234u);
    EXPECT_EQ(impact.flag, 0u);

    EXPECT_EQ(Image().Resume().reached, 1u);
    EXPECT_EQ(Image().Resume().rax, 0xC0FFEEu) << "the game goes on with the routine's result";
    EXPECT_EQ(result, 0xC0FFEEu);
}

TEST_F(CodeHooksTest, DirectStubWithTheRealHandlerPassesTheGamesResultThrough) {
    // Unlike RecordingHandler, OnProjectileImpact is given no routine by the test, yet the same
    // single call and the same returned value are expected of it.
    const uintptr_t stub = EmitDirectStub(code_, &OnProjectileImpact, Resume());
    ASSERT_TRUE(WriteBranch6(Site(), stub, branches_));
    Image().ImpactRoutine().result = 77;
    sim::ProjectileSpec arrow;  // strikes the player without a shooter: nothing to feel
    arrow.weapon = 0x1397D;
    world_.PlacePlayer({0, 0, 0}, 0);
    EXPECT_EQ(world_.FireProjectile(arrow), 77u);
    EXPECT_EQ(Image().ImpactRoutine().calls, 1u);
    EXPECT_EQ(Image().Resume().rax, 77u);
}

// Entered with every register chosen, the chained stub must reach Locational Damage VR's code as
// if it had not been there, whatever the handler did to the volatile registers and its shadow
// space.
TEST_F(CodeHooksTest, ChainedStubReachesLocationalDamageWithTheGamesRegisters) {
    // The two rows place the cell that Locational Damage VR's branch reads in different spots.
    // Finding the destination must work for a displacement of either kind, including a short
    // negative one.
    const LocationalDamageStandIn::CellPlacement placements[] = {
        LocationalDamageStandIn::CellPlacement::kOwnMemory,
        LocationalDamageStandIn::CellPlacement::kBeforeSite,
    };
    for (const auto placement : placements) {
        SCOPED_TRACE(placement == LocationalDamageStandIn::CellPlacement::kOwnMemory
                         ? "cell in its own memory"
                         : "cell before the site");
        sim::SimWorld world;
        ScopedGameHost useRowWorld{world};
        // This row has its own world, which hides the fixture's, so the globals set in SetUp must
        // be pointed at it.
        g_impactRoutine = world.Image().Address(GameOffset::kProjectileImpactRoutine);
        g_handlerCall = {};
        TrampolinePool branches;
        TrampolinePool code;
        branches.Assign(world.TrampolineMemoryNearImage(256), 256);
        code.Assign(world.TrampolineMemoryNearImage(256), 256);
        const LocationalDamageStandIn& locational = world.InstallLocationalDamageStandIn(placement);
        const uintptr_t site = world.Image().Address(GameOffset::kProjectileHitSite);
        if (placement == LocationalDamageStandIn::CellPlacement::kBeforeSite) {
            // The cell starts ten bytes before the site and the displacement counts from six bytes
            // after it: -10 - 6 = -16.
            EXPECT_EQ(Displacement(site + 2), -16);
            EXPECT_EQ(locational.CellAddress(), site - 10);
        }
        // Must be read before WriteBranch6 below puts the plugin's own branch there, since the
        // stub needs this address to go on to Locational Damage VR's code.
        const uintptr_t direct = ReadBranch6Destination(site);
        EXPECT_EQ(direct, locational.CodeAddress());

        // Lives until the end of the row, as the stub calls into its buffer when the site is
        // entered.
        RoughHandler rough;
        const uintptr_t stub = EmitChainedStub(code, rough.Handler(), direct);
        ASSERT_NE(stub, 0u);
        ASSERT_TRUE(WriteBranch6(site, stub, branches));

        float position[6] = {1, 2, 3, 4, 5, 6};
        world.Image().ImpactRoutine().result = 0xBEEF;
        // Each register gets a value of its own, so a lost or swapped one can be told from the
        // rest.
        SiteRegisters entry;
        entry.rax = 0x1111111111111111ull;
        entry.rbx = 0x2222222222222222ull;
        // The low half, 0x63, is the handler's fifth argument. The high half must not reach the
        // handler's value, but must still be in rcx on arrival.
        entry.rcx = 0x3333333300000063ull;
        entry.rdx = 0x4444444444444444ull;
        entry.r8 = 0x5555555555555555ull;
        entry.r9 = 0x6666666666666666ull;
        entry.r10 = 0x7777777777777777ull;
        entry.r11 = 0x8888888888888888ull;
        entry.r13 = reinterpret_cast<uint64_t>(position);
        entry.r14 = 0x9999999999999999ull;
        for (int index = 0; index < 6; ++index) {
            for (int byte = 0; byte < 16; ++byte) {
                // Gives all 96 bytes different values, 0x01 to 0x60: byte 3 of xmm2 is 0x20 + 3 +
                // 1 = 0x24. A swapped register or half therefore shows.
                entry.xmm[index][byte] = static_cast<uint8_t>(0x10 * index + byte + 1);
            }
        }
        uint64_t siteRsp = 0;
        const uint64_t result = world.Image().EnterProjectileHitSite(entry, &siteRsp);

        EXPECT_EQ(g_handlerCall.calls, 1);
        EXPECT_EQ(reinterpret_cast<uint64_t>(g_handlerCall.projectile), entry.r14);
        EXPECT_EQ(reinterpret_cast<uint64_t>(g_handlerCall.target), entry.rbx);
        EXPECT_EQ(g_handlerCall.position, position);
        EXPECT_EQ(g_handlerCall.second, position + 3);
        EXPECT_EQ(g_handlerCall.value, 0x63);
        EXPECT_FALSE(g_handlerCall.flag);

        const SiteRegisters& arrival = locational.Arrival();
        EXPECT_EQ(arrival.calls, 1u);
        // Whatever the stub put on the stack for the call must be gone again, or Locational Damage
        // VR's code would work on a shifted frame.
        EXPECT_EQ(arrival.rsp, siteRsp);
        EXPECT_EQ(siteRsp % 16, 0u) << "the game's stack at the site";
        EXPECT_EQ(arrival.rax, entry.rax);
        EXPECT_EQ(arrival.rcx, entry.rcx);
        EXPECT_EQ(arrival.r8, entry.r8);
        EXPECT_EQ(arrival.r9, entry.r9);
        EXPECT_EQ(arrival.r10, entry.r10);
        EXPECT_EQ(arrival.r11, entry.r11);
        EXPECT_EQ(arrival.rbx, entry.rbx);
        EXPECT_EQ(arrival.r13, entry.r13);
        EXPECT_EQ(arrival.r14, entry.r14);
        // Among the registers compared here, rdx alone does not keep its value: it arrives holding
        // the address that was jumped to. Any change to how the stub makes that jump has to keep
        // to this or change the expectation.
        EXPECT_EQ(arrival.rdx, direct);
        for (int index = 0; index < 6; ++index) {
            SCOPED_TRACE("xmm" + std::to_string(index));
            EXPECT_EQ(std::memcmp(arrival.xmm[index], entry.xmm[index], 16), 0);
        }
        // The handler called the game's routine, then Locational Damage VR did the site's work.
        EXPECT_EQ(world.Image().ImpactRoutine().calls, 2u);
        // Locational Damage VR's code makes the call that counts for the game, so its result is
        // the one left in rax on resuming.
        EXPECT_EQ(world.Image().Resume().rax, 0xBEEFu);
        EXPECT_EQ(result, 0xBEEFu);
    }
}

TEST_F(CodeHooksTest, StubsNeedRoomInTheCodePool) {
    TrampolinePool small;
    small.Assign(world_.TrampolineMemoryNearImage(256), 16);
    // 0 is the answer when the pool has too little room, so it must be checked before the value is
    // used as a branch destination.
    EXPECT_EQ(EmitDirectStub(small, &RecordingHandler, Resume()), 0u);
    EXPECT_EQ(EmitChainedStub(small, &RecordingHandler, Resume()), 0u);
    TrampolinePool unset;
    EXPECT_EQ(EmitDirectStub(unset, &RecordingHandler, Resume()), 0u);
    // One pool of 256 bytes holds either stub.
    TrampolinePool one;
    one.Assign(world_.TrampolineMemoryNearImage(256), 256);
    EXPECT_NE(EmitChainedStub(one, &RecordingHandler, Resume()), 0u);
    EXPECT_LE(one.Used(), 256u);
}

TEST_F(CodeHooksTest, SlotsLeadToTheReceiversWhichCallTheSavedRoutines) {
    const uintptr_t source = Image().Address(GameOffset::kJumpPatchSource);
    // Run once unpatched, giving 1, so the 2 after the installation can only come from the jump.
    EXPECT_EQ(Image().RunJumpPatchSource(), 1);
    InstallAnimationEventHooks();

    EXPECT_EQ(BytesAt(source, 1)[0], 0xE9);
    // The jump starts at 0x38D and lands at 0x3BF, 50 bytes on. Less the five bytes of the jump
    // itself, the stored displacement is 45.
    EXPECT_EQ(Displacement(source + 1), 0x3BF - 0x38D - 5);
    EXPECT_EQ(Image().RunJumpPatchSource(), 2) << "the 50 bytes are skipped";

    struct Slot {
        const char* what;
        uintptr_t offset;
        AnimationEventRoutine receiver;
        AnimationSlot saved;
    };
    const Slot slots[] = {
        {"A", GameOffset::kPlayerAnimationSlot, &PlayerAnimationEvent, AnimationSlot::kPlayer},
        {"B", GameOffset::kReferenceAnimationSlot, &ReferenceAnimationEvent,
         AnimationSlot::kReference},
        {"C", GameOffset::kActorAnimationSlot, &ActorAnimationEvent, AnimationSlot::kActor},
    };
    for (int index = 0; index < 3; ++index) {
        const Slot& slot = slots[index];
        SCOPED_TRACE(slot.what);
        const uintptr_t address = Image().Address(slot.offset);
        EXPECT_EQ(ReadSlot(address), reinterpret_cast<uintptr_t>(slot.receiver));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(AnimationHooks().SavedRoutine(slot.saved)),
                  Image().SlotStandIn(index));
        // The page is readable but not writable after the installation, so the slot's protection
        // has been put back.
        EXPECT_EQ(PagePermissions(address), "r--p");

        sim::SlotRoutineRecord& standIn = Image().SlotRoutine(index);
        // A different result for each slot, 0xABC0 to 0xABC2, so a receiver that calls another
        // slot's saved routine is noticed.
        standIn.result = 0xABC0 + index;
        const auto throughSlot = reinterpret_cast<AnimationEventRoutine>(ReadSlot(address));
        int object = 0;
        AnimationGraphEvent eventName{"BeginCastLeft", nullptr, nullptr};
        EXPECT_EQ(throughSlot(&object, &eventName), 0xABC0u + index);
        EXPECT_EQ(standIn.calls, 1u);
        EXPECT_EQ(standIn.object, reinterpret_cast<uint64_t>(&object));
        EXPECT_EQ(standIn.eventName, reinterpret_cast<uint64_t>(&eventName));
    }
}

// The chained hook is placed by PerformHooks once the main menu first opens; the monitor that calls
// it runs in the plugin's own threads, so the steps are driven here in-process, with an interface
// 7 of the test's own.
sim::SimWorld* g_poolWorld = nullptr;
bool g_interfaceRefuses = false;
// Stands for both functions of the interface, so a refusal leaves the plugin without either pool.
// Otherwise the memory is near the image of the current row's world, which g_poolWorld must name
// beforehand.
void* InterfacePool(PluginHandle, size_t size) {
    return g_interfaceRefuses ? nullptr : g_poolWorld->TrampolineMemoryNearImage(size);
}
const TrampolineInterface kTestTrampolineInterface{1, &InterfacePool, &InterfacePool};

// A site or slot that does not hold what the design replaces (another runtime's code, another
// plugin's patch) is left as it is, with one line, and the rest still goes in.
TEST(CodePatches, ASiteOrSlotThatIsNotTheDesignsIsLeftOutWithOneLine) {
    sim::SimWorld world;
    testing::LogCapture log;
    HostContext context = CurrentHostContext();
    context.gameHost = &world;
    context.trampolines = &kTestTrampolineInterface;
    ScopedHostContext useContext{context};
    g_poolWorld = &world;
    g_interfaceRefuses = false;
    UpdateKnowledge([](GameKnowledge& knowledge) { knowledge.LocationalDamageInstalled = false; });

    // The site's call reaches somewhere else than the impact routine.
    const uintptr_t site = world.Image().Address(GameOffset::kProjectileHitSite);
    const uintptr_t call = site + GameOffset::kProjectileHitSiteLength - 5;
    {
        platform::ScopedWritableMemory writable(reinterpret_cast<void*>(call), 5);
        ASSERT_TRUE(writable.Writable());
        int32_t displacement = 0;
        std::memcpy(&displacement, reinterpret_cast<const void*>(call + 1), sizeof displacement);
        displacement += 0x10;
        std::memcpy(reinterpret_cast<void*>(call + 1), &displacement, sizeof displacement);
    }
    const std::vector<uint8_t> siteBefore = BytesAt(site, 6);
    InstallProjectileHookAtDataLoaded();
    EXPECT_EQ(BytesAt(site, 6), siteBefore);
    EXPECT_EQ(CountLines(log,
                         "Game memory: the projectile-hit site does not hold the game's call "
                         "to its impact routine; the hook is left out and arrows and spells "
                         "striking the player stay silent"),
              1u);
    EXPECT_EQ(CountLines(log, "Code hooked successfully!"), 0u);

    // Slot B holds data, not a routine.
    static const uint64_t notARoutine = 0;
    const uintptr_t slotB = world.Image().Address(GameOffset::kReferenceAnimationSlot);
    WriteSlot(slotB, reinterpret_cast<uintptr_t>(&notARoutine));
    InstallAnimationEventHooks();
    EXPECT_EQ(ReadSlot(slotB), reinterpret_cast<uintptr_t>(&notARoutine));
    EXPECT_EQ(ReadSlot(world.Image().Address(GameOffset::kPlayerAnimationSlot)),
              reinterpret_cast<uintptr_t>(&PlayerAnimationEvent));
    EXPECT_EQ(ReadSlot(world.Image().Address(GameOffset::kActorAnimationSlot)),
              reinterpret_cast<uintptr_t>(&ActorAnimationEvent));
    EXPECT_EQ(CountLines(log,
                         "Game memory: the animation slot of world references does not hold "
                         "a routine; it is left out and their animations stay silent"),
              1u);
}

// performLines is compared in full, so an empty list means that PerformHooks must write nothing at
// all.
struct PerformHooksCase {
    const char* what;
    bool locationalDamage;
    bool trampolineInterface;
    bool interfaceRefuses;
    std::vector<std::string> performLines;  // what PerformHooks writes
    bool chained;                           // the plugin's stub now runs before Locational Damage
    bool branchAtSite = true;               // Locational Damage VR's branch stands at the site
};

TEST(PerformHooks, OutcomesAndTheSiteAfterwards) {
    const PerformHooksCase cases[] = {
        {.what = "without Locational Damage VR it returns at once",
         .locationalDamage = false,
         .trampolineInterface = true,
         .interfaceRefuses = false,
         .performLines = {},
         .chained = false},
        {.what = "chained after Locational Damage VR",
         .locationalDamage = true,
         .trampolineInterface = true,
         .interfaceRefuses = false,
         .performLines = {"ProjectileHit hook complete"},
         .chained = true},
        {.what = "a legacy host has no chained form",
         .locationalDamage = true,
         .trampolineInterface = false,
         .interfaceRefuses = false,
         .performLines = {"g_trampolineInterface is null"},
         .chained = false},
        {.what = "pools not set up",
         .locationalDamage = true,
         .trampolineInterface = true,
         .interfaceRefuses = true,
         .performLines = {},
         .chained = false},
        {.what = "Locational Damage VR's file without its branch: nothing to chain into",
         .locationalDamage = true,
         .trampolineInterface = true,
         .interfaceRefuses = false,
         .performLines = {},
         .chained = false,
         .branchAtSite = false},
    };
    for (const PerformHooksCase& row : cases) {
        SCOPED_TRACE(row.what);
        sim::SimWorld world;
        testing::LogCapture log;
        // Starts from the current context and changes two fields, so whatever else the hooks use
        // stays as the test run set it.
        HostContext context = CurrentHostContext();
        context.gameHost = &world;
        context.trampolines = row.trampolineInterface ? &kTestTrampolineInterface : nullptr;
        ScopedHostContext useRowContext{context};
        g_poolWorld = &world;
        g_interfaceRefuses = row.interfaceRefuses;
        // Has to be known before the data-loaded step, which chooses by it between placing the
        // direct hook and leaving the site for the chained one. The row resets it at its end, as
        // it would otherwise carry over into later tests.
        UpdateKnowledge([&](GameKnowledge& knowledge) {
            knowledge.LocationalDamageInstalled = row.locationalDamage;
        });
        const uintptr_t site = world.Image().Address(GameOffset::kProjectileHitSite);
        // Installed ahead of the data-loaded step, so its branch already stands at the site when
        // that step looks for it.
        const LocationalDamageStandIn* locational = row.locationalDamage && row.branchAtSite
                                                        ? &world.InstallLocationalDamageStandIn()
                                                        : nullptr;

        InstallProjectileHookAtDataLoaded();
        // Marks where the log stood, so the lines of PerformHooks can be told from those of the
        // step before.
        const size_t dataLoadedLines = log.Lines().size();
        const std::vector<uint8_t> before = BytesAt(site, 6);
        PerformHooks();
        const std::vector<std::string> lines = log.Lines();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + dataLoadedLines, lines.end()),
                  row.performLines);

        if (row.locationalDamage && !row.branchAtSite) {
            EXPECT_EQ(DirectAddress(), 0u);
            EXPECT_EQ(log.Lines().at(dataLoadedLines - 2), "directAddress is 0");
            EXPECT_EQ(BytesAt(site, 6), before) << "the game's own code stays";
        }
        if (locational != nullptr) {
            EXPECT_EQ(DirectAddress(), locational->CodeAddress());
            // When chained, the site leads to the plugin's stub. In the other rows it must still
            // lead straight to Locational Damage VR's code.
            EXPECT_EQ(ReadBranch6Destination(site) != locational->CodeAddress(), row.chained);
        } else {
            EXPECT_EQ(BytesAt(site, 6), before) << "the direct hook stays";
        }
        // A projectile striking nobody in particular: the game's routine runs once per hook in
        // the way (the plugin's, then Locational Damage VR's own call).
        world.Image().ImpactRoutine().result = 9;
        sim::ProjectileSpec arrow;
        EXPECT_EQ(world.FireProjectile(arrow), 9u);
        const bool pluginHook = row.chained || !row.locationalDamage;
        // With neither hook the game's own call runs.
        const bool gameCall = !pluginHook && locational == nullptr;
        // By row: without Locational Damage VR 1 + 0 + 0, chained 1 + 1 + 0, legacy host and
        // refused pools 0 + 1 + 0, file without its branch 0 + 0 + 1. The routine runs twice only
        // in the chained row.
        const uint64_t expectedCalls =
            (pluginHook ? 1u : 0u) + (locational != nullptr ? 1u : 0u) + (gameCall ? 1u : 0u);
        EXPECT_EQ(world.Image().ImpactRoutine().calls, expectedCalls);
        if (locational != nullptr) {
            EXPECT_EQ(locational->Arrival().calls, 1u);
        }
        UpdateKnowledge(
            [&](GameKnowledge& knowledge) { knowledge.LocationalDamageInstalled = false; });
    }
}

}  // namespace
}  // namespace SkyrimVR_Korvane
