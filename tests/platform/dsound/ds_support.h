// A device under the manual clock, with the primary format of the module's
// start-up (44100 Hz, 16-bit stereo), and helpers to make buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dsound/dsound.h"
#include "dsound/host.h"
#include "dsound/test_hooks.h"
#include "kernel/faults.h"
#include "win32/window.h"

namespace dstest {

// Derives the two dependent fields: 2 channels of 16 bits give a frame of 4 bytes, and 44100
// frames of 4 bytes give 176400 bytes per second.
inline ds::WaveFormat pcm(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate) {
    const auto align = static_cast<std::uint16_t>(channels * bits / 8);
    return {ds::FORMAT_PCM, channels, rate, align * rate, align, bits, 0};
}

inline win::Hwnd testWindow() {
    // The static is set up on the first call, so the class is registered once and every later call
    // returns the same window.
    static win::Hwnd w = [] {
        win::WindowClass wc;
        wc.proc = win::defWindowProc;
        wc.name = "SoundTestWindow";
        win::registerClass(wc);
        return win::createWindow(0, "SoundTestWindow", "", 0, 0, 0, 1, 1, 0, 0, 0, nullptr);
    }();
    return w;
}

class DsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is chosen before the device is created, so that time moves only when a test
        // advances it.
        ds::useManualClock();
        kern::coInitialize(nullptr);
        ASSERT_EQ(kern::coCreateInstance(ds::CLASS_DEVICE, nullptr,
                                         kern::CONTEXT_INPROC_SERVER | kern::CONTEXT_INPROC_HANDLER,
                                         ds::Device::IID, reinterpret_cast<void**>(&device)),
                  ds::OK);
        ASSERT_EQ(device->initialize(nullptr), ds::OK);
        ASSERT_EQ(device->setCooperativeLevel(testWindow(), ds::LEVEL_PRIORITY), ds::OK);
        // The primary is described with size 0 and no format; its format is set by the separate
        // call below.
        ds::BufferDesc desc{sizeof(ds::BufferDesc), ds::BUF_PRIMARY | ds::BUF_CTRL_3D, 0, 0,
                            nullptr};
        ASSERT_EQ(device->createSoundBuffer(&desc, &primary, nullptr), ds::OK);
        const ds::WaveFormat f = pcm(2, 16, 44100);
        ASSERT_EQ(primary->setFormat(&f), ds::OK);
    }
    void TearDown() override {
        // Faults, call log, recording and capture are kept outside the fixture, so they are reset
        // here or they would leak into the next test.
        kern::test::clearFaults();
        ds::test::enableCallLog(false);
        ds::test::clearCallLog();
        ds::test::recordOutput(false);
        ds::test::takeOutput();
        ds::test::clearCapture();
        // Buffers go before the device, whose own release must then report a count of 0.
        for (ds::Buffer* b : made) b->release();
        if (primary) primary->release();
        if (device) {
            EXPECT_EQ(device->release(), 0u);
        }
        EXPECT_TRUE(ds::test::buffers().empty()) << "a buffer was not released";
        EXPECT_TRUE(ds::test::devices().empty());
    }

    // A secondary buffer, released by the fixture.
    ds::Buffer* make(std::uint32_t bytes, const ds::WaveFormat& f, std::uint32_t flags = 0) {
        ds::BufferDesc desc{sizeof(ds::BufferDesc), flags, bytes, 0, &f};
        ds::Buffer* b = nullptr;
        EXPECT_EQ(device->createSoundBuffer(&desc, &b, nullptr), ds::OK);
        // A failed creation returns null and adds nothing to the list, so TearDown releases only
        // real buffers.
        if (b) made.push_back(b);
        return b;
    }
    static void write(ds::Buffer* b, std::uint32_t offset, const void* bytes, std::uint32_t n) {
        void *p1, *p2;
        std::uint32_t l1, l2;
        // ASSERT_EQ returns from this function only; the calling test goes on after a failed lock.
        ASSERT_EQ(b->lock(offset, n, &p1, &l1, &p2, &l2, 0), ds::OK);
        std::memcpy(p1, bytes, l1);
        // A range that crosses the end comes back in two regions, and the second takes the source
        // from byte l1 on.
        if (p2) std::memcpy(p2, static_cast<const char*>(bytes) + l1, l2);
        ASSERT_EQ(b->unlock(p1, l1, p2, l2), ds::OK);
    }
    // The result is a byte offset, not a frame number.
    static std::uint32_t playCursor(ds::Buffer* b) {
        std::uint32_t play = 0, write = 0;
        EXPECT_EQ(b->getCurrentPosition(&play, &write), ds::OK);
        return play;
    }
    static std::uint32_t status(ds::Buffer* b) {
        std::uint32_t s = 0;
        EXPECT_EQ(b->getStatus(&s), ds::OK);
        return s;
    }

    ds::Device* device = nullptr;
    ds::Buffer* primary = nullptr;
    // Holds one reference for each buffer from make(), so a test must not release those itself.
    std::vector<ds::Buffer*> made;
};

}  // namespace dstest
