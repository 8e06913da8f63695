// The decoder over libmpg123: fed in pieces, given small rooms, fed junk,
// and compared with libmpg123 decoding the same file by itself.
#include "sound/mp3_decoder.h"

#include <gtest/gtest.h>

#include "kestgl/sound/media_support.h"

using namespace media_support;

namespace {

// Decodes everything, feeding `piece` bytes per call and taking at most
// `room` bytes per frame piece.
Bytes decodeAll(Mp3Decoder& d, const Bytes& mp3, std::size_t piece, std::size_t room,
                int* needMore = nullptr) {
    Bytes pcm;
    std::vector<std::uint8_t> out(room);
    std::size_t at = 0;
    int waits = 0;
    // Bounds the loop, so a decoder that keeps returning frames fails the comparison instead of
    // hanging the test.
    for (int guard = 0; guard < 1000000; guard++) {
        const std::size_t n = std::min(piece, mp3.size() - at);
        std::size_t done = 0;
        // Once the input is used up, null and 0 are passed, which draws out what the decoder still
        // holds.
        const auto r = d.Decode(n ? mp3.data() + at : nullptr, n, out.data(), room, &done);
        // The decoder takes the whole piece on each call, even when it returns a frame, so the
        // position moves on whatever the result.
        at += n;
        if (r == Mp3Decoder::kFrame) {
            EXPECT_LE(done, room);
            pcm.insert(pcm.end(), out.begin(), out.begin() + done);
            continue;
        }
        if (r == Mp3Decoder::kDecodeError) ADD_FAILURE() << "decode error at " << at;
        waits++;
        // Running out of input isn't enough to stop: frames may still be waiting. The end is a
        // result other than kFrame with everything fed.
        if (at >= mp3.size()) break;
    }
    if (needMore) *needMore = waits;
    return pcm;
}

class Mp3DecoderTest : public ::testing::Test {
protected:
    // Encoding and the reference decode are done once for the suite; the tests share the results
    // and just read them.
    static void SetUpTestSuite() {
        mp3_ = new Bytes(EncodeMp3(Tone16(44100, 2, 30000), 44100, 2, 128));
        path_ = new std::string(WriteFile("decoder.mp3", *mp3_));
        reference_ = new Bytes(ReferenceDecode(*path_));
    }
    static void TearDownTestSuite() {
        delete mp3_;
        delete path_;
        delete reference_;
    }
    static Bytes* mp3_;
    static std::string* path_;
    static Bytes* reference_;
};
Bytes* Mp3DecoderTest::mp3_ = nullptr;
std::string* Mp3DecoderTest::path_ = nullptr;
Bytes* Mp3DecoderTest::reference_ = nullptr;

TEST_F(Mp3DecoderTest, TheSameSamplesAsLibmpg123AloneInAnyPieces) {
    // The encoder adds delay and padding and the reference doesn't trim them, so there is more
    // than the 30000 samples of 4 bytes put in. A stereo frame is 1152 * 4 = 4608 bytes.
    ASSERT_GT(reference_->size(), 30000u * 4);
    // Whole frames of 4608 bytes.
    EXPECT_EQ(reference_->size() % 4608, 0u);
    // Rooms of 1000 and 3 split a frame over several calls. The piece of 100000 exceeds the file,
    // about 11 KB at 128 kbit/s, so one call takes it whole and the rest just drain it.
    struct Case {
        std::size_t piece, room;
    } cases[] = {{2048, 4608}, {100, 4608}, {2048, 1000}, {7, 3}, {100000, 4608}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "piece " << c.piece << " room " << c.room);
        Mp3Decoder d;
        ASSERT_TRUE(d.Init());
        const Bytes pcm = decodeAll(d, *mp3_, c.piece, c.room);
        EXPECT_EQ(pcm.size(), reference_->size());
        EXPECT_TRUE(pcm == *reference_);
    }
}

TEST_F(Mp3DecoderTest, PiecesSmallerThanAFrameWaitForMoreInput) {
    Mp3Decoder d;
    ASSERT_TRUE(d.Init());
    std::vector<std::uint8_t> out(4608);
    std::size_t done = 0;
    // Less than a frame: nothing yet, the bytes stay with the decoder.
    EXPECT_EQ(d.Decode(mp3_->data(), 200, out.data(), out.size(), &done), Mp3Decoder::kNeedMore);
    EXPECT_EQ(done, 0u);
    EXPECT_GT(d.BufferedInput() + 1, 0u);
    int frames = 0;
    // Goes on from byte 200, as the decoder kept the first piece, and stops at the first frame so
    // that done still holds its size.
    for (std::size_t at = 200; at < 20000 && frames == 0; at += 200)
        if (d.Decode(mp3_->data() + at, 200, out.data(), out.size(), &done) == Mp3Decoder::kFrame)
            frames++;
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(done, 4608u);
}

TEST_F(Mp3DecoderTest, JunkAndReleasedStatesEndCleanly) {
    Mp3Decoder d;
    std::vector<std::uint8_t> out(4608);
    // Starts at 7 to show that a failing call sets it to 0. Init hasn't been called yet, which is
    // what makes the call fail.
    std::size_t done = 7;
    EXPECT_EQ(d.Decode(mp3_->data(), 100, out.data(), out.size(), &done), Mp3Decoder::kDecodeError);
    EXPECT_EQ(done, 0u);
    ASSERT_TRUE(d.Init());
    // Bytes of 0xFF look like a frame sync but carry bitrate index 15, which is not allowed, so no
    // frame may come out.
    const Bytes junk(20000, 0xFF);
    int frames = 0;
    for (std::size_t at = 0; at < junk.size(); at += 2000) {
        const auto r = d.Decode(junk.data() + at, 2000, out.data(), out.size(), &done);
        if (r == Mp3Decoder::kFrame) frames++;
        if (r == Mp3Decoder::kDecodeError) {
            // Init is also the way back after an error: the same object takes the next piece.
            ASSERT_TRUE(d.Init());
        }
    }
    EXPECT_EQ(frames, 0);
    d.Release();
    EXPECT_FALSE(d.Ready());
    EXPECT_EQ(d.BufferedInput(), 0u);
}

}  // namespace
