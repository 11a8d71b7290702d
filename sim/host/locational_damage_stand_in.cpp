/*
 * Redirects the projectile-hit site of the fake image into generated code. The constructor lays a
 * register record, two pointer cells and the code in one block near the site, then writes a
 * six-byte indirect jump over the site. Once entered, the code records the registers, calls the
 * projectile-impact routine with arguments built from them, and jumps to the resume point.
 */
#include "sim/host/locational_damage_stand_in.h"

#include <xbyak/xbyak.h>
#include <cstring>
#include <new>
#include <stdexcept>

#include "host/game_addresses.h"
#include "runtime/platform.h"

namespace SkyrimVR_Korvane::sim {
namespace {

// The record fills 0x000 to 0x0BF, so the resume cell can start right behind it at 0x0C0.
constexpr size_t kBlockSize = 0x1000;
constexpr uintptr_t kArrivalOffset = 0x000;
constexpr uintptr_t kResumeCellOffset = 0x0C0;
constexpr uintptr_t kOwnCellOffset = 0x0C8;
constexpr uintptr_t kCodeOffset = 0x100;
constexpr intptr_t kCellBeforeSite = -10;

void* At(uintptr_t address) {
    return reinterpret_cast<void*>(address);
}

struct ArrivalCode : Xbyak::CodeGenerator {
    ArrivalCode(uintptr_t at, SiteRegisters* arrival, uintptr_t impactRoutine, uint64_t* resume)
        : CodeGenerator(kBlockSize - kCodeOffset, At(at)) {
        auto field = [&](size_t offset) {
            return qword[rip + static_cast<void*>(reinterpret_cast<uint8_t*>(arrival) + offset)];
        };
        // Registers are stored before any is reused: rax, rcx, rdx, r8 and r9 are all overwritten
        // below.
        mov(field(offsetof(SiteRegisters, rax)), rax);
        mov(field(offsetof(SiteRegisters, rbx)), rbx);
        mov(field(offsetof(SiteRegisters, rcx)), rcx);
        mov(field(offsetof(SiteRegisters, rdx)), rdx);
        mov(field(offsetof(SiteRegisters, r8)), r8);
        mov(field(offsetof(SiteRegisters, r9)), r9);
        mov(field(offsetof(SiteRegisters, r10)), r10);
        mov(field(offsetof(SiteRegisters, r11)), r11);
        mov(field(offsetof(SiteRegisters, r13)), r13);
        mov(field(offsetof(SiteRegisters, r14)), r14);
        mov(field(offsetof(SiteRegisters, rsp)), rsp);
        for (int index = 0; index < 6; ++index) {
            movdqu(xword[rip + static_cast<void*>(arrival->xmm[index])], Xbyak::Xmm(index));
        }
        lock();
        inc(field(offsetof(SiteRegisters, calls)));
        // The site's own work.
        lea(r9, ptr[r13 + 0x0C]);
        mov(byte[rsp + 0x28], 0);
        // ecx must reach its stack slot before rcx takes the projectile.
        mov(dword[rsp + 0x20], ecx);
        mov(r8, r13);
        mov(rdx, rbx);
        mov(rcx, r14);
        mov(rax, impactRoutine);
        call(rax);
        // Jumping through memory leaves rax, the routine's result, intact for the resume code.
        jmp(qword[rip + static_cast<void*>(resume)]);
    }
};

}  // namespace

LocationalDamageStandIn::LocationalDamageStandIn(FakeGameImage& image, CellPlacement placement) {
    const uintptr_t site = image.Address(GameOffset::kProjectileHitSite);
    void* block = platform::AllocateExecutableNear(site, kBlockSize);
    if (block == nullptr) {
        // Thrown before the image is touched, so a failed allocation leaves the site as it was.
        throw std::runtime_error("no memory near the game image for Locational Damage VR");
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(block);
    arrival_ = new (At(base + kArrivalOffset)) SiteRegisters();
    auto* resume = static_cast<uint64_t*>(At(base + kResumeCellOffset));
    *resume = image.Address(GameOffset::kProjectileHitResume);
    code_ = base + kCodeOffset;
    ArrivalCode code(code_, arrival_, image.Address(GameOffset::kProjectileImpactRoutine), resume);

    cell_ = placement == CellPlacement::kOwnMemory ? base + kOwnCellOffset : site + kCellBeforeSite;
    // The jump counts from the end of its six bytes: a cell at site - 10 gives -10 - 6 = -16.
    const int32_t displacement = static_cast<int32_t>(cell_ - (site + 6));
    uint8_t branch[6] = {0xFF, 0x25};
    std::memcpy(branch + 2, &displacement, sizeof displacement);
    // The cell may lie in the game's code pages, so both writes lift their protection.
    {
        // The cell is filled before the branch that reads it exists.
        platform::ScopedWritableMemory writable(At(cell_), sizeof(uint64_t));
        const uint64_t destination = code_;
        std::memcpy(At(cell_), &destination, sizeof destination);
    }
    platform::ScopedWritableMemory writable(At(site), sizeof branch);
    std::memcpy(At(site), branch, sizeof branch);
}

}  // namespace SkyrimVR_Korvane::sim
