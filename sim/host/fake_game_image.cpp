#include "sim/host/fake_game_image.h"

#include <xbyak/xbyak.h>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "backend/game_layouts.h"
#include "host/game_addresses.h"
#include "runtime/platform.h"
#include "sim/host/script_machine.h"
#include "sim/host/sim_event_sources.h"
#include "sim/host/world_memory_writer.h"

namespace SkyrimVR_Korvane::sim {
namespace {

// Where the image keeps what is not the game's: its stand-in routines, the site entry and the
// records they write.
constexpr uintptr_t kStandInCode = 0x1000000;
constexpr uintptr_t kSlotStandInStride = 0x100;
constexpr uintptr_t kSiteEntry = 0x1001000;
constexpr uintptr_t kTablesBegin = 0x1500000;  // the slots' read-only tables
constexpr uintptr_t kRecordsBegin = 0x17F0000;
constexpr uintptr_t kImpactRecord = kRecordsBegin;
constexpr uintptr_t kSlotRecords = kRecordsBegin + 0x100;
constexpr uintptr_t kResumeRecord = kRecordsBegin + 0x200;
// The game's heap object and its records of event sources (on the game's heap in the game).
constexpr uintptr_t kHeapRecord = kRecordsBegin + 0x800;
constexpr uintptr_t kHolderRecord = kRecordsBegin + 0x1000;
constexpr uintptr_t kMenuManagerRecord = kHolderRecord + backend::kScriptEventSourceHolderSize;
static_assert(kMenuManagerRecord + backend::kMenuManagerSize <= GameOffset::kMenuManagerSingleton);
// Bytes around the game's code are filled with int3, so a stray jump stops at once.
constexpr uint8_t kTrap = 0xCC;
constexpr size_t kPieceRoom = 0x400;

constexpr uintptr_t kSlotOffsets[3] = {GameOffset::kPlayerAnimationSlot,
                                       GameOffset::kReferenceAnimationSlot,
                                       GameOffset::kActorAnimationSlot};

void* At(uintptr_t address) {
    return reinterpret_cast<void*>(address);
}

// The game's code at the projectile-hit site: its six argument instructions and the call, then
// at the resume point the code that goes on with the result.
struct ProjectileHitSiteCode : Xbyak::CodeGenerator {
    ProjectileHitSiteCode(uintptr_t at, uintptr_t impactRoutine, ResumeRecord* resume)
        : CodeGenerator(kPieceRoom, At(at)) {
        lea(r9, ptr[r13 + 0x0C]);
        mov(byte[rsp + 0x28], 0);
        mov(dword[rsp + 0x20], ecx);
        mov(r8, r13);
        mov(rdx, rbx);
        mov(rcx, r14);
        call(At(impactRoutine));
        // The resume point.
        lock();
        inc(qword[rip + static_cast<void*>(&resume->reached)]);
        mov(qword[rip + static_cast<void*>(&resume->rax)], rax);
        jmp(qword[rip + static_cast<void*>(&resume->back)]);
    }
};

// The projectile-impact routine's stand-in: the game's calling convention, six arguments.
struct ImpactRoutineCode : Xbyak::CodeGenerator {
    ImpactRoutineCode(uintptr_t at, ImpactRoutineRecord* record)
        : CodeGenerator(kPieceRoom, At(at)) {
        lock();
        inc(qword[rip + static_cast<void*>(&record->calls)]);
        mov(qword[rip + static_cast<void*>(&record->projectile)], rcx);
        mov(qword[rip + static_cast<void*>(&record->target)], rdx);
        mov(qword[rip + static_cast<void*>(&record->position)], r8);
        mov(qword[rip + static_cast<void*>(&record->second)], r9);
        mov(eax, dword[rsp + 0x28]);
        mov(qword[rip + static_cast<void*>(&record->value)], rax);
        movzx(eax, byte[rsp + 0x30]);
        mov(qword[rip + static_cast<void*>(&record->flag)], rax);
        mov(rax, qword[rip + static_cast<void*>(&record->result)]);
        ret();
    }
};

// A routine an animation slot names: two arguments, a chosen result.
struct SlotRoutineCode : Xbyak::CodeGenerator {
    SlotRoutineCode(uintptr_t at, SlotRoutineRecord* record) : CodeGenerator(kPieceRoom, At(at)) {
        lock();
        inc(qword[rip + static_cast<void*>(&record->calls)]);
        mov(qword[rip + static_cast<void*>(&record->object)], rcx);
        mov(qword[rip + static_cast<void*>(&record->eventName)], rdx);
        mov(rax, qword[rip + static_cast<void*>(&record->result)]);
        ret();
    }
};

// A game function the simulated host answers in C++: a jump to it, so the plugin's call at the
// game's address runs it with the game's convention.
struct JumpToCode : Xbyak::CodeGenerator {
    JumpToCode(uintptr_t at, const void* target) : CodeGenerator(16, At(at)) {
        mov(rax, reinterpret_cast<uint64_t>(target));
        jmp(rax);
    }
};

// A routine of the game that answers one of its records.
struct ReturnAddressCode : Xbyak::CodeGenerator {
    ReturnAddressCode(uintptr_t at, uintptr_t address) : CodeGenerator(16, At(at)) {
        mov(rax, address);
        ret();
    }
};

// The game heap's allocate and deallocate, in the game's convention: the C heap, which the
// simulated game's own sources use too.
void* KORVANE_GAME_CALL AllocateOnGameHeap(GameHeapRecord* heap, size_t bytes,
                                           int32_t /*alignment*/, bool /*alignmentRequired*/) {
    ++heap->allocations;
    return std::malloc(bytes);
}

void KORVANE_GAME_CALL DeallocateOnGameHeap(GameHeapRecord* heap, void* memory,
                                            bool /*alignmentRequired*/) {
    ++heap->releases;
    std::free(memory);
}

template <class Event>
EventSource<Event>* SourceAt(uintptr_t address) {
    return reinterpret_cast<EventSource<Event>*>(address);
}

// The jump-patch routine's source and target, each a tiny routine of its own.
struct ReturnNumberCode : Xbyak::CodeGenerator {
    ReturnNumberCode(uintptr_t at, int number) : CodeGenerator(16, At(at)) {
        mov(eax, number);
        ret();
    }
};

// Enters the site from C++ (with the game's convention on every platform: rcx the registers, rdx
// where rsp at the site goes) with the stack a routine of the game has there: 16-byte aligned,
// with room for the call's shadow space and its two stack arguments. rdi and rsi are saved too:
// the Windows convention keeps them for the caller.
struct SiteEntryCode : Xbyak::CodeGenerator {
    SiteEntryCode(uintptr_t at, uintptr_t site, ResumeRecord* resume)
        : CodeGenerator(kPieceRoom, At(at)) {
        push(rbx);
        push(rbp);
        push(rdi);
        push(rsi);
        push(r12);
        push(r13);
        push(r14);
        push(r15);
        // Eight pushes leave rsp 8 off a 16-byte boundary. The site is jumped to, not called: in
        // the game it lies inside a routine whose own frame holds the call's shadow space and
        // stack arguments, where a callee may write; nothing of ours may lie there.
        sub(rsp, 0x48);
        mov(rbp, rcx);
        mov(r12, rdx);
        mov(ptr[r12], rsp);
        for (int index = 0; index < 6; ++index) {
            movdqu(Xbyak::Xmm(index), ptr[rbp + offsetof(SiteRegisters, xmm) + 16 * index]);
        }
        mov(rax, ptr[rbp + offsetof(SiteRegisters, rax)]);
        mov(rbx, ptr[rbp + offsetof(SiteRegisters, rbx)]);
        mov(rcx, ptr[rbp + offsetof(SiteRegisters, rcx)]);
        mov(rdx, ptr[rbp + offsetof(SiteRegisters, rdx)]);
        mov(r8, ptr[rbp + offsetof(SiteRegisters, r8)]);
        mov(r9, ptr[rbp + offsetof(SiteRegisters, r9)]);
        mov(r10, ptr[rbp + offsetof(SiteRegisters, r10)]);
        mov(r11, ptr[rbp + offsetof(SiteRegisters, r11)]);
        mov(r13, ptr[rbp + offsetof(SiteRegisters, r13)]);
        mov(r14, ptr[rbp + offsetof(SiteRegisters, r14)]);
        Xbyak::Label back;
        lea(r15, ptr[rip + back]);
        mov(ptr[rip + static_cast<void*>(&resume->back)], r15);
        mov(r15, site);
        jmp(r15);
        L(back);
        add(rsp, 0x48);
        pop(r15);
        pop(r14);
        pop(r13);
        pop(r12);
        pop(rsi);
        pop(rdi);
        pop(rbp);
        pop(rbx);
        ret();
    }
};

}  // namespace

FakeGameImage::FakeGameImage() {
    void* mapped = platform::AllocatePages(kSize, platform::PageAccess::kReadWrite);
    if (mapped == nullptr) {
        throw std::bad_alloc();
    }
    base_ = reinterpret_cast<uintptr_t>(mapped);
    LayCode();
    platform::SetPageAccess(mapped, kTablesBegin, platform::PageAccess::kReadExecute);
    platform::SetPageAccess(At(base_ + kTablesBegin), kRecordsBegin - kTablesBegin,
                            platform::PageAccess::kRead);
}

FakeGameImage::~FakeGameImage() {
    const GameEventSources sources = ScriptEventSources();
    for (EventSourceRecord* source : std::initializer_list<EventSourceRecord*>{
             sources.hit, sources.equip, sources.containerChanged, sources.questStage,
             MenuOpenCloseSource()}) {
        ReleaseEventSource(*source);
    }
    platform::ReleasePages(At(base_), kSize);
}

void FakeGameImage::LayCode() {
    new (At(base_ + kImpactRecord)) ImpactRoutineRecord();
    new (At(base_ + kResumeRecord)) ResumeRecord();
    new (At(base_ + kHeapRecord)) GameHeapRecord();

    std::memset(At(base_ + GameOffset::kProjectileHitSite - 0x40), kTrap, 0x80);
    ProjectileHitSiteCode site(Address(GameOffset::kProjectileHitSite),
                               Address(GameOffset::kProjectileImpactRoutine), &Resume());
    ImpactRoutineCode impact(Address(GameOffset::kProjectileImpactRoutine), &ImpactRoutine());

    for (int slot = 0; slot < 3; ++slot) {
        new (&SlotRoutine(slot)) SlotRoutineRecord();
        slotStandIns_[slot] = Address(kStandInCode + kSlotStandInStride * slot);
        SlotRoutineCode code(slotStandIns_[slot], &SlotRoutine(slot));
        const uint64_t routine = slotStandIns_[slot];
        std::memcpy(At(Address(kSlotOffsets[slot])), &routine, sizeof routine);
    }

    std::memset(At(Address(GameOffset::kJumpPatchRoutine)), kTrap, 0x400);
    ReturnNumberCode source(Address(GameOffset::kJumpPatchSource), 1);
    ReturnNumberCode target(Address(GameOffset::kJumpPatchTarget), 2);

    // The game's string cache and frame functions the script functions call.
    JumpToCode construct(Address(GameOffset::kFixedStringConstruct),
                         reinterpret_cast<const void*>(&game_functions::ConstructFixedString));
    JumpToCode release(Address(GameOffset::kFixedStringRelease),
                       reinterpret_cast<const void*>(&game_functions::ReleaseFixedString));
    JumpToCode page(Address(GameOffset::kStackGetPageForFrame),
                    reinterpret_cast<const void*>(&game_functions::GetPageForFrame));
    JumpToCode variable(Address(GameOffset::kStackGetFrameVariable),
                        reinterpret_cast<const void*>(&game_functions::GetFrameVariable));
    // The game's functions the built-in backend calls, answered from memory mode's records.
    JumpToCode lookupForm(Address(GameOffset::kLookupFormById),
                          reinterpret_cast<const void*>(&memory_functions::LookupFormById));
    JumpToCode lookupReference(
        Address(GameOffset::kLookupReferenceByHandle),
        reinterpret_cast<const void*>(&memory_functions::LookupReferenceByHandle));
    JumpToCode createHandle(
        Address(GameOffset::kCreateReferenceHandle),
        reinterpret_cast<const void*>(&memory_functions::CreateReferenceHandle));
    JumpToCode actorValueName(
        Address(GameOffset::kLookupActorValueByName),
        reinterpret_cast<const void*>(&memory_functions::LookupActorValueByName));
    JumpToCode cast(Address(GameOffset::kDynamicCast),
                    reinterpret_cast<const void*>(&memory_functions::DynamicCast));
    JumpToCode hostile(Address(GameOffset::kActorIsHostileToActor),
                       reinterpret_cast<const void*>(&memory_functions::IsHostileToActor));
    // The native-function routines the stand-in machine never calls: a call stops at once.
    for (uintptr_t routine : {GameOffset::kNativeFunctionGetParam, GameOffset::kNativeFunctionCall,
                              GameOffset::kNativeFunctionGetSourceFilename,
                              GameOffset::kNativeFunctionGetVarNameForStackIndex}) {
        std::memset(At(Address(routine)), kTrap, 0x10);
    }

    // The game's event sources, empty as the game makes them, and the heap their arrays grow on.
    ReturnAddressCode holder(Address(GameOffset::kScriptEventSourceHolderGetSingleton),
                             Address(kHolderRecord));
    for (size_t offset :
         {backend::kHolderHitSource, backend::kHolderEquipSource,
          backend::kHolderContainerChangedSource, backend::kHolderQuestStageSource}) {
        new (At(Address(kHolderRecord + offset))) EventSourceRecord();
    }
    new (At(Address(kMenuManagerRecord + backend::kMenuManagerOpenCloseSource)))
        EventSourceRecord();
    const uint64_t menuManager = Address(kMenuManagerRecord);
    std::memcpy(At(Address(GameOffset::kMenuManagerSingleton)), &menuManager, sizeof menuManager);
    ReturnAddressCode heap(Address(GameOffset::kMemoryManagerGetSingleton), Address(kHeapRecord));
    JumpToCode allocate(Address(GameOffset::kMemoryManagerAllocate),
                        reinterpret_cast<const void*>(&AllocateOnGameHeap));
    JumpToCode deallocate(Address(GameOffset::kMemoryManagerDeallocate),
                          reinterpret_cast<const void*>(&DeallocateOnGameHeap));

    entry_ = Address(kSiteEntry);
    SiteEntryCode entry(entry_, Address(GameOffset::kProjectileHitSite), &Resume());
}

uint64_t FakeGameImage::EnterProjectileHitSite(const SiteRegisters& registers, uint64_t* siteRsp) {
    using Entry = uint64_t(KORVANE_GAME_CALL*)(const SiteRegisters*, uint64_t*);
    uint64_t rsp = 0;
    const uint64_t result = reinterpret_cast<Entry>(entry_)(&registers, &rsp);
    if (siteRsp != nullptr) {
        *siteRsp = rsp;
    }
    return result;
}

uint64_t FakeGameImage::EnterProjectileHitSite(uint64_t projectile, uint64_t target,
                                               uint64_t position, uint32_t value) {
    SiteRegisters registers;
    registers.r14 = projectile;
    registers.rbx = target;
    registers.r13 = position;
    registers.rcx = value;
    return EnterProjectileHitSite(registers);
}

ImpactRoutineRecord& FakeGameImage::ImpactRoutine() {
    return *static_cast<ImpactRoutineRecord*>(At(base_ + kImpactRecord));
}

SlotRoutineRecord& FakeGameImage::SlotRoutine(int slot) {
    return static_cast<SlotRoutineRecord*>(At(base_ + kSlotRecords))[slot];
}

ResumeRecord& FakeGameImage::Resume() {
    return *static_cast<ResumeRecord*>(At(base_ + kResumeRecord));
}

GameEventSources FakeGameImage::ScriptEventSources() const {
    const uintptr_t holder = Address(kHolderRecord);
    return GameEventSources{
        SourceAt<TESHitEvent>(holder + backend::kHolderHitSource),
        SourceAt<TESEquipEvent>(holder + backend::kHolderEquipSource),
        SourceAt<TESContainerChangedEvent>(holder + backend::kHolderContainerChangedSource),
        SourceAt<TESQuestStageEvent>(holder + backend::kHolderQuestStageSource),
    };
}

EventSource<MenuOpenCloseEvent>* FakeGameImage::MenuOpenCloseSource() const {
    return SourceAt<MenuOpenCloseEvent>(Address(kMenuManagerRecord) +
                                        backend::kMenuManagerOpenCloseSource);
}

GameHeapRecord& FakeGameImage::GameHeap() {
    return *static_cast<GameHeapRecord*>(At(base_ + kHeapRecord));
}

int FakeGameImage::RunJumpPatchSource() const {
    using Routine = int (*)();
    return reinterpret_cast<Routine>(Address(GameOffset::kJumpPatchSource))();
}

}  // namespace SkyrimVR_Korvane::sim
