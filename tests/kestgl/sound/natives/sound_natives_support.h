// A machine with the module loaded under the manual sound clock, for tests
// that drive the group "Sound" as a script does: sounds made on the default
// channel, WAV and MP3 files written to the scratch folder, and script
// functions that count the reflex calls they get.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dsound/host.h"
#include "dsound/test_hooks.h"
#include "host/host.h"
#include "kernel/faults.h"
#include "kestgl/sound/media_support.h"
#include "sound/sound_buffer.h"
#include "sound/sound_device.h"
#include "sound/sound_object.h"
#ifndef TARK_STUB_TABLE
#include "support/module_support.h"
#endif

namespace sound_natives_test {

using media_support::Bytes;
using tark::Word;

// PCM of a tone: 16-bit samples as media_support makes them, 8-bit ones
// around 128.
inline Bytes TonePcm(int channels, int rate, int bits, int ms) {
    const int frames = static_cast<int>(static_cast<long long>(rate) * ms / 1000);
    if (bits == 16) return media_support::ToBytes(media_support::Tone16(rate, channels, frames));
    Bytes b(static_cast<std::size_t>(frames) * channels);
    for (std::size_t i = 0; i < b.size(); i++)
        b[i] = static_cast<std::uint8_t>(128 + 90 * std::sin(0.3 + 0.11 * static_cast<double>(i)));
    return b;
}

// The device buffer's state as the test hooks see it.
inline ds::test::BufferState State(ds::Buffer* b) {
    ds::test::BufferState s;
    EXPECT_TRUE(ds::test::bufferState(b, &s));
    return s;
}

// A WAV file of a tone in the package folder; answers its name.
inline std::string Wav(const std::string& name, int channels, int rate, int bits, int ms) {
    return media_support::WritePackageFile(
        name, media_support::Wave(channels, static_cast<std::uint32_t>(rate), bits,
                                  TonePcm(channels, rate, bits, ms)));
}
// An MP3 file of a tone (64 kbit/s) in the package folder; answers its name.
inline std::string Mp3(const std::string& name, int channels, int rate, int ms) {
    const int frames = static_cast<int>(static_cast<long long>(rate) * ms / 1000);
    return media_support::WritePackageFile(
        name, media_support::EncodeMp3(media_support::Tone16(rate, channels, frames), rate,
                                       channels, 64));
}

// What a reflex saw: how often it was called, and its last arguments.
struct ReflexCalls {
    int count = 0;
    Word sound = tark::NIL_VALUE;
    Word user = tark::NIL_VALUE;
};

// A line of one character for each 10 ms block of the 16-bit mixed output,
// the one `mark` gives the block's peak.
template <class Mark>
std::string BlockLine(const ds::test::Output& o, Mark mark) {
    const std::size_t frame = o.format.blockAlign, block = frame * o.format.samplesPerSec / 100;
    std::string line;
    for (std::size_t at = 0; block > 0 && at + block <= o.bytes.size(); at += block) {
        int peak = 0;
        for (std::size_t i = at; i + 1 < at + block; i += 2) {
            const auto v = static_cast<std::int16_t>(o.bytes[i] | o.bytes[i + 1] << 8);
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        }
        line += mark(peak);
    }
    return line;
}

// Which blocks hold sound ('#') and which are silent ('.'); the tones play
// far above 64.
inline std::string AudibleBlocks(const ds::test::Output& o) {
    return BlockLine(o, [](int peak) { return peak > 64 ? '#' : '.'; });
}

// Which blocks hold a loud tone ('A', peaks above 4000), a quiet one ('b',
// 300 to 2500) or silence ('.', below 300); '?' for a block between them (a
// fade).
inline std::string ToneLevels(const ds::test::Output& o) {
    return BlockLine(o, [](int peak) {
        return peak > 4000 ? 'A' : peak > 2500 ? '?' : peak > 300 ? 'b' : '.';
    });
}

}  // namespace sound_natives_test

// The host-width build (scripts/tsan) has no machine: the natives' steps
// through the engine.
#ifdef TARK_STUB_TABLE
#include "host_stub/sound_natives_stub.h"
#else
namespace sound_natives_test {

using tark::Root;
using tark::Val;

class SoundNativesTest : public testing_support::ModuleTest {
protected:
    SoundNativesTest() : ModuleTest(testing_support::ModuleOptions{true, false, true}) {}

    void SetUp() override {
        ds::useManualClock();
        ModuleTest::SetUp();
        // Sound names resolve in the package: the scratch folder.
        machine().setEnvText("FirstPack", media_support::ScratchDir());
    }
    void TearDown() override {
        ds::test::recordOutput(false);
        kern::test::clearFaults();
        ModuleTest::TearDown();
    }

    Val channel() { return Val::word(machine().defaultChannel()); }
    static Val V(const Root& r) { return Val::word(r.word()); }

    // A new sound; the test fails when none is made.
    Root create(int flags = 0) {
        tark::CallResult r = call("asSndCreate", {channel(), flags});
        EXPECT_TRUE(tark::IsRef(r.word()));
        return r.value;
    }
    // The word a native left.
    Word word(const char* name, const std::vector<Val>& args) { return call(name, args).word(); }
    // An integer answer (nil as -1000000, which no sound native answers).
    int number(const char* name, const std::vector<Val>& args) {
        const Val v = answer(name, args);
        return v.kind() == Val::Kind::Int ? v.asInt() : -1000000;
    }

    SoundObject* object(const Root& sound) {
        const Word address = machine().fetch(tark::HandleOf(sound.word()), 0);
        return reinterpret_cast<SoundObject*>(static_cast<std::uintptr_t>(address));
    }
    SoundBuffer* buffer(const Root& sound) {
        SoundObject* o = object(sound);
        return o ? o->soundBuffer : nullptr;
    }
    // A sound with the file loaded in that mode; the test fails when it
    // does not load.
    Root loaded(const std::string& path, int mode, int flags = 0) {
        Root s = create(flags);
        EXPECT_EQ(word("asSndLoad", {V(s), path, mode}), s.word()) << path;
        return s;
    }

    // A script function fun [AsSnd u0] u1 that notes its calls.
    Root reflex(ReflexCalls* calls) {
        return Root(machine(),
                    machine().makeFunction(
                        2, [calls](tark::Machine&, const std::vector<Word>& a, Word* result) {
                            calls->count++;
                            calls->sound = a[0];
                            calls->user = a[1];
                            *result = tark::IntValue(0);
                            return 0;
                        }));
    }

    // Device time in 10 ms steps (each waits for the sound threads, with a
    // deadline), then the machine delivers the messages they posted.
    void Run(std::uint32_t ms) {
        ASSERT_TRUE(ds::test::run(ms, 10, 5000));
        machine().pump();
    }
};

}  // namespace sound_natives_test
#endif
