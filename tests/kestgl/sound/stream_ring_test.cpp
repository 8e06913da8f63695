// The stream ring alone, on a device buffer of memory that a test plays by
// hand: the bytes that play at each pass end, at loop points, at the end of
// the data, and after a loop is left, with the played count at each step.
#include "sound/stream_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kestgl/sound/pcm_bytes_support.h"
#include "sound/buffer_shared.h"
#include "sound/pcm.h"
#include "sound/pcm_source.h"

namespace {

// 8 chunks of 100 bytes, 8-bit mono: one byte a sample frame.
constexpr std::uint32_t kChunk = 100;
constexpr std::uint32_t kRing = kChunk * kStreamChunks;
constexpr std::uint8_t kSilence = 0x80;

// A device buffer that is only memory, a play cursor the test moves and a
// playing flag. Locks answer the memory itself, split at the ring's end.
class MemoryRing final : public ds::Buffer {
public:
    MemoryRing() : memory(kRing, kSilence) {}

    kern::Result queryInterface(kern::InterfaceId, void** out) override {
        if (out) *out = nullptr;
        return kern::ERR_NO_INTERFACE;
    }
    std::uint32_t addRef() override { return 1; }
    std::uint32_t release() override { return 1; }
    ds::Result getCaps(ds::BufferCaps*) override { return ds::ERR_UNSUPPORTED; }
    ds::Result getCurrentPosition(std::uint32_t* play, std::uint32_t* write) override {
        if (play) *play = cursor;
        if (write) *write = cursor;
        return ds::OK;
    }
    ds::Result getFormat(ds::WaveFormat*, std::uint32_t, std::uint32_t*) override {
        return ds::ERR_UNSUPPORTED;
    }
    ds::Result getVolume(std::int32_t*) override { return ds::ERR_UNSUPPORTED; }
    ds::Result getPan(std::int32_t*) override { return ds::ERR_UNSUPPORTED; }
    ds::Result getFrequency(std::uint32_t*) override { return ds::ERR_UNSUPPORTED; }
    ds::Result getStatus(std::uint32_t* status) override {
        *status = playing ? ds::STATUS_PLAYING : 0;
        return ds::OK;
    }
    ds::Result lock(std::uint32_t offset, std::uint32_t bytes, void** p1, std::uint32_t* l1,
                    void** p2, std::uint32_t* l2, std::uint32_t) override {
        if (offset >= kRing || bytes == 0 || bytes > kRing) return ds::ERR_INVALID_PARAM;
        const std::uint32_t first = std::min(bytes, kRing - offset);
        *p1 = memory.data() + offset;
        *l1 = first;
        if (!p2 || !l2) return ds::OK;
        *p2 = first < bytes ? memory.data() : nullptr;
        *l2 = bytes - first;
        return ds::OK;
    }
    ds::Result play(std::uint32_t, std::uint32_t, std::uint32_t) override {
        playing = true;
        return ds::OK;
    }
    ds::Result setCurrentPosition(std::uint32_t position) override {
        if (position >= kRing) return ds::ERR_INVALID_PARAM;
        cursor = position;
        return ds::OK;
    }
    ds::Result setFormat(const ds::WaveFormat*) override { return ds::ERR_INVALID_CALL; }
    ds::Result setVolume(std::int32_t) override { return ds::ERR_UNSUPPORTED; }
    ds::Result setPan(std::int32_t) override { return ds::ERR_UNSUPPORTED; }
    ds::Result setFrequency(std::uint32_t) override { return ds::ERR_UNSUPPORTED; }
    ds::Result stop() override {
        playing = false;
        return ds::OK;
    }
    ds::Result unlock(void*, std::uint32_t, void*, std::uint32_t) override { return ds::OK; }
    ds::Result restore() override { return ds::OK; }

    std::vector<std::uint8_t> memory;
    std::uint32_t cursor = 0;
    bool playing = false;
};

// Never the silence byte, and of a period that no ring offset repeats: a
// stale byte shows.
std::vector<std::uint8_t> pattern(std::uint32_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::uint32_t i = 0; i < n; i++) v[i] = static_cast<std::uint8_t>(1 + i % 127);
    return v;
}

struct RingCase {
    const char* what;
    std::uint32_t bytes;     // the data's length
    bool loop;               // as the ring is filled
    std::uint32_t startAt;   // a seek before the play; 0 for none
    std::uint32_t step;      // bytes the cursor moves between looks
    std::uint32_t play;      // bytes played at most
    std::uint32_t changeAt;  // bytes played when the loop flag changes; 0 for never
};

void PrintTo(const RingCase& c, std::ostream* os) { *os << c.what; }

// What plays: the data from `startAt`, again from its start at each end the
// loop flag (as it is then) repeats, silence after an end it does not.
struct Expected {
    const std::vector<std::uint8_t>& data;
    bool loop;
    std::uint32_t pos;
    bool ended = false;

    std::uint8_t Next() {
        if (!ended && pos == data.size()) {
            if (loop) {
                pos = 0;
            } else {
                ended = true;
            }
        }
        return ended ? kSilence : data[pos++];
    }
    // The data has played to an end that the loop flag does not repeat.
    bool Ended() const { return ended || (!loop && pos == data.size()); }
    // The played count of the current pass.
    std::uint32_t Played() const { return loop && pos == data.size() ? 0 : pos; }
};

class RingTable : public ::testing::TestWithParam<RingCase> {
protected:
    RingTable() : shared(SourceKind::Wave, SoundPost{}), ring(shared, 0) {}

    void SetUp() override {
        const RingCase& c = GetParam();
        source.data = pattern(c.bytes);
        shared.dsBuffer = &device;
        shared.dsBytes = kRing;
        shared.chunkBytes = kChunk;
        shared.streaming = 1;
        shared.SetPcmFormat(PcmFormat(1, 8, 44100));
        shared.dataBytes = c.bytes;
        shared.loop = c.loop ? 1 : 0;
        ring.SetSource(&source, nullptr);
    }

    // Moves the cursor `step` bytes, noting what played; then the chunk
    // events the cursor passed, as the notification thread takes them.
    void Step(std::uint32_t step, std::vector<std::uint8_t>* out) {
        int events = 0;
        for (std::uint32_t i = 0; i < step; i++) {
            out->push_back(device.memory[device.cursor]);
            events += (device.cursor + 1) % kChunk == 0;
            device.cursor = (device.cursor + 1) % kRing;
        }
        for (int e = 0; e < events; e++) {
            ASSERT_TRUE(ring.StreamUpdate());
            std::int64_t movedTo = -1;
            ring.GetPlayedBytes(&movedTo);
        }
    }

    MemoryRing device;
    BytesReader<PcmSource> source;
    BufferShared shared;
    StreamRing ring;
};

TEST_P(RingTable, PlaysTheDataAsItsEndsSay) {
    const RingCase& c = GetParam();
    if (c.startAt > 0) {
        ASSERT_TRUE(ring.SeekTo(c.startAt, c.bytes));
        device.cursor = c.startAt % kRing;
    } else {
        ASSERT_TRUE(ring.FillFromStart());
    }
    device.playing = true;
    shared.shouldPlay = 1;
    Expected expected{source.data, c.loop, c.startAt};
    std::vector<std::uint8_t> out, want;
    while (device.playing && out.size() < c.play) {
        if (c.changeAt > 0 && out.size() >= c.changeAt && expected.loop == c.loop) {
            // What asSndPlay does with the other loop flag.
            shared.loop = c.loop ? 0 : 1;
            expected.loop = !c.loop;
            BusyGuard guard(shared.busy);
            ring.ContinueAtDataEnd();
        }
        const std::size_t before = out.size();
        Step(c.step, &out);
        for (std::size_t i = before; i < out.size(); i++) want.push_back(expected.Next());
        std::int64_t movedTo = -1;
        const std::uint32_t played = ring.GetPlayedBytes(&movedTo);
        if (device.playing) {
            ASSERT_EQ(played, expected.Played()) << "after " << out.size() << " bytes";
        }
    }
    // Each pass whole, each byte where the data has it.
    const auto at = std::mismatch(out.begin(), out.end(), want.begin());
    ASSERT_TRUE(at.first == out.end()) << "byte " << (at.first - out.begin()) << " played "
                                       << int{*at.first} << " for " << int{*at.second};
    if (expected.Ended()) {
        // The end stops the sound and puts the ring back at the start.
        EXPECT_FALSE(device.playing);
        EXPECT_EQ(shared.shouldPlay.load(), 0);
        EXPECT_EQ(device.cursor, 0u);
        EXPECT_EQ(shared.playedBytes.load(), 0u);
        const std::size_t held = std::min<std::size_t>(c.bytes, kRing);
        EXPECT_TRUE(
            std::equal(source.data.begin(), source.data.begin() + held, device.memory.begin()));
        EXPECT_TRUE(std::all_of(device.memory.begin() + held, device.memory.end(),
                                [](std::uint8_t b) { return b == kSilence; }));
    } else {
        EXPECT_TRUE(device.playing);
        EXPECT_EQ(out.size(), static_cast<std::size_t>((c.play + c.step - 1) / c.step * c.step));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RingTable,
                         ::testing::Values(
                             // Played once: the data, then silence until the count reaches the end.
                             RingCase{"once_shorter_than_the_ring", 250, false, 0, 37, 5000, 0},
                             RingCase{"once_a_ring_long", 800, false, 0, 37, 5000, 0},
                             RingCase{"once_of_several_rings", 3001, false, 0, 53, 9000, 0},
                             RingCase{"once_in_whole_chunks", 1200, false, 0, 100, 9000, 0},
                             // Loops: every pass right after the last, the count back to 0 at each.
                             RingCase{"loop_shorter_than_a_chunk", 60, true, 0, 37, 3000, 0},
                             RingCase{"loop_shorter_than_the_ring", 250, true, 0, 37, 4000, 0},
                             RingCase{"loop_a_ring_long", 800, true, 0, 41, 6000, 0},
                             RingCase{"loop_of_a_ring_and_a_half", 1234, true, 0, 37, 7000, 0},
                             RingCase{"loop_in_big_steps", 1234, true, 0, 99, 7000, 0},
                             RingCase{"loop_of_several_rings", 3001, true, 0, 53, 12000, 0},
                             // From a seek: the end comes at the data's end.
                             RingCase{"sought_near_the_end", 3001, false, 2850, 37, 4000, 0},
                             RingCase{"sought_near_the_end_looping", 3001, true, 2850, 37, 6000, 0},
                             RingCase{"sought_into_the_last_chunk", 1234, true, 1201, 37, 4000, 0},
                             // A loop left: the pass that plays ends it, with silence, though the
                             // refills had written the next pass after its end.
                             RingCase{"left_in_the_first_pass", 1234, true, 0, 37, 8000, 1000},
                             RingCase{"left_in_a_later_pass", 1234, true, 0, 37, 8000, 3000},
                             RingCase{"left_early_in_a_short_pass", 250, true, 0, 37, 8000, 510},
                             // A loop joined while the end with silence after it is in the ring:
                             // the next pass is written there.
                             RingCase{"joined_before_the_end", 1234, false, 0, 37, 6000, 900},
                             RingCase{"joined_in_a_short_sound", 250, false, 0, 37, 3000, 100}),
                         [](const ::testing::TestParamInfo<RingCase>& i) {
                             return std::string(i.param.what);
                         });

}  // namespace
