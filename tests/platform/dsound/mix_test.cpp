/*
 * Checks the samples the mixer produces, by filling buffers with known data, advancing the manual
 * clock and taking the recorded output. The fixture turns recording on after the device is set up,
 * and each take empties the record, so a test sees just the frames mixed since the last one. The
 * first tests compare with values worked out by hand, and one reads back the wav file. A larger
 * one mixes the same voices through the scalar and the SSE2 loops and wants the same bytes from
 * both.
 */
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "ds_support.h"
#include "mmio/mmio.h"

namespace {

using namespace dstest;

// The stereo 16-bit frames mixed since the last call.
std::vector<std::int16_t> mixed() {
    // Taking the output also empties it, so a second call without an advance between them has no
    // new frames to give.
    ds::test::Output o = ds::test::takeOutput();
    EXPECT_EQ(o.format.bitsPerSample, 16);
    EXPECT_EQ(o.format.channels, 2);
    std::vector<std::int16_t> s(o.bytes.size() / 2);
    if (!s.empty()) std::memcpy(s.data(), o.bytes.data(), s.size() * 2);
    return s;
}

// Turns hundredths of a decibel into an amplitude factor, 20 dB being a factor of ten: -600 gives
// about 0.501 and -1000 about 0.316.
double gainOf(int hundredthsOfDb) { return std::pow(10.0, hundredthsOfDb / 2000.0); }

class Mixing : public DsTest {
protected:
    void SetUp() override {
        // The base goes first, since it creates the device and the primary whose output is
        // recorded.
        DsTest::SetUp();
        ds::test::recordOutput(true);
    }
};

TEST_F(Mixing, TwoBuffersAddWithTheirVolumeAndPan) {
    constexpr int kFrames = 256;
    std::vector<std::int16_t> stereo(2 * kFrames), mono(kFrames);
    for (int i = 0; i < kFrames; i++) {
        stereo[2 * i] = 1000;
        stereo[2 * i + 1] = -2000;
        // A ramp from -12000 to 13500, so that a frame taken from the wrong place shows up as a
        // wrong value.
        mono[i] = static_cast<std::int16_t>(i * 100 - 12000);
    }
    ds::Buffer* a = make(kFrames * 4, pcm(2, 16, 44100), ds::BUF_CTRL_VOLUME);
    ds::Buffer* b = make(kFrames * 2, pcm(1, 16, 44100), ds::BUF_CTRL_PAN | ds::BUF_CTRL_VOLUME);
    write(a, 0, stereo.data(), kFrames * 4);
    write(b, 0, mono.data(), kFrames * 2);
    ASSERT_EQ(a->setVolume(-600), ds::OK);
    ASSERT_EQ(b->setPan(1000), ds::OK);  // the left side 10 dB down
    ASSERT_EQ(a->play(0, 0, ds::PLAY_LOOPING), ds::OK);
    ASSERT_EQ(b->play(0, 0, 0), ds::OK);
    // 300 frames run 44 past the end of the one-shot and wrap the loop once.
    ds::test::advanceFrames(300);
    const std::vector<std::int16_t> out = mixed();
    ASSERT_EQ(out.size(), 600u);
    const double ga = gainOf(-600), left = gainOf(-1000);
    for (int i = 0; i < 300; i++) {
        // The one-shot ends after its 256 frames; the loop goes on.
        const double m = i < kFrames ? mono[i] : 0.0;
        // At frame 0 the left side is 1000 * 0.501 - 12000 * 0.316, about -3294. The tolerance of
        // 1.5 leaves room for rounding in the mixer.
        EXPECT_NEAR(out[2 * i], 1000 * ga + m * left, 1.5) << "frame " << i;
        // A positive pan lowers only the left side, so the mono voice reaches the right at full
        // gain: about -1002 - 12000 at frame 0.
        EXPECT_NEAR(out[2 * i + 1], -2000 * ga + m, 1.5) << "frame " << i;
    }
}

TEST_F(Mixing, SilenceAndClippingAtTheEnds) {
    // Two of these samples add up to 60000, which does not fit in 16 bits; the sum has to stop at
    // 32767 and not wrap to a negative value.
    std::vector<std::int16_t> loud(64, 30000);
    ds::Buffer* a = make(128, pcm(1, 16, 44100));
    ds::Buffer* b = make(128, pcm(1, 16, 44100), ds::BUF_CTRL_VOLUME);
    ds::Buffer* c = make(128, pcm(1, 16, 44100), ds::BUF_CTRL_PAN);
    for (ds::Buffer* x : {a, b, c}) write(x, 0, loud.data(), 128);
    ASSERT_EQ(b->setVolume(ds::VOLUME_MIN), ds::OK);
    ASSERT_EQ(c->setPan(ds::PAN_LEFT), ds::OK);
    for (ds::Buffer* x : {a, b, c}) ASSERT_EQ(x->play(0, 0, ds::PLAY_LOOPING), ds::OK);
    ds::test::advanceFrames(10);
    const std::vector<std::int16_t> out = mixed();
    ASSERT_EQ(out.size(), 20u);
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(out[2 * i], 32767) << "a and c add up past the top";
        // The comparison is exact, so the lowest volume and the full left pan must add nothing at
        // all, not merely a faint remainder.
        EXPECT_EQ(out[2 * i + 1], 30000) << "c is silent on the right, b everywhere";
    }
}

TEST_F(Mixing, AnotherRateIsInterpolated) {
    std::vector<std::int16_t> ramp(100);
    // The 20 output frames need only the samples near the start, which climb from -20000 in steps
    // of 1000. Entries from index 53 on exceed 16 bits and wrap in the cast, but the playback does
    // not get that far.
    for (int i = 0; i < 100; i++) ramp[i] = static_cast<std::int16_t>(i * 1000 - 40000 / 2);
    ds::Buffer* b = make(200, pcm(1, 16, 22050));
    write(b, 0, ramp.data(), 200);
    ASSERT_EQ(b->play(0, 0, 0), ds::OK);
    ds::test::advanceFrames(20);
    const std::vector<std::int16_t> out = mixed();
    ASSERT_EQ(out.size(), 40u);
    // At half the output rate each output frame moves half a source frame, so the values go
    // -20000, -19500, -19000: every odd one lies midway between two samples.
    for (int j = 0; j < 20; j++) EXPECT_NEAR(out[2 * j], ramp[0] + j * 500, 1.0) << "frame " << j;
    EXPECT_EQ(playCursor(b), 20u) << "10 frames of the 22050 Hz buffer";
}

TEST_F(Mixing, EightBitBuffersAndAnEightBitPrimary) {
    const ds::WaveFormat mono8 = pcm(1, 8, 44100);
    ASSERT_EQ(primary->setFormat(&mono8), ds::OK);
    // 8-bit samples are unsigned with silence at 0x80. One voice at full level into a primary of
    // the same format must come out byte for byte.
    std::vector<std::uint8_t> bytes = {0x80, 0xC0, 0x40, 0xFF};
    ds::Buffer* b = make(4, mono8);
    write(b, 0, bytes.data(), 4);
    ASSERT_EQ(b->play(0, 0, 0), ds::OK);
    ds::test::advanceFrames(4);
    ds::test::Output o = ds::test::takeOutput();
    EXPECT_EQ(o.format.bitsPerSample, 8);
    EXPECT_EQ(o.bytes, bytes);
}

TEST_F(Mixing, TheWavSinkHoldsWhatWasMixed) {
    // The process id keeps test processes that run at the same time from writing to one file.
    const std::string path =
        std::string(testing::TempDir()) + "mix_" + std::to_string(getpid()) + ".wav";
    ASSERT_TRUE(ds::setOutputWav(path));
    // Time passes in another primary format before the owner sets its own
    // and plays: the file starts with what plays, in the format it plays at.
    const ds::WaveFormat early = pcm(1, 8, 22050);
    ASSERT_EQ(primary->setFormat(&early), ds::OK);
    // These 100 frames pass with nothing playing. They must leave no trace in the file, neither in
    // its format nor in its length.
    ds::test::advanceFrames(100, 22050);
    const ds::WaveFormat wanted = pcm(2, 16, 44100);
    ASSERT_EQ(primary->setFormat(&wanted), ds::OK);
    std::vector<std::int16_t> frames(2 * 50);
    for (int i = 0; i < 100; i++) frames[i] = static_cast<std::int16_t>(i * 7);
    ds::Buffer* b = make(200, pcm(2, 16, 44100));
    write(b, 0, frames.data(), 200);
    ASSERT_EQ(b->play(0, 0, ds::PLAY_LOOPING), ds::OK);
    // The buffer holds 50 frames, so 120 frames are two whole passes and 20 frames of a third.
    ds::test::advanceFrames(120);
    // The output is closed before the file is read back, so that the chunk sizes checked below are
    // the final ones.
    ds::closeOutput();

    mmio::Handle h = mmio::open(path.c_str(), nullptr, mmio::OPEN_ALLOCBUF);
    ASSERT_NE(h, 0u);
    mmio::ChunkInfo riff, fmt, data;
    ASSERT_EQ(mmio::descend(h, &riff, nullptr, 0), mmio::OK);
    EXPECT_EQ(riff.formType, mmio::fourcc('W', 'A', 'V', 'E'));
    fmt.id = mmio::fourcc('f', 'm', 't', ' ');
    // The search is bounded by the RIFF chunk passed as parent, so that one has to be entered
    // first.
    ASSERT_EQ(mmio::descend(h, &fmt, &riff, mmio::FIND_CHUNK), mmio::OK);
    ds::WaveFormat f{};
    // 16 bytes cover the fields up to bitsPerSample; the last field of the structure is not read
    // and stays 0.
    ASSERT_EQ(mmio::read(h, &f, 16), 16);
    EXPECT_EQ(std::uint32_t{f.samplesPerSec}, 44100u);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.bitsPerSample, 16);
    // Leaving the format chunk puts the file position behind it, where the search for the data
    // chunk goes on.
    mmio::ascend(h, &fmt, 0);
    data.id = mmio::fourcc('d', 'a', 't', 'a');
    ASSERT_EQ(mmio::descend(h, &data, &riff, mmio::FIND_CHUNK), mmio::OK);
    // 120 stereo frames of 4 bytes are 480 bytes; the 100 early frames would make the chunk
    // longer.
    ASSERT_EQ(data.size, 120u * 4);
    std::vector<std::int16_t> got(240);
    ASSERT_EQ(mmio::read(h, got.data(), 480), 480);
    // The loop repeats after 100 samples, so sample 100 must equal sample 0 again.
    for (int i = 0; i < 240; i++) EXPECT_EQ(got[i], frames[i % 100]) << "sample " << i;
    mmio::close(h, 0);
    std::remove(path.c_str());
    // A path that cannot be created is reported by the return value.
    EXPECT_FALSE(ds::setOutputWav("/nonexistent/dir/out.wav"));
}

// ---- the SSE2 loops against the scalar ones

// A voice of the comparison: its format and length, its levels, whether it
// is heard in 3D (then as one point off to the side), and where it starts.
struct Voice {
    std::uint16_t channels, bits;
    std::uint32_t frames, rate;
    // Both are in hundredths of a decibel, as setVolume and setPan take them.
    std::int32_t volume, pan;
    bool threeD, looping;
    // Counted in frames; Mix() multiplies it by the frame size to get the byte position.
    std::uint32_t start;
};

// Full-range samples from a fixed generator, the extremes among them.
std::vector<std::uint8_t> noise(std::size_t bytes, std::uint32_t seed) {
    std::vector<std::uint8_t> b(bytes);
    for (std::size_t i = 0; i < bytes; i++) {
        // The unsigned arithmetic wraps at 32 bits by definition, so a given seed yields the same
        // bytes on every run. The top byte is used because the low bits of such a generator repeat
        // after short periods.
        seed = seed * 1664525u + 1013904223u;
        b[i] = static_cast<std::uint8_t>(seed >> 24);
    }
    const std::uint8_t extremes[] = {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00, 0xFF, 0xFF};
    // The copy is cut to the buffer's size, so that fewer than 8 bytes are not overrun.
    std::memcpy(b.data(), extremes, std::min(bytes, sizeof extremes));
    return b;
}

class MixForms : public Mixing {
protected:
    void TearDown() override {
        // The choice of loops outlives the fixture, so it is put back for the tests that follow.
        ds::test::useScalarMixer(false);
        // Must go before the base's TearDown, which expects no buffer and no device to be left.
        if (levels) levels->release();
        Mixing::TearDown();
    }
    // The output of the voices mixed by one form of the loops, into the
    // primary format at its volume and pan, in steps of odd lengths, one
    // voice's levels changed between two steps.
    std::vector<std::uint8_t> Mix(bool scalar, const std::vector<Voice>& voices,
                                  const ds::WaveFormat& out, std::int32_t volume,
                                  std::int32_t pan) {
        // The caller must have created levels and must pass at least one voice, since playing[0]
        // is used below.
        ds::test::useScalarMixer(scalar);
        EXPECT_EQ(primary->setFormat(&out), ds::OK);
        EXPECT_EQ(levels->setVolume(volume), ds::OK);
        EXPECT_EQ(levels->setPan(pan), ds::OK);
        std::vector<ds::Buffer*> playing;
        // The seed starts at 1 on each call and goes up by one per voice, so the scalar and the
        // SSE2 run get identical samples while the voices differ from each other.
        std::uint32_t seed = 1;
        for (const Voice& v : voices) {
            const ds::WaveFormat f = pcm(v.channels, v.bits, v.rate);
            const std::uint32_t flags =
                ds::BUF_CTRL_VOLUME | ds::BUF_CTRL_PAN | (v.threeD ? ds::BUF_CTRL_3D : 0u);
            ds::Buffer* b = make(v.frames * f.blockAlign, f, flags);
            if (!b) return {};
            const std::vector<std::uint8_t> bytes = noise(v.frames * f.blockAlign, seed++);
            write(b, 0, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
            EXPECT_EQ(b->setVolume(v.volume), ds::OK);
            EXPECT_EQ(b->setPan(v.pan), ds::OK);
            if (v.threeD) {
                ds::Buffer3D* b3 = nullptr;
                EXPECT_EQ(kern::queryAs(b, &b3), ds::OK);
                if (b3) {
                    EXPECT_EQ(b3->setPosition(3, 0, 4, ds::APPLY_IMMEDIATE), ds::OK);
                    // The query handed out a reference of its own, which is given back here; the
                    // position stays set on the buffer.
                    b3->release();
                }
            }
            EXPECT_EQ(b->setCurrentPosition(v.start * f.blockAlign), ds::OK);
            EXPECT_EQ(b->play(0, 0, v.looping ? ds::PLAY_LOOPING : 0), ds::OK);
            playing.push_back(b);
        }
        // Drops whatever was recorded before, so the result starts with the first step below.
        ds::test::takeOutput();
        // Steps of 1 and 3 frames are shorter than a vector and shift where the later ones start.
        // The step of 4103 is longer than any buffer in the table, so a looping voice wraps inside
        // it. With the 1001 frames below the total is 5558.
        for (std::uint32_t frames : {1u, 3u, 450u, 4103u}) ds::test::advanceFrames(frames);
        EXPECT_EQ(playing[0]->setVolume(-250), ds::OK);
        EXPECT_EQ(playing[0]->setPan(-1800), ds::OK);
        ds::test::advanceFrames(1001);
        // The buffers live until TearDown, so they are stopped here or they would still sound in
        // the next run.
        for (ds::Buffer* b : playing) b->stop();
        return ds::test::takeOutput().bytes;
    }
    ds::Buffer* levels = nullptr;  // the primary's volume and pan
};

TEST_F(MixForms, TheSse2LoopsMakeTheScalarLoopsSamples) {
    ds::BufferDesc desc{sizeof(ds::BufferDesc),
                        ds::BUF_PRIMARY | ds::BUF_CTRL_VOLUME | ds::BUF_CTRL_PAN, 0, 0, nullptr};
    // The fixture's primary was made without volume and pan control, so a second primary buffer
    // object with both is created for Mix() to set the levels on.
    ASSERT_EQ(device->createSoundBuffer(&desc, &levels, nullptr), ds::OK);
    // Every loop the mixer has, with lengths that leave tails and wraps
    // inside a step; full gain, gains on both sides of 0.5, silence on one
    // side, 3D voices heard as one point, and rates interpolated.
    const std::vector<Voice> voices = {
        {2, 16, 1001, 44100, 0, 0, false, true, 990},
        {1, 16, 517, 44100, -300, 2500, false, true, 3},
        {2, 8, 333, 44100, -1000, -4000, false, true, 300},
        {1, 8, 1023, 44100, -50, ds::PAN_RIGHT, false, false, 0},
        {2, 16, 777, 44100, -600, 0, true, true, 5},
        {2, 8, 401, 44100, 0, 700, true, true, 399},
        {1, 16, 257, 44100, 0, -9000, true, true, 0},
        {1, 16, 900, 22050, -200, 300, false, true, 0},
        {2, 16, 650, 48000, 0, -700, true, true, 640},
        {2, 16, 4099, 44100, -10000, 0, false, true, 0},
    };
    const struct {
        const char* what;
        ds::WaveFormat out;
        std::int32_t volume, pan;
        // Whether some samples of this output are expected to reach the limits.
        bool clamps;
    } outputs[] = {
        {"16-bit stereo, clamped", pcm(2, 16, 44100), 0, 0, true},
        {"16-bit stereo, quieter, panned", pcm(2, 16, 44100), -1500, 1200, false},
        {"16-bit mono", pcm(1, 16, 44100), -700, 0, false},
        {"8-bit stereo", pcm(2, 8, 44100), 0, -300, true},
    };
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.what);
        const std::vector<std::uint8_t> scalar = Mix(true, voices, o.out, o.volume, o.pan);
        const std::vector<std::uint8_t> sse2 = Mix(false, voices, o.out, o.volume, o.pan);
        // 1 + 3 + 450 + 4103 + 1001 frames. The exact size guards against two outputs that agree
        // because both are empty.
        ASSERT_EQ(scalar.size(), 5558u * o.out.blockAlign);
        EXPECT_TRUE(scalar == sse2);
        std::size_t first = 0;
        while (first < scalar.size() && scalar[first] == sse2[first]) first++;
        // Repeats the comparison in a form that gives the position of a difference, which the
        // plain equality above does not.
        EXPECT_EQ(first, scalar.size()) << "the first byte that differs";
        // The mix is neither silent nor all at the limits; at full volume
        // some of it clamps.
        std::size_t limits = 0, quiet = 0;
        if (o.out.bitsPerSample == 16) {
            for (std::size_t i = 0; i + 1 < scalar.size(); i += 2) {
                // Puts a sample together from its low and high byte; the cast restores the sign.
                const auto s = static_cast<std::int16_t>(scalar[i] | scalar[i + 1] << 8);
                limits += s == 32767 || s == -32768;
                quiet += std::abs(s) < 64;
            }
        } else {
            for (std::uint8_t b : scalar) {
                limits += b == 0 || b == 255;
                quiet += b == 128;
            }
        }
        EXPECT_EQ(limits > 0, o.clamps) << limits;
        // The quotient is the number of frames, 5558. In stereo fewer than half of the samples may
        // be quiet or at a limit; in mono at least one must be neither.
        EXPECT_LT(limits + quiet, scalar.size() / o.out.blockAlign);
    }
}

TEST_F(Mixing, LevelsSetWhilePlayingAreHeardAtOnce) {
    // All samples are equal, so the result depends on the levels alone and not on where the loop
    // stands.
    std::vector<std::int16_t> level(2 * 64, 10000);
    ds::Buffer* b = make(64 * 4, pcm(2, 16, 44100), ds::BUF_CTRL_VOLUME | ds::BUF_CTRL_PAN);
    write(b, 0, level.data(), 64 * 4);
    ASSERT_EQ(b->play(0, 0, ds::PLAY_LOOPING), ds::OK);
    const struct {
        std::int32_t volume, pan;
        double left, right;
    } steps[] = {
        {0, 0, 1, 1},
        {-600, 0, gainOf(-600), gainOf(-600)},
        {-600, 1000, gainOf(-1600), gainOf(-600)},
        {0, -2000, 1, gainOf(-2000)},
    };
    for (const auto& s : steps) {
        ASSERT_EQ(b->setVolume(s.volume), ds::OK);
        ASSERT_EQ(b->setPan(s.pan), ds::OK);
        ds::test::takeOutput();
        ds::test::advanceFrames(8);
        const std::vector<std::int16_t> out = mixed();
        ASSERT_EQ(out.size(), 16u);
        // The very first frame after the change is checked, so a gradual move to the new level
        // would not pass.
        EXPECT_NEAR(out[0], 10000 * s.left, 1.0) << s.volume << " " << s.pan;
        EXPECT_NEAR(out[1], 10000 * s.right, 1.0) << s.volume << " " << s.pan;
    }
}

}  // namespace
