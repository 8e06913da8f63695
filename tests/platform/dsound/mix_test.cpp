#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "ds_support.h"
#include "mmio/mmio.h"

namespace {

using namespace dstest;

// The stereo 16-bit frames mixed since the last call.
std::vector<std::int16_t> mixed() {
    ds::test::Output o = ds::test::takeOutput();
    EXPECT_EQ(o.format.bitsPerSample, 16);
    EXPECT_EQ(o.format.channels, 2);
    std::vector<std::int16_t> s(o.bytes.size() / 2);
    if (!s.empty()) std::memcpy(s.data(), o.bytes.data(), s.size() * 2);
    return s;
}

double gainOf(int hundredthsOfDb) { return std::pow(10.0, hundredthsOfDb / 2000.0); }

class Mixing : public DsTest {
protected:
    void SetUp() override {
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
    ds::test::advanceFrames(300);
    const std::vector<std::int16_t> out = mixed();
    ASSERT_EQ(out.size(), 600u);
    const double ga = gainOf(-600), left = gainOf(-1000);
    for (int i = 0; i < 300; i++) {
        // The one-shot ends after its 256 frames; the loop goes on.
        const double m = i < kFrames ? mono[i] : 0.0;
        EXPECT_NEAR(out[2 * i], 1000 * ga + m * left, 1.5) << "frame " << i;
        EXPECT_NEAR(out[2 * i + 1], -2000 * ga + m, 1.5) << "frame " << i;
    }
}

TEST_F(Mixing, SilenceAndClippingAtTheEnds) {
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
        EXPECT_EQ(out[2 * i + 1], 30000) << "c is silent on the right, b everywhere";
    }
}

TEST_F(Mixing, AnotherRateIsInterpolated) {
    std::vector<std::int16_t> ramp(100);
    for (int i = 0; i < 100; i++) ramp[i] = static_cast<std::int16_t>(i * 1000 - 40000 / 2);
    ds::Buffer* b = make(200, pcm(1, 16, 22050));
    write(b, 0, ramp.data(), 200);
    ASSERT_EQ(b->play(0, 0, 0), ds::OK);
    ds::test::advanceFrames(20);
    const std::vector<std::int16_t> out = mixed();
    ASSERT_EQ(out.size(), 40u);
    for (int j = 0; j < 20; j++) EXPECT_NEAR(out[2 * j], ramp[0] + j * 500, 1.0) << "frame " << j;
    EXPECT_EQ(playCursor(b), 20u) << "10 frames of the 22050 Hz buffer";
}

TEST_F(Mixing, EightBitBuffersAndAnEightBitPrimary) {
    const ds::WaveFormat mono8 = pcm(1, 8, 44100);
    ASSERT_EQ(primary->setFormat(&mono8), ds::OK);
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
    const std::string path =
        std::string(testing::TempDir()) + "mix_" + std::to_string(getpid()) + ".wav";
    ASSERT_TRUE(ds::setOutputWav(path));
    // Time passes in another primary format before the owner sets its own
    // and plays: the file starts with what plays, in the format it plays at.
    const ds::WaveFormat early = pcm(1, 8, 22050);
    ASSERT_EQ(primary->setFormat(&early), ds::OK);
    ds::test::advanceFrames(100, 22050);
    const ds::WaveFormat wanted = pcm(2, 16, 44100);
    ASSERT_EQ(primary->setFormat(&wanted), ds::OK);
    std::vector<std::int16_t> frames(2 * 50);
    for (int i = 0; i < 100; i++) frames[i] = static_cast<std::int16_t>(i * 7);
    ds::Buffer* b = make(200, pcm(2, 16, 44100));
    write(b, 0, frames.data(), 200);
    ASSERT_EQ(b->play(0, 0, ds::PLAY_LOOPING), ds::OK);
    ds::test::advanceFrames(120);
    ds::closeOutput();

    mmio::Handle h = mmio::open(path.c_str(), nullptr, mmio::OPEN_ALLOCBUF);
    ASSERT_NE(h, 0u);
    mmio::ChunkInfo riff, fmt, data;
    ASSERT_EQ(mmio::descend(h, &riff, nullptr, 0), mmio::OK);
    EXPECT_EQ(riff.formType, mmio::fourcc('W', 'A', 'V', 'E'));
    fmt.id = mmio::fourcc('f', 'm', 't', ' ');
    ASSERT_EQ(mmio::descend(h, &fmt, &riff, mmio::FIND_CHUNK), mmio::OK);
    ds::WaveFormat f{};
    ASSERT_EQ(mmio::read(h, &f, 16), 16);
    EXPECT_EQ(std::uint32_t{f.samplesPerSec}, 44100u);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.bitsPerSample, 16);
    mmio::ascend(h, &fmt, 0);
    data.id = mmio::fourcc('d', 'a', 't', 'a');
    ASSERT_EQ(mmio::descend(h, &data, &riff, mmio::FIND_CHUNK), mmio::OK);
    ASSERT_EQ(data.size, 120u * 4);
    std::vector<std::int16_t> got(240);
    ASSERT_EQ(mmio::read(h, got.data(), 480), 480);
    for (int i = 0; i < 240; i++) EXPECT_EQ(got[i], frames[i % 100]) << "sample " << i;
    mmio::close(h, 0);
    std::remove(path.c_str());
    EXPECT_FALSE(ds::setOutputWav("/nonexistent/dir/out.wav"));
}

}  // namespace
