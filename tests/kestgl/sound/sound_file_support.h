// A machine with the module loaded, the sound device made under the manual
// clock, and helpers that play a buffer and collect what the device mixed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "dsound/host.h"
#include "dsound/test_hooks.h"
#include "kernel/resources.h"
#include "sound/sound_buffer.h"
#include "sound/sound_device.h"
// The host-width build (scripts/tsan) has no machine: a stub of its own.
#ifdef TARK_STUB_TABLE
#include "host_stub/stub_host.h"
#else
#include "support/module_support.h"
#endif

namespace media_support {

class SoundFileTest : public testing_support::ModuleTest {
protected:
    SoundFileTest() : ModuleTest(testing_support::ModuleOptions{false, false, true}) {}
    void SetUp() override {
        ds::useManualClock();
        ModuleTest::SetUp();
        ASSERT_TRUE(EnsureSoundDevice());
    }
    void TearDown() override {
        ds::test::recordOutput(false);
        kern::clearResources();
        ModuleTest::TearDown();
    }

    // Plays for ms of device time (every wait has its deadline), then
    // delivers the messages the sound threads posted.
    void Run(std::uint32_t ms) {
        ASSERT_TRUE(ds::test::run(ms, 10));
        machine().pump();
    }

    // The mixed output of `ms` of playing, as 16-bit stereo samples.
    std::vector<std::int16_t> Play(SoundBuffer& b, std::uint32_t ms, bool loopIt = false) {
        ds::test::takeOutput();
        ds::test::recordOutput(true);
        EXPECT_TRUE(b.Play(loopIt));
        Run(ms);
        const ds::test::Output out = ds::test::takeOutput();
        ds::test::recordOutput(false);
        std::vector<std::int16_t> s(out.bytes.size() / 2);
        for (std::size_t i = 0; i < s.size(); i++)
            s[i] = static_cast<std::int16_t>(out.bytes[2 * i] | out.bytes[2 * i + 1] << 8);
        return s;
    }
};

// The samples with leading and trailing silence removed.
inline std::vector<std::int16_t> Trimmed(const std::vector<std::int16_t>& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && s[a] == 0) a++;
    while (b > a && s[b - 1] == 0) b--;
    return {s.begin() + static_cast<std::ptrdiff_t>(a), s.begin() + static_cast<std::ptrdiff_t>(b)};
}

}  // namespace media_support
