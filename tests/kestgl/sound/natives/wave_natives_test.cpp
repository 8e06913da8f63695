// The groups "Wave" and "Mp3" as scripts call them: WAV data read into
// strings (looping, seeking, files whose data chunk claims more than they
// hold) and MP3 data decoded frame by frame from pieces.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/resources.h"
#include "kestgl/sound/media_support.h"
#include "support/module_support.h"

using namespace media_support;
using tark::Val;

namespace {

Bytes waveCounting(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; i++) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

class WaveNativesTest : public testing_support::ModuleTest {
protected:
    // The collector runs on every allocation: a string or object a native
    // holds only in a local is met freed.
    WaveNativesTest() : ModuleTest(testing_support::ModuleOptions{true, false, true}) {}
    void SetUp() override {
        ModuleTest::SetUp();
        // Sound names resolve in the package: the scratch folder.
        machine().setEnvText("FirstPack", media_support::ScratchDir());
    }

    Val chn() { return Val::word(machine().defaultChannel()); }
    int constant(const char* name) { return tark::IntOf(machine().constant(name)); }

    // An AsWave over a file of these bytes (kept alive by the returned root).
    tark::Root open(const Bytes& file, const char* name = "w.wav") {
        tark::CallResult r = call("asWaveCreate", {chn(), WritePackageFile(name, file)});
        EXPECT_NE(r.word(), tark::NIL_VALUE);
        return r.value;
    }
    Val read(const tark::Root& w, Val count, Val loop) {
        return answer("asWaveRead", {Val::word(w.word()), count, loop});
    }
    Val seek(const tark::Root& w, int offset, int origin) {
        return answer("asWaveSeek", {Val::word(w.word()), offset, origin});
    }

    const Bytes pcm = waveCounting(300);
};

TEST_F(WaveNativesTest, GroupsAndConstants) {
    const auto wave = machine().entries("Wave");
    ASSERT_EQ(wave.size(), 10u);
    EXPECT_EQ(wave[0]->name, "AsWave");
    EXPECT_EQ(wave[0]->argc, tark::ENTRY_TYPE_NAME);
    const auto mp3 = machine().entries("Mp3");
    ASSERT_EQ(mp3.size(), 5u);
    EXPECT_EQ(mp3[0]->name, "AsMp3");
    EXPECT_EQ(constant("AS_WAVE_BEGIN"), 0);
    EXPECT_EQ(constant("AS_WAVE_CURRENT"), 1);
    EXPECT_EQ(constant("AS_WAVE_END"), 2);
    EXPECT_EQ(constant("AS_WAVE_LOOP"), 1);
}

TEST_F(WaveNativesTest, InfoAndWholeReads) {
    tark::Root w = open(Wave(1, 22050, 8, pcm));
    EXPECT_EQ(answer("asWaveGetInfo", {Val::word(w.word())}), Val::tuple({300, 1, 22050, 8}));
    // The rest of the data, then nothing.
    EXPECT_EQ(read(w, Val(), Val()), Val(text(pcm)));
    EXPECT_EQ(read(w, Val(), Val()), Val(""));
    EXPECT_EQ(read(w, 10, Val()), Val(""));
}

TEST_F(WaveNativesTest, LoopingReadsRepeatTheData) {
    tark::Root w = open(Wave(1, 22050, 8, pcm));
    EXPECT_EQ(read(w, 1000, constant("AS_WAVE_LOOP")),
              Val(text(pcm) + text(pcm) + text(pcm) + text(pcm, 0, 100)));
    // The reader stands where the last pass ended.
    EXPECT_EQ(read(w, 10, 0), Val(text(pcm, 100, 10)));
    // Without the loop flag a read stops at the end.
    EXPECT_EQ(read(w, 1000, 0), Val(text(pcm, 110)));
}

TEST_F(WaveNativesTest, LongLoopsOfShortDataAreExact) {
    const Bytes three = {1, 2, 3};
    tark::Root w = open(Wave(1, 8000, 8, three));
    ASSERT_EQ(read(w, 1, 0), Val(std::string("\x01", 1)));
    const std::uint32_t n = 1u << 20;
    const Val got = read(w, static_cast<int>(n), 1);
    ASSERT_EQ(got.asStr().size(), n);
    std::string want;
    want.reserve(n);
    want += "\x02\x03";
    while (want.size() < n) want += "\x01\x02\x03";
    want.resize(n);
    EXPECT_TRUE(got.asStr() == want);
    // The last pass was read for real: the reader is where it ended.
    const std::size_t at = (1 + n) % 3;
    EXPECT_EQ(read(w, 5, 0), Val(text(three, at)));
}

TEST_F(WaveNativesTest, SeekTargetsByOrigin) {
    struct Case {
        int offset, origin;
        int answer;
        std::size_t at;  // data byte read next
    } cases[] = {
        {100, 1, 0, 150},   // current: after 50 bytes read
        {-70, 1, 0, 0},     // clamped at the start
        {900, 1, 0, 300},   // clamped at the end
        {-120, 0, 0, 120},  // begin: the magnitude
        {5000, 0, 0, 300},  // begin: at most the end
        {50, 2, 0, 250},    // end: back from the end
        {-500, 2, 0, 0},    // end: at least the start
        {20, 7, 0, 20},     // any other origin: the offset as given
        {-5, 7, 1, 50},     // which the reader refuses when negative
        {301, 7, 1, 50},    // or past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
        tark::Root w = open(Wave(1, 22050, 8, pcm));
        ASSERT_EQ(read(w, 50, 0).asStr().size(), 50u);
        EXPECT_EQ(seek(w, c.offset, c.origin), Val(c.answer));
        EXPECT_EQ(read(w, 10, 0), Val(text(pcm, c.at, 10)));
    }
}

TEST_F(WaveNativesTest, BadArgumentsAnswerNil) {
    tark::Root w = open(Wave(1, 22050, 8, pcm));
    const Val wv = Val::word(w.word());
    for (const Val& count : {Val(-1), Val(-300), Val(0x3fffffff), Val(1.5f), Val("x")}) {
        SCOPED_TRACE(count.str());
        EXPECT_TRUE(read(w, count, 1).isNil());
    }
    EXPECT_TRUE(answer("asWaveSeek", {wv, Val(), 0}).isNil());
    EXPECT_TRUE(answer("asWaveSeek", {wv, 10, Val()}).isNil());
    EXPECT_TRUE(answer("asWaveRead", {Val(), 10, 0}).isNil());
    EXPECT_TRUE(answer("asWaveGetInfo", {Val(123)}).isNil());
    // The reader was not moved by any of them.
    EXPECT_EQ(read(w, 5, 0), Val(text(pcm, 0, 5)));
}

// Sound names resolve in the package as its other files do: a name that
// leads out of it (by "..", as an absolute path, or through a linked folder
// or file) is refused by every native that opens a sound, and logged as a
// file that cannot be opened is; a file of the package opens.
TEST_F(WaveNativesTest, SoundNamesOutsideThePackageAreRefused) {
    namespace fs = std::filesystem;
    const Bytes wav = Wave(1, 8000, 8, waveCounting(80));
    const fs::path package = ScratchDir(), outside = ScratchDir() + "_outside";
    fs::create_directories(outside);
    std::ofstream(outside / "out.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    fs::remove(package / "out");
    fs::remove(package / "link.wav");
    fs::create_directory_symlink(outside, package / "out");
    fs::create_symlink(outside / "out.wav", package / "link.wav");
    const std::string inside = WritePackageFile("in.wav", wav);
    const std::string names[] = {"../" + outside.filename().string() + "/out.wav",
                                 (outside / "out.wav").string(), "out/out.wav", "link.wav", inside};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const bool opens = name == inside;
        machine().clearLog();
        tark::Root sound = call("asSndCreate", {chn(), 0}).value;
        const tark::Root loaded = call("asSndLoad", {Val::word(sound.word()), name, 0}).value;
        EXPECT_EQ(loaded.word(), opens ? sound.word() : tark::NIL_VALUE);
        EXPECT_EQ(logged("File " + name + " not supported.\n"), !opens);
        for (const char* native : {"_GETwaveInfo", "_GETwaveData", "_OPENwave"})
            EXPECT_EQ(answer(native, {name}).isNil(), !opens) << native;
        EXPECT_EQ(answer("asWaveCreate", {chn(), name}).isNil(), !opens);
        EXPECT_EQ(logged(name + " is not a wav file.\n"), !opens);
        call("asSndDestroy", {Val::word(sound.word())});
    }
    fs::remove(package / "out");
    fs::remove(package / "link.wav");
    fs::remove_all(outside);
}

// Where the package has no file of a name, the name is the host's "WAVE" or
// "WAV" resource of it and nothing else: not a file of the working folder,
// nor, through a resource's name, a link of the package leading out of it.
// Every native that opens a sound agrees, the streamed and the static
// loads among them; a file of the package comes before a resource.
TEST_F(WaveNativesTest, ANameIsAPackageFileOrAResourceAndNothingElse) {
    namespace fs = std::filesystem;
    const fs::path root = ScratchDir() + "/names", package = root / "package";
    fs::remove_all(root);
    fs::create_directories(package);
    fs::create_directories(root / "outside");
    const auto write = [](const fs::path& p, const Bytes& b) {
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    };
    // Told apart by their rates; the resource is longer than a ring, so
    // that it streams.
    write(root / "chime", Wave(1, 11025, 8, waveCounting(3000)));
    write(root / "outside" / "out.wav", Wave(1, 16000, 8, waveCounting(3000)));
    const Bytes resource = Wave(1, 8000, 8, waveCounting(20000));
    machine().setEnvText("FirstPack", package.string());
    const fs::path before = fs::current_path();
    fs::current_path(root);  // the package's parent is the working folder
    const struct {
        const char* what;
        const char* packageFile;  // what package/chime is
        bool resource;
        int rate;  // what every native opens, 0 for nothing
    } cases[] = {
        {"no file, a resource", nullptr, true, 8000},
        {"no file, no resource", nullptr, false, 0},
        {"a link leading out, a resource", "link", true, 8000},
        {"a link leading out, no resource", "link", false, 0},
        {"a file of the package, a resource", "file", true, 22050},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(package / "chime");
        if (c.packageFile && std::string(c.packageFile) == "link") {
            fs::create_symlink(root / "outside" / "out.wav", package / "chime");
        } else if (c.packageFile) {
            write(package / "chime", Wave(1, 22050, 8, waveCounting(3000)));
        }
        if (c.resource) {
            kern::addResource("chime", "WAV", resource);
        } else {
            kern::removeResource("chime", "WAV");
        }
        machine().clearLog();
        const Val info = answer("_GETwaveInfo", {"chime"});
        const Val data = answer("_GETwaveData", {"chime"});
        if (c.rate == 0) {
            EXPECT_TRUE(info.isNil());
            EXPECT_TRUE(data.isNil());
        } else {
            ASSERT_EQ(info.kind(), Val::Kind::Tuple);
            EXPECT_EQ(info.items().at(2), Val(c.rate));
            EXPECT_EQ(data.asStr().size(), c.rate == 8000 ? 20000u : 3000u);
        }
        for (const char* native : {"asWaveCreate", "_OPENwave"}) {
            const tark::Root w = std::string(native) == "_OPENwave"
                                     ? call(native, {"chime"}).value
                                     : call(native, {chn(), "chime"}).value;
            const Val wInfo = answer("asWaveGetInfo", {Val::word(w.word())});
            EXPECT_EQ(wInfo.isNil() ? 0 : wInfo.items().at(2).asInt(), c.rate) << native;
        }
        EXPECT_EQ(logged("chime is not a wav file.\n"), c.rate == 0);
        for (int mode : {0, 1}) {
            const tark::Root sound = call("asSndCreate", {chn(), 0}).value;
            const Val s = Val::word(sound.word());
            const bool loaded = call("asSndLoad", {s, "chime", mode}).word() == sound.word();
            EXPECT_EQ(loaded, c.rate != 0) << "mode " << mode;
            // The length tells the files apart too.
            const int ms = c.rate == 0 ? 0 : c.rate == 8000 ? 2500 : 3000 * 1000 / c.rate;
            EXPECT_EQ(loaded ? answer("asSndGetSize", {s}).asInt() : 0, ms) << "mode " << mode;
            call("asSndDestroy", {s});
        }
        EXPECT_EQ(logged("File chime not supported.\n"), c.rate == 0);
    }
    kern::removeResource("chime", "WAV");
    fs::current_path(before);
    fs::remove_all(root);
}

TEST_F(WaveNativesTest, CreateAndDestroy) {
    const std::string notWave = WritePackageFile("text.wav", Bytes{'h', 'e', 'l', 'l', 'o'});
    EXPECT_TRUE(answer("asWaveCreate", {chn(), notWave}).isNil());
    EXPECT_TRUE(logged(notWave + " is not a wav file.\n"));
    EXPECT_TRUE(
        answer("asWaveCreate", {Val(), WritePackageFile("w.wav", Wave(1, 8000, 8, pcm))}).isNil());

    tark::Root w = open(Wave(1, 22050, 8, pcm));
    const int type = machine().typeId("AsWave");
    EXPECT_EQ(machine().objectCount(type), 1);
    EXPECT_EQ(answer("asWaveDestroy", {Val::word(w.word())}), Val(0));
    EXPECT_TRUE(logged("AsWave destroyed.\n"));
    EXPECT_EQ(machine().objectCount(type), 0);
    EXPECT_TRUE(answer("asWaveDestroy", {Val::word(w.word())}).isNil());
    EXPECT_TRUE(read(w, 10, 0).isNil());
}

TEST_F(WaveNativesTest, DataChunksClaimingTooMuchGiveWhatTheFileHolds) {
    // The chunk says 100000 bytes; 300 follow.
    const Bytes file = Riff({Chunk("fmt ", PcmFmt(1, 22050, 8)), Chunk("data", pcm, 100000)});
    tark::Root w = open(file);
    EXPECT_EQ(answer("asWaveGetInfo", {Val::word(w.word())}), Val::tuple({300, 1, 22050, 8}));
    EXPECT_EQ(read(w, Val(), Val()), Val(text(pcm)));
    EXPECT_EQ(seek(w, 0, 0), Val(0));
    EXPECT_EQ(read(w, 700, 1), Val(text(pcm) + text(pcm) + text(pcm, 0, 100)));
}

// The readers take any PCM; a sound plays only what the device takes.
TEST_F(WaveNativesTest, A32BitFileIsReadButNotLoadedAsASound) {
    const Bytes pcm32 = waveCounting(400);
    const std::string path = WritePackageFile("w32.wav", Wave(1, 22050, 32, pcm32));
    tark::CallResult w = call("asWaveCreate", {chn(), path});
    ASSERT_NE(w.word(), tark::NIL_VALUE);
    EXPECT_EQ(answer("asWaveGetInfo", {Val::word(w.word())}), Val::tuple({400, 1, 22050, 32}));
    EXPECT_EQ(read(w.value, 8, 0), Val(text(pcm32, 0, 8)));
    tark::CallResult s = call("asSndCreate", {chn(), 0});
    ASSERT_NE(s.word(), tark::NIL_VALUE);
    for (int mode : {0, 1})
        EXPECT_TRUE(answer("asSndLoad", {Val::word(s.word()), path, mode}).isNil());
}

// ---- Mp3

TEST_F(WaveNativesTest, FrameInfo) {
    const std::uint32_t header = HeaderWord(3, 9, 0, 0, false);
    const Bytes frame = Concat({Bytes{0, 1, 2}, SilentFrame(header)});
    EXPECT_EQ(answer("asMp3GetFrameInfo", {text(frame)}), Val::tuple({2, 44100, 16, 128000}));
    const Bytes mono22 = SilentFrame(HeaderWord(2, 8, 0, 0, true));  // MPEG-2, 64 kbps, 22050 Hz
    EXPECT_EQ(answer("asMp3GetFrameInfo", {text(mono22)}), Val::tuple({1, 22050, 16, 64000}));
    EXPECT_TRUE(answer("asMp3GetFrameInfo", {"no frame here"}).isNil());
    EXPECT_TRUE(logged("Not a Mp3 frame"));
    EXPECT_TRUE(answer("asMp3GetFrameInfo", {Val()}).isNil());
}

// Sync bits occur in Layer I and II data and in anything else: a header
// counts as the file readers count it, when the next header of its stream
// follows where its frame ends or the string ends first.
TEST_F(WaveNativesTest, FrameInfoTakesAHeaderOnlyWhereItsNextFollows) {
    const std::uint32_t cd = HeaderWord(3, 9, 0, 0, false);  // 417 bytes
    auto withSync = [&](Bytes b, std::size_t at) {
        for (int i = 0; i < 4; i++) b[at + i] = static_cast<std::uint8_t>(cd >> (24 - 8 * i));
        return b;
    };
    // Layer II at 160 kbit/s, 44100 Hz: 522-byte frames, each with a Layer
    // III header at byte 27 where no header follows it.
    Bytes layer2;
    for (int i = 0; i < 8; i++)
        layer2 = Concat({layer2, withSync(SilentFrame(cd ^ (3u << 17), 522), 27)});
    layer2.resize(4096);
    const Bytes lone = withSync(Bytes(2000, 0x11), 27);
    struct Case {
        const char* what;
        Bytes bytes;
        bool frame;
    } cases[] = {
        {"Layer II frames", layer2, false},
        {"a lone sync", lone, false},
        {"a sync followed by the next header", withSync(lone, 27 + 417), true},
        {"a frame the string cuts short", Concat({Bytes(27, 0), SilentFrame(cd)}), true},
    };
    cases[3].bytes.resize(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int notFrames = countLines("Not a Mp3 frame");
        const Val info = answer("asMp3GetFrameInfo", {text(c.bytes)});
        EXPECT_EQ(countLines("Not a Mp3 frame"), notFrames + (c.frame ? 0 : 1));
        const Val old = answer("_GetMP3FrameInfo", {text(c.bytes)});
        if (c.frame) {
            EXPECT_EQ(info, Val::tuple({2, 44100, 16, 128000}));
            EXPECT_EQ(old, Val::tuple({2, Val(), Val(), 44100, 417, 128000}));
        } else {
            EXPECT_TRUE(info.isNil());
            EXPECT_EQ(old, Val::tuple({0, Val(), Val(), 0, 0, 0}));
        }
    }
}

// UTF-16 text opens each string with FF FE, which reads as a Layer I
// header: in an ID3v2.3 tag before the frames, or in any bytes before them,
// such headers (here each string as long as the Layer I frame its first
// letter gives, so that they follow one another as a stream's headers do)
// are passed over on the way to the first Layer III frame.
TEST_F(WaveNativesTest, FrameInfoLooksOnPastHeadersThatAreNoLayerIIIFrames) {
    const std::uint32_t cd = HeaderWord(3, 9, 0, 0, false);
    // FF FE 'A' 0: MPEG-1 Layer I, 128 kbit/s, 44100 Hz, 136 bytes.
    auto strings = [](int n) {
        Bytes b;
        for (int i = 0; i < n; i++) {
            b.insert(b.end(), {0xFF, 0xFE});
            for (int c = 0; c < 67; c++) b.insert(b.end(), {'A', 0});
        }
        return b;
    };
    // An ID3v2.3 tag of one TXXX frame holding the strings (UTF-16 with BOM).
    auto tag = [](const Bytes& text) {
        Bytes frame = {'T', 'X', 'X', 'X'};
        const auto size = static_cast<std::uint32_t>(text.size() + 1);
        for (int shift = 24; shift >= 0; shift -= 8) frame.push_back((size >> shift) & 0xFF);
        frame.insert(frame.end(), {0, 0, 1});
        frame.insert(frame.end(), text.begin(), text.end());
        Bytes t = {'I', 'D', '3', 3, 0, 0};
        const auto body = static_cast<std::uint32_t>(frame.size());
        for (int shift = 21; shift >= 0; shift -= 7) t.push_back((body >> shift) & 0x7F);
        return Concat({t, frame});
    };
    const Bytes frames = SilentStream(cd, 3);
    for (int n : {1, 2, 10}) {
        for (bool inTag : {true, false}) {
            SCOPED_TRACE(std::to_string(n) + (inTag ? " in a tag" : " before the frames"));
            const Bytes bytes = Concat({inTag ? tag(strings(n)) : strings(n), frames});
            EXPECT_EQ(answer("asMp3GetFrameInfo", {text(bytes)}),
                      Val::tuple({2, 44100, 16, 128000}));
            EXPECT_EQ(answer("_GetMP3FrameInfo", {text(bytes)}),
                      Val::tuple({2, Val(), Val(), 44100, 417, 128000}));
        }
    }
    // A tag that runs past the string holds no frame of it.
    const Bytes cut = tag(strings(2));
    EXPECT_TRUE(
        answer("asMp3GetFrameInfo", {text(Concat({cut, frames}), 0, cut.size() - 5)}).isNil());
}

TEST_F(WaveNativesTest, DecodesPiecesFrameByFrame) {
    const std::vector<std::int16_t> tone = Tone16(44100, 2, 44100 / 4);
    const Bytes mp3 = EncodeMp3(tone, 44100, 2, 128);
    const Bytes reference = ReferenceDecode(WritePackageFile("tone.mp3", mp3));
    ASSERT_GT(reference.size(), 4u * 4608);

    tark::CallResult s = call("asMp3Create", {chn()});
    ASSERT_NE(s.word(), tark::NIL_VALUE);
    const Val sv = Val::word(s.word());
    // 100-byte pieces: no frame is whole before the fifth.
    std::string decoded;
    int calls = 0, frames = 0, nilsFirst = 0;
    for (std::size_t at = 0; at < mp3.size(); at += 100, calls++) {
        const Val pcm = answer("asMp3Decode", {sv, text(mp3, at, 100)});
        if (pcm.isNil()) {
            if (frames == 0) nilsFirst++;
            continue;
        }
        ASSERT_LE(pcm.asStr().size(), 4608u);
        decoded += pcm.asStr();
        frames++;
    }
    for (int i = 0; i < 100; i++) {
        const Val pcm = answer("asMp3Decode", {sv, ""});
        if (pcm.isNil()) break;
        decoded += pcm.asStr();
    }
    EXPECT_GE(nilsFirst, 4);
    // What came out is the stream's PCM in order, at most the last frame
    // short (it waits for a header after it).
    ASSERT_LE(decoded.size(), reference.size());
    EXPECT_GE(decoded.size() + 4608, reference.size());
    EXPECT_TRUE(decoded == text(reference, 0, decoded.size()));

    EXPECT_TRUE(answer("asMp3Decode", {sv, Val()}).isNil());
    EXPECT_EQ(answer("asMp3Destroy", {sv}), Val(0));
    EXPECT_TRUE(logged("AsMp3 destroyed\n"));
    EXPECT_TRUE(answer("asMp3Decode", {sv, text(mp3, 0, 1000)}).isNil());
    EXPECT_TRUE(answer("asMp3Destroy", {sv}).isNil());
}

}  // namespace
