// A machine with the module loaded under the manual clock, for the recorder
// and the older single player and recorder: reflexes that note their calls,
// capture input made of whole chunks, and time advanced chunk by chunk.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dsound/host.h"
#include "dsound/test_hooks.h"
#include "host/host.h"
#include "kernel/faults.h"
#include "sound/sound_device.h"
// The host-width build (scripts/tsan) has no machine: a stub of its own.
#ifdef TARK_STUB_TABLE
#include "host_stub/stub_host.h"
#else
#include "support/module_support.h"
#endif

namespace recorder_test {

// One call of a reflex: its arguments, with strings read out at once.
struct ReflexCall {
    std::vector<tark::Word> args;
    std::string text;  // the string argument, when there is one
};

class RecorderFixture : public testing_support::ModuleTest {
protected:
    RecorderFixture() : ModuleTest(testing_support::ModuleOptions{true, false, true}) {}

    void SetUp() override {
        ds::useManualClock();
        ds::test::clearCapture();
        ModuleTest::SetUp();
        ASSERT_TRUE(EnsureSoundDevice());
    }
    void TearDown() override {
        kern::test::clearFaults();
        ds::test::enableCallLog(false);
        ModuleTest::TearDown();
        ds::test::clearCapture();
    }

#ifndef TARK_STUB_TABLE
    tark::Val Channel() { return tark::Val::word(machine().defaultChannel()); }

    // A script function of `arity` arguments noting its calls in `calls`
    // (the string at `textAt`, when given) and answering `answer`, or what
    // `answerOf` makes, when given.
    tark::Val Reflex(int arity, std::vector<ReflexCall>* calls, int textAt = -1,
                     std::function<tark::Word(tark::Machine&)> answerOf = nullptr) {
        const tark::Word fn = machine().makeFunction(
            arity, [calls, textAt, answerOf](tark::Machine& m, const std::vector<tark::Word>& a,
                                             tark::Word* out) {
                ReflexCall c{a, {}};
                if (textAt >= 0) c.text = m.stringOf(a[textAt]);
                calls->push_back(c);
                *out = answerOf ? answerOf(m) : tark::NIL_VALUE;
                return 0;
            });
        functions_.emplace_back(machine(), fn);
        return tark::Val::word(fn);
    }
#endif

    // Advances the clock by `ms` in 10 ms steps, the threads idle after each.
    void Advance(std::uint32_t ms) { ASSERT_TRUE(ds::test::run(ms, 10, 5000)); }
    // One 10 ms step, then the machine delivers what was posted.
    void StepAndPump(int steps) {
        for (int i = 0; i < steps; i++) {
            Advance(10);
            machine().pump();
        }
    }

    static void Inject(const std::vector<std::uint8_t>& bytes) {
        ds::test::injectCapture(bytes.data(), bytes.size());
    }
    static ds::test::CaptureState LastCapture() {
        ds::test::CaptureState s;
        const auto all = ds::test::captureBuffers();
        EXPECT_FALSE(all.empty());
        if (!all.empty()) {
            EXPECT_TRUE(ds::test::captureState(all.back(), &s));
        }
        return s;
    }

#ifndef TARK_STUB_TABLE
    std::vector<tark::Root> functions_;
#endif
};

// 8000 Hz, 8 bits, mono: 10 ms is 80 bytes, one chunk per clock step.
inline constexpr int kRate = 8000;
inline constexpr std::size_t kChunk = 80;

// A chunk of 8-bit samples: loud (a square wave of +-64), quiet at a
// constant value, or holding every byte value, zeros first.
inline std::vector<std::uint8_t> LoudChunk(std::size_t n = kChunk) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; i++) v[i] = i % 2 ? 192 : 64;
    return v;
}
inline std::vector<std::uint8_t> ConstantChunk(std::uint8_t value, std::size_t n = kChunk) {
    return std::vector<std::uint8_t>(n, value);
}
inline std::vector<std::uint8_t> NumberedChunk(int k, std::size_t n = kChunk) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; i++) v[i] = static_cast<std::uint8_t>(i % 3 ? k + i : 0);
    return v;
}
inline std::string Text(const std::vector<std::uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

}  // namespace recorder_test
