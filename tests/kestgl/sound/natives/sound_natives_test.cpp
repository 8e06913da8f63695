// The group "Sound" as a script sees it: sounds made, loaded from WAV and
// MP3 files or fed from memory, played, stopped, positioned in
// milliseconds, scaled in volume, pan and frequency, copied and destroyed.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "handles/handle_table.h"
#include "host/module_state.h"
#include "scene/scene_state.h"
#include "scene/session.h"
#include "scene/world_root.h"
#include "sound/memory_sound_buffer.h"
#include "sound/sound_node.h"
#include "sound/sound_state.h"
#include "sound_natives_support.h"

namespace sound_natives_test {
namespace {

using tark::IntValue;
using tark::NIL_VALUE;

using SoundGroup = SoundNativesTest;

// Names, argument counts and type strings are compared position by position, so inserting, moving
// or retyping an entry fails here. Constants have the argument count -1 and type "I"; a type name
// has its own marker and an empty type string.
TEST_F(SoundGroup, HoldsItsThirtyEightEntriesInOrderAfterTheOtherSoundGroups) {
    struct Entry {
        const char* name;
        int argc;
        const char* type;
    } expected[] = {
        {"AsSnd", tark::ENTRY_TYPE_NAME, ""},
        {"AS_SND_STATIC", -1, "I"},
        {"AS_SND_STREAMING", -1, "I"},
        {"AS_SND_BEGIN", -1, "I"},
        {"AS_SND_CURRENT", -1, "I"},
        {"AS_SND_END", -1, "I"},
        {"AS_SND_CTRL3D", -1, "I"},
        {"AS_SND_CTRLFREQUENCY", -1, "I"},
        {"AS_SND_CTRLPAN", -1, "I"},
        {"AS_SND_LINEAR", -1, "I"},
        {"AS_SND_CIRCULAR", -1, "I"},
        {"AS_SND_END_REFLEX", -1, "I"},
        {"AS_SND_LOOP", -1, "I"},
        {"asSndCreate", 2, "fun [Chn I] AsSnd"},
        {"asSndDestroy", 1, "fun [AsSnd] I"},
        {"asSndInit", 5, "fun [AsSnd I I I I] AsSnd"},
        {"asSndFeed", 3, "fun [AsSnd S I] AsSnd"},
        {"asSndLoad", 3, "fun [AsSnd P I] AsSnd"},
        {"asSndNext", 4, "fun [AsSnd fun [AsSnd u0] u1 u0 P] AsSnd"},
        {"asSndCopy", 2, "fun [Chn AsSnd] AsSnd"},
        {"asSndPlay", 2, "fun [AsSnd I] AsSnd"},
        {"asSndStop", 1, "fun [AsSnd] AsSnd"},
        {"asSndIsPlaying", 1, "fun [AsSnd] I"},
        {"asEnableAllSnd", 0, "fun [] I"},
        {"asDisableAllSnd", 0, "fun [] I"},
        {"asSndReset", 1, "fun [AsSnd] AsSnd"},
        {"asSndGetSize", 1, "fun [AsSnd] I"},
        {"asSndSetTime", 3, "fun [AsSnd I I] AsSnd"},
        {"asSndGetTime", 1, "fun [AsSnd] I"},
        {"asSndSetVolume", 2, "fun [AsSnd I] AsSnd"},
        {"asSndGetVolume", 1, "fun [AsSnd] I"},
        {"asSetVolume", 1, "fun [I] I"},
        {"asGetVolume", 0, "fun [] I"},
        {"asSndSetPan", 2, "fun [AsSnd I] AsSnd"},
        {"asSndGetPan", 1, "fun [AsSnd] I"},
        {"asSndSetFrequency", 2, "fun [AsSnd I] AsSnd"},
        {"asSndGetFrequency", 1, "fun [AsSnd] I"},
        {"asSndSetCallbackTime", 4, "fun [AsSnd fun [AsSnd u0] u1 u0 [I r1]] AsSnd"},
    };
    const std::vector<const tark::NativeInfo*> entries = machine().entries("Sound");
    // Must stop the test on a mismatch: the loop below indexes expected by the position in
    // entries, and a longer group would read past the array.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); i++) {
        EXPECT_EQ(entries[i]->name, expected[i].name) << i;
        EXPECT_EQ(entries[i]->argc, expected[i].argc) << expected[i].name;
        EXPECT_EQ(entries[i]->type, expected[i].type) << expected[i].name;
    }
    // The table above gives the constants' types but not their values, which are checked here by
    // name.
    const std::pair<const char*, int> values[] = {
        {"AS_SND_STATIC", 0},         {"AS_SND_STREAMING", 1},   {"AS_SND_BEGIN", 0},
        {"AS_SND_CURRENT", 1},        {"AS_SND_END", 2},         {"AS_SND_CTRL3D", 0x20010},
        {"AS_SND_CTRLFREQUENCY", 32}, {"AS_SND_CTRLPAN", 64},    {"AS_SND_LINEAR", 1},
        {"AS_SND_CIRCULAR", 2},       {"AS_SND_END_REFLEX", -1}, {"AS_SND_LOOP", 1},
    };
    // constant() answers a tagged word, not a plain integer, so the expected value goes through
    // IntValue. Tests that need the plain number shift the word right by one.
    for (const auto& [name, v] : values) EXPECT_EQ(machine().constant(name), IntValue(v)) << name;

    std::vector<std::string> order;
    for (const tark::GroupInfo& g : machine().groups()) order.push_back(g.name);
    const std::vector<std::string> sound = {
        "3D Sound", "Recorder",      "Wave", "Mp3", "TDSound deprecated", "EasySound deprecated",
        "Sound",    "ParticleEngine"};
    // Looks for the eight names as one unbroken run. Other groups may load before or after it, but
    // one loaded in between makes the search fail.
    const auto at = std::search(order.begin(), order.end(), sound.begin(), sound.end());
    EXPECT_NE(at, order.end()) << "the sound groups load in their order, then the particles";
    EXPECT_GT(machine().typeId("AsSnd"), 0);
}

// ---- loading

struct LoadCase {
    // Serves as both the file's base name and the test's name suffix, so it must be unique and
    // hold only letters, digits and underscores.
    const char* what;
    // Picks the encoder, the file extension, the expected source kind and the tolerance on the
    // length.
    bool mp3;
    // The mode is handed to asSndLoad as it is: 0 asks for a static buffer, and the case with 7
    // shows that another value counts as a request to stream.
    int channels, rate, ms, mode;
    // The expected outcome, which can differ from the mode asked for: a short sound becomes static
    // even when streaming was requested.
    bool streaming;
};

class Loading : public SoundNativesTest, public ::testing::WithParamInterface<LoadCase> {};

// A sound streams when the mode asks for it and its PCM does not fit the ring of chunks. At 44100
// Hz 16-bit stereo a quarter-second chunk is 44100 bytes and eight are 352800: 500 ms (88200
// bytes) stays static, 2500 ms (441000 bytes) streams.
TEST_P(Loading, ChoosesStaticOrStreamingByModeAndLength) {
    const LoadCase& c = GetParam();
    const std::string name = std::string(c.what) + (c.mp3 ? ".mp3" : ".wav");
    const std::string path =
        c.mp3 ? Mp3(name, c.channels, c.rate, c.ms) : Wav(name, c.channels, c.rate, 16, c.ms);
    Root s = loaded(path, c.mode);
    SoundBuffer* b = buffer(s);
    // The checks below read through the pointer, so a load that left no buffer has to end the test
    // here.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->streaming, c.streaming ? 1 : 0);
    // A static device buffer holds the whole sound. A streaming one holds a fixed ring of chunks
    // that is refilled during play, so its size does not depend on the sound's length.
    EXPECT_EQ(b->dsBytes, c.streaming ? kStreamChunks * b->chunkBytes : b->dataBytes.load());
    EXPECT_EQ(b->Kind(), c.mp3 ? SourceKind::Mp3 : SourceKind::Wave);
    // The stored volume 75 and pan 0 reach the device buffer.
    EXPECT_EQ(State(b->dsBuffer).volume, -624);
    // An MP3 also holds the encoder's delay and padding, a few frames.
    EXPECT_NEAR(number("asSndGetSize", {V(s)}), c.ms, c.mp3 ? 150 : 1);
}

INSTANTIATE_TEST_SUITE_P(Sounds, Loading,
                         ::testing::Values(
                             // Half a second is less than 8 chunks of a quarter second.
                             LoadCase{"short_streamed", false, 2, 44100, 500, 1, false},
                             LoadCase{"long_streamed", false, 2, 44100, 2500, 1, true},
                             LoadCase{"long_static", false, 2, 44100, 2500, 0, false},
                             LoadCase{"other_mode", false, 1, 22050, 2500, 7, true},
                             // 8 chunks of 22050 Hz mono MP3 are 8 x 9216 bytes, 1.67 s.
                             LoadCase{"mp3_short", true, 1, 22050, 1000, 1, false},
                             LoadCase{"mp3_long", true, 1, 22050, 2500, 1, true}),
                         [](const ::testing::TestParamInfo<LoadCase>& i) {
                             return std::string(i.param.what);
                         });

TEST_F(SoundGroup, AFileOfNoKnownKindIsRefusedAndTheSoundKeepsNoBuffer) {
    // 300 bytes of 'a' contain neither a RIFF header nor the 0xFF byte an MPEG sync starts with,
    // so the content as well as the extension matches no known kind.
    const std::string text = media_support::WritePackageFile("notes.txt", Bytes(300, 'a'));
    Root s = create();
    EXPECT_EQ(word("asSndLoad", {V(s), text, 0}), NIL_VALUE);
    EXPECT_TRUE(logged("File " + text + " not supported.\n"));
    EXPECT_EQ(buffer(s), nullptr);
    // A missing file and a nil path give the same nil answer as an unknown kind, and playing the
    // sound that is still without a buffer answers nil too.
    EXPECT_EQ(word("asSndLoad", {V(s), "no/such/file.wav", 0}), NIL_VALUE);
    EXPECT_EQ(word("asSndLoad", {V(s), Val(), 0}), NIL_VALUE);
    EXPECT_EQ(word("asSndPlay", {V(s), 0}), NIL_VALUE);
}

// Streams of the layers the module does not play, free format, and sound of
// other kinds whose bytes hold chance syncs are refused; a variable-bitrate
// stream without a Xing header is as long as its frames.
TEST_F(SoundGroup, OnlyLayerThreeStreamsLoadAndVariableBitratesAreTimedByTheirFrames) {
    namespace mf = media_support;
    const std::uint32_t cd = mf::HeaderWord(3, 9, 0, 0, false);  // 128 kbps, 44100 Hz
    // A stray Layer III sync in every frame's body.
    auto frames = [&](std::uint32_t word, int size, int n) {
        // Builds a stream of n equal frames with the given header. The stray header at offset 200
        // would mislead a scan that accepts the first Layer III sync it meets: at 128 kbps and
        // 44100 Hz it promises the next frame 417 bytes on, while the strays repeat every 522, 312
        // or 600 bytes.
        Bytes one = mf::SilentFrame(word, size);
        // Stores the header word with its high byte first, the order in which an MPEG header
        // stands in a file.
        for (int i = 0; i < 4; i++) one[200 + i] = static_cast<std::uint8_t>(cd >> (24 - 8 * i));
        Bytes all;
        for (int i = 0; i < n; i++) all.insert(all.end(), one.begin(), one.end());
        return all;
    };
    // The bytes look random but come from a fixed formula, so each run meets the same chance
    // syncs. Bits 13 to 20 of the product are used, which are the same for a 32-bit and a 64-bit
    // size_t.
    Bytes noise(30000);
    for (std::size_t i = 0; i < noise.size(); i++)
        noise[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    // The two layer bits, 17 and 18, are 01 for Layer III. Flipping both gives 10, Layer II;
    // setting the upper one gives 11, Layer I. Bitrate index 0 marks free format, and format tag 6
    // in the WAV file is A-law instead of PCM.
    struct Refused {
        const char* name;
        Bytes bytes;
    } refused[] = {
        // Layer II at 160 kbps and Layer I at 288 kbps: 522 and 312 bytes.
        {"layer2.mp3", frames(cd ^ (3u << 17), 522, 40)},
        {"layer1.mp3", frames(cd | (1u << 18), 312, 40)},
        {"free.mp3", frames(mf::HeaderWord(3, 0, 0, 0, false), 600, 40)},
        {"alaw.wav", mf::Riff({mf::Chunk("fmt ", mf::FmtBlock(6, 1, 8000, 8000, 1, 8)),
                               mf::Chunk("data", noise)})},
    };
    for (const Refused& r : refused) {
        const std::string path = mf::WritePackageFile(r.name, r.bytes);
        // Each file gets a new sound, so a refusal cannot depend on what an earlier load left
        // behind.
        Root s = create();
        EXPECT_EQ(word("asSndLoad", {V(s), path, 0}), NIL_VALUE) << r.name;
        EXPECT_TRUE(logged("File " + path + " not supported.\n")) << r.name;
    }

    // 200 frames of 32 to 320 kbps: 200 x 1152 / 44100 s.
    Bytes vbr;
    // Since 5 and 14 share no factor, the index visits every value from 1 to 14 before repeating:
    // 1, 6, 11, 2 and so on. The first frame has the lowest bitrate, so a length worked out from
    // that frame alone would come out far too long.
    for (int i = 0; i < 200; i++) {
        const Bytes f = mf::SilentFrame(mf::HeaderWord(3, 1 + (i * 5) % 14, 0, 0, false));
        vbr.insert(vbr.end(), f.begin(), f.end());
    }
    Root s = loaded(mf::WritePackageFile("vbr.mp3", vbr), 0);
    // The expected length is 230400000 / 44100, cut to 5224 ms. It depends on the number of
    // frames, not on their sizes.
    EXPECT_EQ(number("asSndGetSize", {V(s)}), 200 * 1152 * 1000 / 44100);
}

// A load that fails once the buffer is in place takes it away through the
// sound, which keeps no pointer to it: nothing is deleted twice when the
// sound is loaded again or destroyed.
TEST_F(SoundGroup, ALoadThatFailsLateLeavesTheSoundWithoutBuffer) {
    const std::string path = Wav("late.wav", 1, 22050, 8, 300);
    // Two points of failure: the device buffer cannot be made, or it exists but cannot be locked
    // for filling.
    const char* faults[] = {"Device.createSoundBuffer", "Buffer.lock"};
    for (const char* fault : faults) {
        Root s = create();
        kern::test::injectFault(fault, 1);
        EXPECT_EQ(word("asSndLoad", {V(s), path, 0}), NIL_VALUE) << fault;
        EXPECT_EQ(buffer(s), nullptr) << fault;
        // The second load uses the same sound with the fault gone, to show that the failed load
        // left it usable and not just empty.
        kern::test::clearFaults();
        EXPECT_EQ(word("asSndLoad", {V(s), path, 0}), s.word()) << fault;
        EXPECT_EQ(word("asSndDestroy", {V(s)}), IntValue(0));
    }
    EXPECT_TRUE(logged("Corrupt file " + path + ".\n"));
    // gLiveSoundBuffers holds the buffers that still exist, so one leaked by either failed load
    // would be counted here.
    EXPECT_EQ(gLiveSoundBuffers.size(), 0u);
}

TEST_F(SoundGroup, LoadingAgainReplacesTheBuffer) {
    const std::string a = Wav("first.wav", 1, 22050, 8, 300);
    const std::string b = Wav("second.wav", 2, 44100, 16, 200);
    Root s = loaded(a, 0);
    EXPECT_EQ(number("asSndGetSize", {V(s)}), 300);
    EXPECT_EQ(word("asSndLoad", {V(s), b, 0}), s.word());
    EXPECT_EQ(number("asSndGetSize", {V(s)}), 200);
    // One live buffer after two loads: the second load deleted the first buffer instead of only
    // dropping the pointer to it.
    EXPECT_EQ(gLiveSoundBuffers.size(), 1u);
}

// ---- playing

TEST_F(SoundGroup, PlaysOnceOrLoopsAndStops) {
    ds::test::recordOutput(true);
    Root once = loaded(Wav("once.wav", 1, 22050, 8, 200), 0);
    EXPECT_EQ(number("asSndIsPlaying", {V(once)}), 0);
    // A nil flag plays once, like 0.
    EXPECT_EQ(word("asSndPlay", {V(once), Val()}), once.word());
    EXPECT_EQ(number("asSndIsPlaying", {V(once)}), 1);
    // The clock is manual, so the sound advances only in Run. After 100 ms the 200 ms sound is
    // halfway; the 150 ms further down carry it past its end.
    Run(100);
    EXPECT_EQ(number("asSndIsPlaying", {V(once)}), 1);
    ds::test::Output mixed = ds::test::takeOutput();
    EXPECT_TRUE(std::any_of(mixed.bytes.begin(), mixed.bytes.end(), [](auto b) { return b != 0; }));
    Run(150);
    EXPECT_EQ(number("asSndIsPlaying", {V(once)}), 0);

    // Any flag but 0 and nil loops.
    Root looped = loaded(Wav("looped.wav", 1, 22050, 8, 200), 0);
    EXPECT_EQ(word("asSndPlay", {V(looped), -3}), looped.word());
    // 500 ms are two and a half passes of the 200 ms sound, so it can still be playing only if it
    // looped.
    Run(500);
    EXPECT_EQ(number("asSndIsPlaying", {V(looped)}), 1);
    EXPECT_EQ(word("asSndStop", {V(looped)}), looped.word());
    EXPECT_EQ(number("asSndIsPlaying", {V(looped)}), 0);
    // Throws away what was recorded while the loop was sounding. Without this the silence check
    // below would see those bytes as well as the 50 ms after the stop.
    ds::test::takeOutput();
    Run(50);
    mixed = ds::test::takeOutput();
    EXPECT_TRUE(std::all_of(mixed.bytes.begin(), mixed.bytes.end(), [](auto b) { return b == 0; }));
    // Played again, it goes on where it stopped.
    const std::uint32_t at = State(buffer(looped)->dsBuffer).play;
    EXPECT_EQ(word("asSndPlay", {V(looped), 0}), looped.word());
    // No device time passes between reading the position and playing again, so the two must be
    // exactly equal. The reset that follows moves the position to 0 even though the sound is
    // playing.
    EXPECT_EQ(State(buffer(looped)->dsBuffer).play, at);
    EXPECT_EQ(word("asSndReset", {V(looped)}), looped.word());
    EXPECT_EQ(State(buffer(looped)->dsBuffer).play, 0u);
}

// Run is not called here, so neither one-second sound can reach its end: the answers of
// asSndIsPlaying change because of the pause and the resume alone.
TEST_F(SoundGroup, PausingEverySoundHoldsThemUntilTheResume) {
    Root a = loaded(Wav("pa.wav", 1, 22050, 8, 1000), 0);
    Root b = loaded(Wav("pb.wav", 1, 22050, 8, 1000), 0);
    EXPECT_EQ(word("asSndPlay", {V(a), 1}), a.word());
    EXPECT_EQ(answer("asDisableAllSnd", {}), Val(0));
    EXPECT_EQ(number("asSndIsPlaying", {V(a)}), 0);
    // Asked for during the pause: nil now, started by the resume.
    EXPECT_EQ(word("asSndPlay", {V(b), 0}), NIL_VALUE);
    EXPECT_EQ(answer("asEnableAllSnd", {}), Val(0));
    EXPECT_EQ(number("asSndIsPlaying", {V(a)}), 1);
    EXPECT_EQ(number("asSndIsPlaying", {V(b)}), 1);
}

// ---- time in milliseconds

struct TimeCase {
    // origin takes the values of AS_SND_BEGIN, AS_SND_CURRENT and AS_SND_END: 0, 1 and 2. From the
    // end, ms counts backwards.
    int ms, origin;
    std::uint32_t cursor;  // expected play position in bytes
};

class Positions : public SoundNativesTest, public ::testing::WithParamInterface<TimeCase> {};

// One second is 176400 bytes and a frame is 4. From the current second, 250 ms give 176400 + 44100
// = 220500; 500 ms before the end give 352800 - 88200 = 264600. 1 ms is 176.4 bytes, cut to 44
// frames or 176 bytes, which asSndGetTime then reports as 0 ms.
TEST_P(Positions, ConvertMillisecondsToWholeFrames) {
    // 2 s of 44100 Hz 16-bit stereo, 352800 bytes, first moved to 1 s.
    Root s = loaded(Wav("position.wav", 2, 44100, 16, 2000), 0);
    // Moves away from the start first, so that the cases relative to the current position differ
    // from those relative to the beginning.
    ASSERT_EQ(word("asSndSetTime", {V(s), 1000, 0}), s.word());
    ASSERT_EQ(word("asSndSetTime", {V(s), GetParam().ms, GetParam().origin}), s.word());
    EXPECT_EQ(State(buffer(s)->dsBuffer).play, GetParam().cursor);
    EXPECT_EQ(number("asSndGetTime", {V(s)}),
              static_cast<int>(static_cast<long long>(GetParam().cursor) * 1000 / 176400));
}

INSTANTIATE_TEST_SUITE_P(Times, Positions,
                         ::testing::Values(TimeCase{1500, 0, 264600},
                                           TimeCase{-10, 1, 176400},  // a negative time is 0
                                           TimeCase{250, 1, 220500}, TimeCase{500, 2, 264600},
                                           TimeCase{1900, 0, 335160},
                                           TimeCase{1, 0, 176},  // whole frames
                                           TimeCase{900, 1, 335160}));

// The sound lasts 3 s but the ring holds about 2 s, so a position in the device buffer is not a
// position in the sound. The time must add what earlier refills have already played.
TEST_F(SoundGroup, AStreamingSoundCountsItsTimeAcrossRefills) {
    Root s = loaded(Wav("stream_time.wav", 1, 22050, 8, 3000), 1);
    ASSERT_TRUE(buffer(s)->streaming);
    EXPECT_EQ(word("asSndSetTime", {V(s), 1500, 0}), s.word());
    EXPECT_EQ(number("asSndGetTime", {V(s)}), 1500);
    EXPECT_EQ(word("asSndPlay", {V(s), 0}), s.word());
    Run(700);
    // 1500 ms plus 700 ms of play. The tolerance allows for the 10 ms steps of the clock. The next
    // 1000 ms would reach 3200 ms, beyond the end, so the sound has stopped by then.
    EXPECT_NEAR(number("asSndGetTime", {V(s)}), 2200, 20);
    Run(1000);
    EXPECT_EQ(number("asSndIsPlaying", {V(s)}), 0);
}

// ---- levels

TEST_F(SoundGroup, VolumeIsClampedAndReachesTheDevice) {
    Root s = loaded(Wav("volume.wav", 1, 22050, 8, 200), 0);
    EXPECT_EQ(number("asSndGetVolume", {V(s)}), 75);
    // Volumes outside 0 to 100 are accepted and clamped, not refused: 150 becomes 100, which is 0
    // on the device (no attenuation), and -3 becomes 0, which is -10000, DirectSound's minimum.
    // Only nil is turned down.
    EXPECT_EQ(word("asSndSetVolume", {V(s), 150}), s.word());
    EXPECT_EQ(number("asSndGetVolume", {V(s)}), 100);
    EXPECT_EQ(State(buffer(s)->dsBuffer).volume, 0);
    EXPECT_EQ(word("asSndSetVolume", {V(s), -3}), s.word());
    EXPECT_EQ(number("asSndGetVolume", {V(s)}), 0);
    EXPECT_EQ(State(buffer(s)->dsBuffer).volume, -10000);
    EXPECT_EQ(word("asSndSetVolume", {V(s), Val()}), NIL_VALUE);

    // The master volume: answered as given, stored clamped, applied to every
    // sound at once.
    EXPECT_EQ(word("asSndSetVolume", {V(s), 100}), s.word());
    EXPECT_EQ(answer("asSetVolume", {150}), Val(150));
    EXPECT_EQ(answer("asGetVolume", {}), Val(100));
    EXPECT_EQ(answer("asSetVolume", {50}), Val(50));
    EXPECT_EQ(answer("asGetVolume", {}), Val(50));
    // The sound's own volume was set to 100 above, so this attenuation comes from the master
    // volume of 50 alone. It reached the device without another call on the sound.
    EXPECT_EQ(State(buffer(s)->dsBuffer).volume, -1505);
    EXPECT_EQ(answer("asSetVolume", {-5}), Val(-5));
    EXPECT_EQ(answer("asGetVolume", {}), Val(0));
    EXPECT_TRUE(answer("asSetVolume", {Val()}).isNil());
}

TEST_F(SoundGroup, PanAndFrequencyNeedTheirCreationFlags) {
    const std::string path = Wav("levels.wav", 1, 22050, 8, 1000);
    // Created without flags, so both controls answer nil for setting and for reading, although the
    // buffer is loaded.
    Root plain = loaded(path, 0);
    EXPECT_EQ(word("asSndSetPan", {V(plain), 50}), NIL_VALUE);
    EXPECT_EQ(word("asSndGetPan", {V(plain)}), NIL_VALUE);
    EXPECT_EQ(word("asSndSetFrequency", {V(plain), 11025}), NIL_VALUE);
    EXPECT_EQ(word("asSndGetFrequency", {V(plain)}), NIL_VALUE);

    // The shift turns the tagged constant into the plain integer, here 64 and 32 below. Passing
    // the word unshifted would ask for other flags, since create tags its argument again.
    const int pan = machine().constant("AS_SND_CTRLPAN") >> 1;
    const int frequency = machine().constant("AS_SND_CTRLFREQUENCY") >> 1;
    Root s = create(pan | frequency);
    // Before the load: the pan is stored, there is no frequency yet.
    EXPECT_EQ(word("asSndSetPan", {V(s), -250}), s.word());
    EXPECT_EQ(number("asSndGetPan", {V(s)}), -100);
    EXPECT_EQ(word("asSndSetFrequency", {V(s), 11025}), NIL_VALUE);
    EXPECT_EQ(word("asSndGetFrequency", {V(s)}), NIL_VALUE);
    ASSERT_EQ(word("asSndLoad", {V(s), path, 0}), s.word());
    // The pan set before the load was kept in the sound and is applied when the device buffer is
    // made.
    EXPECT_EQ(State(buffer(s)->dsBuffer).pan, -5828);
    EXPECT_EQ(number("asSndGetFrequency", {V(s)}), 22050);
    // Pairs of the rate given and the rate kept: values are clamped to the range 100 to 100000.
    // The last pair lies inside the range and leaves 11025 Hz for the checks below.
    const std::pair<int, int> rates[] = {{50, 100}, {200000, 100000}, {11025, 11025}};
    for (const auto& [given, set] : rates) {
        EXPECT_EQ(word("asSndSetFrequency", {V(s), given}), s.word());
        EXPECT_EQ(number("asSndGetFrequency", {V(s)}), set);
        EXPECT_EQ(State(buffer(s)->dsBuffer).frequency, static_cast<std::uint32_t>(set));
    }
    // The length follows the rate: 22050 bytes at 11025 Hz last 2 s.
    EXPECT_EQ(number("asSndGetSize", {V(s)}), 2000);
    kern::test::injectFault("Buffer.setFrequency", 1);
    // 8000 is a valid rate, so the nil comes from the device's failure. The stored rate must stay
    // at 11025, or the script would read a rate the device does not play.
    EXPECT_EQ(word("asSndSetFrequency", {V(s), 8000}), NIL_VALUE);
    EXPECT_TRUE(logged("Setting AsSnd frequency error\n"));
    EXPECT_EQ(number("asSndGetFrequency", {V(s)}), 11025);
}

// ---- memory sounds

TEST_F(SoundGroup, InitialisedSoundsPlayWhatTheScriptFeeds) {
    Root s = create();
    const int linear = machine().constant("AS_SND_LINEAR") >> 1;
    EXPECT_EQ(word("asSndFeed", {V(s), "abcd", 0}), NIL_VALUE);  // nothing to feed yet
    // Three channels are refused with a message, and the sound stays without a buffer. The next
    // two calls have a valid format but a mode of 0 or nil.
    EXPECT_EQ(word("asSndInit", {V(s), 3, 22050, 8, linear}), NIL_VALUE);
    EXPECT_TRUE(logged("Error in setting sound parameters\n"));
    EXPECT_EQ(buffer(s), nullptr);
    EXPECT_EQ(word("asSndInit", {V(s), 1, 22050, 8, 0}), NIL_VALUE);  // no such mode
    EXPECT_EQ(word("asSndInit", {V(s), 1, 22050, 8, Val()}), NIL_VALUE);

    ASSERT_EQ(word("asSndInit", {V(s), 2, 44100, 16, linear}), s.word());
    SoundBuffer* b = buffer(s);
    ASSERT_NE(b, nullptr);
    // 5512 bytes are 1378 whole 4-byte frames, about 31 ms: a fed sound is served in much smaller
    // chunks than a streamed file.
    EXPECT_EQ(b->chunkBytes, 5512u);
    EXPECT_TRUE(b->streaming);
    EXPECT_EQ(State(b->dsBuffer).volume, -624);
    // asSndInit makes this kind of buffer, so the cast holds here. It would not for a sound loaded
    // from a file.
    auto* memory = static_cast<MemorySoundBuffer*>(b);

    const Bytes pcm = TonePcm(2, 44100, 16, 100);
    const std::string bytes(pcm.begin(), pcm.end());  // with its zero bytes
    EXPECT_EQ(word("asSndFeed", {V(s), bytes, 0}), s.word());
    // 10 ms of silence first: 1764 bytes.
    EXPECT_EQ(word("asSndFeed", {V(s), bytes, 10}), s.word());
    // 100 ms are 17640 bytes. The pause of the second feed is part of its block and not a block of
    // its own: 1764 + 17640 = 19404.
    EXPECT_EQ(memory->BlockLengths(), (std::vector<std::uint32_t>{17640, 19404}));
    EXPECT_EQ(word("asSndFeed", {V(s), Val(), 0}), NIL_VALUE);
    EXPECT_EQ(word("asSndFeed", {V(s), Val(), 600001}), NIL_VALUE);  // an absurd pause
    EXPECT_EQ(word("asSndFeed", {V(s), Val(), -150}), s.word());     // cuts the tail
    // A negative pause without data shortens what is queued. 150 ms are 26460 bytes: the whole
    // second block of 19404 and 7056 bytes of the first go, which leaves 10584 bytes, or 60 ms.
    EXPECT_EQ(b->dataBytes.load(), 37044u - 26460u);

    ds::test::recordOutput(true);
    EXPECT_EQ(word("asSndPlay", {V(s), 0}), s.word());
    Run(600);
    const ds::test::Output mixed = ds::test::takeOutput();
    EXPECT_TRUE(std::any_of(mixed.bytes.begin(), mixed.bytes.end(), [](auto x) { return x != 0; }));
    EXPECT_EQ(b->dataBytes.load(), 0u);  // all played, blocks gone
    // A LINEAR sound has no played time.
    EXPECT_EQ(number("asSndGetTime", {V(s)}), 0);

    // A failed init takes its buffer away through the sound.
    kern::test::injectFault("Device.createSoundBuffer", 1);
    // The sound still had its earlier buffer when this init began. The count of zero below shows
    // that both that one and the half-made new one are gone.
    EXPECT_EQ(word("asSndInit", {V(s), 1, 22050, 8, linear}), NIL_VALUE);
    EXPECT_EQ(buffer(s), nullptr);
    EXPECT_EQ(gLiveSoundBuffers.size(), 0u);
}

// A CIRCULAR sound's end follows what was fed: each pass plays the whole
// second, whether it loops or plays once, as a copy (whose ring starts
// full) does.
TEST_F(SoundGroup, ACircularSoundPlaysAllItWasFedOnEveryPass) {
    const Bytes pcm = TonePcm(1, 22050, 8, 1000);
    const std::string bytes(pcm.begin(), pcm.end());
    for (bool looping : {true, false}) {
        // Names the round in failure messages, since both rounds run the same checks from the same
        // lines.
        SCOPED_TRACE(looping ? "looping" : "once");
        Root s = create();
        ASSERT_EQ(word("asSndInit", {V(s), 1, 22050, 8, 2}), s.word());
        ASSERT_EQ(word("asSndFeed", {V(s), bytes, 0}), s.word());
        ds::test::recordOutput(true);
        ASSERT_EQ(word("asSndPlay", {V(s), looping ? 1 : 0}), s.word());
        // 3.1 s cover three full passes of the one-second sound and the start of a fourth, so a
        // gap at any of three seams would show.
        Run(3100);
        const std::string heard = AudibleBlocks(ds::test::takeOutput());
        ds::test::recordOutput(false);
        // The output is read as one character for each 10 ms, so 3100 ms must give at least 310.
        // The fixed offsets used below rely on that length.
        ASSERT_GE(heard.size(), 310u);
        if (looping) {
            // Each pass follows the last at once.
            EXPECT_EQ(heard.find('.'), std::string::npos) << heard;
            EXPECT_EQ(number("asSndIsPlaying", {V(s)}), 1);
        } else {
            // The second of sound should fill blocks 0 to 99. Blocks 99 to 101 are left unchecked
            // to allow for the exact block in which the end falls; silence is required from block
            // 102 on.
            EXPECT_EQ(heard.substr(0, 99), std::string(99, '#')) << heard;
            EXPECT_EQ(heard.substr(102), std::string(heard.size() - 102, '.')) << heard;
            EXPECT_EQ(number("asSndIsPlaying", {V(s)}), 0);
        }
        // A loop left playing would be mixed into the recording of the next round, which expects
        // silence after the first second.
        EXPECT_EQ(word("asSndStop", {V(s)}), s.word());
    }
}

// The sound has a buffer here, so the nil is due to its kind: feeding works on sounds set up with
// asSndInit.
TEST_F(SoundGroup, AFileSoundTakesNoFeed) {
    Root s = loaded(Wav("nofeed.wav", 1, 22050, 8, 200), 0);
    EXPECT_EQ(word("asSndFeed", {V(s), "abcd", 0}), NIL_VALUE);
}

// ---- copies

TEST_F(SoundGroup, CopiesPlayOnTheirOwn) {
    // 3 s are longer than the ring, so the same file serves as a static sound with mode 0 and as a
    // streaming one with mode 1 below.
    const std::string path = Wav("copied.wav", 1, 22050, 8, 3000);
    Root none = create(machine().constant("AS_SND_CTRLPAN") >> 1);
    // Copying a sound without a buffer succeeds: the copy takes the creation flags and stays
    // empty.
    Root emptyCopy = call("asSndCopy", {channel(), V(none)}).value;
    ASSERT_TRUE(tark::IsRef(emptyCopy.word()));
    EXPECT_EQ(buffer(emptyCopy), nullptr);
    EXPECT_EQ(object(emptyCopy)->creationFlags, object(none)->creationFlags);

    Root still = loaded(path, 0);
    EXPECT_EQ(word("asSndSetVolume", {V(still), 40}), still.word());
    Root stillCopy = call("asSndCopy", {channel(), V(still)}).value;
    ASSERT_NE(buffer(stillCopy), nullptr);
    // A static sound is copied by duplicating the device buffer, which shares the sample data and
    // starts with the original's volume.
    EXPECT_TRUE(State(buffer(stillCopy)->dsBuffer).duplicate);
    EXPECT_EQ(number("asSndGetVolume", {V(stillCopy)}), 40);

    // A streamed file is loaded again, with the default levels.
    Root streamed = loaded(path, 1);
    EXPECT_EQ(word("asSndSetVolume", {V(streamed), 40}), streamed.word());
    Root streamedCopy = call("asSndCopy", {channel(), V(streamed)}).value;
    ASSERT_NE(buffer(streamedCopy), nullptr);
    EXPECT_TRUE(buffer(streamedCopy)->streaming);
    EXPECT_EQ(number("asSndGetVolume", {V(streamedCopy)}), 75);
    EXPECT_EQ(word("asSndPlay", {V(streamedCopy), 0}), streamedCopy.word());
    Run(100);
    EXPECT_EQ(number("asSndIsPlaying", {V(streamedCopy)}), 1);
    // Playing the copy must leave the original stopped, although both come from the same file.
    EXPECT_EQ(number("asSndIsPlaying", {V(streamed)}), 0);

    // A memory sound's copy has its blocks and a device buffer of its own.
    Root fed = create();
    ASSERT_EQ(word("asSndInit", {V(fed), 1, 22050, 8, 2}), fed.word());
    // Nil data with a positive pause feeds silence: 100 ms of 22050 Hz 8-bit mono, 2205 bytes, the
    // block length expected in the copy.
    ASSERT_EQ(word("asSndFeed", {V(fed), Val(), 100}), fed.word());
    kern::test::injectFault("Device.createSoundBuffer", 1);
    // The fault lasts for one call, so this copy fails and the next succeeds without clearing it.
    // The failure must not harm the original, which is copied again at once.
    EXPECT_EQ(word("asSndCopy", {channel(), V(fed)}), NIL_VALUE);
    Root fedCopy = call("asSndCopy", {channel(), V(fed)}).value;
    ASSERT_NE(buffer(fedCopy), nullptr);
    EXPECT_EQ(static_cast<MemorySoundBuffer*>(buffer(fedCopy))->BlockLengths(),
              std::vector<std::uint32_t>{2205});
    EXPECT_NE(buffer(fedCopy)->dsBuffer, buffer(fed)->dsBuffer);
    EXPECT_EQ(word("asSndCopy", {Val(), V(fed)}), NIL_VALUE);
}

// ---- destruction

TEST_F(SoundGroup, DestroyingASoundTwiceDoesNothingTheSecondTime) {
    Root s = loaded(Wav("twice.wav", 1, 22050, 8, 300), 0);
    // The sound is looping when it is destroyed, so the destruction has to deal with a buffer in
    // use.
    EXPECT_EQ(word("asSndPlay", {V(s), 1}), s.word());
    EXPECT_EQ(word("asSndDestroy", {V(s)}), IntValue(0));
    EXPECT_TRUE(logged("AsSnd destroyed\n"));
    EXPECT_EQ(machine().objectCount(gAsSndType), 0);
    EXPECT_EQ(gLiveSoundBuffers.size(), 0u);
    // The script still holds its reference, but the object behind it is gone. A second destroy
    // answers nil and logs nothing, and the other natives answer nil as well.
    EXPECT_EQ(word("asSndDestroy", {V(s)}), NIL_VALUE);
    EXPECT_EQ(countLines("AsSnd destroyed\n"), 1);
    EXPECT_EQ(word("asSndPlay", {V(s), 0}), NIL_VALUE);
    EXPECT_EQ(word("asSndGetVolume", {V(s)}), NIL_VALUE);
}

// Runs each test with and without kAsSndLinkedToH3D on the node: the expected results are the same
// for both.
class SoundsWithNodes : public SoundNativesTest, public ::testing::WithParamInterface<bool> {
protected:
    // Attaches the sound to a new node of the session, as as3dSndCreate does.
    SoundNode* attach(const Root& s3d, const Root& sound, BlockHandle* handle) {
        // A session's block holds the Session pointer in field 0 and the word of its handle table
        // in field 1.
        auto* session = reinterpret_cast<Session*>(machine().fetch(tark::HandleOf(s3d.word()), 0));
        const Word table = machine().fetch(tark::HandleOf(s3d.word()), 1);
        // The test never deletes this node itself: asSndDestroy does so through the sound, and
        // otherwise it stays attached to the session's world root.
        auto* node = new SoundNode(session, GetParam() ? kAsSndLinkedToH3D : 0);
        node->Attach(session->worldRoot);
        *handle = newNodeHandle(gMachine, node, tark::HandleOf(table));
        SoundObject* o = object(sound);
        // Sound and node point at each other, so whichever is deleted first has to clear the
        // other's pointer or delete the other as well.
        node->soundObject = o;
        o->node = node;
        o->session = session;
        machine().store(tark::HandleOf(sound.word()), 1, table);
        return node;
    }
};

TEST_P(SoundsWithNodes, DestroyingASoundDeletesItsNodeOnce) {
    Root s3d = newSession();
    Root sound = loaded(Wav("noded.wav", 1, 22050, 8, 300), 0);
    BlockHandle handle = -1;
    SoundNode* node = attach(s3d, sound, &handle);
    ASSERT_NE(handle, -1);
    auto* session = reinterpret_cast<Session*>(machine().fetch(tark::HandleOf(s3d.word()), 0));
    // Attaching may have marked the tree as changed. Cleared here, the flag found set below must
    // come from the node's deletion.
    session->treeChanged = 0;
    EXPECT_EQ(word("asSndDestroy", {V(sound)}), IntValue(0));
    // The pointer is used only as a key in the set of live objects. The node has been deleted, so
    // it must not be dereferenced from here on.
    EXPECT_FALSE(gLiveObjects.count(node));
    EXPECT_EQ(machine().fetch(handle, 0), 0u);  // the script's handle reads as released
    EXPECT_EQ(session->treeChanged, 1);
    EXPECT_EQ(countLines("AsSnd destroyed\n"), 1);
    EXPECT_EQ(machine().objectCount(gAsSndType), 0);
    EXPECT_EQ(word("asSndDestroy", {V(sound)}), NIL_VALUE);
}

TEST_P(SoundsWithNodes, ANodeOutlivesTheSoundTheMachineDestroys) {
    Root s3d = newSession();
    Root sound = loaded(Wav("kept.wav", 1, 22050, 8, 300), 0);
    BlockHandle handle = -1;
    SoundNode* node = attach(s3d, sound, &handle);
    // This is the path by which the machine disposes of a sound, as opposed to the script's
    // asSndDestroy: the sound goes, but its node stays in the scene.
    Host().HostDeleteObject(gMachine, gAsSndType, sound.word());
    EXPECT_TRUE(gLiveObjects.count(node));
    EXPECT_EQ(node->soundObject, nullptr);  // no pointer to the deleted sound
    EXPECT_EQ(countLines("AsSnd destroyed\n"), 1);
}

INSTANTIATE_TEST_SUITE_P(Owned, SoundsWithNodes, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             // Bool() yields false and then true, and these words replace the bare
                             // indexes in the test names.
                             return std::string(i.param ? "Linked" : "Unlinked");
                         });

}  // namespace
}  // namespace sound_natives_test
