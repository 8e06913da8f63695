/*
 * Decides whether SSE and SSE2 are usable: CPUID must report the feature, and a trial instruction
 * must then run without a fault. The trial is called through a replaceable pointer, under
 * temporary signal handlers that jump back into the probe. The jump buffer and the handlers are
 * shared by the whole process, so two probes must not overlap.
 */
#include "host/cpu_features.h"

#include <cpuid.h>
#include <setjmp.h>
#include <signal.h>

namespace {

__attribute__((target("sse"))) void trialSse() {
    __asm__ volatile("xorps %%xmm0, %%xmm0" ::: "xmm0");
}
__attribute__((target("sse2"))) void trialSse2() {
    __asm__ volatile("xorpd %%xmm0, %%xmm0" ::: "xmm0");
}

TrialInstruction gSseTrial = trialSse;
TrialInstruction gSse2Trial = trialSse2;

sigjmp_buf gProbeJump;
void onFault(int) { siglongjmp(gProbeJump, 1); }

// Runs one trial under a guard: a fault of the instruction answers 0.
int runGuarded(TrialInstruction trial) {
    struct sigaction guard = {}, oldIll = {}, oldSegv = {};
    guard.sa_handler = onFault;
    sigemptyset(&guard.sa_mask);
    sigaction(SIGILL, &guard, &oldIll);
    sigaction(SIGSEGV, &guard, &oldSegv);
    volatile int ok = 0;
    // The 1 saves the signal mask, so the jump out of the handler also unblocks the signal that
    // was being handled.
    if (sigsetjmp(gProbeJump, 1) == 0) {
        trial();
        ok = 1;
    }
    sigaction(SIGILL, &oldIll, nullptr);
    sigaction(SIGSEGV, &oldSegv, nullptr);
    return ok;
}

int featureBit(int bit) {
    unsigned a, b, c, d;
    if (!__get_cpuid(0, &a, &b, &c, &d)) return 0;  // no identification instruction
    if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
    return (d >> bit) & 1u;
}

}  // namespace

int CpuIdHasSse() { return featureBit(25); }
int CpuIdHasSse2() { return featureBit(26); }
int OsRunsSse() { return runGuarded(gSseTrial); }
int OsRunsSse2() { return runGuarded(gSse2Trial); }
// The trial is run only when CPUID reports the feature.
bool IsSseUsable() { return CpuIdHasSse() && OsRunsSse(); }
bool IsSse2Usable() { return CpuIdHasSse2() && OsRunsSse2(); }

void SetTrialInstructions(TrialInstruction sse, TrialInstruction sse2) {
    gSseTrial = sse ? sse : trialSse;
    gSse2Trial = sse2 ? sse2 : trialSse2;
}
