/*
 * Checks the playback side of the sound API: start-up order, argument checks, controls, interfaces
 * and object lifetimes. The Device tests build their own device, while the Buffers tests use the
 * device, primary buffer and helpers that come with DsTest. Playback moves when a test advances
 * the clock by frames, and injected faults stand in for failures that valid arguments would not
 * cause. Reference counts returned by release are part of what is checked, so an extra or missing
 * release changes results.
 */
#include "ds_support.h"

namespace {

using namespace dstest;

// Walks one device through its states: created, initialized, given a cooperative level, then
// owning a primary buffer. Each step is first tried too early to pin the error it gives.
TEST(Device, StartsThroughComAndNeedsEachStepInOrder) {
    ds::useManualClock();
    kern::coInitialize(nullptr);
    ds::Device* d = nullptr;
    ASSERT_EQ(kern::coCreateInstance(ds::CLASS_DEVICE, nullptr, kern::CONTEXT_INPROC_SERVER,
                                     ds::Device::IID, reinterpret_cast<void**>(&d)),
              ds::OK);
    ds::Caps caps{};
    caps.size = sizeof caps;
    EXPECT_EQ(d->getCaps(&caps), ds::ERR_UNINITIALIZED);
    EXPECT_EQ(d->setCooperativeLevel(testWindow(), ds::LEVEL_PRIORITY), ds::ERR_UNINITIALIZED);
    EXPECT_EQ(d->initialize(nullptr), ds::OK);
    EXPECT_EQ(d->initialize(nullptr), ds::ERR_ALREADY_INITIALIZED);
    // An initialized device still rejects a structure whose size field is wrong, so the size is
    // restored before the call that must succeed.
    caps.size = 20;
    EXPECT_EQ(d->getCaps(&caps), ds::ERR_INVALID_PARAM);
    caps.size = sizeof caps;
    ASSERT_EQ(d->getCaps(&caps), ds::OK);
    EXPECT_TRUE(caps.flags & ds::CAPS_PRIMARY_STEREO);
    EXPECT_TRUE(caps.flags & ds::CAPS_PRIMARY_16BIT);

    ds::BufferDesc primaryDesc{sizeof(ds::BufferDesc), ds::BUF_PRIMARY, 0, 0, nullptr};
    ds::Buffer* p = nullptr;
    EXPECT_EQ(d->createSoundBuffer(&primaryDesc, &p, nullptr), ds::ERR_PRIORITY_NEEDED)
        << "no level yet";
    // A zero window and an unknown level are each refused.
    EXPECT_EQ(d->setCooperativeLevel(0, ds::LEVEL_PRIORITY), ds::ERR_INVALID_PARAM);
    EXPECT_EQ(d->setCooperativeLevel(testWindow(), 9), ds::ERR_INVALID_PARAM);
    // The normal level is enough to create the primary buffer but not to change its format; the
    // same setFormat call passes once the level is raised to priority.
    ASSERT_EQ(d->setCooperativeLevel(testWindow(), ds::LEVEL_NORMAL), ds::OK);
    ASSERT_EQ(d->createSoundBuffer(&primaryDesc, &p, nullptr), ds::OK);
    const ds::WaveFormat f = pcm(2, 16, 44100);
    EXPECT_EQ(p->setFormat(&f), ds::ERR_PRIORITY_NEEDED);
    ASSERT_EQ(d->setCooperativeLevel(testWindow(), ds::LEVEL_PRIORITY), ds::OK);
    EXPECT_EQ(p->setFormat(&f), ds::OK);
    ds::WaveFormat got{};
    std::uint32_t n = 0;
    ASSERT_EQ(p->getFormat(&got, sizeof got, &n), ds::OK);
    // 18 is the byte size of the format structure with its trailing extra-size field.
    EXPECT_EQ(n, 18u);
    EXPECT_EQ(got.samplesPerSec, 44100u);
    // Two channels of 16 bits make 2 * 2 = 4 bytes a frame.
    EXPECT_EQ(got.blockAlign, 4);
    // Both counts must fall to zero, buffer first and device second, which shows that the calls
    // above left no reference behind.
    EXPECT_EQ(p->release(), 0u);
    EXPECT_EQ(d->release(), 0u);
    EXPECT_TRUE(ds::test::devices().empty());
}

TEST(Device, CapabilitiesAndFaultsAreTheTestsToChoose) {
    kern::coInitialize(nullptr);
    // Set before the device is created. The setting lives outside the device, so it is put back to
    // the default below for later tests.
    ds::test::setCaps(0);
    ds::Device* d = nullptr;
    ASSERT_EQ(ds::createDevice(&d), ds::OK);
    ASSERT_EQ(d->initialize(nullptr), ds::OK);
    ds::Caps caps{};
    caps.size = sizeof caps;
    ASSERT_EQ(d->getCaps(&caps), ds::OK);
    EXPECT_EQ(caps.flags, 0u);
    ds::test::setCaps(ds::CAPS_DEFAULT);
    d->release();

    kern::test::injectFault("coCreateInstance", 1, 0, kern::ERR_CLASS_NOT_REGISTERED);
    void* out = nullptr;
    EXPECT_EQ(kern::coCreateInstance(ds::CLASS_DEVICE, nullptr, kern::CONTEXT_INPROC_SERVER,
                                     ds::Device::IID, &out),
              kern::ERR_CLASS_NOT_REGISTERED);
    // The fault is used up by the first initialize. The second succeeds, so a failed attempt
    // neither counts as initialized nor blocks a retry.
    kern::test::injectFault("Device.initialize", 1, 0, ds::ERR_NO_DRIVER);
    ASSERT_EQ(ds::createDevice(&d), ds::OK);
    EXPECT_EQ(d->initialize(nullptr), ds::ERR_NO_DRIVER);
    EXPECT_EQ(d->initialize(nullptr), ds::OK);
    d->release();
}

// Adds nothing to the fixture; it gives these tests their own suite name.
class Buffers : public DsTest {};

TEST_F(Buffers, CreationChecksDescriptionAndFormat) {
    const ds::WaveFormat good = pcm(2, 16, 22050);
    // Each bad format breaks one rule. The good one needs a block align of 4 and 22050 * 4 = 88200
    // bytes a second, so 3 and 1 contradict it; 100001 is one above the highest rate the frequency
    // control accepts.
    ds::WaveFormat badAlign = good, badRate = good, badBits = pcm(1, 12, 22050),
                   tooFast = pcm(1, 8, 100001);
    badAlign.blockAlign = 3;
    badRate.avgBytesPerSec = 1;
    ds::WaveFormat notPcm = good;
    notPcm.formatTag = 2;
    // One row is one creation attempt. Failing rows depart from a valid description in a single
    // respect, so the expected code can be tied to that cause; for instance, 3 bytes is less than
    // the 4-byte frame of the good format.
    struct Case {
        const char* what;
        std::uint32_t size, flags, bytes;  // size 0: the right one
        const ds::WaveFormat* format;
        ds::Result answer;
    } cases[] = {
        {"good", 0, ds::BUF_CTRL_VOLUME, 1000, &good, ds::OK},
        {"3D stereo with pan", 0, 0x180E8 | ds::BUF_CTRL_3D, 1000, &good, ds::OK},
        {"module flags", 0, 0x18180 | ds::BUF_STATIC, 1000, &good, ds::OK},
        {"desc size", sizeof(ds::BufferDesc) + 16, 0, 1000, &good, ds::ERR_INVALID_PARAM},
        {"no bytes", 0, 0, 0, &good, ds::ERR_INVALID_PARAM},
        {"too big", 0, 0, 0x10000000, &good, ds::ERR_INVALID_PARAM},
        {"less than a frame", 0, 0, 3, &good, ds::ERR_INVALID_PARAM},
        {"no format", 0, 0, 1000, nullptr, ds::ERR_BAD_FORMAT},
        {"block align", 0, 0, 1000, &badAlign, ds::ERR_BAD_FORMAT},
        {"byte rate", 0, 0, 1000, &badRate, ds::ERR_BAD_FORMAT},
        {"12 bits", 0, 0, 1000, &badBits, ds::ERR_BAD_FORMAT},
        {"rate", 0, 0, 1000, &tooFast, ds::ERR_BAD_FORMAT},
        {"not PCM", 0, 0, 1000, &notPcm, ds::ERR_BAD_FORMAT},
        {"hardware", 0, ds::BUF_LOC_HARDWARE, 1000, &good, ds::ERR_UNSUPPORTED},
        {"unknown flag", 0, 0x200, 1000, &good, ds::ERR_INVALID_PARAM},
        {"primary with bytes", 0, ds::BUF_PRIMARY, 16, nullptr, ds::ERR_INVALID_PARAM},
        {"primary with format", 0, ds::BUF_PRIMARY, 0, &good, ds::ERR_INVALID_PARAM},
        {"primary with frequency", 0, ds::BUF_PRIMARY | ds::BUF_CTRL_FREQUENCY, 0, nullptr,
         ds::ERR_INVALID_PARAM},
    };
    for (const Case& c : cases) {
        const auto size = c.size ? c.size : static_cast<std::uint32_t>(sizeof(ds::BufferDesc));
        ds::BufferDesc desc{size, c.flags, c.bytes, 0, c.format};
        // Starts as a bogus non-null pointer, so the null expected after a failure proves that the
        // call cleared it.
        ds::Buffer* b = reinterpret_cast<ds::Buffer*>(1);
        EXPECT_EQ(device->createSoundBuffer(&desc, &b, nullptr), c.answer) << c.what;
        if (c.answer == ds::OK) {
            ASSERT_NE(b, nullptr);
            b->release();
        } else {
            EXPECT_EQ(b, nullptr) << c.what;
        }
    }
    ds::BufferDesc desc{sizeof desc, 0, 1000, 0, &good};
    ds::Buffer* b = nullptr;
    // Any outer object is refused; the primary buffer merely serves as a non-null one.
    EXPECT_EQ(device->createSoundBuffer(&desc, &b, primary), ds::ERR_NO_AGGREGATION);
    kern::test::injectFault("Device.createSoundBuffer", 1, 0, ds::ERR_OUT_OF_MEMORY);
    EXPECT_EQ(device->createSoundBuffer(&desc, &b, nullptr), ds::ERR_OUT_OF_MEMORY);
}

// Silence depends on the sample width: unsigned 8-bit samples rest at 0x80, signed 16-bit ones at
// 0. The loop compares bytes, so the 16-bit buffer's 64 bytes are 32 samples.
TEST_F(Buffers, NewBuffersAreSilent) {
    ds::Buffer* b8 = make(64, pcm(1, 8, 22050));
    ds::Buffer* b16 = make(64, pcm(1, 16, 22050));
    ds::test::BufferState s8, s16;
    ASSERT_TRUE(ds::test::bufferState(b8, &s8));
    ASSERT_TRUE(ds::test::bufferState(b16, &s16));
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(s8.memory[i], 0x80);
        EXPECT_EQ(s16.memory[i], 0);
    }
}

TEST_F(Buffers, ControlsNeedTheirFlagsAndRanges) {
    ds::Buffer* plain = make(1000, pcm(1, 16, 22050));
    ds::Buffer* full = make(1000, pcm(1, 16, 22050),
                            ds::BUF_CTRL_VOLUME | ds::BUF_CTRL_PAN | ds::BUF_CTRL_FREQUENCY);
    // These values are within range, so the refusal comes from the missing control flags alone.
    EXPECT_EQ(plain->setVolume(-100), ds::ERR_CONTROL_UNAVAILABLE);
    EXPECT_EQ(plain->setPan(100), ds::ERR_CONTROL_UNAVAILABLE);
    EXPECT_EQ(plain->setFrequency(8000), ds::ERR_CONTROL_UNAVAILABLE);
    // The setters run while the table is being built, in the order written, and the loop below
    // just compares their answers. Order matters, because the getters afterwards read what the
    // last accepted call left.
    struct Case {
        const char* what;
        ds::Result answer, expected;
    } cases[] = {
        {"volume -10000", full->setVolume(-10000), ds::OK},
        {"volume -10001", full->setVolume(-10001), ds::ERR_INVALID_PARAM},
        {"volume 1", full->setVolume(1), ds::ERR_INVALID_PARAM},
        {"pan 10000", full->setPan(10000), ds::OK},
        {"pan -10001", full->setPan(-10001), ds::ERR_INVALID_PARAM},
        {"frequency 99", full->setFrequency(99), ds::ERR_INVALID_PARAM},
        {"frequency 100001", full->setFrequency(100001), ds::ERR_INVALID_PARAM},
        {"frequency 100000", full->setFrequency(100000), ds::OK},
    };
    for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected) << c.what;
    std::int32_t v = 0, p = 0;
    std::uint32_t hz = 0;
    ASSERT_EQ(full->getVolume(&v), ds::OK);
    ASSERT_EQ(full->getPan(&p), ds::OK);
    ASSERT_EQ(full->getFrequency(&hz), ds::OK);
    // The rejected -10001 and 1 came after -10000 and must not have changed it; likewise pan keeps
    // 10000.
    EXPECT_EQ(v, -10000);
    EXPECT_EQ(p, 10000);
    EXPECT_EQ(hz, 100000u);
    // Returns to the rate of the buffer's own format, 22050, rather than to the previous setting.
    ASSERT_EQ(full->setFrequency(ds::FREQUENCY_ORIGINAL), ds::OK);
    ASSERT_EQ(full->getFrequency(&hz), ds::OK);
    EXPECT_EQ(hz, 22050u);
    EXPECT_EQ(primary->setFormat(nullptr), ds::ERR_BAD_FORMAT);
    const ds::WaveFormat f = pcm(1, 8, 8000);
    EXPECT_EQ(full->setFormat(&f), ds::ERR_INVALID_CALL)
        << "only the primary has a settable format";
}

TEST_F(Buffers, InterfacesAnswerOnlyForTheirFlags) {
    ds::Buffer* plain = make(1000, pcm(1, 16, 22050));
    ds::Buffer* rich =
        make(1000, pcm(1, 16, 22050), ds::BUF_CTRL_3D | ds::BUF_CTRL_POSITION_NOTIFY);
    ds::Notify* n = nullptr;
    ds::Buffer3D* b3 = nullptr;
    ds::Listener3D* l = nullptr;
    EXPECT_EQ(kern::queryAs(plain, &n), ds::ERR_NO_INTERFACE);
    EXPECT_EQ(kern::queryAs(plain, &b3), ds::ERR_NO_INTERFACE);
    // The listener belongs to the primary buffer, so even a secondary buffer with the 3D flag
    // doesn't answer for it.
    EXPECT_EQ(kern::queryAs(rich, &l), ds::ERR_NO_INTERFACE);
    ASSERT_EQ(kern::queryAs(rich, &n), ds::OK);
    ASSERT_EQ(kern::queryAs(rich, &b3), ds::OK);
    // Every interface shares the object's count.
    EXPECT_EQ(n->release(), 2u);
    // The creator's reference plus two queries make three; the releases count down to 2 and then
    // 1, leaving the buffer alive for the next query.
    EXPECT_EQ(b3->release(), 1u);
    // The same query succeeded above, so this failure can only come from the fault.
    kern::test::injectFault("Buffer.queryInterface");
    EXPECT_EQ(kern::queryAs(rich, &n), ds::ERR_GENERIC);
}

// The listener's state belongs with the device, not with the primary buffer it was asked from, so
// it has to survive the release of either one.
TEST_F(Buffers, TheListenerOutlivesThePrimaryBuffer) {
    ds::Listener3D* l = nullptr;
    ASSERT_EQ(kern::queryAs(primary, &l), ds::OK);
    // Reaches zero while the listener is still held: unlike the interfaces of a secondary buffer,
    // it does not add to the primary's count.
    EXPECT_EQ(primary->release(), 0u);
    // Drops the pointer to the released buffer; the second primary is stored here later.
    primary = nullptr;
    ASSERT_EQ(l->setRolloffFactor(2.0f, ds::APPLY_IMMEDIATE), ds::OK);
    // A second primary answers the same listener.
    ds::BufferDesc desc{sizeof desc, ds::BUF_PRIMARY | ds::BUF_CTRL_3D, 0, 0, nullptr};
    ASSERT_EQ(device->createSoundBuffer(&desc, &primary, nullptr), ds::OK);
    ds::Listener3D* again = nullptr;
    ASSERT_EQ(kern::queryAs(primary, &again), ds::OK);
    EXPECT_EQ(again, l);
    float f = 0;
    ASSERT_EQ(again->getRolloffFactor(&f), ds::OK);
    // The value was set while no primary buffer existed, and the new one's listener still reports
    // it.
    EXPECT_EQ(f, 2.0f);
    again->release();
    // The device's last reference may go first; the listener keeps it.
    EXPECT_EQ(device->release(), 0u);
    // The test has given up the fixture's reference, so the fixture must not keep the pointer.
    device = nullptr;
    EXPECT_EQ(l->setRolloffFactor(3.0f, ds::APPLY_IMMEDIATE), ds::OK);
    l->release();
}

TEST_F(Buffers, ADuplicateSharesMemoryButNotItsCursor) {
    ds::Buffer* b =
        make(400, pcm(1, 16, 44100), ds::BUF_CTRL_VOLUME | ds::BUF_CTRL_POSITION_NOTIFY);
    ASSERT_EQ(b->setVolume(-600), ds::OK);
    ds::Buffer* d = nullptr;
    ASSERT_EQ(device->duplicateSoundBuffer(b, &d), ds::OK);
    // Puts the duplicate in the fixture's list beside the original. It also saves the pointer,
    // since the failing calls below receive the same d and it is reloaded from the list after
    // them.
    made.push_back(d);
    // A primary buffer can't be duplicated, and a pointer that is no buffer of the device gets a
    // different error.
    EXPECT_EQ(device->duplicateSoundBuffer(primary, &d), ds::ERR_INVALID_CALL);
    EXPECT_EQ(device->duplicateSoundBuffer(reinterpret_cast<ds::Buffer*>(0x1000), &d),
              ds::ERR_INVALID_PARAM);
    d = made.back();
    std::int32_t v = 0;
    ASSERT_EQ(d->getVolume(&v), ds::OK);
    // The duplicate starts with the volume the original had when it was copied.
    EXPECT_EQ(v, -600);
    const std::int16_t word = 1234;
    write(b, 10, &word, 2);
    ds::test::BufferState sb, sd;
    ASSERT_TRUE(ds::test::bufferState(b, &sb));
    ASSERT_TRUE(ds::test::bufferState(d, &sd));
    // Compares the two addresses, not the contents: both buffers use one block.
    EXPECT_EQ(sb.memory, sd.memory);
    EXPECT_TRUE(sd.duplicate);
    ASSERT_EQ(b->play(0, 0, ds::PLAY_LOOPING), ds::OK);
    ds::test::advanceFrames(30);
    // 30 mono 16-bit frames are 60 bytes. The duplicate hasn't been played, so its cursor and
    // status stay at zero.
    EXPECT_EQ(playCursor(b), 60u);
    EXPECT_EQ(playCursor(d), 0u);
    EXPECT_EQ(status(d), 0u);
    ASSERT_EQ(d->play(0, 0, 0), ds::OK);
    ds::test::advanceFrames(10);
    // Ten more frames add 20 bytes to each: the original goes from 60 to 80, the duplicate from 0
    // to 20.
    EXPECT_EQ(playCursor(b), 80u);
    EXPECT_EQ(playCursor(d), 20u);
    // The original may go first: the memory stays with the duplicate.
    b->release();
    // The original was the first buffer made, so it is the first entry; removing it keeps the list
    // from holding a released buffer.
    made.erase(made.begin());
    // Reads the state again after the release, then looks for 1234 at byte 10, where it was
    // written through the original.
    ASSERT_TRUE(ds::test::bufferState(d, &sd));
    std::int16_t back = 0;
    std::memcpy(&back, sd.memory + 10, 2);
    EXPECT_EQ(back, 1234);
}

}  // namespace
