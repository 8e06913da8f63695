// Processor features decided once at load: the math classes take their
// four-wide paths by gSseAvailable, the texture upload its two-pixel copy by
// gSse2Available.
#pragma once

#include <cstdint>

#include "host/module_state.h"

int cpuIdHasSse();
int cpuIdHasSse2();
int osRunsSse();  // 1 when a trial SSE instruction executes, 0 when it faults
int osRunsSse2();
bool isSseUsable();
bool isSse2Usable();

// Test hook: replaces the trial instructions (nullptr restores the real ones),
// so a test can make a probe fault as an operating system without SSE would.
using TrialInstruction = void (*)();
void setTrialInstructions(TrialInstruction sse, TrialInstruction sse2);
