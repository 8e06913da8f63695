/*
 * Calls the MBOX natives on a test machine as a script would and checks their answers, the objects
 * they register and the log lines written when storage is freed. Worlds come in two kinds: raw
 * ones from MBOXinit, released by MBOXend, and objects from MBOXcreate, which belong to a channel
 * and go by MBOXdestroy or when that channel closes. Tests that ask about cells first load the
 * text from twoRooms into a world. The release tests also query a world whose handle has outlived
 * its storage, since a script can keep such a handle.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "kestgl/collision/box_support.h"
#include "support/refusal_support.h"

namespace {

using box_test::at;
using box_test::pos;
using box_test::twoRooms;
using tark::Val;

class BoxNatives : public box_test::BoxTest {
protected:
    // Builds the log line expected when this world's storage is freed. The world is identified by
    // the address of its block, printed in hex after a cast to unsigned, so a 64-bit address keeps
    // its low 32 bits. Lines for different worlds can thus be counted apart.
    std::string freedLine(tark::Word world) {
        char line[64];
        std::snprintf(line, sizeof line, "desallocMbox %x\n",
                      static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(
                          machine().blockWords(tark::HandleOf(world)))));
        return line;
    }
    // Queries that answer nil once the storage is gone.
    void expectNoStorage(Val world) {
        EXPECT_TRUE(ask("MBOXcenter", {world, 0}, "[I I I]").isNil());
        EXPECT_TRUE(ask("MBOXmove", {world, 0, pos(50, 50, 50), 10}, "[I [I I I]]").isNil());
        EXPECT_TRUE(ask("MBOXprojection", {world, pos(50, 50, 50), 10}, "[I [I I I]]").isNil());
        EXPECT_TRUE(ask("MBOXbyNum", {world, 7}, "I").isNil());
        EXPECT_TRUE(ask("MBOXactivate", {world, 0}, "I").isNil());
        EXPECT_TRUE(ask("MBOXsize", {world, 0}, "I").isNil());
        // Load tells missing storage from a bad argument: it answers -1 here, but nil when the
        // world itself is refused, as in BadArgumentsAnswerNil. Reset and end still answer 0, so a
        // script may repeat them on an ended world.
        EXPECT_EQ(ask("MBOXload", {world, "0 -1 0"}, "I"), Val(-1));
        EXPECT_EQ(ask("MBOXreset", {world}, "I"), Val(0));
        EXPECT_EQ(ask("MBOXend", {world}, "I"), Val(0));
        // A reset brings nothing back.
        EXPECT_EQ(ask("MBOXload", {world, "0 -1 0"}, "I"), Val(-1));
    }
};

TEST_F(BoxNatives, TheGroupIsRegisteredLastWithItsObjectType) {
    const std::vector<tark::GroupInfo> groups = machine().groups();
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups.back().name, "KestBox");
    const char* names[] = {"SBox",       "Box",        "MBOXinit",       "MBOXreset",
                           "MBOXend",    "MBOXload",   "MBOXprojection", "MBOXmove",
                           "MBOXcenter", "MBOXbyNum",  "MBOXactivate",   "MBOXdesactivate",
                           "MBOXsize",   "MBOXnumber", "MBOXcreate",     "MBOXdestroy"};
    const std::vector<const tark::NativeInfo*> entries = machine().entries("KestBox");
    // The loop below indexes names by entry position, so the sizes must agree first; an EXPECT
    // would carry on and could read past the array.
    ASSERT_EQ(entries.size(), std::size(names));
    for (std::size_t i = 0; i < entries.size(); i++) EXPECT_EQ(entries[i]->name, names[i]);
    // The first two entries are the type names that signatures such as MBOXmove's refer to, and
    // they carry -3 where a parameter count would stand.
    EXPECT_EQ(entries[0]->argc, -3);
    EXPECT_EQ(entries[1]->argc, -3);
    EXPECT_EQ(machine().findNative("MBOXmove")->type, "fun [SBox Box [I I I] I] [Box [I I I]]");
    EXPECT_NE(machine().typeId("OBJTYPEBOXSW"), 0);
}

TEST_F(BoxNatives, InitTakesCountsOfAtLeastOneThatFitTheProcess) {
    struct Case {
        const char* name;
        Val cells, links;
        // Whether a world is answered rather than nil; the same expectation serves MBOXinit and
        // MBOXcreate, so both must apply the same limits to the counts.
        bool made;
    } cases[] = {
        {"one and one", 1, 1, true},
        {"no cells", 0, 1, false},
        {"no links", 1, 0, false},
        {"negative", -4, 1, false},
        {"nil cells", Val::nil(), 1, false},
        {"nil links", 1, Val::nil(), false},
        {"a string", "3", 1, false},
        // 124 bytes a cell: this count wraps 32 bits to 120 bytes.
        {"cells wrapping 32 bits", 34636834, 1, false},
        {"links wrapping 32 bits with the cells", 2, 1073741823, false},
        {"both at the largest integer", 1073741823, 1073741823, false},
    };
    for (const Case& c : cases) {
        tark::CallResult r = call("MBOXinit", {c.cells, c.links});
        EXPECT_EQ(r.word() != tark::NIL_VALUE, c.made) << c.name;
        // A world that was made is released at once by the call matching its kind: MBOXend for the
        // raw one, MBOXdestroy for the object below.
        if (c.made) call("MBOXend", {Val::word(r.word())});
        tark::CallResult o =
            call("MBOXcreate", {Val::word(machine().defaultChannel()), c.cells, c.links});
        EXPECT_EQ(o.word() != tark::NIL_VALUE, c.made) << c.name;
        if (c.made) call("MBOXdestroy", {Val::word(o.word())});
    }
}

TEST_F(BoxNatives, BadArgumentsAnswerNil) {
    ASSERT_EQ(load(twoRooms()), 0);
    const Val session = Val::word(newSession().word());
    tark::Root sixteen(machine(), machine().newString("sixteen bytes!!!"));  // six words
    const Val p = pos(50, 50, 50);
    using namespace refusal_rows;
    const Val nil = Val::nil(), channel = Val::word(machine().defaultChannel());
    const Val world = w(), other = Val::word(sixteen.word());
    // A Refused entry pairs a value the native accepts with those it must refuse in that place;
    // plain entries stay as they are. Two cells are loaded, so 0 and 1 are valid indices, while 2
    // and -1 fall just outside on either side.
    const Row<NoPlace> rows[] = {
        // A world that is nil or no world at all (a six-word string, a
        // session, a tuple of a world's size, an integer), and the values
        // each native refuses.
        {"MBOXreset", {Refused{world, valuesOf({nil, other})}}},
        {"MBOXend", {Refused{world, valuesOf({nil, Val::tuple({1, 2, 3, 4, 5, 6})})}}},
        {"MBOXdestroy", {Refused{world, valuesOf({nil, 5})}}},
        {"MBOXload",
         {Refused{world, valuesOf({nil, 5, session, other})},
          Refused{"0 -1 0", valuesOf({nil, 5})}}},
        {"MBOXprojection",
         {Refused{world, valuesOf({nil})},
          Refused{p, valuesOf({nil, Val::tuple({50, 50}), Val::tuple({50, nil, 50}),
                               Val::tuple({50, "50", 50})})},
          Refused{10, plus(valuesOf({nil}), {{"a radius no cell takes", 41}})}}},
        {"MBOXmove",
         {Refused{world, valuesOf({nil})}, Refused{0, valuesOf({nil, 2, -1})},
          Refused{p, valuesOf({nil})}, Refused{10, valuesOf({nil})}}},
        {"MBOXcenter", {Refused{world, valuesOf({nil, other})}, Refused{0, valuesOf({2, -1})}}},
        {"MBOXbyNum", {Refused{world, valuesOf({nil})}, Refused{7, valuesOf({8, nil})}}},
        {"MBOXactivate", {world, Refused{0, valuesOf({2})}}},
        {"MBOXdesactivate", {world, Refused{0, valuesOf({nil})}}},
        {"MBOXsize", {world, Refused{0, valuesOf({2})}}},
        {"MBOXnumber", {world, Refused{0, valuesOf({-1})}}},
        {"MBOXcreate", {Refused{channel, valuesOf({nil})}, 1, Refused{1, valuesOf({nil})}}},
    };
    for (const Row<NoPlace>& row : rows) {
        eachRefusal(row.name, row.args, [&](const std::vector<Val>& args, const std::string& what) {
            EXPECT_EQ(call(row.name, args).word(), tark::NIL_VALUE) << what;
        });
    }
    // The world is unharmed.
    EXPECT_EQ(ask("MBOXbyNum", {w(), 9}, "I"), Val(1));
    // The same move from cell 0 as in other tests: it must still end in cell 1 at the requested
    // point, which shows that the refused calls changed neither the cells nor the way between
    // them.
    EXPECT_EQ(move(0, pos(150, 50, 50), 10), at(1, 150, 50, 50));
    call("M3destroy", {session});
}

TEST_F(BoxNatives, AccessorsAnswerTheLoadedFields) {
    ASSERT_EQ(load(twoRooms()), 0);
    EXPECT_EQ(ask("MBOXbyNum", {w(), 7}, "I"), Val(0));
    EXPECT_EQ(ask("MBOXbyNum", {w(), 9}, "I"), Val(1));
    EXPECT_EQ(ask("MBOXsize", {w(), 1}, "I"), Val(30));
    EXPECT_EQ(ask("MBOXnumber", {w(), 1}, "I"), Val(9));
    EXPECT_EQ(centre(1), pos(150, 50, 50));
    // An id given twice finds the earlier cell.
    ASSERT_EQ(load(twoRooms()), 0);
    // Loading again appends instead of replacing: the world now holds cells 0 to 3 with ids 7, 9,
    // 7, 9. Looking up 9 gives cell 1, while cell 3 keeps its own id 9.
    EXPECT_EQ(ask("MBOXbyNum", {w(), 9}, "I"), Val(1));
    EXPECT_EQ(idOf(3), Val(9));
}

TEST_F(BoxNatives, EndFreesARawWorld) {
    ASSERT_EQ(load(twoRooms()), 0);
    EXPECT_EQ(ask("MBOXend", {w()}, "I"), Val(0));
    expectNoStorage(w());
    // A raw world is no object: destroying it frees nothing and logs nothing.
    EXPECT_EQ(ask("MBOXdestroy", {w()}, "I"), Val(0));
    EXPECT_EQ(countLines(freedLine(world.word())), 0);
}

TEST_F(BoxNatives, DestroyFreesAnObjectWorldOnce) {
    const int type = machine().typeId("OBJTYPEBOXSW");
    // Two objects are made so that destroying the first can be seen to leave the second in place:
    // the count goes from 2 to 1, and reaches 0 after b is destroyed.
    tark::Root a = call("MBOXcreate", {Val::word(machine().defaultChannel()), 2, 2}).value;
    tark::Root b = call("MBOXcreate", {Val::word(machine().defaultChannel()), 2, 2}).value;
    EXPECT_EQ(machine().objectCount(type), 2);
    EXPECT_TRUE(machine().objectExists(type, 0));
    EXPECT_TRUE(machine().objectExists(type, 1));
    const Val world = Val::word(a.word());
    EXPECT_EQ(ask("MBOXload", {world, twoRooms()}, "I"), Val(0));
    EXPECT_EQ(ask("MBOXmove", {world, 0, pos(150, 50, 50), 10}, "[I [I I I]]"), at(1, 150, 50, 50));
    EXPECT_EQ(ask("MBOXdestroy", {world}, "I"), Val(0));
    EXPECT_TRUE(logged(freedLine(a.word()), 1));
    EXPECT_EQ(machine().objectCount(type), 1);
    expectNoStorage(world);
    // A second destroy still answers 0, but the count of log lines for this world must stay at 1,
    // or the storage would have been freed twice.
    EXPECT_EQ(ask("MBOXdestroy", {world}, "I"), Val(0));
    EXPECT_EQ(countLines(freedLine(a.word())), 1);

    // Ended early, the object's storage is not freed again when it goes.
    EXPECT_EQ(ask("MBOXend", {Val::word(b.word())}, "I"), Val(0));
    EXPECT_EQ(ask("MBOXdestroy", {Val::word(b.word())}, "I"), Val(0));
    EXPECT_EQ(countLines(freedLine(b.word())), 1);
    // The object's record goes with MBOXdestroy even though MBOXend had already released the
    // storage.
    EXPECT_EQ(machine().objectCount(type), 0);
}

TEST_F(BoxNatives, FailedAllocationPassesTheFailureOn) {
    ASSERT_EQ(load(twoRooms()), 0);
    const Val channel = Val::word(machine().defaultChannel());
    struct Case {
        const char* name;
        std::vector<Val> args;
        // MBOXcreate and MBOXmove appear with 0 and 1 because they allocate at least twice, and a
        // failure at either point must be reported.
        long allowed;  // allocations that succeed before the failing one
    } cases[] = {
        {"MBOXinit", {1, 1}, 0},
        {"MBOXcreate", {channel, 1, 1}, 0},
        {"MBOXcreate", {channel, 1, 1}, 1},  // the object's record
        {"MBOXmove", {w(), 0, pos(150, 50, 50), 10}, 0},
        {"MBOXmove", {w(), 0, pos(150, 50, 50), 10}, 1},
        {"MBOXprojection", {w(), pos(150, 50, 50), 10}, 0},
        {"MBOXcenter", {w(), 1}, 0},
    };
    for (const Case& c : cases) {
        machine().failAllocAfter(c.allowed);
        // Running out of memory shows up as status -1 of the call itself, unlike a refused
        // argument, which is an ordinary nil answer.
        EXPECT_EQ(machine().call(c.name, c.args).status, -1) << c.name << " " << c.allowed;
        // Turns the failure off again before the next case and before the checks after the loop,
        // which need allocations to succeed.
        machine().failAllocAfter(-1);
    }
    // Both failed MBOXcreate calls must leave no object behind, including the one that failed
    // after its first allocation had succeeded.
    EXPECT_EQ(machine().objectCount(machine().typeId("OBJTYPEBOXSW")), 0);
    EXPECT_EQ(move(0, pos(150, 50, 50), 10), at(1, 150, 50, 50));
}

TEST_F(BoxNatives, ClosingTheChannelDestroysItsWorlds) {
    // A channel of its own lets the test close it without touching the default channel that the
    // other tests create their objects on.
    const tark::Word channel = machine().newChannel();
    tark::Root c = call("MBOXcreate", {Val::word(channel), 2, 2}).value;
    EXPECT_EQ(ask("MBOXload", {Val::word(c.word()), twoRooms()}, "I"), Val(0));
    machine().closeChannel(channel);
    // No MBOXdestroy is called here, so the one log line comes from closing the channel. The root
    // still holds the world's handle, and its queries must answer as they do after an explicit
    // destroy.
    EXPECT_EQ(countLines(freedLine(c.word())), 1);
    expectNoStorage(Val::word(c.word()));
}

}  // namespace
