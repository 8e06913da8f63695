#include "host/cpu_features.h"

#include <gtest/gtest.h>

namespace {

void faultingTrial() { __builtin_trap(); }

TEST(CpuFeatures, ProbesAnswerOnThisProcessor) {
    // The build machine runs SSE2 code, so every probe passes.
    EXPECT_EQ(cpuIdHasSse(), 1);
    EXPECT_EQ(cpuIdHasSse2(), 1);
    EXPECT_EQ(osRunsSse(), 1);
    EXPECT_EQ(osRunsSse2(), 1);
    EXPECT_TRUE(isSseUsable());
    EXPECT_TRUE(isSse2Usable());
}

TEST(CpuFeatures, FaultingTrialInstructionAnswersZero) {
    setTrialInstructions(faultingTrial, faultingTrial);
    EXPECT_EQ(osRunsSse(), 0);
    EXPECT_EQ(osRunsSse2(), 0);
    EXPECT_FALSE(isSseUsable());
    EXPECT_FALSE(isSse2Usable());
    setTrialInstructions(nullptr, nullptr);
    EXPECT_EQ(osRunsSse(), 1);
    EXPECT_TRUE(isSse2Usable());
}

}  // namespace
