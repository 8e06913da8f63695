// A machine with the module loaded and the sound device made under the
// manual clock, the sound messages collected as the machine delivers them,
// and a buffer kind fed from named byte arrays.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dsound/host.h"
#include "dsound/test_hooks.h"
#include "host/host.h"
#include "kernel/faults.h"
#include "kestgl/sound/pcm_bytes_support.h"
#include "sound/file_sound_buffer.h"
#include "sound/pcm.h"
#include "sound/pcm_source.h"
#include "sound/sound_buffer.h"
#include "sound/sound_device.h"
#include "sound/sound_object.h"
#include "sound/sound_state.h"
// The host-width build (scripts/tsan) has no machine: a stub of its own.
#ifdef TARK_STUB_TABLE
#include "host_stub/stub_host.h"
#else
#include "support/module_support.h"
#endif

namespace sound_test {

struct Posted {
    tark::Word message;
    tark::Word wParam;
};

inline std::vector<Posted>& posted() {
    static std::vector<Posted> list;
    return list;
}

// The machine hands a handler its wParam and lParam only: one handler per
// message, which notes the message it stands for.
template <std::uint32_t* Message>
int collect(tark::Machine*, tark::Word, tark::Word, tark::Word wParam, tark::Word) {
    posted().push_back({*Message, wParam});
    return 0;
}

// The sources a ToneBuffer opens, by name.
inline std::map<std::string, std::vector<std::uint8_t>>& files() {
    static std::map<std::string, std::vector<std::uint8_t>> f;
    return f;
}

// 44.1 kHz mono 8-bit, the device's own rate, so the play cursor moves by
// exactly 441 bytes in 10 ms; one millisecond is 44 bytes; chunks of 10 ms.
inline constexpr std::uint32_t kRate = 44100;
inline constexpr std::uint32_t kFade = 44;
inline constexpr std::uint32_t kChunk = 441;
inline constexpr std::uint32_t kRing = kChunk * kStreamChunks;

// A file source reading a named array of PCM bytes.
class ToneSource final : public BytesReader<FileSource> {
public:
    ToneSource() = default;
    // A copy reads from the start, as a file reopened.
    ToneSource(const ToneSource& s) : BytesReader(s) { pos = 0; }

    bool Open(const SoundName& file) override {
        auto it = files().find(file.path);
        if (it == files().end()) return false;
        data = it->second;
        pos = 0;
        name_ = file;
        SetFormat(PcmFormat(1, 8, kRate));
        dataBytes_ = static_cast<std::uint32_t>(data.size());
        chunkBytes_ = kChunk;
        mark_ = {format_, 0, dataBytes_, 0};
        return true;
    }
    // Takes any layout: the tests' files share the one format.
    bool OpenNext(const SoundName& file, const ds::WaveFormat*) override {
        auto it = files().find(file.path);
        if (it == files().end()) return false;
        data = it->second;
        pos = 0;
        name_ = file;
        dataBytes_ = static_cast<std::uint32_t>(data.size());
        mark_ = {format_, 0, dataBytes_, 0};
        return true;
    }
    bool FormatOf(const SoundName&, ds::WaveFormat*) override { return false; }
    // The named array is there, as long as it was.
    bool StillHolds(const SoundName& file, const FileMark& mark) override {
        auto it = files().find(file.path);
        return it != files().end() && it->second.size() == mark.dataBytes;
    }
    int Read(std::uint8_t* dest, std::uint32_t n) override {
        return failReads ? -1 : BytesReader::Read(dest, n);
    }

    std::atomic<bool> failReads{false};
};

// A file kind playing a ToneSource.
class ToneBuffer final : public FileSoundBuffer {
public:
    ToneBuffer() : FileSoundBuffer(SourceKind::None, true) { SetFile(source); }
    ToneBuffer(const ToneBuffer& s) : FileSoundBuffer(s), source(s.source) { SetFile(source); }
    ~ToneBuffer() override { Shutdown(); }
    SoundBuffer* Copy() const override { return new ToneBuffer(*this); }

    ToneSource source;
};

inline std::vector<std::uint8_t> ramp(std::size_t n, int period = 251) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; i++) v[i] = static_cast<std::uint8_t>(i % period);
    return v;
}

class SoundTest : public testing_support::ModuleTest {
protected:
    SoundTest() : ModuleTest(testing_support::ModuleOptions{false, false, true}) {}

    void SetUp() override {
        ds::useManualClock();
        ModuleTest::SetUp();
        posted().clear();
        files().clear();
        // The natives' own handlers come with them; here the messages are
        // collected.
        Host().HostSetMessageHandler(gSoundTimeMessage, collect<&gSoundTimeMessage>);
        Host().HostSetMessageHandler(gSoundNextMessage, collect<&gSoundNextMessage>);
        if (makeDevice) {
            ASSERT_TRUE(EnsureSoundDevice());
        }
    }
    void TearDown() override {
        kern::test::clearFaults();
        ModuleTest::TearDown();
    }

    // Advances the clock in 10 ms steps, letting the threads finish after
    // each step, then delivers the posted messages.
    void Play(std::uint32_t ms) {
        ASSERT_TRUE(ds::test::run(ms, 10, 5000));
        machine().pump();
    }
    int Count(tark::Word message, tark::Word wParam) const {
        int n = 0;
        for (const Posted& p : posted()) n += p.message == message && p.wParam == wParam;
        return n;
    }
    static ds::test::BufferState State(ds::Buffer* b) {
        ds::test::BufferState s;
        EXPECT_TRUE(ds::test::bufferState(b, &s));
        return s;
    }
    static std::vector<std::uint8_t> Ring(ds::Buffer* b) {
        const ds::test::BufferState s = State(b);
        return std::vector<std::uint8_t>(s.memory, s.memory + s.bytes);
    }

    bool makeDevice = true;
};

}  // namespace sound_test
