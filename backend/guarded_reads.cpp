#include "backend/guarded_reads.h"

#include <atomic>
#include <cstring>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <ucontext.h>
#endif

// The load routines: each takes (to, from) or (to, from, size) in the platform's argument
// registers, answers 1 when the read succeeded, and has a recovery point that answers 0; the
// handler moves a faulting instruction pointer inside a routine to that routine's recovery point.
extern "C" {
bool korvane_guarded_load1(void* to, const void* from);
bool korvane_guarded_load2(void* to, const void* from);
bool korvane_guarded_load4(void* to, const void* from);
bool korvane_guarded_load8(void* to, const void* from);
bool korvane_guarded_copy(void* to, const void* from, size_t size);
extern const char korvane_guarded_loads_begin[];
extern const char korvane_guarded_loads_end[];
extern const char korvane_guarded_loads_fail[];
extern const char korvane_guarded_copy_begin[];
extern const char korvane_guarded_copy_end[];
extern const char korvane_guarded_copy_fail[];
}

#ifdef _WIN32
// Windows x64: to in rcx, from in rdx, size in r8; rdi and rsi belong to the caller.
asm(R"(
    .text
    .globl korvane_guarded_load1, korvane_guarded_load2, korvane_guarded_load4
    .globl korvane_guarded_load8, korvane_guarded_copy
    .globl korvane_guarded_loads_begin, korvane_guarded_loads_end, korvane_guarded_loads_fail
    .globl korvane_guarded_copy_begin, korvane_guarded_copy_end, korvane_guarded_copy_fail
korvane_guarded_loads_begin:
korvane_guarded_load1:
    movb (%rdx), %al
    movb %al, (%rcx)
    movl $1, %eax
    ret
korvane_guarded_load2:
    movw (%rdx), %ax
    movw %ax, (%rcx)
    movl $1, %eax
    ret
korvane_guarded_load4:
    movl (%rdx), %eax
    movl %eax, (%rcx)
    movl $1, %eax
    ret
korvane_guarded_load8:
    movq (%rdx), %rax
    movq %rax, (%rcx)
    movl $1, %eax
    ret
korvane_guarded_loads_end:
korvane_guarded_loads_fail:
    xorl %eax, %eax
    ret
korvane_guarded_copy:
    pushq %rdi
    pushq %rsi
    movq %rcx, %rdi
    movq %rdx, %rsi
    movq %r8, %rcx
korvane_guarded_copy_begin:
    rep movsb
korvane_guarded_copy_end:
    popq %rsi
    popq %rdi
    movl $1, %eax
    ret
korvane_guarded_copy_fail:
    popq %rsi
    popq %rdi
    xorl %eax, %eax
    ret
)");
#else
// System V x64: to in rdi, from in rsi, size in rdx.
asm(R"(
    .text
    .globl korvane_guarded_load1, korvane_guarded_load2, korvane_guarded_load4
    .globl korvane_guarded_load8, korvane_guarded_copy
    .globl korvane_guarded_loads_begin, korvane_guarded_loads_end, korvane_guarded_loads_fail
    .globl korvane_guarded_copy_begin, korvane_guarded_copy_end, korvane_guarded_copy_fail
    .hidden korvane_guarded_load1, korvane_guarded_load2, korvane_guarded_load4
    .hidden korvane_guarded_load8, korvane_guarded_copy
    .hidden korvane_guarded_loads_begin, korvane_guarded_loads_end, korvane_guarded_loads_fail
    .hidden korvane_guarded_copy_begin, korvane_guarded_copy_end, korvane_guarded_copy_fail
korvane_guarded_loads_begin:
korvane_guarded_load1:
    movb (%rsi), %al
    movb %al, (%rdi)
    movl $1, %eax
    ret
korvane_guarded_load2:
    movw (%rsi), %ax
    movw %ax, (%rdi)
    movl $1, %eax
    ret
korvane_guarded_load4:
    movl (%rsi), %eax
    movl %eax, (%rdi)
    movl $1, %eax
    ret
korvane_guarded_load8:
    movq (%rsi), %rax
    movq %rax, (%rdi)
    movl $1, %eax
    ret
korvane_guarded_loads_end:
korvane_guarded_loads_fail:
    xorl %eax, %eax
    ret
korvane_guarded_copy:
    movq %rdx, %rcx
korvane_guarded_copy_begin:
    rep movsb
korvane_guarded_copy_end:
    movl $1, %eax
    ret
korvane_guarded_copy_fail:
    xorl %eax, %eax
    ret
)");
#endif

namespace SkyrimVR_Korvane::backend {
namespace {

std::atomic<bool> installed{false};
std::atomic<uint64_t> refusedReads{0};

// Where a fault at `at` resumes, or 0 when the fault is not one of the load routines'.
uintptr_t RecoveryFor(uintptr_t at) {
    const auto in = [at](const char* begin, const char* end) {
        return at >= reinterpret_cast<uintptr_t>(begin) && at < reinterpret_cast<uintptr_t>(end);
    };
    if (in(korvane_guarded_loads_begin, korvane_guarded_loads_end)) {
        return reinterpret_cast<uintptr_t>(korvane_guarded_loads_fail);
    }
    if (in(korvane_guarded_copy_begin, korvane_guarded_copy_end)) {
        return reinterpret_cast<uintptr_t>(korvane_guarded_copy_fail);
    }
    return 0;
}

#ifdef _WIN32
LONG CALLBACK OnException(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_IN_PAGE_ERROR) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const uintptr_t recovery = RecoveryFor(exception->ContextRecord->Rip);
    if (recovery == 0) {
        // Not ours: the handlers after this one, and the game's own, decide.
        return EXCEPTION_CONTINUE_SEARCH;
    }
    refusedReads.fetch_add(1, std::memory_order_relaxed);
    exception->ContextRecord->Rip = recovery;
    return EXCEPTION_CONTINUE_EXECUTION;
}

void Install() {
    // First in the list, so a handler that ends the process on any fault never sees ours.
    AddVectoredExceptionHandler(1, &OnException);
}
#else
struct sigaction earlierSegv {};
struct sigaction earlierBus {};

void PassOn(int signal, siginfo_t* info, void* context) {
    const struct sigaction& earlier = signal == SIGBUS ? earlierBus : earlierSegv;
    if ((earlier.sa_flags & SA_SIGINFO) != 0 && earlier.sa_sigaction != nullptr) {
        earlier.sa_sigaction(signal, info, context);
        return;
    }
    if (earlier.sa_handler != SIG_DFL && earlier.sa_handler != SIG_IGN &&
        earlier.sa_handler != nullptr) {
        earlier.sa_handler(signal);
        return;
    }
    // No handler before ours: the fault's default action, by returning to the faulting
    // instruction with the default in place.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
}

void OnFault(int signal, siginfo_t* info, void* context) {
    auto* machine = static_cast<ucontext_t*>(context);
    const uintptr_t recovery =
        RecoveryFor(static_cast<uintptr_t>(machine->uc_mcontext.gregs[REG_RIP]));
    if (recovery == 0) {
        PassOn(signal, info, context);
        return;
    }
    refusedReads.fetch_add(1, std::memory_order_relaxed);
    machine->uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(recovery);
}

void Install() {
    struct sigaction ours {};
    ours.sa_sigaction = &OnFault;
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&ours.sa_mask);
    sigaction(SIGSEGV, &ours, &earlierSegv);
    sigaction(SIGBUS, &ours, &earlierBus);
}
#endif

}  // namespace

void InstallGuardedReads() {
    static std::once_flag once;
    std::call_once(once, [] {
        Install();
        installed.store(true, std::memory_order_release);
    });
}

bool GuardedRead(void* to, const void* from, size_t size) {
    if (!installed.load(std::memory_order_acquire)) {
        std::memcpy(to, from, size);
        return true;
    }
    const auto address = reinterpret_cast<uintptr_t>(from);
    switch (size) {
        case 1:
            return korvane_guarded_load1(to, from);
        case 2:
            if (address % 2 == 0) {
                return korvane_guarded_load2(to, from);
            }
            break;
        case 4:
            if (address % 4 == 0) {
                return korvane_guarded_load4(to, from);
            }
            break;
        case 8:
            if (address % 8 == 0) {
                return korvane_guarded_load8(to, from);
            }
            break;
        default:
            break;
    }
    return korvane_guarded_copy(to, from, size);
}

uint64_t RefusedReadCount() {
    return refusedReads.load(std::memory_order_relaxed);
}

}  // namespace SkyrimVR_Korvane::backend
