#include "combat/projectile_hook.h"

#include <cstring>

#include <xbyak/xbyak.h>

#include "combat/projectile_impact.h"
#include "game/game_knowledge.h"
#include "host/code_patches.h"
#include "host/game_addresses.h"
#include "host/host_context.h"
#include "runtime/diagnostic_log.h"

namespace SkyrimVR_Korvane {

namespace {

// Where Locational Damage VR's branch at the site leads; 0 until read at data load. Written once
// on the host's thread, read by the monitor thread that places the chained hook.
std::atomic<uintptr_t> directAddress{0};

std::atomic<bool> g_poolsReady{false};

// The site's own argument instructions, the same ones in the same order as the game's, so the
// handler receives exactly what the game's routine would.
void EmitSiteArguments(Xbyak::CodeGenerator& code) {
    using namespace Xbyak::util;
    code.lea(r9, code.ptr[r13 + 0x0C]);
    code.mov(code.byte[rsp + 0x28], 0);
    code.mov(code.dword[rsp + 0x20], ecx);
    code.mov(r8, r13);
    code.mov(rdx, rbx);
    code.mov(rcx, r14);
}

struct DirectStub : Xbyak::CodeGenerator {
    DirectStub(uint8_t* at, size_t room, ProjectileImpactHandler handler, uintptr_t resume)
        : CodeGenerator(room, at) {
        Xbyak::Label handlerCell;
        Xbyak::Label resumeCell;
        EmitSiteArguments(*this);
        call(ptr[rip + handlerCell]);
        jmp(ptr[rip + resumeCell]);
        L(handlerCell);
        dq(reinterpret_cast<uint64_t>(handler));
        L(resumeCell);
        dq(resume);
    }
};

// Seven pushes and this area keep the call 16-byte aligned. The handler's shadow space and its
// two stack arguments take the first 0x30 bytes; the whole xmm0 to xmm5 are kept above them, where
// neither the arguments nor the handler's use of its shadow space can reach them.
constexpr uint32_t kChainedArea = 0x98;
constexpr uint32_t kXmmSaves = 0x30;

struct ChainedStub : Xbyak::CodeGenerator {
    ChainedStub(uint8_t* at, size_t room, ProjectileImpactHandler handler, uintptr_t continuation)
        : CodeGenerator(room, at) {
        push(rax);
        push(rcx);
        push(rdx);
        push(r8);
        push(r9);
        push(r10);
        push(r11);
        sub(rsp, kChainedArea);
        for (int index = 0; index < 6; ++index) {
            movdqu(ptr[rsp + kXmmSaves + 16 * index], Xbyak::Xmm(index));
        }
        EmitSiteArguments(*this);
        mov(rax, reinterpret_cast<uint64_t>(handler));
        call(rax);
        for (int index = 0; index < 6; ++index) {
            movdqu(Xbyak::Xmm(index), ptr[rsp + kXmmSaves + 16 * index]);
        }
        add(rsp, kChainedArea);
        pop(r11);
        pop(r10);
        pop(r9);
        pop(r8);
        pop(rdx);
        pop(rcx);
        pop(rax);
        mov(rdx, continuation);
        jmp(rdx);
    }
};

template <typename Stub, typename... Arguments>
uintptr_t Emit(TrampolinePool& pool, Arguments... arguments) {
    size_t room = 0;
    uint8_t* start = pool.StartAllocation(&room);
    if (start == nullptr) {
        return 0;
    }
    try {
        Stub stub(start, room, arguments...);
        pool.EndAllocation(stub.getSize());
    } catch (const Xbyak::Error&) {
        return 0;
    }
    return reinterpret_cast<uintptr_t>(start);
}

ProjectileImpactHandler ImpactHandler() {
    return &OnProjectileImpact;
}

// The game's own call at the end of the site: 0xE8 and a displacement that reaches the
// projectile-impact routine. The six instructions before it only prepare its arguments; the call
// is what the hook stands in for, so a site whose call goes elsewhere (another runtime, another
// plugin's patch) is not the design's and is left alone.
constexpr uint8_t kRelativeCall = 0xE8;
constexpr size_t kCallLength = 5;

bool SiteHoldsTheGamesCall() {
    const uintptr_t call =
        GameAddress(GameOffset::kProjectileHitSite + GameOffset::kProjectileHitSiteLength) -
        kCallLength;
    uint8_t bytes[kCallLength];
    std::memcpy(bytes, reinterpret_cast<const void*>(call), sizeof bytes);
    int32_t displacement = 0;
    std::memcpy(&displacement, bytes + 1, sizeof displacement);
    const uintptr_t target = call + kCallLength + static_cast<uintptr_t>(int64_t{displacement});
    return bytes[0] == kRelativeCall && target == GameAddress(GameOffset::kProjectileImpactRoutine);
}

}  // namespace

uintptr_t DirectAddress() {
    return directAddress.load();
}

void ReadDirectAddress() {
    // Locational Damage VR may be installed without its branch standing at the site (yet): the
    // displacement would then be read from the game's own instructions and lead anywhere, so
    // only a six-byte branch is followed.
    const uintptr_t site = GameAddress(GameOffset::kProjectileHitSite);
    const auto* bytes = reinterpret_cast<const uint8_t*>(site);
    directAddress.store(bytes[0] == 0xFF && bytes[1] == 0x25 ? ReadBranch6Destination(site) : 0);
    LogMessage("directAddress is %llx", static_cast<unsigned long long>(directAddress.load()));
}

bool SetUpTrampolinePools() {
    g_poolsReady.store(false);
    if (const TrampolineInterface* trampolines = HostTrampolines()) {
        void* branch = trampolines->AllocateFromBranchPool(HostPluginHandle(), kTrampolinePoolSize);
        if (branch == nullptr) {
            LogError(
                "couldn't acquire branch trampoline from SKSE. this is fatal. skipping remainder "
                "of init process.");
            return false;
        }
        BranchPool().Assign(branch, kTrampolinePoolSize);
        void* code = trampolines->AllocateFromLocalPool(HostPluginHandle(), kTrampolinePoolSize);
        if (code == nullptr) {
            LogError(
                "couldn't acquire codegen buffer from SKSE. this is fatal. skipping remainder of "
                "init process.");
            return false;
        }
        CodePool().Assign(code, kTrampolinePoolSize);
        LogMessage("Using new SKSEVR trampoline interface memory pool alloc for codegen buffers.");
    } else {
        void* branch = Host().CreateTrampolineNearImage(kTrampolinePoolSize);
        if (branch == nullptr) {
            LogFatal(
                "[ERROR] couldn't create branch trampoline. this is fatal. skipping remainder of "
                "init process.");
            return false;
        }
        BranchPool().Assign(branch, kTrampolinePoolSize);
        void* code = Host().CreateTrampolineNearImage(kTrampolinePoolSize);
        if (code == nullptr) {
            LogFatal(
                "[ERROR] couldn't create codegen buffer. this is fatal. skipping remainder of init "
                "process.");
            return false;
        }
        CodePool().Assign(code, kTrampolinePoolSize);
        LogMessage("Using legacy SKSE trampoline creation.");
    }
    g_poolsReady.store(true);
    return true;
}

bool TrampolinePoolsReady() {
    return g_poolsReady.load();
}

uintptr_t EmitDirectStub(TrampolinePool& code, ProjectileImpactHandler handler, uintptr_t resume) {
    return Emit<DirectStub>(code, handler, resume);
}

uintptr_t EmitChainedStub(TrampolinePool& code, ProjectileImpactHandler handler,
                          uintptr_t continuation) {
    return Emit<ChainedStub>(code, handler, continuation);
}

void InstallProjectileHookAtDataLoaded() {
    const bool locationalDamage = Knowledge().LocationalDamageInstalled;
    if (locationalDamage) {
        ReadDirectAddress();
    }
    if (!SetUpTrampolinePools()) {
        return;
    }
    if (locationalDamage) {
        return;  // placed later by PerformHooks, chained after Locational Damage VR
    }
    if (!SiteHoldsTheGamesCall()) {
        LogMessage(
            "Game memory: the projectile-hit site does not hold the game's call to its impact "
            "routine; the hook is left out and arrows and spells striking the player stay "
            "silent");
        return;
    }
    const uintptr_t stub =
        EmitDirectStub(CodePool(), ImpactHandler(), GameAddress(GameOffset::kProjectileHitResume));
    // A hook that could not be written is not reported as placed.
    if (stub != 0 && WriteBranch6(GameAddress(GameOffset::kProjectileHitSite), stub)) {
        LogMessage("Code hooked successfully!");
    }
}

void PerformHooks() {
    if (!Knowledge().LocationalDamageInstalled) {
        return;
    }
    if (HostTrampolines() == nullptr) {
        LogMessage("g_trampolineInterface is null");
        return;
    }
    // Without Locational Damage VR's branch there is nothing to continue in: chaining would send
    // every impact to address 0.
    if (!TrampolinePoolsReady() || DirectAddress() == 0) {
        return;
    }
    const uintptr_t stub = EmitChainedStub(CodePool(), ImpactHandler(), DirectAddress());
    if (stub != 0 && WriteBranch6(GameAddress(GameOffset::kProjectileHitSite), stub)) {
        LogMessage("ProjectileHit hook complete");
    }
}

}  // namespace SkyrimVR_Korvane
