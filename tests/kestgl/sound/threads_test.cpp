// The sound threads at work while the machine's thread uses their sounds:
// the device plays on a thread of its own (the clock advanced there), so
// each operation of the machine's thread meets the refills of the
// notification threads, and the recorder's copies, as they run. Under
// ThreadSanitizer (scripts/tsan) a race shows here; in every build the
// sounds play on and answer within their bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "kestgl/sound/media_support.h"
#include "kestgl/sound/sound_file_support.h"
#include "sound/file_sound_buffer.h"
#include "sound/memory_sound_buffer.h"
#include "sound/sound_object.h"
#include "sound/sound_recorder.h"
#include "sound/sound_state.h"
#include "sound/time_events.h"

using namespace media_support;

namespace {

// A device playing in real time would move 10 ms at a time; here the clock
// moves as fast as the threads follow, a millisecond at a time.
class PlayingDevice {
public:
    PlayingDevice()
        : thread_([this] {
              while (!stop_.load()) {
                  ds::test::advanceMs(1);
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          }) {}
    ~PlayingDevice() {
        stop_ = true;
        thread_.join();
    }
    PlayingDevice(const PlayingDevice&) = delete;
    PlayingDevice& operator=(const PlayingDevice&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void briefly() { std::this_thread::sleep_for(std::chrono::microseconds(300)); }

class SoundThreads : public SoundFileTest {
protected:
    // The machine's thread at a playing streamed file: the played count,
    // the length and the name asked for, seeks, follow-on files checked,
    // queued and cancelled, the loop flag changed, the frequency set, the
    // time events replaced while it is stopped, and copies made. The sound
    // reaches its follow-on file meanwhile.
    void UseWhilePlaying(FileSoundBuffer& b, const std::string& next, int rounds) {
        // One open file for every use of the name, as the natives hand it on.
        const SoundName nextFile = FileSound(next);
        const std::uint32_t data = b.dataBytes;
        ASSERT_TRUE(b.CreateStreaming(kSoundBaseFlags | ds::BUF_CTRL_FREQUENCY));
        ASSERT_TRUE(b.Restart());
        ASSERT_TRUE(b.Play(true));
        bool switched = false;
        PlayingDevice device;
        for (int i = 0; i < rounds; i++) {
            const std::uint32_t played = b.GetPlayedBytes();
            EXPECT_LE(played, std::max(data, b.dataBytes.load())) << i;
            EXPECT_GT(b.GetLengthMs(), 0u);
            switched = switched || b.Name().path == next;
            // Not after a frequency of 22050 Hz: then the rates differ.
            if (i % 3 == 0) b.CheckCompatible(nextFile);
            if (i % 23 == 0 && i < rounds / 3) {
                // Near the end, so that the follow-on file is reached, or
                // near the start; in the file the played count is in, which
                // is opened again where the refills have switched to the
                // follow-on file already. The last is near the end.
                const std::int64_t end = b.dataBytes;
                b.SetPosition(i / 23 % 2 ? b.BytesFromMs(100) : end - b.BytesFromMs(60),
                              kAsSndBegin);
            }
            // Queued until it is reached; then queued and cancelled.
            if (!switched && i % 7 == 0) b.QueueNext(nextFile);
            if (switched && i % 11 == 0) {
                b.QueueNext(nextFile);
                b.CancelNext();
            }
            if (i % 9 == 0) b.Play(i % 2 == 0 || !switched);
            if (i % 13 == 0) {
                EXPECT_TRUE(b.SetFrequency(i % 2 ? 22050 : 44100));
            }
            if (i % 17 == 0) {
                b.Stop();
                SetTimeEvents(&b, 0x440, {TimeEvent{false, 100}, TimeEvent{true, {}}});
                b.Play(true);
            }
            if (i % 19 == 0) {
                const std::unique_ptr<SoundBuffer> copy(b.Copy());
                ASSERT_NE(copy, nullptr);
                EXPECT_EQ(copy->Kind(), b.Kind());
            }
            machine().pump();
            briefly();
        }
        b.Stop();
        EXPECT_TRUE(switched);
    }
};

std::string toneWave(const std::string& name, int ms) {
    return WriteFile(name, Wave(2, 44100, 16, ToBytes(Tone16(44100, 2, 44100 * ms / 1000))));
}

TEST_F(SoundThreads, AStreamedWaveFileInUseWhileItPlays) {
    const std::string a = toneWave("threads-a.wav", 600), b = toneWave("threads-b.wav", 500);
    WaveFileBuffer w(true);
    ASSERT_TRUE(w.Open(FileSound(a)));
    UseWhilePlaying(w, b, 300);
}

TEST_F(SoundThreads, AStreamedMp3FileInUseWhileItPlays) {
    const std::string a =
        WriteFile("threads-a.mp3", EncodeMp3(Tone16(44100, 2, 26000), 44100, 2, 128));
    const std::string b =
        WriteFile("threads-b.mp3", EncodeMp3(Tone16(44100, 2, 22000), 44100, 2, 128));
    Mp3FileBuffer m(true);
    ASSERT_TRUE(m.Open(FileSound(a)));
    UseWhilePlaying(m, b, 200);
}

// What the machine's thread asks of a stream without taking its buffer's
// lock elsewhere, while the refills switch to the follow-on file: the
// length, and copies of the sound (a copy takes the file's facts).
TEST_F(SoundThreads, TheLengthAndCopiesWhileTheFollowOnFileOpens) {
    // 22050 Hz mono: a ring of 1.7 s, so that the refills, not the first
    // fill, reach the end of the 2.5 s of the first file.
    const std::string a =
        WriteFile("switch-a.mp3", EncodeMp3(Tone16(22050, 1, 55125), 22050, 1, 64));
    const std::string b =
        WriteFile("switch-b.mp3", EncodeMp3(Tone16(22050, 1, 30000), 22050, 1, 64));
    for (bool copies : {false, true}) {
        SCOPED_TRACE(copies ? "copies" : "length");
        Mp3FileBuffer m(true);
        ASSERT_TRUE(m.Open(FileSound(a)));
        ASSERT_TRUE(m.CreateStreaming(kSoundBaseFlags));
        m.QueueNext(FileSound(b));
        ASSERT_TRUE(m.Restart());
        ASSERT_TRUE(m.Play(false));
        {
            PlayingDevice device;
            // Until the played count has passed the switch (with a deadline).
            for (int i = 0; i < 20000 && m.Ring().FollowOnPending(); i++) {
                if (copies) {
                    delete m.Copy();
                } else {
                    EXPECT_GT(m.GetLengthMs(), 0u);
                }
                briefly();
            }
        }
        EXPECT_FALSE(m.Ring().FollowOnPending());
        EXPECT_EQ(m.Name().path, b);
        m.Stop();
    }
}

// Memory sounds fed as they play: a CIRCULAR one loops over its blocks
// (and takes new ones between a stop and a play), a LINEAR one plays each
// once.
TEST_F(SoundThreads, MemorySoundsFedWhileTheyPlay) {
    for (int mode : {kAsSndCircular, kAsSndLinear}) {
        SCOPED_TRACE(mode);
        MemorySoundBuffer m(true);
        ASSERT_TRUE(m.SetFormat(1, 16, 22050, mode));
        const Bytes block = ToBytes(Tone16(22050, 1, 2000));
        ASSERT_TRUE(m.AppendData(block.data(), static_cast<std::uint32_t>(block.size()), 0));
        ASSERT_TRUE(m.CreateStreaming(kSoundBaseFlags));
        ASSERT_TRUE(m.Restart());
        ASSERT_TRUE(m.Play(true));
        PlayingDevice device;
        for (int i = 0; i < 200; i++) {
            if (i % 3 == 0) {
                // A CIRCULAR sound takes blocks while it is stopped.
                if (m.Circular()) m.Stop();
                EXPECT_TRUE(m.AppendData(block.data(), static_cast<std::uint32_t>(block.size()),
                                         i % 2 ? 20 : 0));
                if (m.Circular()) m.Play(true);
            }
            EXPECT_LE(m.GetPlayedBytes(), m.dataBytes.load());
            m.BlockLengths();
            machine().pump();
            briefly();
        }
        m.Stop();
    }
}

std::vector<std::uint32_t>& chunkMessages() {
    static std::vector<std::uint32_t> v;
    return v;
}

int noteChunk(tark::Machine*, tark::Word, tark::Word, tark::Word, tark::Word lParam) {
    chunkMessages().push_back(lParam);
    return 0;
}

// The handler's side of the recorder's copies while the thread captures
// into them.
TEST_F(SoundThreads, RecorderCopiesReadWhileItCaptures) {
    chunkMessages().clear();
    Host().HostSetMessageHandler(gRecBufferMessage, noteChunk);
    SoundRecorder r;
    ASSERT_TRUE(r.Init(1, 8, 8000, 0));
    ASSERT_TRUE(r.CreateBuffer(80, 0));
    ASSERT_TRUE(r.Start());
    std::vector<std::uint8_t> chunk(80);
    int read = 0;
    {
        PlayingDevice device;
        for (int i = 0; i < 300; i++) {
            for (std::size_t k = 0; k < chunk.size(); k++) {
                chunk[k] = static_cast<std::uint8_t>(i + k);
            }
            ds::test::injectCapture(chunk.data(), chunk.size());
            machine().pump();
            for (std::uint32_t lParam : chunkMessages()) {
                if (const std::uint8_t* p = r.ClaimChunk(lParam)) {
                    // The thread captures on; the copy in the handler's
                    // hands stays as it was.
                    const std::vector<std::uint8_t> held(p, p + 80);
                    briefly();
                    EXPECT_TRUE(std::equal(held.begin(), held.end(), p)) << i;
                    r.ReleaseChunk(lParam);
                    read++;
                }
            }
            chunkMessages().clear();
            briefly();
        }
    }
    EXPECT_GT(read, 0);
    r.Stop();
}

}  // namespace
