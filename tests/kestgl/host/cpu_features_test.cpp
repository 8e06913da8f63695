/*
 * Checks the SSE and SSE2 probes on the running processor, then with a trial instruction that
 * traps.
 */
#include "host/cpu_features.h"

#include <gtest/gtest.h>

namespace {

void faultingTrial() { __builtin_trap(); }

TEST(CpuFeatures, ProbesAnswerOnThisProcessor) {
    // The build machine runs SSE2 code, so every probe passes.
    EXPECT_EQ(CpuIdHasSse(), 1);
    EXPECT_EQ(CpuIdHasSse2(), 1);
    EXPECT_EQ(OsRunsSse(), 1);
    EXPECT_EQ(OsRunsSse2(), 1);
    EXPECT_TRUE(IsSseUsable());
    EXPECT_TRUE(IsSse2Usable());
}

TEST(CpuFeatures, FaultingTrialInstructionAnswersZero) {
    // The trap must be caught inside the probe; otherwise it would end the test program.
    SetTrialInstructions(faultingTrial, faultingTrial);
    EXPECT_EQ(OsRunsSse(), 0);
    EXPECT_EQ(OsRunsSse2(), 0);
    EXPECT_FALSE(IsSseUsable());
    EXPECT_FALSE(IsSse2Usable());
    // Null brings back the real trials, so the replacement does not outlast this test.
    SetTrialInstructions(nullptr, nullptr);
    EXPECT_EQ(OsRunsSse(), 1);
    EXPECT_TRUE(IsSse2Usable());
}

}  // namespace
