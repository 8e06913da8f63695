/*
 * Drives the natives that create, reset and destroy sessions through the script machine, and
 * compares their answers with the engine state behind them. A creation native answers a block of
 * four fields: field 0 holds the engine session's address, fields 1 to 3 its handle tables. The
 * tests read that block directly and reach the session through the address in it. Most sessions
 * are machine objects, but M3initialize answers a plain tuple, which has to be released in another
 * way. Destroying a session clears the block, so engine pointers are taken beforehand and
 * afterwards only asked whether they are live.
 */
#include <gtest/gtest.h>

#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "handles/session_state.h"
#include "host/module_state.h"
#include "scene/scene_state.h"
#include "scene/session.h"
#include "support/module_support.h"

namespace {

using tark::HandleOf;
using tark::Val;

class SessionNatives : public testing_support::ModuleTest {
protected:
    // Reads the session's address out of the S3d block without any check. Once the session is
    // destroyed the field is 0 and this gives null, so callers take the pointer while the session
    // lives.
    Session* engine(const tark::Root& s3d) {
        return reinterpret_cast<Session*>(machine().fetch(HandleOf(s3d.word()), kS3DSession));
    }
};

TEST_F(SessionNatives, CreationNativesMakeSessionsWithThreeTables) {
    tark::Word channel = machine().defaultChannel();
    struct Case {
        const char* native;
        std::vector<Val> args;
        int openGL;
    } cases[] = {
        // M3create and M3initialize always make software sessions.
        {"M3create", {Val::word(channel), 1, 2, 3, 4, 5}, 0},
        {"MX3create", {Val::word(channel), 0, 0, 0, 0, 0}, gHardwareMode},
        {"MX3createSession", {Val::word(channel)}, gHardwareMode},
        {"M3initialize", {1, 2, 3, 4, 5, 6}, 0},
    };
    EXPECT_EQ(gHardwareMode, 1);  // a main context and the device callback
    for (const Case& c : cases) {
        tark::CallResult r = call(c.native, c.args);
        ASSERT_TRUE(tark::IsRef(r.word())) << c.native;
        BlockHandle b = HandleOf(r.word());
        ASSERT_EQ(machine().blockSize(b), 4);
        Session* s = reinterpret_cast<Session*>(machine().fetch(b, 0));
        ASSERT_TRUE(Session::IsLive(s)) << c.native;
        EXPECT_NE(s->worldRoot, nullptr);
        EXPECT_EQ(s->openGL, c.openGL) << c.native;
        // The three tables start empty but already have their first buckets, so a handle can be
        // linked without making the buckets first.
        for (int f = 1; f <= 3; f++) {
            const BlockHandle table = HandleOf(machine().fetch(b, f));
            EXPECT_EQ(machine().blockSize(table), kHandleTableFields);
            EXPECT_EQ(handleCount(&machine(), table), 0);
            EXPECT_EQ(machine().blockSize(HandleOf(machine().fetch(table, kHandleBucketsField))),
                      kFirstHandleBuckets);
        }
        // The tuple of M3initialize is no machine object, so it is released by hand here. The
        // sessions of the other three cases stay, to be counted below.
        if (std::string(c.native) == "M3initialize") {
            EXPECT_EQ(answer("M3desalloc", {Val::word(r.word())}), Val(0));
        }
    }
    // Four sessions were made but only three objects: M3initialize adds none.
    EXPECT_EQ(machine().objectCount(machine().typeId("OBJTYPE3D")), 3);
}

class SoftwareSessionNatives : public testing_support::ModuleTest {
protected:
    // The mode is an option of the fixture's constructor, so software sessions need a fixture of
    // their own.
    SoftwareSessionNatives() : ModuleTest({.stress = true, .software = true}) {}
};

TEST_F(SoftwareSessionNatives, SoftwareModeMakesSoftwareSessions) {
    EXPECT_EQ(gHardwareMode, 0);
    tark::CallResult r = call("MX3createSession", {Val::word(machine().defaultChannel())});
    auto* s = reinterpret_cast<Session*>(machine().fetch(HandleOf(r.word()), kS3DSession));
    EXPECT_EQ(s->openGL, 0);
}

TEST_F(SessionNatives, SessionObjectsTakeCountingSystemHandles) {
    int type = machine().typeId("OBJTYPE3D");
    tark::Root a = newSession();
    tark::Root b = newSession();
    // The object's value is the very S3d word the native answered, and the handles count up from 0
    // in order of creation.
    EXPECT_EQ(machine().objectValue(type, 0), a.word());
    EXPECT_EQ(machine().objectValue(type, 1), b.word());
}

TEST_F(SessionNatives, DestroyTwiceLogsTwiceAndReleasesOnce) {
    tark::Root s = newSession();
    machine().clearLog();
    EXPECT_EQ(answer("M3destroy", {Val::word(s.word())}), Val(0));
    BlockHandle b = HandleOf(s.word());
    // The script's block outlives the session. Its address becomes 0 and its tables nil, so a
    // later native finds nothing stale in it.
    EXPECT_EQ(machine().fetch(b, 0), 0u);
    for (int f = 1; f <= 3; f++) EXPECT_EQ(machine().fetch(b, f), NIL_VALUE);
    // Releasing again still answers 0. Three calls are made in all, yet the log below holds two
    // lines.
    EXPECT_EQ(answer("M3desalloc", {Val::word(s.word())}), Val(0));
    EXPECT_EQ(answer("M3destroy", {Val::word(s.word())}), Val(0));
    int lines = 0;
    for (const tark::LogLine& l : machine().log()) {
        if (l.text == "session destroyed !!\n") {
            EXPECT_EQ(l.level, 0);
            lines++;
        }
    }
    EXPECT_EQ(lines, 2);  // the object is gone after the first destroy
    // These two need a live session, so they answer nil where the destroying natives answered 0.
    EXPECT_TRUE(answer("M3freeMemory", {Val::word(s.word())}).isNil());
    EXPECT_TRUE(answer("M3reset", {Val::word(s.word())}).isNil());
}

TEST_F(SessionNatives, NilAndBadArgumentsAnswerNil) {
    for (const char* native : {"M3destroy", "M3desalloc", "M3freeMemory", "M3reset"}) {
        EXPECT_TRUE(answer(native, {Val::nil()}).isNil()) << native;
    }
    for (const char* native : {"M3freeMemory", "M3reset"}) {
        EXPECT_TRUE(answer(native, {Val(-1)}).isNil()) << native;
        EXPECT_TRUE(answer(native, {Val(7)}).isNil()) << native;
        // Four fields are the right size for an S3d, but the size alone does not make the tuple a
        // session.
        EXPECT_TRUE(answer(native, {Val::tuple({0, 1, 2, 3})}).isNil()) << native;
        EXPECT_TRUE(answer(native, {Val("text")}).isNil()) << native;
    }
    // A tuple that is not a session is left alone.
    EXPECT_EQ(answer("M3desalloc", {Val::tuple({Val(1), Val::nil(), Val::nil(), Val::nil()})}),
              Val(0));
}

// The plain tuple of M3initialize is no machine object, yet every native
// that takes an S3d takes it until M3desalloc releases it.
TEST_F(SessionNatives, PlainTupleSessionsAreTakenUntilReleased) {
    tark::Root plain = call("M3initialize", {0, 0, 0, 0, 0, 0}).value;
    const Val s = Val::word(plain.word());
    EXPECT_EQ(answer("M3freeMemory", {s}), Val(16777216));
    EXPECT_EQ(answer("M3reset", {s}), Val(0));
    // A getter stands for the natives that merely use a session: it answers 1 while the tuple is
    // held and nil once it is released.
    EXPECT_EQ(answer("M3getLightModel", {s}), Val(1));
    EXPECT_EQ(answer("M3desalloc", {s}), Val(0));
    EXPECT_TRUE(answer("M3freeMemory", {s}).isNil());
    EXPECT_TRUE(answer("M3getLightModel", {s}).isNil());
}

TEST_F(SessionNatives, FreeMemoryAnswersTheFixedFigure) {
    tark::Root s = newSession();
    EXPECT_EQ(answer("M3freeMemory", {Val::word(s.word())}), Val(16777216));
}

TEST_F(SessionNatives, ResetReleasesHandlesAndKeepsTables) {
    tark::Root s = newSession();
    BlockHandle b = HandleOf(s.word());
    Session* session = engine(s);
    tark::Word nodes = machine().fetch(b, kS3DNodes);
    // The handle is made directly in the session's node table, so the test knows both the block
    // and the table that reset has to clear.
    BlockHandle h =
        newNodeHandle(reinterpret_cast<Machine*>(&machine()), session->worldRoot, HandleOf(nodes));
    // The root keeps the block alive after reset takes it out of the table. Its field can then
    // still be read, and its number cannot be reused for the handle made at the end.
    tark::Root handle(machine(), tark::BlockRef(h));
    EXPECT_EQ(answer("M3reset", {Val::word(s.word())}), Val(0));
    // A handle the script still holds loses its object's address, and the table no longer finds
    // the object (-1).
    EXPECT_EQ(machine().fetch(h, 0), 0u);
    EXPECT_EQ(findHandle(&machine(), HandleOf(nodes), session->worldRoot), -1);
    // Reset empties the table in place: the S3d keeps the same table and the same engine session.
    EXPECT_EQ(machine().fetch(b, kS3DNodes), nodes);
    EXPECT_EQ(engine(s), session);
    EXPECT_EQ(session->treeChanged, 1);
    BlockHandle again =
        newNodeHandle(reinterpret_cast<Machine*>(&machine()), session->worldRoot, HandleOf(nodes));
    // The world root survives the reset and can have a handle again, but in a new block; the
    // cleared one is not revived.
    EXPECT_NE(again, h);
}

TEST_F(SessionNatives, ChannelCloseDestroysItsSessions) {
    tark::Word channel = machine().newChannel();
    tark::Root chan(machine(), channel);
    tark::Root s = call("MX3createSession", {Val::word(channel)}).value;
    machine().closeChannel(channel);
    // The S3d is still rooted here, so its cleared address comes from the channel's closing and
    // not from a collection.
    EXPECT_EQ(machine().fetch(HandleOf(s.word()), 0), 0u);
}

// A session that no object and no script holds would never be freed: one
// whose object the machine refuses is freed at once, and the plain tuples'
// sessions that M3desalloc did not free go when the module is unloaded.
TEST_F(SessionNatives, SessionsNothingFreesAreFreedAtOnceOrAtUnload) {
    const std::size_t before = gLiveSessions.size();
    struct Case {
        const char* native;
        std::vector<Val> args;
    } refused[] = {
        {"M3create", {7, 0, 0, 0, 0, 0}},
        {"MX3create", {7, 0, 0, 0, 0, 0}},
        {"MX3createSession", {7}},
    };
    for (const Case& c : refused) {
        tark::CallResult r = machine().call(c.native, c.args);
        // The integer 7 is no channel, so the call itself fails rather than answering nil. An
        // unchanged count shows that no session is left behind.
        EXPECT_NE(r.status, 0) << c.native;
        EXPECT_EQ(gLiveSessions.size(), before) << c.native;
    }

    tark::Root plain = call("M3initialize", {1, 2, 3, 4, 5, 6}).value;
    tark::Root object = newSession();
    // Both pointers are taken before the unload and afterwards passed only to IsLive, never
    // followed.
    Session* kept = engine(plain);
    Session* owned = engine(object);
    ASSERT_TRUE(Session::IsLive(kept));
    ASSERT_TRUE(Session::IsLive(owned));
    machine().unload();
    EXPECT_FALSE(Session::IsLive(kept));
    EXPECT_FALSE(Session::IsLive(owned));
    EXPECT_TRUE(gScriptSessions.empty());
}

TEST_F(SessionNatives, FailedAllocationPassesTheFailureOn) {
    tark::Word channel = machine().defaultChannel();
    // With 0 to 3 allocations allowed, the first, second, third or fourth one fails in turn. Each
    // must end the call with -1, whatever was already built.
    for (long allowed : {0L, 1L, 2L, 3L}) {
        machine().failAllocAfter(allowed);
        tark::CallResult r = machine().call("M3create", {Val::word(channel), 0, 0, 0, 0, 0});
        EXPECT_EQ(r.status, -1) << allowed;
        // -1 lifts the limit, so that the next round and the teardown can allocate again.
        machine().failAllocAfter(-1);
    }
}

}  // namespace
