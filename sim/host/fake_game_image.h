#pragma once

#include <cstddef>
#include <cstdint>

#include "host/game_events.h"

namespace SkyrimVR_Korvane::sim {

// Registers of the game at the projectile-hit site. Tests set them through the site entry; the
// Locational Damage stand-in records them as its code is entered.
struct SiteRegisters {
    uint64_t rax = 0;                     // 0x00
    uint64_t rbx = 0;                     // 0x08 the struck reference
    uint64_t rcx = 0;                     // 0x10 ecx: the integer argument
    uint64_t rdx = 0;                     // 0x18
    uint64_t r8 = 0;                      // 0x20
    uint64_t r9 = 0;                      // 0x28
    uint64_t r10 = 0;                     // 0x30
    uint64_t r11 = 0;                     // 0x38
    uint64_t r13 = 0;                     // 0x40 the impact position
    uint64_t r14 = 0;                     // 0x48 the projectile
    uint64_t rsp = 0;                     // 0x50 recorded only
    uint64_t calls = 0;                   // 0x58 recorded only: how often the recording code ran
    alignas(16) uint8_t xmm[6][16] = {};  // 0x60 xmm0 to xmm5, whole
};
static_assert(offsetof(SiteRegisters, r14) == 0x48);
static_assert(offsetof(SiteRegisters, rsp) == 0x50);
static_assert(offsetof(SiteRegisters, xmm) == 0x60);
static_assert(sizeof(SiteRegisters) == 0xC0);

// What the stand-in of the game's projectile-impact routine saw on its last call.
struct ImpactRoutineRecord {
    uint64_t calls = 0;       // 0x00
    uint64_t projectile = 0;  // 0x08 rcx
    uint64_t target = 0;      // 0x10 rdx
    uint64_t position = 0;    // 0x18 r8
    uint64_t second = 0;      // 0x20 r9
    uint64_t value = 0;       // 0x28 the 32-bit stack argument, widened
    uint64_t flag = 0;        // 0x30 the one-byte stack argument, widened
    uint64_t result = 0;      // 0x38 what it returns (set by the caller)
};
static_assert(sizeof(ImpactRoutineRecord) == 0x40);

// What a stand-in routine of an animation slot saw on its last call.
struct SlotRoutineRecord {
    uint64_t calls = 0;      // 0x00
    uint64_t object = 0;     // 0x08 rcx
    uint64_t eventName = 0;  // 0x10 rdx
    uint64_t result = 0;     // 0x18 what it returns (set by the caller)
};
static_assert(sizeof(SlotRoutineRecord) == 0x20);

// What the game's code after the projectile-impact call saw.
struct ResumeRecord {
    uint64_t reached = 0;  // 0x00 how often it ran
    uint64_t rax = 0;      // 0x08 the call's result, as the game goes on with it
    uint64_t back = 0;     // 0x10 where the resume code goes back to the entry
};

// The stand-in of the game's heap object: how often its allocate and deallocate routines ran.
struct GameHeapRecord {
    uint64_t allocations = 0;
    uint64_t releases = 0;
};

// A stand-in for the game executable's image: 58 MiB (kSize) mapped in this process with the game's
// code at the offsets the plugin patches, assembled for real so hooks are run, not assumed.
//
// - At the projectile-hit site, the game's 27 bytes: the six argument instructions, then a call to
//   the projectile-impact routine. At the resume point, code that notes the call's result and
//   returns to whoever entered the site.
// - At the projectile-impact routine, a stand-in that records its six arguments and returns a
//   chosen value.
// - In the three animation slots, the addresses of recording stand-in routines.
// - At the jump-patch routine, a routine whose source returns 1; its target returns 2.
// - The game's event sources: the script event source holder (answered by the holder routine) and
//   the menu manager (held in its cell), each in the game's layout, with the game heap's routines
//   on which the plugin grows their sink arrays.
//
// Code pages are readable and executable, the slots' table pages only readable, the records
// readable and writable: the plugin's writers must lift protection as they would in the game.
class FakeGameImage {
public:
    // The game's data the plugin reads (up to the setting collections' pointers), then 8 MiB
    // for the records memory mode lays out (WorldMemoryWriter).
    static constexpr size_t kSize = 0x3A00000;

    FakeGameImage();
    ~FakeGameImage();
    FakeGameImage(const FakeGameImage&) = delete;
    FakeGameImage& operator=(const FakeGameImage&) = delete;

    uintptr_t Base() const { return base_; }
    uintptr_t Address(uintptr_t offset) const { return base_ + offset; }

    // Enters the game at the projectile-hit site with the registers of `registers` (rsp, calls
    // ignored), a 16-byte aligned stack with the call's shadow space and argument slots, as the
    // game's own routine would; returns rax as the code after the resume point left it.
    // `siteRsp` receives rsp at the site.
    uint64_t EnterProjectileHitSite(const SiteRegisters& registers, uint64_t* siteRsp = nullptr);
    // The common case: r14 = projectile, rbx = target, r13 = position, ecx = value.
    uint64_t EnterProjectileHitSite(uint64_t projectile, uint64_t target, uint64_t position,
                                    uint32_t value);

    ImpactRoutineRecord& ImpactRoutine();
    SlotRoutineRecord& SlotRoutine(int slot);  // 0 A, 1 B, 2 C
    // The address of the recording routine slot `slot` held when the image was made.
    uintptr_t SlotStandIn(int slot) const { return slotStandIns_[slot]; }
    ResumeRecord& Resume();

    // The holder's four sources and the menu manager's open/close source, in the image.
    GameEventSources ScriptEventSources() const;
    EventSource<MenuOpenCloseEvent>* MenuOpenCloseSource() const;
    GameHeapRecord& GameHeap();

    // Calls the jump-patch routine at its source: 1 as the game has it, 2 once the jump skips to
    // the target.
    int RunJumpPatchSource() const;

private:
    void LayCode();

    uintptr_t base_ = 0;
    uintptr_t entry_ = 0;
    uintptr_t slotStandIns_[3] = {};
};

}  // namespace SkyrimVR_Korvane::sim
