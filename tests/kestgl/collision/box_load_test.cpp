/*
 * Loads collision cells from text and checks the answer, 0 or -1, together with what the world
 * holds afterwards. Plane and link data are judged by their effect: a sphere is moved or
 * projected, and the cell and position it ends in show whether the planes and links were read
 * correctly. Loads append to the world, so the tests reset it wherever a count or an index must
 * start from zero. The later tests put the text in files, first through a package directory made
 * for each test, then by calling the loader directly on an open file.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "box_support.h"
#include "collision/box_reader.h"

namespace {

using box_test::at;
using box_test::Cell;
using box_test::cellText;
using box_test::kRoomA;
using box_test::kRoomB;
using box_test::kRoomC;
using box_test::pos;
using box_test::twoRooms;
using box_test::worldText;
using tark::Val;
namespace fs = std::filesystem;

class BoxLoad : public box_test::BoxTest {};

// A text is a cell count, that many cells, then link pairs up to one whose first number is -1.
// That last pair needs a second token, whatever it says. Cells read whole before a failure stay in
// the world.
TEST_F(BoxLoad, TheTextEndsAtItsTerminatingPair) {
    struct Case {
        const char* name;
        // A std::string because the last case carries a NUL within its seven bytes; the text
        // before the NUL is a terminating pair cut short.
        std::string text;
        int answer;
        int cells;  // kept whatever the answer
    } cases[] = {
        {"no cells", "0 -1 0", 0, 0},
        {"the pair's second value is not used", "0 -1 anything", 0, 0},
        {"what follows the pair is not read", "0 -1 0 junk 99", 0, 0},
        {"a count at or below zero reads no cells", "-3 -1 0", 0, 0},
        {"empty", "", -1, 0},
        {"only separators", " \t\r\n", -1, 0},
        {"no pair at all", "0", -1, 0},
        {"the terminating pair cut short", "0 -1", -1, 0},
        {"a link pair cut short", "0 5", -1, 0},
        {"a cell without the pair stays", "1 " + cellText(kRoomA), -1, 1},
        {"a cell cut short is not kept", "1 7 40 C8000 C8000", -1, 0},
        {"two cells and their link", twoRooms(), 0, 2},
        {"a NUL ends the text", std::string("0 -1\0 0", 7), -1, 0},
    };
    for (const Case& c : cases) {
        // Without this, cells kept by one case would be counted in the next.
        call("MBOXreset", {w()});
        EXPECT_EQ(load(c.text), c.answer) << c.name;
        EXPECT_EQ(cellCount(), c.cells) << c.name;
    }
}

TEST_F(BoxLoad, DecimalFieldsReadAsAtoi) {
    struct Case {
        const char* token;
        int value;
    } cases[] = {
        {"12", 12}, {"+12", 12}, {"-12", -12}, {"12abc", 12}, {"abc", 0}, {"0x20", 0},
    };
    for (const Case& c : cases) {
        std::string text = cellText(kRoomA);
        // Room A's id is the single digit 7, so replacing one character swaps the whole token.
        text.replace(0, 1, c.token);  // the id
        reload("1 " + text + "-1 0");
        EXPECT_EQ(idOf(0), Val(c.value)) << c.token;
    }
    reload(worldText({{3, 12, {0, 0, 0}, {10, 10, 10}}}));
    // The size is decimal as well: read as hex, 12 would give 18.
    EXPECT_EQ(ask("MBOXsize", {w(), 0}, "I"), Val(12));
}

TEST_F(BoxLoad, HexFieldsAreFixedPointWithFourteenFractionBits) {
    // The centre's x, a 32-bit field, read back truncated toward zero.
    struct Case {
        // Characters that are not hex digits are passed over, a minus included: x4y0z0w0 reads as
        // 4000, and -4000 gives 1, not -1. 4000 hex is 16384, or 1.0; 6000 is 1.5 and truncates to
        // 1; FFFFA000 is -1.5 and gives -1. Of 1FFFFC000 the low 32 bits count.
        const char* token;
        int x;
    } cases[] = {
        {"4000", 1},      {"0x4000", 1},    {"-0x4000", 1},       {"-4000", 1}, {"6000", 1},
        {"FFFFA000", -1}, {"FFFFC000", -1}, {"fffe0000", -8},     {"C000", 3},  {"1FFFFC000", -1},
        {"x4y0z0w0", 1},  {"190000", 100},  {"7FFFC000", 131071},
    };
    std::string zeros;
    // Six planes of three normal components and an offset each, so that the cell is complete.
    for (int i = 0; i < 24; i++) zeros += "0 ";
    for (const Case& c : cases) {
        reload("1 7 40 " + std::string(c.token) + " 0 0 " + zeros + "-1 0");
        EXPECT_EQ(centre(0), pos(c.x, 0, 0)) << c.token;
    }
    // Normals are 16-bit: the last four digits count, sign-extended. Plane
    // 5 (x <= 100) written four ways pushes the same sphere back alike.
    for (const char* minusOne : {"C000", "1C000", "FFFFC000", "0xc000"}) {
        std::string text = worldText({kRoomA});
        const std::string plane5 = "C000 0 0 190000";
        // Only the normal's x is swapped. C000 sign-extended is -1; taken as unsigned it would be
        // 3 and the plane would lie elsewhere.
        text.replace(text.rfind(plane5), 4, minusOne);
        reload(text);
        // The plane at 100 less the radius of 10 puts the centre at 90.
        EXPECT_EQ(project(pos(95, 50, 50), 10), at(0, 90, 50, 50)) << minusOne;
    }
}

TEST_F(BoxLoad, ControlsSpacesAndHighBytesSeparateTokens) {
    // Every separator of the two rooms replaced by one of these bytes.
    const std::string text = twoRooms();
    // Four bytes from 0x80 up and four controls below 0x20, used in turn.
    const char separators[] = {'\x80', '\xA0', '\xC3', '\xFF', '\x01', '\x1F', '\t', '\r'};
    std::string odd;
    int k = 0;
    for (char c : text) odd += (c == ' ' || c == '\n') ? separators[k++ % 8] : c;
    reload(odd);
    EXPECT_EQ(cellCount(), 2);
    EXPECT_EQ(idOf(1), Val(9));
    // Reaching cell 1 needs the link pair as well as both rooms' planes.
    EXPECT_EQ(move(0, pos(150, 50, 50), 10), at(1, 150, 50, 50));
    // A high byte inside what looks like one token splits it: id 7, size 40.
    std::string joined = cellText(kRoomA);
    joined.replace(joined.find(' '), 1, "\xE9");
    // The literal is split because a hex escape takes every hex digit after it: the 0 would join
    // \x80.
    reload("1\xE9" + joined +
           "-1\x80"
           "0");
    EXPECT_EQ(idOf(0), Val(7));
    // This is the check that catches an unsplit token: its id would still read as 7, but the size
    // would come from the next field.
    EXPECT_EQ(ask("MBOXsize", {w(), 0}, "I"), Val(40));
}

TEST_F(BoxLoad, TokensHoldAtMostThirtyOneBytes) {
    const std::string cell = cellText(kRoomA);
    // Starts at the space after the id, so a longer id can be put in front.
    const std::string rest = cell.substr(cell.find(' '));
    // 29 zeros and "07" make 31 bytes, the longest token accepted; one more zero below makes 32,
    // and the load fails before a cell is kept.
    reload("1 " + std::string(29, '0') + "07" + rest + "-1 0");
    EXPECT_EQ(idOf(0), Val(7));
    call("MBOXreset", {w()});
    EXPECT_EQ(load("1 " + std::string(30, '0') + "07" + rest + "-1 0"), -1);
    EXPECT_EQ(cellCount(), 0);
}

TEST_F(BoxLoad, CountsBeyondTheFreeCellsReadNothing) {
    // The fixture's world holds four cells.
    struct Case {
        const char* count;
        int loadedBefore;
    } cases[] = {
        {"5", 0}, {"4", 1}, {"2", 3}, {"99999999999", 0}, {"2147483647", 1}, {"2147483647", 3},
    };
    // The count is judged before any cell is read: each text carries one cell that would fit, yet
    // none is added. With one cell loaded three are free, so 4 is refused. 2147483647 added to the
    // cells already loaded would pass the range of an int.
    for (const Case& c : cases) {
        call("MBOXreset", {w()});
        for (int i = 0; i < c.loadedBefore; i++) ASSERT_EQ(load(worldText({kRoomA})), 0);
        EXPECT_EQ(load(std::string(c.count) + " " + cellText(kRoomB) + "-1 0"), -1) << c.count;
        EXPECT_EQ(cellCount(), c.loadedBefore) << c.count;
    }
}

TEST_F(BoxLoad, LinksBeyondTheCapacityEndTheLoadKeepingTheFirst) {
    // Room for two cells and three links. A pair takes two links, one each way, so the second pair
    // finds only one left.
    replaceWorld(2, 3);
    EXPECT_EQ(load(worldText({kRoomA, kRoomB}, "0 1\n1 0\n")), -1);
    EXPECT_EQ(cellCount(), 2);
    // The first pair was made, both ways.
    EXPECT_EQ(move(0, pos(150, 50, 50), 10), at(1, 150, 50, 50));
    EXPECT_EQ(move(1, pos(50, 50, 50), 10), at(0, 50, 50, 50));
}

TEST_F(BoxLoad, LinkNumbersOutsideTheLoadedCellsEndTheLoad) {
    struct Case {
        // Two cells are loaded, so 0 and 1 are the valid numbers. The negative first numbers avoid
        // -1, which would end the list instead.
        const char* pair;
    } cases[] = {{"0 2"}, {"2 0"}, {"-2 0"}, {"0 -5"}, {"0 99999999999"}, {"-99999999999 1"}};
    for (const Case& c : cases) {
        call("MBOXreset", {w()});
        EXPECT_EQ(load(worldText({kRoomA, kRoomB}, std::string(c.pair) + "\n")), -1) << c.pair;
        EXPECT_EQ(cellCount(), 2) << c.pair;
        // Nothing was linked: the sphere cannot reach the second room.
        EXPECT_EQ(move(0, pos(150, 50, 50), 10), at(0, 90, 50, 50)) << c.pair;
    }
}

TEST_F(BoxLoad, TextsAppendAndCountLinksFromTheirOwnFirstCell) {
    ASSERT_EQ(load(worldText({kRoomA, kRoomB})), 0);
    // The second text's 0 is world cell 2; -2 reaches back to cell 0.
    const Cell roomD{13, 40, {-100, 0, 0}, {0, 100, 100}};
    // Two cells are already there, so 2 is added to each number: "0 -1" joins cells 2 and 1, "1
    // -2" joins 3 and 0. A -1 ends the list only as the first number of a pair.
    ASSERT_EQ(load(worldText({kRoomC, roomD}, "0 -1\n1 -2\n")), 0);
    EXPECT_EQ(cellCount(), 4);
    EXPECT_EQ(idOf(2), Val(11));
    EXPECT_EQ(idOf(3), Val(13));
    EXPECT_EQ(move(2, pos(150, 50, 50), 10), at(1, 150, 50, 50));
    EXPECT_EQ(move(1, pos(250, 50, 50), 10), at(2, 250, 50, 50));
    EXPECT_EQ(move(0, pos(-50, 50, 50), 10), at(3, -50, 50, 50));
    // The first text linked nothing.
    EXPECT_EQ(move(0, pos(150, 50, 50), 10), at(0, 90, 50, 50));
    // A reset loads from cell 0 again.
    reload(worldText({kRoomC}));
    EXPECT_EQ(cellCount(), 1);
    EXPECT_EQ(idOf(0), Val(11));
}

TEST_F(BoxLoad, IndicesBeyondSixteenBitsAreNotLinked) {
    // Cells 0 to 32768, the last being one past the largest signed 16-bit index.
    replaceWorld(32769, 32770);
    std::string zeros;
    // The 29 fields of a cell: id, size, three for the centre and 24 for the planes.
    for (int i = 0; i < 29; i++) zeros += "0 ";
    std::string text = "32769\n";
    for (int i = 0; i < 32769; i++) text += zeros + "\n";
    EXPECT_EQ(load(text + "32767 0\n-1 0"), 0);
    call("MBOXreset", {w()});
    // The cells themselves are all kept; only the link to cell 32768 is refused.
    EXPECT_EQ(load(text + "32768 0\n-1 0"), -1);
    EXPECT_FALSE(centre(32768).isNil());
    EXPECT_TRUE(centre(32769).isNil());
    // Links are numbered up to 32767: 16384 pairs fit, the next does not.
    std::string pairs;
    // Repeated pairs are linked anew each time, so 16384 of them use links 0 to 32767. The world
    // has room for 32770, so it is not the capacity that stops the next pair.
    for (int i = 0; i < 16384; i++) pairs += "0 1 ";
    call("MBOXreset", {w()});
    EXPECT_EQ(load(worldText({kRoomA, kRoomB}, pairs)), 0);
    // Cells 0 and 1 again, reached back from the second text.
    EXPECT_EQ(load("0 -2 -1 -1 0"), -1);
    EXPECT_EQ(move(0, pos(150, 50, 50), 10), at(1, 150, 50, 50));
}

// ---- files of the package

class BoxFile : public box_test::BoxTest {
protected:
    void SetUp() override {
        BoxTest::SetUp();
        // The process id and test name keep runs side by side out of each other's directory.
        pack = fs::path(testing::TempDir()) /
               ("box_" + std::to_string(getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(pack);
        fs::create_directories(pack / "sub");
        // File names given to the loader are looked up under the directory this variable names.
        machine().setEnvText("FirstPack", pack.string());
    }
    void TearDown() override {
        BoxTest::TearDown();
        fs::remove_all(pack);
    }
    void write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a load opens it.
        std::ofstream(pack / name, std::ios::binary) << text;
    }
    fs::path pack;
};

TEST_F(BoxFile, OneTokenNamesAFileOfThePackage) {
    write("rooms.box", twoRooms());
    write("sub/rooms.box", worldText({kRoomC}));
    // Tokens straddle the reader's pieces.
    write("padded.box", std::string(4093, ' ') + twoRooms());
    fs::create_symlink("rooms.box", pack / "link.box");
    struct Case {
        const char* name;
        int answer;
        int cells;
    } cases[] = {
        {"rooms.box", 0, 2},     {"sub/rooms.box", 0, 1}, {"sub\\rooms.box", 0, 1},
        {"padded.box", 0, 2},    {"link.box", 0, 2},      {"missing.box", -1, 0},
        {"../rooms.box", -1, 0}, {"/etc/passwd", -1, 0},  {"sub", -1, 0},
    };
    // The cell count tells which file was read: two for the rooms, one for the file in sub, which
    // a backslash reaches as well as a slash.
    for (const Case& c : cases) {
        call("MBOXreset", {w()});
        EXPECT_EQ(load(c.name), c.answer) << c.name;
        EXPECT_EQ(cellCount(), c.cells) << c.name;
    }
    call("MBOXreset", {w()});
    ASSERT_EQ(load("padded.box"), 0);
    EXPECT_EQ(move(0, pos(150, 50, 50), 10), at(1, 150, 50, 50));
    machine().clearEnv("FirstPack");
    call("MBOXreset", {w()});
    // The same name loaded above; without the variable there is no package to find it in.
    EXPECT_EQ(load("rooms.box"), -1);
}

TEST_F(BoxFile, OnlyRegularFilesAreRead) {
    // A pipe with a writer and a whole text in it: refused all the same,
    // and at once.
    const fs::path pipe = pack / "pipe.box";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening for both reading and writing keeps a writer on the pipe without waiting for another
    // process to open the other end.
    const int fd = open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    // The fixture's own write hides the system call, hence the leading colons.
    ASSERT_EQ(::write(fd, "0 -1 0 ", 7), 7);
    fs::create_symlink("pipe.box", pack / "to-pipe.box");
    // This device never runs out of bytes, so reading to its end would not finish.
    fs::create_symlink("/dev/zero", pack / "zero.box");
    for (const char* name : {"pipe.box", "to-pipe.box", "zero.box"}) {
        EXPECT_EQ(load(name), -1) << name;
    }
    close(fd);
}

// Read from the first byte up to the limit, wherever the descriptor's own
// position was left.
TEST(BoxText, AFileIsReadFromItsStartUpToItsLimit) {
    const std::string path = testing::TempDir() + "box_limit_" + std::to_string(getpid());
    std::ofstream(path, std::ios::binary) << "0 -1 0";
    // From byte 3 the text would read "1 0", a count with an incomplete cell, so an answer of 0
    // shows that reading began at byte 0.
    for (off_t moved : {off_t{0}, off_t{3}}) {
        // Four bytes leave "0 -1", a pair cut short; six are the whole text; 100 goes past the end
        // of the file and does no harm.
        for (std::size_t limit : {std::size_t{4}, std::size_t{6}, std::size_t{100}}) {
            BoxWorld w;
            ASSERT_EQ(InitBoxWorld(w, 1, 1), 0);
            const PackageFile file = PackageFile::Adopt(std::fopen(path.c_str(), "rb"), path);
            ASSERT_TRUE(file.IsOpen());
            ASSERT_EQ(lseek(file.Descriptor(), moved, SEEK_SET), moved);
            BoxText text(file, limit);
            EXPECT_EQ(LoadBoxWorld(w, text), limit < 6 ? -1 : 0) << limit << " moved " << moved;
            FreeBoxWorld(w);
        }
    }
    std::remove(path.c_str());
}

}  // namespace
