/*
 * Drives sound capture without real recording: a test injects samples, moves a manual clock by
 * frames, then checks the buffer's bytes, cursor, status and event. The fixture opens and
 * initializes the device and creates one event. makeBuffer, or the test itself, stores the buffer
 * in the fixture, so teardown releases it and can check that no capture buffer is left.
 * Notification positions have to be set before start, because a capturing buffer refuses them.
 */
#include "ds_support.h"
#include "kernel/sync.h"

namespace {

using namespace dstest;

class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        ds::useManualClock();
        kern::coInitialize(nullptr);
        ASSERT_EQ(
            kern::coCreateInstance(ds::CLASS_CAPTURE_DEVICE, nullptr, kern::CONTEXT_INPROC_SERVER,
                                   ds::CaptureDevice::IID, reinterpret_cast<void**>(&device)),
            ds::OK);
        ASSERT_EQ(device->initialize(nullptr), ds::OK);
        event = kern::createEvent(false, false);
    }
    // Runs even when an assertion ends SetUp early, hence the null checks. Faults and queued
    // samples are cleared so that they can't reach the next test. The event is closed after the
    // buffer whose notifications name it, and the last check fails if a test kept a buffer
    // reference.
    void TearDown() override {
        kern::test::clearFaults();
        ds::test::clearCapture();
        if (buffer) buffer->release();
        if (device) device->release();
        kern::closeHandle(event);
        EXPECT_TRUE(ds::test::captureBuffers().empty());
    }
    // 8 chunks of `chunk` bytes, one event at the last byte of each.
    void makeBuffer(const ds::WaveFormat& f, std::uint32_t chunk) {
        ds::CaptureBufferDesc desc{sizeof desc, ds::CAPTURE_WAVE_MAPPED, 8 * chunk, 0, &f};
        ASSERT_EQ(device->createCaptureBuffer(&desc, &buffer, nullptr), ds::OK);
        ds::Notify* n = nullptr;
        ASSERT_EQ(kern::queryAs(buffer, &n), ds::OK);
        std::vector<ds::PositionNotify> set;
        // With chunk 100 the offsets are 99, 199 and so on up to 799. All eight share one event,
        // so a signal says that some chunk ended, not which one.
        for (std::uint32_t i = 0; i < 8; i++) set.push_back({chunk * (i + 1) - 1, event});
        ASSERT_EQ(n->setNotificationPositions(8, set.data()), ds::OK);
        // Gives back the reference queryAs took; the positions stay with the buffer.
        n->release();
    }
    // Copies n bytes out under a lock. No second part is requested, so the range must not cross
    // the end of the buffer.
    std::vector<std::uint8_t> chunkAt(std::uint32_t offset, std::uint32_t n) {
        void* p = nullptr;
        std::uint32_t l = 0;
        EXPECT_EQ(buffer->lock(offset, n, &p, &l, nullptr, nullptr, 0), ds::OK);
        std::vector<std::uint8_t> v(static_cast<std::uint8_t*>(p),
                                    static_cast<std::uint8_t*>(p) + l);
        EXPECT_EQ(buffer->unlock(p, l, nullptr, 0), ds::OK);
        return v;
    }
    // A timeout of zero makes this a poll that never blocks the test.
    bool fired() { return kern::waitForObject(event, 0) == kern::WAIT_OBJECT; }
    ds::CaptureDevice* device = nullptr;
    ds::CaptureBuffer* buffer = nullptr;
    kern::Handle event = 0;
};

TEST_F(Capture, InjectedSamplesArriveChunkByChunkThenSilence) {
    // Mono 8-bit makes a frame one byte, so frame counts below are also byte offsets.
    makeBuffer(pcm(1, 8, 8000), 100);
    std::vector<std::uint8_t> voice(250);
    for (int i = 0; i < 250; i++) voice[i] = static_cast<std::uint8_t>(i);
    ds::test::injectCapture(voice.data(), voice.size());
    // Time that passes before start must use up no samples: chunk 0 is later expected to begin
    // with voice[0].
    ds::test::advanceFrames(50, 8000);
    EXPECT_FALSE(fired()) << "not capturing yet";
    ASSERT_EQ(buffer->start(ds::CAPTURE_START_LOOPING), ds::OK);
    std::uint32_t status = 0;
    ASSERT_EQ(buffer->getStatus(&status), ds::OK);
    EXPECT_EQ(status, ds::CAPTURE_STATUS_CAPTURING | ds::CAPTURE_STATUS_LOOPING);
    // 99 frames fill bytes 0 to 98, one short of the first notification at byte 99.
    ds::test::advanceFrames(99, 8000);
    EXPECT_FALSE(fired());
    ds::test::advanceFrames(1, 8000);
    EXPECT_TRUE(fired()) << "chunk 0 is complete";
    EXPECT_EQ(chunkAt(0, 100), std::vector<std::uint8_t>(voice.begin(), voice.begin() + 100));
    ds::test::advanceFrames(200, 8000);
    EXPECT_TRUE(fired());
    // This chunk starts at sample 200, so the 250 injected samples end at its index 49. From index
    // 50 on it holds 0x80, the midpoint of unsigned 8-bit audio.
    const std::vector<std::uint8_t> third = chunkAt(200, 100);
    EXPECT_EQ(third[49], 249);
    EXPECT_EQ(third[50], 0x80) << "silence after the injected samples";
    EXPECT_EQ(ds::test::pendingCapture(), 0u);
    std::uint32_t cap = 0, read = 0;
    ASSERT_EQ(buffer->getCurrentPosition(&cap, &read), ds::OK);
    EXPECT_EQ(cap, 300u);
    EXPECT_EQ(read, 300u);
    ASSERT_EQ(buffer->stop(), ds::OK);
    ds::test::advanceFrames(500, 8000);
    ASSERT_EQ(buffer->getCurrentPosition(&cap, &read), ds::OK);
    EXPECT_EQ(cap, 300u) << "stopped";
}

TEST_F(Capture, ALoopWrapsAndAOneShotStopsAtTheEnd) {
    makeBuffer(pcm(2, 16, 22050), 400);  // 100 frames a chunk
    ASSERT_EQ(buffer->start(ds::CAPTURE_START_LOOPING), ds::OK);
    // The ring holds 800 frames, so 850 wrap to frame 50, which is byte 200 at four bytes a frame.
    ds::test::advanceFrames(850, 22050);
    std::uint32_t cap = 0;
    ASSERT_EQ(buffer->getCurrentPosition(&cap, nullptr), ds::OK);
    EXPECT_EQ(cap, 50u * 4);
    ASSERT_EQ(buffer->stop(), ds::OK);
    ASSERT_EQ(buffer->start(0), ds::OK);
    // 2000 frames exceed the whole buffer, so a capture without looping must reach the end and
    // stop.
    ds::test::advanceFrames(2000, 22050);
    // Starts nonzero so that the zero expected below has to come from getStatus.
    std::uint32_t status = 1;
    ASSERT_EQ(buffer->getStatus(&status), ds::OK);
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(buffer->getCurrentPosition(&cap, nullptr), ds::OK);
    EXPECT_EQ(cap, 0u);
}

TEST_F(Capture, CreationAndNotificationsAreChecked) {
    const ds::WaveFormat f = pcm(1, 16, 22050);
    ds::CaptureBufferDesc desc{sizeof desc, 0, 1000, 0, &f};
    ds::CaptureBufferDesc badSize = desc, badFlags = desc, noFormat = desc;
    badSize.size = sizeof desc + 4;
    badFlags.flags = 0x200;
    noFormat.format = nullptr;
    ds::CaptureBuffer* b = nullptr;
    EXPECT_EQ(device->createCaptureBuffer(&badSize, &b, nullptr), ds::ERR_INVALID_PARAM);
    EXPECT_EQ(device->createCaptureBuffer(&badFlags, &b, nullptr), ds::ERR_INVALID_PARAM);
    EXPECT_EQ(device->createCaptureBuffer(&noFormat, &b, nullptr), ds::ERR_BAD_FORMAT);
    // The fault hits one call: this creation fails, and the next one with the same description
    // succeeds.
    kern::test::injectFault("CaptureDevice.createCaptureBuffer");
    EXPECT_EQ(device->createCaptureBuffer(&desc, &b, nullptr), ds::ERR_GENERIC);
    ASSERT_EQ(device->createCaptureBuffer(&desc, &buffer, nullptr), ds::OK);
    ds::Notify* n = nullptr;
    ASSERT_EQ(kern::queryAs(buffer, &n), ds::OK);
    // 999 is the last byte of the 1000-byte buffer.
    ds::PositionNotify p{999, event};
    ASSERT_EQ(buffer->start(ds::CAPTURE_START_LOOPING), ds::OK);
    EXPECT_EQ(n->setNotificationPositions(1, &p), ds::ERR_INVALID_CALL) << "while capturing";
    ASSERT_EQ(buffer->stop(), ds::OK);
    EXPECT_EQ(n->setNotificationPositions(1, &p), ds::OK);
    n->release();

    ds::CaptureDevice* second = nullptr;
    ASSERT_EQ(ds::createCaptureDevice(&second), ds::OK);
    // A failed initialize leaves the device uninitialized, so creating a buffer on it is refused
    // for that reason.
    kern::test::injectFault("CaptureDevice.initialize", 1, 0, ds::ERR_NO_DRIVER);
    EXPECT_EQ(second->initialize(nullptr), ds::ERR_NO_DRIVER);
    EXPECT_EQ(second->createCaptureBuffer(&desc, &b, nullptr), ds::ERR_UNINITIALIZED);
    second->release();
}

}  // namespace
