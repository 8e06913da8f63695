// Memory buffers fed block by block (LINEAR and CIRCULAR) and the
// script-fed stream.
#include "sound/memory_sound_buffer.h"
#include "sound/playback_notify_thread.h"
#include "sound/script_stream_buffer.h"
#include "sound/sound_state.h"
#include "sound_support.h"

namespace sound_test {
namespace {

using MemoryBuffer = SoundTest;

std::vector<std::uint8_t> filled(std::size_t n, std::uint8_t v) {
    return std::vector<std::uint8_t>(n, v);
}

// An ASSERT in a void helper leaves the helper, not the test: after a refused feed the test goes
// on with the data missing.
void feed(MemorySoundBuffer& b, std::size_t n, std::uint8_t v, std::int64_t pad = 0) {
    const std::vector<std::uint8_t> bytes = filled(n, v);
    ASSERT_TRUE(b.AppendData(bytes.data(), static_cast<std::uint32_t>(n), pad));
}

// 8 kHz mono 8-bit: chunks of 250 bytes (1/32 s), a ring of 2000.
constexpr std::uint32_t kMemChunk = 250;
// At one byte per sample this is 8 bytes per millisecond, the figure behind the playing times in
// these tests.
constexpr std::uint32_t kMemRate = 8000;

// A memory buffer takes 1/32 s by itself: 44100 * 4 / 32 is 5512.5, cut to 5512, still a whole
// number of 4-byte frames. The script stream is told its chunk in samples, so 1024 becomes 4096
// bytes in 16-bit stereo.
TEST_F(MemoryBuffer, ChunkSizesFollowTheFormat) {
    MemorySoundBuffer m(true);
    ASSERT_TRUE(m.SetFormat(2, 16, 44100, kAsSndLinear));
    EXPECT_EQ(m.chunkBytes, 5512u);
    ASSERT_TRUE(m.SetFormat(1, 8, 8000, kAsSndLinear));
    EXPECT_EQ(m.chunkBytes, kMemChunk);
    ScriptStreamBuffer s(true);
    ASSERT_TRUE(s.SetFormat(1, 8, 22050, 1024));
    EXPECT_EQ(s.chunkBytes, 1024u);
    ASSERT_TRUE(s.SetFormat(2, 16, 22050, 1024));
    EXPECT_EQ(s.chunkBytes, 4096u);
}

TEST_F(MemoryBuffer, BadFormatsAreRefusedWithTheLogLine) {
    struct Case {
        int channels, bits, rate;
    };
    // Each case breaks one rule: too many channels, none, an odd sample size, and rates one below
    // 5000 and one above 48000.
    for (const Case& c : {Case{3, 8, 22050}, Case{0, 8, 22050}, Case{1, 12, 22050},
                          Case{1, 8, 4999}, Case{2, 16, 48001}}) {
        machine().clearLog();
        MemorySoundBuffer m(true);
        ScriptStreamBuffer s(true);
        EXPECT_FALSE(m.SetFormat(c.channels, c.bits, c.rate, kAsSndLinear));
        EXPECT_FALSE(s.SetFormat(c.channels, c.bits, c.rate, 1024));
        // Two lines, one from each buffer, counted from the log cleared at the top of the loop.
        EXPECT_EQ(countLines("Error in setting sound parameters\n"), 2)
            << c.channels << " " << c.bits << " " << c.rate;
        EXPECT_FALSE(m.HasFormat());
    }
    ScriptStreamBuffer s(true);
    EXPECT_FALSE(s.SetFormat(1, 8, 22050, 0));
    EXPECT_FALSE(s.SetFormat(1, 8, 22050, -4));
    // Here the format is fine but the chunk isn't: 0x7FFFFFFF samples of 4 bytes don't fit in 32
    // bits.
    EXPECT_FALSE(s.SetFormat(2, 16, 22050, 0x7FFFFFFF));
}

TEST_F(MemoryBuffer, LinearPlaysItsBlocksOnceInOrderThenSilence) {
    MemorySoundBuffer m(true);
    ASSERT_TRUE(m.SetFormat(1, 8, kMemRate, kAsSndLinear));
    feed(m, 300, 0x10);
    feed(m, 200, 0x20);
    EXPECT_EQ(m.dataBytes.load(), 500u);
    ASSERT_TRUE(m.CreateStreaming(kSoundBaseFlags));
    // Filling the ring takes bytes out of the queue, so dataBytes falls to 0 before anything has
    // been heard, while the played count stays at 0.
    ASSERT_TRUE(m.Fill(0, m.dsBytes));
    std::vector<std::uint8_t> expected = filled(300, 0x10);
    std::vector<std::uint8_t> second = filled(200, 0x20);
    expected.insert(expected.end(), second.begin(), second.end());
    // 500 bytes of data leave 1500 of the ring, filled with 0x80, the middle value of unsigned
    // 8-bit samples and so their silence.
    expected.resize(2000, 0x80);
    EXPECT_EQ(Ring(m.dsBuffer), expected);
    EXPECT_EQ(m.dataBytes.load(), 0u);
    EXPECT_EQ(m.GetPlayedBytes(), 0u);
    ASSERT_TRUE(m.Play(false));
    Play(300);  // more than a ring: every chunk refilled, with silence
    EXPECT_EQ(Ring(m.dsBuffer), filled(2000, 0x80));
    EXPECT_TRUE(m.BlockLengths().empty());
    EXPECT_TRUE(m.IsPlaying());
    // A block fed while it plays goes out with the next refill.
    const std::uint32_t next = m.writeOffset.load();
    // The write offset was saved before this feed because playing moves it on; the new bytes are
    // expected right there.
    feed(m, 100, 0x30);
    // 40 ms are 320 bytes, more than a chunk of 250, so at least one refill takes place.
    Play(40);
    const std::vector<std::uint8_t> ring = Ring(m.dsBuffer);
    EXPECT_TRUE(std::all_of(ring.begin() + next, ring.begin() + next + 100,
                            [](std::uint8_t v) { return v == 0x30; }));
    EXPECT_EQ(m.dataBytes.load(), 0u);
}

TEST_F(MemoryBuffer, CircularRepeatsAndRefusesFeedsWhilePlaying) {
    MemorySoundBuffer m(true);
    ASSERT_TRUE(m.SetFormat(1, 8, kMemRate, kAsSndCircular));
    ASSERT_TRUE(m.CreateStreaming(kSoundBaseFlags));
    // The end cue of the empty buffer lies before the data.
    const auto& entries = m.notifyThread->Entries();
    // Eight chunk entries plus a separate one for the end. With no data the end byte is 0 - 1,
    // which wraps to 0xFFFFFFFF and lands at 1295 in the ring, where no chunk ends.
    ASSERT_EQ(entries.size(), 9u);
    EXPECT_EQ(entries[8].position, 0xFFFFFFFFu % 2000u);
    EXPECT_EQ(entries[8].cues, std::vector<std::int64_t>{-1});
    const std::vector<std::uint8_t> second = ramp(kMemRate, 200);
    ASSERT_TRUE(m.AppendData(second.data(), kMemRate, 0));
    // A feed moves the end cue to the new end: byte 7999 lies at the ring's
    // last byte, where the last chunk's entry is.
    ASSERT_EQ(entries.size(), 8u);
    // 7999 % 2000 is 1999, the end of the eighth chunk, so the end cue joins that entry instead of
    // adding a ninth. The reference taken above shows the new list.
    EXPECT_EQ(entries[7].position, 1999u);
    EXPECT_EQ(entries[7].cues, std::vector<std::int64_t>{kMemRate - 1});
    EXPECT_EQ(entries[7].endIndex, 0);
    // The thread is stopped while its message parameter and cue list change, and started again
    // before the sound plays.
    m.notifyThread->Stop();
    m.notifyThread->timeWParam = 0x99;
    m.notifyThread->AddEndCue();
    ASSERT_TRUE(m.notifyThread->Start());
    ASSERT_TRUE(m.Restart());
    EXPECT_EQ(Ring(m.dsBuffer), std::vector<std::uint8_t>(second.begin(), second.begin() + 2000));
    ASSERT_TRUE(m.Play(true));
    const std::uint8_t extra = 1;
    // The ring is being refilled from these blocks over and over, so a feed is turned down until
    // Stop, after which the same call succeeds.
    EXPECT_FALSE(m.AppendData(&extra, 1, 0));
    Play(2600);
    // The data lasts 1 s, so 2.6 s pass its end at least twice, with a message at each pass.
    EXPECT_GE(Count(gSoundTimeMessage, 0x99), 2);
    EXPECT_TRUE(m.IsPlaying());
    // Unlike the linear mode, reading doesn't use the data up: the count is still the full 8000.
    EXPECT_EQ(m.dataBytes.load(), kMemRate);
    m.Stop();
    EXPECT_TRUE(m.AppendData(&extra, 1, 0));
    EXPECT_EQ(m.dataBytes.load(), kMemRate + 1);
}

// A negative pad in bytes, and the block lengths expected to be left of four blocks of 4000.
struct CutCase {
    std::int64_t pad;
    std::vector<std::uint32_t> blocks;
};

class MemoryCut : public SoundTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(MemoryCut, NegativePausesCutTheTail) {
    for (std::uint8_t mode : {kAsSndLinear, kAsSndCircular}) {
        MemorySoundBuffer m(true);
        ASSERT_TRUE(m.SetFormat(1, 8, kMemRate, mode));
        for (int i = 0; i < 4; i++) feed(m, 4000, static_cast<std::uint8_t>(i));  // 2 s
        const CutCase& c = GetParam();
        // No bytes come with the call, so its one effect is the cut. Both modes must cut alike.
        ASSERT_TRUE(m.AppendData(nullptr, 0, c.pad));
        EXPECT_EQ(m.BlockLengths(), c.blocks) << c.pad;
        std::uint32_t sum = 0;
        for (std::uint32_t n : c.blocks) sum += n;
        EXPECT_EQ(m.dataBytes.load(), sum);
    }
}

// The cut works from the end: -4500 drops the last block and 500 bytes of the third. -16000
// removes exactly everything, and larger cuts stop at empty. INT64_MIN is there because its
// negation doesn't fit in 64 bits.
INSTANTIATE_TEST_SUITE_P(Pads, MemoryCut,
                         ::testing::Values(CutCase{-4000, {4000, 4000, 4000}},  // 500 ms
                                           CutCase{-4500, {4000, 4000, 3500}},
                                           CutCase{-1, {4000, 4000, 4000, 3999}},
                                           CutCase{-15999, {1}}, CutCase{-16000, {}},
                                           CutCase{-24000, {}},  // 3 s
                                           CutCase{INT64_MIN, {}}));

TEST_F(MemoryBuffer, AFeedWithAPauseAddsSilenceFirst) {
    MemorySoundBuffer m(true);
    ASSERT_TRUE(m.SetFormat(1, 16, kMemRate, kAsSndLinear));
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    // The pad counts bytes, not samples or milliseconds: 4 means two silent 16-bit samples ahead
    // of the data.
    ASSERT_TRUE(m.AppendData(bytes, 4, 4));
    std::uint8_t out[10];
    // A filler other than 0 proves that the zeros compared below were written by Read.
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(m.Source().Read(out, 10), 8);
    const std::uint8_t expected[8] = {0, 0, 0, 0, 1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);
    // A cut followed by bytes: the bytes go after what is left.
    feed(m, 100, 7);
    // The cut is made before the new bytes are added: 100 - 60 leaves 40, then a block of 4. The
    // blocks read earlier are gone from the list.
    ASSERT_TRUE(m.AppendData(bytes, 4, -60));
    EXPECT_EQ(m.BlockLengths(), (std::vector<std::uint32_t>{40, 4}));
    // A size past what a sound may hold is refused.
    EXPECT_FALSE(m.AppendData(nullptr, 0xFFFFFFFFu, 0x7FFFFFFF));
}

TEST_F(MemoryBuffer, LinearSeekDropsThePassedBlocksAndRecountsTheRest) {
    MemorySoundBuffer m(true);
    ASSERT_TRUE(m.SetFormat(1, 8, kMemRate, kAsSndLinear));
    feed(m, 300, 1);
    feed(m, 200, 2);
    feed(m, 500, 3);
    // Positions outside 0 to 1000 are refused and leave the data untouched.
    EXPECT_FALSE(m.Source().Seek(-1));
    EXPECT_FALSE(m.Source().Seek(1001));
    EXPECT_EQ(m.dataBytes.load(), 1000u);
    // 400 lies 100 bytes into the second block. The first is dropped; the second still shows its
    // full length of 200, but dataBytes counts just what is unread: 100 + 500.
    ASSERT_TRUE(m.Source().Seek(400));
    EXPECT_EQ(m.BlockLengths(), (std::vector<std::uint32_t>{200, 500}));
    EXPECT_EQ(m.dataBytes.load(), 600u);
    std::uint8_t out[600];
    EXPECT_EQ(m.Source().Read(out, 600), 600);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[99], 2);
    EXPECT_EQ(out[100], 3);
    EXPECT_EQ(m.dataBytes.load(), 0u);
}

TEST_F(MemoryBuffer, CircularSeekKeepsTheBlocks) {
    MemorySoundBuffer m(true);
    ASSERT_TRUE(m.SetFormat(1, 8, kMemRate, kAsSndCircular));
    feed(m, 300, 1);
    feed(m, 200, 2);
    // 450 is 150 bytes into the second block, so 50 are left. A read stops short there instead of
    // wrapping by itself; the return to the start is Rewind's work.
    ASSERT_TRUE(m.Source().Seek(450));
    std::uint8_t out[100];
    EXPECT_EQ(m.Source().Read(out, 100), 50);  // the data ends until a rewind
    EXPECT_EQ(out[0], 2);
    // The very end is a valid position, with nothing to read from it.
    ASSERT_TRUE(m.Source().Seek(500));
    EXPECT_EQ(m.Source().Read(out, 100), 0);
    ASSERT_TRUE(m.Source().Rewind());
    EXPECT_EQ(m.Source().Read(out, 100), 100);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(m.BlockLengths(), (std::vector<std::uint32_t>{300, 200}));
    EXPECT_EQ(m.dataBytes.load(), 500u);
}

TEST_F(MemoryBuffer, ACutOfTheBlockBeingReadLeavesNoCursorOnIt) {
    MemorySoundBuffer m(true);
    ASSERT_TRUE(m.SetFormat(1, 8, kMemRate, kAsSndCircular));
    feed(m, 300, 1);
    feed(m, 200, 2);
    std::uint8_t out[400];
    ASSERT_EQ(m.Source().Read(out, 400), 400);  // the cursor is in the second block
    // Removes the whole second block, where the cursor stands, and 50 bytes of the first. The
    // cursor must not point at freed data; reading gives 0 until a rewind, and then the 250 bytes
    // that remain.
    ASSERT_TRUE(m.AppendData(nullptr, 0, -250));
    EXPECT_EQ(m.BlockLengths(), (std::vector<std::uint32_t>{250}));
    EXPECT_EQ(m.Source().Read(out, 100), 0);
    ASSERT_TRUE(m.Source().Rewind());
    EXPECT_EQ(m.Source().Read(out, 400), 250);
}

TEST_F(MemoryBuffer, ACopyTakesTheUnreadBytes) {
    MemorySoundBuffer m(true);
    ASSERT_TRUE(m.SetFormat(1, 8, kMemRate, kAsSndLinear));
    feed(m, 300, 1);
    feed(m, 200, 2);
    std::uint8_t out[100];
    ASSERT_EQ(m.Source().Read(out, 100), 100);
    // The caller owns the copy, so it goes straight into a unique_ptr.
    std::unique_ptr<SoundBuffer> copy(m.Copy());
    auto* c = static_cast<MemorySoundBuffer*>(copy.get());
    EXPECT_EQ(c->Kind(), SourceKind::MemoryLinear);
    // The copy's first block holds just the 200 bytes not yet read, while the original keeps the
    // block of 300 with its cursor inside.
    EXPECT_EQ(c->BlockLengths(), (std::vector<std::uint32_t>{200, 200}));
    EXPECT_EQ(c->dataBytes.load(), 400u);
    EXPECT_EQ(m.BlockLengths(), (std::vector<std::uint32_t>{300, 200}));
}

TEST_F(MemoryBuffer, AScriptStreamAsksForEveryChunkWhilePlaying) {
#ifdef TARK_STUB_TABLE
    GTEST_SKIP() << "the script names places of the ring by their 32-bit addresses";
#endif
    // The message number is handed out at run time, so the collecting handler can be set only
    // after it is known.
    gPlayBufferMessage = Host().HostNewMessage();
    Host().HostSetMessageHandler(gPlayBufferMessage, collect<&gPlayBufferMessage>);
    ScriptStreamBuffer s(true);
    ASSERT_TRUE(s.SetFormat(1, 8, kRate, kChunk));
    ASSERT_TRUE(s.CreateStreaming(kSoundBaseFlags));
    // No end cue: the stream never ends by itself.
    EXPECT_EQ(s.notifyThread->Entries().size(), 8u);
    ASSERT_TRUE(s.Restart());  // stopped: silence
    EXPECT_EQ(Ring(s.dsBuffer), filled(kRing, 0x80));
    ASSERT_TRUE(s.Play(false));
    Play(35);
    // The script gets places in the ring as addresses cut to a message word, so the expected
    // values are built from the ring's own address in the same form.
    const std::uint32_t base = PostWord(State(s.dsBuffer).memory);
    int asks = 0;
    for (const Posted& p : posted()) {
        // Other messages may be collected too; just the requests are counted, and they must name
        // the chunks in ring order from its start.
        if (p.message != gPlayBufferMessage) continue;
        EXPECT_EQ(p.wParam, base + asks * kChunk);
        EXPECT_TRUE(s.RingHolds(p.wParam, kChunk));
        asks++;
    }
    EXPECT_EQ(asks, 3);
    // A range must lie wholly inside the ring: this one has 10 bytes in it and 10 past its end,
    // the next starts one byte too early.
    EXPECT_FALSE(s.RingHolds(base + kRing - 10, 20));
    EXPECT_FALSE(s.RingHolds(base - 1, 2));
    EXPECT_TRUE(s.IsPlaying());
}

}  // namespace
}  // namespace sound_test
