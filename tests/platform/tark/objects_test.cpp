// Object types, objects, channels and reflexes.
#include <algorithm>
#include <map>

#include "tark_support.h"

namespace tark_test {
namespace {

// What the destroy callbacks saw, and what they should do to others.
struct Destroyed {
    std::vector<std::pair<Word, Word>> calls;      // (second argument, value)
    std::map<Word, std::pair<int, Word>> cascade;  // value -> (type, sys) to delete by handle
    bool foundDuringCallback = false;
    // Answer of the latest callback's attempt to delete its own object. It starts at 0, not the
    // expected -1, so a callback that did not run cannot pass.
    int selfDeleteAnswer = 0;
};
// Points at the running test's log, since a destroy callback is handed the machine and two words
// but nothing of the fixture.
Destroyed* g_destroyed = nullptr;
int g_type = 0;

// Records the call first, then tries to delete its own object, then deletes the one named in
// cascade. That last delete runs this function again before the outer call returns, so calls lists
// the outer object before the inner one. The iterator stays valid through the nesting because
// callbacks read cascade and do not change it.
int onDestroy(Machine* m, Word unused, Word value) {
    if (!g_destroyed) return 0;  // the machine's own clean-up after the test
    g_destroyed->calls.push_back({unused, value});
    auto* S = m->services();
    // Unregistered before the callback: invisible, and deleting again is a no-op.
    g_destroyed->selfDeleteAnswer = S->HostDeleteObject(m, g_type, value);
    auto it = g_destroyed->cascade.find(value);
    if (it != g_destroyed->cascade.end())
        S->HostDeleteObjectByHandle(m, it->second.first, it->second.second);
    return 0;
}

class TarkObjects : public TarkTest {
protected:
    void SetUp() override {
        g_destroyed = &log;
        // The 3 is the number of reflexes: indexes 0 to 2 can be set on objects of this type, and
        // 3 is refused.
        type = S->HostRegisterType(3, 1, onDestroy, "TestObj");
        g_type = type;
    }
    // The log is a member of this class and is destroyed before the base class's members. Objects
    // still alive then reach onDestroy when the machine goes, so the pointer must be null by that
    // time.
    void TearDown() override { g_destroyed = nullptr; }

    // Creates an object over a fresh 2-field tuple [IntValue(tag), nil] and
    // answers its value (also left on the stack).
    Word create(Word sys, int tag, Word channel = NIL_VALUE, int ptype = -1,
                Word phandle = Word(-1)) {
        BlockHandle h = S->HostAllocBlock(&m, 2, BLOCK_TUPLE);
        S->HostStoreField(&m, h, 0, IntValue(tag));
        // A nil channel stands for the default one, because a default argument cannot call a
        // method on the member m. The channel goes below the data.
        S->HostPush(&m, channel == NIL_VALUE ? m.defaultChannel() : channel);
        S->HostPush(&m, BlockRef(h));
        // Not an ASSERT, since those can be used only in functions that return void.
        EXPECT_EQ(S->HostCreateObject(&m, type, sys, ptype, phandle), 0);
        return m.peek(0);
    }

    Destroyed log;
    int type = 0;
};

TEST_F(TarkObjects, MachineTypesComeFirst) {
    // Ids count up from 1: three machine types, then 4 for the type of SetUp and 5 for the next
    // new name.
    EXPECT_EQ(m.typeId("OBJTYPBITMAP"), 1);
    EXPECT_EQ(m.typeId("OBJTYPWINDOW"), 2);
    EXPECT_EQ(m.typeId("OBJTYPFONT"), 3);
    EXPECT_EQ(S->HostFindType("OBJTYPBITMAP"), 1);
    EXPECT_EQ(S->HostFindType("OBJTYPWINDOW"), 2);
    // One letter more than the real name. The answer for an unknown or null name is 0, so 0 is not
    // a type id.
    EXPECT_EQ(S->HostFindType("OBJTYPEBITMAP"), 0);
    EXPECT_EQ(S->HostFindType(nullptr), 0);
    EXPECT_EQ(type, 4);
    EXPECT_EQ(S->HostRegisterType(0, 0, nullptr, "Other"), 5);
    EXPECT_EQ(S->HostRegisterType(3, 1, onDestroy, "TestObj"), type);  // same name, same id
    // A refused registration answers -1, unlike a failed search, which answers 0.
    EXPECT_EQ(S->HostRegisterType(-1, 0, nullptr, "Bad"), -1);
    EXPECT_EQ(S->HostRegisterType(0, 0, nullptr, nullptr), -1);
}

TEST_F(TarkObjects, CreateLeavesTheValueAndRegistersBothKeys) {
    S->HostPush(&m, IntValue(5));  // below, untouched
    Word v = create(0x1000, 7);
    // The channel and the data went in and the value alone came out, so with the 5 below there are
    // two words.
    EXPECT_EQ(m.depth(), 2);
    EXPECT_EQ(m.peek(1), IntValue(5));
    EXPECT_TRUE(m.objectExists(type, 0x1000));
    EXPECT_EQ(m.objectValue(type, 0x1000), v);
    EXPECT_EQ(m.objectCount(type), 1);
    // This gives the object's record, not its value; the value is field 0 of the record. A handle
    // or type that does not match gives -1.
    BlockHandle rec = S->HostFindObject(&m, type, 0x1000);
    ASSERT_GT(rec, 0);
    EXPECT_EQ(S->HostFetchField(&m, rec, 0), v);
    EXPECT_EQ(S->HostFindObject(&m, type, 0x2000), -1);
    EXPECT_EQ(S->HostFindObject(&m, type + 1, 0x1000), -1);
    EXPECT_EQ(S->HostCurrentChannel(&m, 0), m.defaultChannel());
}

TEST_F(TarkObjects, ParentsThatNameNoObjectNeverFail) {
    struct Case {
        int ptype;
        Word phandle;
    } cases[] = {{-1, Word(-1)}, {-1, 0}, {0, 0}, {2, 0}, {4, 0x1234}, {77, 5}};
    // Moves on by 4 for every case, because a handle already in use would be refused for a reason
    // this test is not about.
    Word sys = 0x100;
    for (const Case& c : cases) {
        create(sys, 1, NIL_VALUE, c.ptype, c.phandle);
        EXPECT_TRUE(m.objectExists(type, sys)) << c.ptype << " " << c.phandle;
        sys += 4;
    }
}

TEST_F(TarkObjects, AnyDataWordIsAccepted) {
    S->HostPush(&m, m.defaultChannel());
    S->HostPush(&m, IntValue(1));
    // The data is a plain integer and not a block. It still works as the key for HostDeleteObject
    // and reaches the callback unchanged.
    ASSERT_EQ(S->HostCreateObject(&m, type, 1, -1, 0), 0);
    EXPECT_EQ(m.pop(), IntValue(1));
    EXPECT_EQ(S->HostDeleteObject(&m, type, IntValue(1)), 0);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].second, IntValue(1));
}

TEST_F(TarkObjects, RefusedCreationsLeaveTheStack) {
    create(0x10, 1);
    m.pop();
    // The rows that reuse a handle or a value go to this channel while the first object is on the
    // default one, so both must be unique within the type and not just within a channel.
    Word ch = m.newChannel();
    struct Case {
        const char* why;
        int type;
        Word channel, sys;
        bool sameData;
    } cases[] = {
        {"unknown type", 99, m.defaultChannel(), 0x20, false},
        {"type 0", 0, m.defaultChannel(), 0x20, false},
        {"not a channel", type, IntValue(3), 0x20, false},
        {"handle in use", type, ch, 0x10, false},
        {"value in use", type, ch, 0x30, true},
    };
    Word used = m.objectValue(type, 0x10);
    for (const Case& c : cases) {
        // Every row but the last gets a fresh block, so that its value is new and the row fails
        // for its stated reason alone.
        Word data = c.sameData ? used : BlockRef(S->HostAllocBlock(&m, 1, BLOCK_RAW));
        S->HostPush(&m, c.channel);
        S->HostPush(&m, data);
        EXPECT_NE(S->HostCreateObject(&m, c.type, c.sys, -1, -1), 0) << c.why;
        // Success would leave one word. A refusal leaves both the channel and the data, so the
        // caller has two to remove.
        EXPECT_EQ(m.depth(), 2) << c.why;
        EXPECT_EQ(m.pop(), data);
        m.pop();
    }
    S->HostPush(&m, ch);
    EXPECT_NE(S->HostCreateObject(&m, type, 0x40, -1, -1), 0);  // one word only
    S->HostPush(&m, BlockRef(S->HostAllocBlock(&m, 1, BLOCK_RAW)));
    // Set after the data block has been allocated, so that the allocation that fails is the one
    // HostCreateObject makes.
    m.failAllocAfter(0);
    EXPECT_NE(S->HostCreateObject(&m, type, 0x40, -1, -1), 0);  // no memory for the record
    EXPECT_EQ(m.depth(), 2);
    EXPECT_EQ(m.objectCount(type), 1);
}

TEST_F(TarkObjects, DeleteRunsTheCallbackOnce) {
    Word a = create(0xA0, 1);
    Word b = create(0xB0, 2);
    // Fetched before the delete, to see what a record kept too long gives: its field 0 is cleared
    // to nil.
    BlockHandle recA = S->HostFindObject(&m, type, 0xA0);
    EXPECT_EQ(S->HostDeleteObject(&m, type, a), 0);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0], std::make_pair(Word(0), a));
    EXPECT_EQ(log.selfDeleteAnswer, -1);  // it was already unregistered
    EXPECT_FALSE(m.objectExists(type, 0xA0));
    EXPECT_EQ(S->HostFindObject(&m, type, 0xA0), -1);
    EXPECT_EQ(S->HostFetchField(&m, recA, 0), NIL_VALUE);
    // Data stays readable while the script holds it.
    EXPECT_EQ(S->HostFetchField(&m, HandleOf(a), 0), IntValue(1));

    // No callback: a second delete, the wrong type, a plain value.
    EXPECT_NE(S->HostDeleteObject(&m, type, a), 0);
    EXPECT_NE(S->HostDeleteObjectByHandle(&m, type, 0xA0), 0);
    // b is still registered, so these two fail on the type alone, once by value and once by
    // handle.
    EXPECT_NE(S->HostDeleteObject(&m, type + 1, b), 0);
    EXPECT_NE(S->HostDeleteObjectByHandle(&m, 2, 0xB0), 0);
    EXPECT_NE(S->HostDeleteObject(&m, type, BlockRef(S->HostAllocBlock(&m, 1, BLOCK_TUPLE))), 0);
    EXPECT_EQ(log.calls.size(), 1u);

    // b can still be deleted after the refusals above, and its callback gets the value although
    // the handle was the key.
    EXPECT_EQ(S->HostDeleteObjectByHandle(&m, type, 0xB0), 0);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[1].second, b);
}

TEST_F(TarkObjects, CallbacksDeleteOtherObjects) {
    Word a = create(0xA0, 1);
    Word b = create(0xB0, 2);
    Word c = create(0xC0, 3);
    // Deleting a calls back for a, which deletes 0xB0, which calls back for b, which finds 0xA0
    // already unregistered. The chain ends there with two calls, a before b, and c is left alone.
    log.cascade[a] = {type, 0xB0};
    log.cascade[b] = {type, 0xA0};  // back to the one being destroyed: no-op
    EXPECT_EQ(S->HostDeleteObject(&m, type, a), 0);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0].second, a);
    EXPECT_EQ(log.calls[1].second, b);
    EXPECT_EQ(m.objectCount(type), 1);
    EXPECT_EQ(m.objectValue(type, 0xC0), c);
}

TEST_F(TarkObjects, ClosingAChannelDestroysItsObjects) {
    Word ch = m.newChannel();
    Word x = create(1, 1, ch);
    Word y = create(2, 2, ch);
    Word keep = create(3, 3);
    Word z = create(4, 4, ch);
    log.cascade[x] = {type, 2};  // y goes during x's callback, still once
    // y disappears while the machine is still working through the channel's objects, so it must
    // cope with an entry that has gone. The order of the callbacks is not fixed here, so the test
    // counts each value instead.
    m.closeChannel(ch);
    ASSERT_EQ(log.calls.size(), 3u);
    std::vector<Word> seen;
    for (auto& c : log.calls) seen.push_back(c.second);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), x), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), y), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), z), 1);
    // On the default channel, so closing ch does not touch it.
    EXPECT_EQ(m.objectValue(type, 3), keep);
    // A closed channel takes no new objects.
    S->HostPush(&m, ch);
    S->HostPush(&m, IntValue(8));
    EXPECT_NE(S->HostCreateObject(&m, type, 9, -1, -1), 0);
    m.pop();
    m.pop();
    // The default channel stays usable after closing it.
    m.closeChannel(m.defaultChannel());
    // This also took the object kept above, the last one of the type.
    EXPECT_EQ(m.objectCount(type), 0);
    create(5, 5);
    EXPECT_TRUE(m.objectExists(type, 5));
}

TEST_F(TarkObjects, CurrentChannel) {
    Word ch = m.newChannel();
    m.setCurrentChannel(ch);
    EXPECT_EQ(S->HostCurrentChannel(&m, 0), ch);
    create(1, 1, S->HostCurrentChannel(&m, 0));
    // Closing the channel that is current makes the default one current again, so no later object
    // is created on a closed channel.
    m.closeChannel(ch);
    EXPECT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(S->HostCurrentChannel(&m, 0), m.defaultChannel());
}

TEST_F(TarkObjects, DataAndReflexesAreRootsUnderStress) {
    m.setStress(true);
    Word v = create(0x50, 9);
    BlockHandle data = HandleOf(v);
    // With the value off the stack, the object itself is what keeps the data block alive.
    m.pop();
    // [object, function, user] with a function and user block held nowhere else.
    S->HostPush(&m, v);
    S->HostPush(&m, m.makeFunction(2, [](Machine&, const std::vector<Word>&, Word* out) {
        *out = IntValue(0);
        return 0;
    }));
    S->HostPushString(&m, "user data");
    // Read before HostSetReflex takes both words off the stack. These C++ copies do not keep the
    // blocks alive.
    Word fn = m.peek(1), user = m.peek(0);
    ASSERT_EQ(S->HostSetReflex(&m, type, 0), 0);
    m.pop();
    // Allocating under stress brings on collections, and by now the stack is empty, so what
    // survives is held through the object.
    for (int i = 0; i < 3; i++) S->HostAllocBlock(&m, 1, BLOCK_RAW);
    EXPECT_TRUE(m.isLive(data));
    EXPECT_TRUE(m.isLive(S->HostFindObject(&m, type, 0x50)));
    EXPECT_TRUE(m.isLive(HandleOf(fn)));
    EXPECT_EQ(m.stringOf(user), "user data");
    EXPECT_EQ(faultCount(), 0);
    // With the object gone nothing holds the data or its reflex, so a single allocation must be
    // enough to free both.
    S->HostDeleteObject(&m, type, v);
    S->HostAllocBlock(&m, 1, BLOCK_RAW);
    EXPECT_FALSE(m.isLive(data));
    EXPECT_FALSE(m.isLive(HandleOf(fn)));
}

class TarkReflexes : public TarkObjects {
protected:
    // Filled in by an attached function, which holds it by reference, so it must outlive the calls
    // made to that function.
    struct Seen {
        std::vector<Word> args;
        int calls = 0;
    };
    // Attaches a function of the given arity as reflex i of v (left on the stack).
    void attach(Word v, int i, int arity, Seen& seen, Word answer, int status = 0) {
        S->HostPush(&m, v);
        // The arity counts the object and the user word as well as the arguments pushed for a
        // call, so 2 is right for a reflex called with none.
        S->HostPush(&m, m.makeFunction(arity, [&seen, answer, status](
                                                  Machine&, const std::vector<Word>& a, Word* out) {
            seen.args = a;
            seen.calls++;
            *out = answer;
            return status;
        }));
        // The user word, handed back as the second argument. HostSetReflex takes it and the
        // function and leaves the object, which the pop below removes.
        S->HostPush(&m, IntValue(42));
        ASSERT_EQ(S->HostSetReflex(&m, type, i), 0);
        ASSERT_EQ(m.pop(), v);
    }
};

TEST_F(TarkReflexes, SetReflexChecksTheObjectAndIndex) {
    Word v = create(0x60, 1);
    m.pop();
    struct Case {
        Word object;
        int type, index;
    } cases[] = {{v, type, 3}, {v, type, -1}, {v, type + 1, 0}, {IntValue(3), type, 0}};
    for (const Case& c : cases) {
        S->HostPush(&m, c.object);
        S->HostPush(&m, IntValue(1));
        S->HostPush(&m, IntValue(2));
        EXPECT_NE(S->HostSetReflex(&m, c.type, c.index), 0) << c.index;
        EXPECT_EQ(m.depth(), 3);
        m.pop();
        m.pop();
        m.pop();
    }
    S->HostPush(&m, IntValue(2));
    EXPECT_NE(S->HostSetReflex(&m, type, 0), 0);  // too few words
    m.pop();
    // Not attached yet: nothing to call.
    EXPECT_NE(S->HostBeginReflex(&m, type, 0x60, 0), 0);
    // No object has this handle; the line above asks for one that exists but has nothing attached.
    EXPECT_NE(S->HostBeginReflex(&m, type, 0x61, 0), 0);
}

TEST_F(TarkReflexes, CallLeavesTheAnswerAtDepthMinusTwo) {
    Word v = create(0x70, 1);
    m.pop();
    Seen seen;
    // Arity 4 for the object, the 42, the 10 and "chunk", in that order.
    attach(v, 2, 4, seen, IntValue(1234));
    S->HostPush(&m, IntValue(-9));  // below the call, untouched
    ASSERT_EQ(S->HostBeginReflex(&m, type, 0x70, 2), 0);
    S->HostPush(&m, IntValue(10));
    S->HostPushString(&m, "chunk");
    // The 2 counts the words pushed since HostBeginReflex; the object and the user word are added
    // by the machine.
    ASSERT_EQ(S->HostCallReflex(&m, 2), 0);
    EXPECT_EQ(m.depth(), 1);
    EXPECT_EQ(m.peek(0), IntValue(-9));
    // The stack is back to the -9 alone, and the answer lies in the second slot above the top. It
    // has to be read before further pushes overwrite it.
    EXPECT_EQ(S->HostGetStack(&m, -2), IntValue(1234));
    ASSERT_EQ(seen.calls, 1);
    ASSERT_EQ(seen.args.size(), 4u);
    EXPECT_EQ(seen.args[0], v);
    EXPECT_EQ(seen.args[1], IntValue(42));
    EXPECT_EQ(seen.args[2], IntValue(10));
    EXPECT_EQ(m.stringOf(seen.args[3]), "chunk");
    // The prepared call is used up.
    EXPECT_NE(S->HostCallReflex(&m, 0), 0);
    EXPECT_EQ(faultCount(), 0);
}

TEST_F(TarkReflexes, StatusOfAFailingReflexIsPassedOn) {
    Word v = create(0x80, 1);
    m.pop();
    Seen seen;
    attach(v, 0, 2, seen, IntValue(1), -4);
    ASSERT_EQ(S->HostBeginReflex(&m, type, 0x80, 0), 0);
    EXPECT_EQ(S->HostCallReflex(&m, 0), -4);
    EXPECT_EQ(m.depth(), 0);
    // The function did set an answer, 1, but after a failing status the slot reads nil, so the
    // status must be looked at first.
    EXPECT_EQ(S->HostGetStack(&m, -2), NIL_VALUE);
    // A reflex whose arity does not match the call.
    ASSERT_EQ(S->HostBeginReflex(&m, type, 0x80, 0), 0);
    // One argument makes three words for a function of two. The call is refused before the
    // function runs, so seen.calls stays at 1.
    S->HostPush(&m, IntValue(1));
    EXPECT_NE(S->HostCallReflex(&m, 1), 0);
    EXPECT_EQ(m.depth(), 0);
    EXPECT_EQ(seen.calls, 1);
}

TEST_F(TarkReflexes, AReflexMayDestroyItsOwnObject) {
    Word v = create(0x90, 1);
    m.pop();
    S->HostPush(&m, v);
    // The object held this function as its reflex, so after the delete the machine must itself
    // keep the running call alive. The string is allocated after that, under stress, and must
    // still reach the caller.
    S->HostPush(&m, m.makeFunction(2, [this](Machine& mm, const std::vector<Word>& a, Word* out) {
        EXPECT_EQ(mm.services()->HostDeleteObject(&mm, type, a[0]), 0);
        *out = mm.newString("bytes");
        return 0;
    }));
    S->HostPush(&m, NIL_VALUE);
    ASSERT_EQ(S->HostSetReflex(&m, type, 1), 0);
    m.pop();
    // Switched on after the setup, so that the collections fall in the call under test.
    m.setStress(true);
    ASSERT_EQ(S->HostBeginReflex(&m, type, 0x90, 1), 0);
    ASSERT_EQ(S->HostCallReflex(&m, 0), 0);
    EXPECT_EQ(log.calls.size(), 1u);
    EXPECT_FALSE(m.objectExists(type, 0x90));
    EXPECT_EQ(m.stringOf(S->HostGetStack(&m, -2)), "bytes");
    EXPECT_EQ(faultCount(), 0);
}

}  // namespace
}  // namespace tark_test
