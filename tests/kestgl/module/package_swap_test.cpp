// Every reader of a package's files reads the file that was checked: the
// file a native names is swapped for a link to a file outside the package
// right after the package check (before the open), or right after the open
// (before its reader reads it), and the native then reads nothing, or the
// file of the package, never the file outside. One case per kind of reader:
// an M3D file and an include of it, a texture named by an M3D file and one
// made by a native, a box world, a WAV and an MP3.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/package_file.h"
#include "kestgl/collision/box_support.h"
#include "scene/name_lookup.h"
#include "scene/texture.h"
#include "support/image_files_support.h"
#include "support/session_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using tark::Val;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A 2 x 2 grey BMP.
Bytes greyBmp(std::uint8_t grey) {
    return image_files::bmpBytes(2, 2, 24, image_files::padRows(Bytes(12, grey), 2, 2, 3));
}

// 8-bit mono PCM at 8000 Hz: `ms` of it.
Bytes wave(int ms) {
    const std::uint32_t n = static_cast<std::uint32_t>(ms * 8);
    const auto le32 = [](Bytes& b, std::uint32_t v) {
        for (int i = 0; i < 4; i++) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    Bytes b = bytesOf("RIFF");
    le32(b, 36 + n);
    for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<std::uint8_t>(c));
    le32(b, 16);
    for (std::uint8_t x : {1, 0, 1, 0}) b.push_back(x);  // PCM, one channel
    le32(b, 8000);
    le32(b, 8000);
    for (std::uint8_t x : {1, 0, 8, 0}) b.push_back(x);  // block align 1, 8 bits
    for (char c : std::string("data")) b.push_back(static_cast<std::uint8_t>(c));
    le32(b, n);
    for (std::uint32_t i = 0; i < n; i++) b.push_back(static_cast<std::uint8_t>(128 + i % 7));
    return b;
}

// MPEG-1 Layer III frames at 128 kbit/s, 44100 Hz, stereo, 417 bytes each,
// whose zero side information and main data decode to silence.
Bytes silentMp3(int frames) {
    Bytes b;
    for (int f = 0; f < frames; f++) {
        const std::size_t at = b.size();
        b.resize(at + 417, 0);
        b[at] = 0xFF, b[at + 1] = 0xFB, b[at + 2] = 0x90;
    }
    return b;
}

// What a native read: the file of the package, the one outside, or neither.
enum class Read { Nothing, Inside, Outside };

class PackageSwap : public testing_support::SessionTest {
protected:
    PackageSwap()
        : SessionTest(testing_support::FixtureSession::Software,
                      testing_support::ModuleOptions{false, false, true}) {}
    void SetUp() override {
        SessionTest::SetUp();
        const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        pack = fs::path(testing::TempDir()) / ("swap_" + test);
        outside = pack.string() + "_outside";
        fs::remove_all(pack);
        fs::remove_all(outside);
        fs::create_directories(pack);
        fs::create_directories(outside);
        machine().setEnvText("FirstPack", pack.string());
    }
    void TearDown() override {
        SetPackageOpenHook(nullptr, nullptr);
        SessionTest::TearDown();
        fs::remove_all(pack);
        fs::remove_all(outside);
    }
    // A file of its own, also where a swap left a link.
    static void write(const fs::path& p, const Bytes& b) {
        fs::remove(p);
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }

    Val chn() { return Val::word(machine().defaultChannel()); }
    // Which file's material an M3D load made.
    Read material() {
        if (NewestMaterialNamed(session(), "inside")) return Read::Inside;
        if (NewestMaterialNamed(session(), "outside")) return Read::Outside;
        return Read::Nothing;
    }
    // Which file's pixels the texture holds.
    Read texture(const char* name) {
        const Texture* t = FirstTextureNamed(session(), name);
        const std::uint8_t* pixels = !t || !t->loaded ? nullptr
                                     : t->source      ? t->source
                                                      : t->softPixels;
        if (!pixels) return Read::Nothing;
        return pixels[0] == 10 ? Read::Inside : pixels[0] == 200 ? Read::Outside : Read::Nothing;
    }
    // Which file a sound loaded, told by its length in ms.
    Read sound(const char* name, int mode, int insideMs, int outsideMs) {
        const tark::Root s = call("asSndCreate", {chn(), 0}).value;
        const Val v = Val::word(s.word());
        Read read = Read::Nothing;
        if (call("asSndLoad", {v, name, mode}).word() == s.word()) {
            const int ms = answer("asSndGetSize", {v}).asInt();
            read =
                std::abs(ms - insideMs) < std::abs(ms - outsideMs) ? Read::Inside : Read::Outside;
        }
        call("asSndDestroy", {v});
        return read;
    }

    fs::path pack, outside;
};

struct Swap {
    PackageOpenStep at;
    std::string file;  // the path the native's file resolves to
    fs::path link;     // the file outside it is swapped for
    int swaps = 0;
};

void swapForLink(PackageOpenStep step, const char* path, void* context) {
    auto* s = static_cast<Swap*>(context);
    if (step != s->at || s->file != path) return;
    fs::remove(path);
    fs::create_symlink(s->link, path);
    s->swaps++;
}

TEST_F(PackageSwap, NoReaderReadsALinkSwappedInAfterTheCheck) {
    const std::string box = box_test::worldText({box_test::kRoomA, box_test::kRoomB}, "0 1\n");
    const std::string oneBox = box_test::worldText({box_test::kRoomC});
    struct Case {
        const char* what;
        const char* file;  // swapped
        Bytes inside, outside;
        std::vector<std::pair<const char*, Bytes>> others;  // more files of the package
        std::function<Read()> read;
    } cases[] = {
        {"an M3D file",
         "a.m3d",
         bytesOf("material inside {\n}\n"),
         bytesOf("material outside {\n}\n"),
         {},
         [this] {
             call("M3load", {S(), "a.m3d", Val::nil()});
             return material();
         }},
        {"an M3D include",
         "inc.m3d",
         bytesOf("material inside {\n}\n"),
         bytesOf("material outside {\n}\n"),
         {{"a.m3d", bytesOf("include inc.m3d\n")}},
         [this] {
             call("M3load", {S(), "a.m3d", Val::nil()});
             return material();
         }},
        {"a texture of an M3D file",
         "pic.bmp",
         greyBmp(10),
         greyBmp(200),
         {{"a.m3d", bytesOf("material m {\ntexture pic.bmp\n}\n")}},
         [this] {
             call("M3load", {S(), "a.m3d", Val::nil()});
             return texture("pic.bmp");
         }},
        {"a texture a native makes",
         "pic.bmp",
         greyBmp(10),
         greyBmp(200),
         {},
         [this] {
             call("M3createTexture", {S(), "pic.bmp"});
             return texture("pic.bmp");
         }},
        {"a box world",
         "rooms.box",
         bytesOf(box),
         bytesOf(oneBox),
         {},
         [this] {
             const tark::Root w = call("MBOXinit", {8, 8}).value;
             const Val world = Val::word(w.word());
             if (answer("MBOXload", {world, "rooms.box"}) != Val(0)) return Read::Nothing;
             // The cells are told apart by their ids.
             if (!answer("MBOXbyNum", {world, box_test::kRoomA.id}).isNil()) return Read::Inside;
             if (!answer("MBOXbyNum", {world, box_test::kRoomC.id}).isNil()) return Read::Outside;
             return Read::Nothing;
         }},
        {"a WAV",
         "s.wav",
         wave(500),
         wave(250),
         {},
         [this] { return sound("s.wav", 0, 500, 250); }},
        {"an MP3",
         "s.mp3",
         silentMp3(40),
         silentMp3(20),
         {},
         [this] { return sound("s.mp3", 1, 40 * 1152 * 1000 / 44100, 20 * 1152 * 1000 / 44100); }},
    };
    for (const Case& c : cases) {
        for (PackageOpenStep at : {PackageOpenStep::Checked, PackageOpenStep::Opened}) {
            const bool checked = at == PackageOpenStep::Checked;
            SCOPED_TRACE(std::string(c.what) +
                         (checked ? ", after the check" : ", after the open"));
            call("M3reset", {S()});
            for (const auto& [name, bytes] : c.others) write(pack / name, bytes);
            write(pack / c.file, c.inside);
            write(outside / c.file, c.outside);
            // Unswapped, the package's file is read; the outside file's
            // bytes would be told apart.
            if (checked) {
                write(pack / c.file, c.outside);
                EXPECT_EQ(c.read(), Read::Outside);
                call("M3reset", {S()});
                write(pack / c.file, c.inside);
                EXPECT_EQ(c.read(), Read::Inside);
                call("M3reset", {S()});
            }
            Swap swap{at, (pack / c.file).string(), outside / c.file};
            SetPackageOpenHook(swapForLink, &swap);
            EXPECT_EQ(c.read(), checked ? Read::Nothing : Read::Inside);
            SetPackageOpenHook(nullptr, nullptr);
            EXPECT_EQ(swap.swaps, 1);
            ASSERT_TRUE(fs::is_symlink(pack / c.file));
        }
    }
}

}  // namespace
