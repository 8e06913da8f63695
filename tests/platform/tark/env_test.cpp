// Environment values, the device callback, path resolution and the log.
#include <cstring>
#include <set>
#include <thread>

#include "tark_support.h"

namespace tark_test {
namespace {

// Reads the services through S and checks them against the state of the machine m behind them. The
// environment tests set or clear values on m and fetch them with HostGetEnv; the path tests call
// HostResolvePath, which writes into the caller's buffer; the log tests write with HostLog and
// read m.log(). HostLog takes no machine argument, so an entry lands in whichever machine is
// current. The reserved-slot test makes its own machine inside each death statement, because those
// calls are meant to end the process.
class TarkEnv : public TarkTest {};

TEST_F(TarkEnv, Values) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(S->HostGetEnv("htark")), m.mainWindow());
    // Nothing has been set yet, so these two read as null, just like an unknown name or a null
    // one.
    EXPECT_EQ(S->HostGetEnv("3dhardware"), nullptr);
    EXPECT_EQ(S->HostGetEnv("FirstPack"), nullptr);
    EXPECT_EQ(S->HostGetEnv("unknown"), nullptr);
    EXPECT_EQ(S->HostGetEnv(nullptr), nullptr);
    m.setEnvText("3dhardware", "OpenGL");
    m.setEnvText("FirstPack", "/packs/first");
    EXPECT_STREQ(static_cast<const char*>(S->HostGetEnv("3dhardware")), "OpenGL");
    EXPECT_STREQ(static_cast<const char*>(S->HostGetEnv("FirstPack")), "/packs/first");
    // An empty text still counts as set: the lookup gives a pointer to "" and it takes clearEnv to
    // bring null back.
    m.setEnvText("3dhardware", "");
    EXPECT_STREQ(static_cast<const char*>(S->HostGetEnv("3dhardware")), "");
    m.clearEnv("3dhardware");
    EXPECT_EQ(S->HostGetEnv("3dhardware"), nullptr);
    int marker;
    m.setEnvPointer("custom", &marker);
    EXPECT_EQ(S->HostGetEnv("custom"), &marker);
}

TEST_F(TarkEnv, DeviceCallbackRecordsItsCalls) {
    void* p = S->HostGetEnv("MX3registerDevice");
    ASSERT_NE(p, nullptr);
    // The service hands the callback out as a plain void*, so it has to be cast to its real type
    // before the call.
    auto cb = reinterpret_cast<tark::DeviceCallback>(p);
    cb("OpenGL", "OpenGL");
    cb("Other", nullptr);
    ASSERT_EQ(m.deviceCalls().size(), 2u);
    EXPECT_EQ(m.deviceCalls()[0], std::make_pair(std::string("OpenGL"), std::string("OpenGL")));
    // A null second argument is recorded as an empty string.
    EXPECT_EQ(m.deviceCalls()[1], std::make_pair(std::string("Other"), std::string("")));
    m.offerDeviceCallback(false);
    EXPECT_EQ(S->HostGetEnv("MX3registerDevice"), nullptr);
    m.offerDeviceCallback(true);
    // Withdrawing the offer and making it again gives the same pointer as before.
    EXPECT_EQ(S->HostGetEnv("MX3registerDevice"), p);
}

class TarkResolvePath : public TarkTest {};

TEST_F(TarkResolvePath, Table) {
    auto* resolve = S->HostResolvePath;
    // Backslashes count as slashes, empty and "." parts drop out, and ".." removes the part before
    // it. So "a/b/../c.txt" under "/pack" becomes "/pack/a/c.txt", while "a/../../x" would climb
    // above the directory and is refused. Names that come out empty, begin with a slash or carry a
    // drive letter are refused too.
    struct Case {
        const char* dir;
        const char* name;
        const char* out;  // null: refused
    } cases[] = {
        {"/pack", "scene.m3d", "/pack/scene.m3d"},
        {"/pack/", "scene.m3d", "/pack/scene.m3d"},
        {"/pack", "tex/wood.jpg", "/pack/tex/wood.jpg"},
        {"/pack", "./tex//wood.jpg", "/pack/tex/wood.jpg"},
        {"/pack", "tex\\wood.jpg", "/pack/tex/wood.jpg"},
        {"/pack", "a/b/../c.txt", "/pack/a/c.txt"},
        {"/pack", "a\\..\\c.txt", "/pack/c.txt"},
        {"rel", "x", "rel/x"},
        {"/", "x", "/x"},
        {"/pack", "../x", nullptr},
        {"/pack", "a/../../x", nullptr},
        {"/pack", "..\\x", nullptr},
        {"/pack", "a/..", nullptr},
        {"/pack", ".", nullptr},
        {"/pack", "/etc/passwd", nullptr},
        {"/pack", "\\x", nullptr},
        {"/pack", "C:\\x", nullptr},
        {"/pack", "c:x", nullptr},
        {"/pack", "", nullptr},
        {nullptr, "x", nullptr},
        {"/pack", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        char out[1024];
        // The fill leaves no zero byte behind, so a matching string must have been terminated by
        // the call itself.
        std::memset(out, 'z', sizeof out);
        int r = resolve(c.dir, c.name, 0, out);
        // A null pointer cannot go into a std::string, so the label spells it out.
        std::string what =
            std::string(c.dir ? c.dir : "(null)") + " + " + (c.name ? c.name : "(null)");
        if (c.out) {
            EXPECT_EQ(r, 0) << what;
            EXPECT_STREQ(out, c.out) << what;
        } else {
            EXPECT_EQ(r, -1) << what;
        }
    }
    EXPECT_EQ(resolve("/pack", "x", 0, nullptr), -1);
}

TEST_F(TarkResolvePath, ResultsUpToTheBufferSize) {
    auto* resolve = S->HostResolvePath;
    // dir "/d" + "/" + name: 3 bytes before the name, and the NUL after it.
    for (int total : {1022, 1023, 1024, 1025, 4000}) {
        std::string name(total - 3, 'n');
        // The 76 bytes beyond 1024 catch a small overrun, which would change their 'z'.
        std::vector<char> buf(1100, 'z');
        int r = resolve("/d", name.c_str(), 0, buf.data());
        // A path of 1023 characters and its NUL fill 1024 bytes exactly. One of 1024 characters
        // would need 1025 bytes and is refused, not cut short.
        if (total <= 1023) {
            EXPECT_EQ(r, 0) << total;
            EXPECT_EQ(std::strlen(buf.data()), static_cast<std::size_t>(total)) << total;
        } else {
            EXPECT_EQ(r, -1) << total;
        }
        for (int i = 1024; i < 1100; i++) ASSERT_EQ(buf[i], 'z') << total;  // never past 1024
    }
}

class TarkLog : public TarkTest {};

TEST_F(TarkLog, EachCallIsOneEntryAsFormatted) {
    S->HostLog(0x10, "TARKloadKestGL trying loading OpenGL DLL ...\n");
    S->HostLog(1, "%s %d %x %f|%5.2f", "text", -12, 0xBEEFu, 1.5, 2.25);
    S->HostLog(8, "no newline");
    // Long enough to show up a formatter that cuts its text at a small fixed size.
    std::string big(3000, 'b');
    S->HostLog(0, "%s!", big.c_str());
    ASSERT_EQ(m.log().size(), 4u);
    EXPECT_EQ(m.log()[0].level, 0x10);
    EXPECT_EQ(m.log()[0].text, "TARKloadKestGL trying loading OpenGL DLL ...\n");
    EXPECT_EQ(m.log()[1].level, 1);
    // %f prints six decimals, and %5.2f pads 2.25 to five characters, hence the blank after the
    // bar.
    EXPECT_EQ(m.log()[1].text, "text -12 beef 1.500000| 2.25");
    EXPECT_EQ(m.log()[2].text, "no newline");
    EXPECT_EQ(m.log()[3].text, big + "!");
    // The entries are joined with nothing in between: 45 characters of the first, newline
    // included, and 4 of the second make 49.
    EXPECT_EQ(m.logText().substr(0, 49), "TARKloadKestGL trying loading OpenGL DLL ...\ntext");
    m.clearLog();
    EXPECT_TRUE(m.log().empty());
}

TEST_F(TarkLog, EchoesFromTheChosenLevel) {
    testing::internal::CaptureStderr();
    S->HostLog(1, "quiet by default\n");
    // The level is a threshold: 1 and 0x10 are echoed, 0 is not. The line logged before this call
    // stays off stderr as well.
    m.setEchoLevel(1);
    S->HostLog(0, "below\n");
    S->HostLog(1, "at %d\n", 1);
    S->HostLog(0x10, "above\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "at 1\nabove\n");
    // Echoing does not affect recording, so the two lines that stayed off stderr are in the log
    // too.
    EXPECT_EQ(m.log().size(), 4u);
}

TEST_F(TarkLog, ThreadsLogWholeLines) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([this, t] {
            // The temporary string behind c_str() lives until HostLog returns, so the text has to
            // be formatted during the call.
            for (int i = 0; i < 300; i++)
                S->HostLog(1, "Corrupt file %s.\n",
                           (std::to_string(t) + "-" + std::to_string(i)).c_str());
        });
    for (auto& t : threads) t.join();
    ASSERT_EQ(m.log().size(), 1200u);
    // The 4 * 300 texts all differ, so 1200 distinct lines mean that none was lost, doubled or
    // mixed with another.
    std::set<std::string> lines;
    for (const auto& l : m.log()) lines.insert(l.text);
    EXPECT_EQ(lines.size(), 1200u);
    EXPECT_EQ(lines.count("Corrupt file 3-299.\n"), 1u);
}

TEST_F(TarkLog, GoesToTheNewestMachineLeft) {
    {
        // The newer machine becomes the current one when it is built, and m is current again once
        // this scope ends.
        Machine inner;
        EXPECT_EQ(Machine::current(), &inner);
        S->HostLog(0, "to inner\n");
        EXPECT_EQ(inner.log().size(), 1u);
    }
    EXPECT_EQ(Machine::current(), &m);
    S->HostLog(0, "to outer\n");
    ASSERT_EQ(m.log().size(), 1u);
    EXPECT_EQ(m.log()[0].text, "to outer\n");
}

TEST(TarkReservedSlots, TrapAndAbort) {
    // The threadsafe style runs the test binary afresh for the death statement instead of carrying
    // on in a bare fork, where other threads could cause trouble.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Machine m;
            m.services()->reserved04();
        },
        "reserved service at 0x04");
    EXPECT_DEATH(
        {
            Machine m;
            m.services()->reserveddc();
        },
        "reserved service at 0xdc");
}

}  // namespace
}  // namespace tark_test
