// Processor features decided once at load: the math classes take their
// four-wide paths by gSseAvailable, the texture upload its two-pixel copy by
// gSse2Available.
#pragma once

#include <cstdint>

#include "host/module_state.h"

int CpuIdHasSse();
int CpuIdHasSse2();
int OsRunsSse();  // 1 when a trial SSE instruction executes, 0 when it faults
int OsRunsSse2();
bool IsSseUsable();
bool IsSse2Usable();

// Test hook: replaces the trial instructions (nullptr restores the real ones),
// so a test can make a probe fault as an operating system without SSE would.
using TrialInstruction = void (*)();
void SetTrialInstructions(TrialInstruction sse, TrialInstruction sse2);
