// OpenPackageFile, the one way the module reaches a file: which names
// resolve in the package, which resolved files open (regular ones only, a
// pipe without waiting), and that the file read is the one checked, also
// when the name is swapped for a link leading out between the check and the
// open or after the open.
#include "host/package_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/module_support.h"

namespace {

namespace fs = std::filesystem;

class PackageFileTest : public testing_support::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        pack = fs::path(testing::TempDir()) / ("package_" + test);
        outside = pack.string() + "_outside";
        fs::remove_all(pack);
        fs::remove_all(outside);
        fs::create_directories(pack / "sub");
        fs::create_directories(outside);
        machine().setEnvText("FirstPack", pack.string());
    }
    void TearDown() override {
        SetPackageOpenHook(nullptr, nullptr);
        ModuleTest::TearDown();
        fs::remove_all(pack);
        fs::remove_all(outside);
    }
    static void write(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    // The whole file from its first byte.
    static std::string text(const PackageFile& f) {
        std::FILE* s = f.Rewound();
        std::string all;
        for (int c; s && (c = std::fgetc(s)) != EOF;) all += static_cast<char>(c);
        return all;
    }

    fs::path pack, outside;
};

TEST_F(PackageFileTest, NamesResolveInThePackageAndOnlyRegularFilesOpen) {
    write(pack / "file.txt", "inside");
    write(pack / "sub" / "inner.txt", "inner");
    write(outside / "out.txt", "outside");
    fs::create_symlink(pack / "file.txt", pack / "sub" / "again.txt");
    fs::create_symlink(outside / "out.txt", pack / "out.txt");
    fs::create_directory_symlink(outside, pack / "out");
    fs::create_symlink("/dev/zero", pack / "zero");
    ASSERT_EQ(mkfifo((pack / "pipe").c_str(), 0600), 0);
    const struct {
        const char* name;
        bool resolved, open;
        const char* text;  // what reads from it when open
    } cases[] = {
        {"file.txt", true, true, "inside"},
        {"sub/inner.txt", true, true, "inner"},
        {"sub/again.txt", true, true, "inside"},  // a link within the package
        {"sub", true, false, ""},                 // a folder
        {"pipe", true, false, ""},                // not waited on
        {"missing.txt", true, false, ""},
        {"out.txt", false, false, ""},      // a linked file leading out
        {"out/out.txt", false, false, ""},  // through a linked folder
        {"zero", false, false, ""},         // a device, outside too
        {"../outside.txt", false, false, ""},
        {"/etc/passwd", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PackageFile f = OpenPackageFile(c.name);
        EXPECT_EQ(f.Resolved(), c.resolved);
        EXPECT_EQ(f.IsOpen(), c.open);
        EXPECT_EQ(f.Path(), c.resolved ? (pack / c.name).string() : "");
        EXPECT_EQ(text(f), c.text);
        EXPECT_EQ(f.Size(), static_cast<std::int64_t>(std::strlen(c.text)));
    }
    EXPECT_FALSE(OpenPackageFile(nullptr).Resolved());
    machine().clearEnv("FirstPack");
    EXPECT_FALSE(OpenPackageFile("file.txt").Resolved());
}

// A reader that reads the descriptor reads the open file, whatever the name
// stands for by then.
TEST_F(PackageFileTest, TheDescriptorReadsTheFileThatWasOpened) {
    write(pack / "file.txt", "inside");
    write(outside / "out.txt", "outside");
    const PackageFile f = OpenPackageFile("file.txt");
    ASSERT_TRUE(f.IsOpen());
    fs::remove(pack / "file.txt");
    fs::create_symlink(outside / "out.txt", pack / "file.txt");
    char bytes[16] = {};
    EXPECT_EQ(pread(f.Descriptor(), bytes, sizeof bytes, 0), 6);
    EXPECT_STREQ(bytes, "inside");
    EXPECT_EQ(PackageFile().Descriptor(), -1);
}

// A read at a position reads the file that was opened, as far as it goes,
// and leaves the stream where it stood.
TEST_F(PackageFileTest, AReadAtAPositionReadsTheFileThatWasOpened) {
    write(pack / "file.txt", "inside");
    write(outside / "out.txt", "outside");
    const PackageFile f = OpenPackageFile("file.txt");
    ASSERT_TRUE(f.IsOpen());
    fs::remove(pack / "file.txt");
    fs::create_symlink(outside / "out.txt", pack / "file.txt");
    ASSERT_EQ(std::fgetc(f.Rewound()), 'i');
    struct Case {
        std::int64_t at;
        std::size_t bytes;
        std::int64_t answer;
        const char* text;
    } cases[] = {
        {0, 16, 6, "inside"}, {2, 3, 3, "sid"}, {5, 16, 1, "e"},    {6, 16, 0, ""},
        {100, 16, 0, ""},     {0, 0, 0, ""},    {-1, 16, -1, ""},
    };
    for (const Case& c : cases) {
        char bytes[17] = {};
        EXPECT_EQ(f.ReadAt(c.at, bytes, c.bytes), c.answer) << c.at << " " << c.bytes;
        EXPECT_STREQ(bytes, c.text) << c.at << " " << c.bytes;
    }
    EXPECT_EQ(std::fgetc(f.Stream()), 'n');
    char byte = 0;
    EXPECT_EQ(PackageFile().ReadAt(0, &byte, 1), -1);
}

// The name swapped for a link to a file outside the package right after
// the check: nothing opens. Swapped right after the open: the file opened
// is read. Either way nothing outside is read.
TEST_F(PackageFileTest, ALinkSwappedInAfterTheCheckIsNotFollowed) {
    write(outside / "out.txt", "outside");
    struct Swap {
        PackageOpenStep at;
        fs::path outside;
        int calls = 0;
    };
    const auto swap = [](PackageOpenStep step, const char* path, void* context) {
        auto* s = static_cast<Swap*>(context);
        s->calls++;
        if (step != s->at) return;
        fs::remove(path);
        fs::create_symlink(s->outside / "out.txt", path);
    };
    for (const char* name : {"file.txt", "sub/inner.txt"}) {
        for (PackageOpenStep at : {PackageOpenStep::Checked, PackageOpenStep::Opened}) {
            const bool checked = at == PackageOpenStep::Checked;
            SCOPED_TRACE(std::string(name) + (checked ? " after the check" : " after the open"));
            fs::remove(pack / name);
            write(pack / name, "inside");
            Swap s{at, outside};
            SetPackageOpenHook(swap, &s);
            const PackageFile f = OpenPackageFile(name);
            SetPackageOpenHook(nullptr, nullptr);
            EXPECT_TRUE(f.Resolved());
            EXPECT_EQ(f.IsOpen(), !checked);
            EXPECT_EQ(text(f), checked ? "" : "inside");
            EXPECT_EQ(s.calls, checked ? 1 : 2);
            EXPECT_TRUE(fs::is_symlink(pack / name));
        }
    }
}

}  // namespace
