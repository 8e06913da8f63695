// The group "Callback3D" as a script sees it: callbacks attached to node
// handles by id and called with argument lists, and the argument lists
// themselves. The collector runs at every allocation (the fixture's stress
// mode), so every block a native makes must be reachable while it makes
// the next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "scene_support.h"
#include "support/refusal_support.h"

namespace {

using namespace scene_test;
using tark::IntValue;
using tark::NIL_VALUE;
using tark::Word;

using Body = std::function<Word(tark::Machine&, const std::vector<Word>&)>;

// Fixture for callbacks on one top-level shell, node_. The helpers differ in what they hand back:
// set gives a decoded value, while exec and get give the raw word, so a test can check that the
// very same block came back and not just an equal one.
class Callbacks : public SceneFixture {
protected:
    void SetUp() override {
        // The base fixture goes first because shell needs the machine and the session that it sets
        // up.
        SceneFixture::SetUp();
        node_ = shell("node");
    }
    void TearDown() override {
        // The root is emptied before the base fixture tears down, so node_ holds nothing of the
        // machine by then.
        node_ = Root();
        SceneFixture::TearDown();
    }

    // A script function of (session, node, arguments).
    Root function(Body body) {
        // Wraps body in a machine function of three arguments and roots it at once, since the next
        // allocation would otherwise collect it. The body is captured by value and so lives as
        // long as the function does.
        return Root(machine(),
                    machine().makeFunction(
                        3, [body](tark::Machine& m, const std::vector<Word>& args, Word* result) {
                            *result = body(m, args);
                            // Status 0 means success, so a function made here cannot fail its
                            // caller. A test that needs a failure makes its function directly.
                            return 0;
                        }));
    }
    // A function that answers w and counts its calls.
    Root answering(Word w, int* calls = nullptr) {
        // Both captures are plain copies. The counter must outlive the last call of the function,
        // and w is a bare word the closure does not root, which is enough for the integers passed
        // in this file.
        return function([w, calls](tark::Machine&, const std::vector<Word>&) {
            if (calls) ++*calls;
            return w;
        });
    }
    // Passes the function block itself as an argument, so that get can later be compared with
    // f.word().
    static Val F(const Root& f) { return Val::word(f.word()); }

    Val set(const Root& node, Val id, Val fn) {
        // Success decodes to 0 and a refusal to nil, which is how the tests tell the two apart.
        return answer("M3setH3dCB", {S(), H(node), id, fn});
    }
    Word exec(const Root& node, Val id, Val args = Val()) {
        // Left as a raw word because the callback may answer any kind of value, and decoding would
        // need to know its type.
        return call("M3execH3dCB", {S(), H(node), id, args}).word();
    }
    Word get(const Root& node, Val id) { return call("M3getH3dCB", {S(), H(node), id}).word(); }

    // The ids of the node's callback list, head first.
    std::vector<int> ids(const Root& node) {
        std::vector<int> out;
        // Field 1 of the block behind a node handle is the head of its callback list, and field 0
        // of an entry is the id. Reading the blocks directly shows the order and any leftover
        // entry, which get and exec would not reveal.
        for (Word entry : listWords(machine().fetch(HandleOf(node.word()), 1))) {
            out.push_back(tark::IntOf(machine().fetch(HandleOf(entry), 0)));
        }
        return out;
    }

    Root node_;
};

TEST_F(Callbacks, TheGroupHoldsItsFourteenEntriesInOrder) {
    struct Entry {
        const char* name;
        int argc;
        const char* type;
    } expected[] = {
        {"Arg3D", tark::ENTRY_TYPE_NAME, ""},
        {"M3setH3dCB", 4, "fun [S3d H3d I fun [S3d H3d Arg3D] Arg3D] I"},
        {"M3execH3dCB", 4, "fun [S3d H3d I Arg3D] Arg3D"},
        {"M3getH3dCB", 3, "fun [S3d H3d I] fun [S3d H3d Arg3D] Arg3D"},
        {"concArg3D_I", 3, "fun [S I Arg3D] Arg3D"},
        {"getArg3D_I", 2, "fun [S Arg3D] I"},
        {"concArg3D_F", 3, "fun [S F Arg3D] Arg3D"},
        {"getArg3D_F", 2, "fun [S Arg3D] F"},
        {"concArg3D_H3d", 3, "fun [S H3d Arg3D] Arg3D"},
        {"getArg3D_H3d", 2, "fun [S Arg3D] H3d"},
        {"concArg3D_HMat3d", 3, "fun [S HMat3d Arg3D] Arg3D"},
        {"getArg3D_HMat3d", 2, "fun [S Arg3D] HMat3d"},
        {"concArg3D_HTx3d", 3, "fun [S HTx3d Arg3D] Arg3D"},
        {"getArg3D_HTx3d", 2, "fun [S Arg3D] HTx3d"},
    };
    const std::vector<const tark::NativeInfo*> entries = machine().entries("Callback3D");
    // The sizes must agree before the loop, which indexes both tables with the same i. Since the
    // comparison goes by position, a reordered entry fails just as a missing one does.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); i++) {
        EXPECT_EQ(entries[i]->name, expected[i].name) << i;
        EXPECT_EQ(entries[i]->argc, expected[i].argc) << expected[i].name;
        EXPECT_EQ(entries[i]->type, expected[i].type) << expected[i].name;
    }
    // Between the particle group and the box world, as the machine loads them.
    std::vector<std::string> order;
    for (const tark::GroupInfo& g : machine().groups()) order.push_back(g.name);
    const auto at = std::find(order.begin(), order.end(), "Callback3D");
    ASSERT_NE(at, order.end());
    // Checked before at - 1 is read, and the end is checked likewise before at + 1, so a group at
    // either edge fails the test and does not read outside the vector.
    ASSERT_NE(at, order.begin());
    EXPECT_EQ(*(at - 1), "ParticleEngine");
    ASSERT_NE(at + 1, order.end());
    EXPECT_EQ(*(at + 1), "KestBox");
}

TEST_F(Callbacks, IdsAreNonNegativeAndNewOnesGoToTheHead) {
    Root one = answering(IntValue(10));
    // Negative ids are refused with nil and must leave no entry behind, which the empty list below
    // confirms. Zero is the smallest id accepted.
    EXPECT_TRUE(set(node_, -1, F(one)).isNil());
    EXPECT_TRUE(set(node_, -2, F(one)).isNil());
    EXPECT_TRUE(set(node_, Val::nil(), F(one)).isNil());
    EXPECT_TRUE(ids(node_).empty());
    EXPECT_EQ(set(node_, 0, F(one)), Val(0));
    Root two = answering(IntValue(20)), three = answering(IntValue(30));
    EXPECT_EQ(set(node_, 2, F(two)), Val(0));
    EXPECT_EQ(set(node_, 3, F(three)), Val(0));
    // Set in the order 0, 2, 3, each new entry going in front of the earlier ones, so the head is
    // the last one set.
    EXPECT_EQ(ids(node_), (std::vector<int>{3, 2, 0}));
    EXPECT_EQ(exec(node_, 0), IntValue(10));
    EXPECT_EQ(exec(node_, 2), IntValue(20));
    EXPECT_EQ(exec(node_, 3), IntValue(30));
    // Compared as words: get hands back the function block that was set, not a copy.
    EXPECT_EQ(get(node_, 2), two.word());
    EXPECT_EQ(get(node_, 7), NIL_VALUE);
    // -1 reads as nil, so no id is found by it.
    EXPECT_EQ(get(node_, -1), NIL_VALUE);
    EXPECT_EQ(exec(node_, -1), NIL_VALUE);
}

TEST_F(Callbacks, RemovalFromTheMiddleAndTheHead) {
    // After the three calls the list reads 3, 2, 1. Removing 2 has to join the cell of 3 to that
    // of 1, while removing 3 afterwards has to move the head kept in the handle block: two
    // different paths through the removal.
    Root f1 = answering(IntValue(1)), f2 = answering(IntValue(2)), f3 = answering(IntValue(3));
    set(node_, 1, F(f1));
    set(node_, 2, F(f2));
    set(node_, 3, F(f3));
    EXPECT_EQ(set(node_, 2, Val::nil()), Val(0));
    EXPECT_EQ(ids(node_), (std::vector<int>{3, 1}));
    EXPECT_EQ(exec(node_, 3), IntValue(3));
    EXPECT_EQ(exec(node_, 1), IntValue(1));
    // A removed id behaves like one that was never set.
    EXPECT_EQ(exec(node_, 2), NIL_VALUE);
    EXPECT_EQ(set(node_, 3, Val::nil()), Val(0));
    EXPECT_EQ(ids(node_), (std::vector<int>{1}));
    EXPECT_EQ(exec(node_, 1), IntValue(1));
    // An absent id; -1 as the function also removes.
    EXPECT_EQ(set(node_, 9, Val::nil()), Val(0));
    EXPECT_EQ(set(node_, 1, -1), Val(0));
    EXPECT_TRUE(ids(node_).empty());
    // Once the last entry is gone the head field is nil again, as the raw read shows.
    EXPECT_EQ(machine().fetch(HandleOf(node_.word()), 1), NIL_VALUE);
    // Removal from a list that is already empty succeeds as well.
    EXPECT_EQ(set(node_, 1, Val::nil()), Val(0));
}

TEST_F(Callbacks, SettingAnIdAgainReplacesTheFunctionInPlace) {
    Root old = answering(IntValue(1)), other = answering(IntValue(5)), now = answering(IntValue(2));
    set(node_, 4, F(old));
    set(node_, 5, F(other));
    EXPECT_EQ(set(node_, 4, F(now)), Val(0));
    // Entry 4 keeps its place behind 5. Removing it and adding it anew would give 4, 5, and a
    // second entry for the same id would give three ids.
    EXPECT_EQ(ids(node_), (std::vector<int>{5, 4}));
    EXPECT_EQ(exec(node_, 4), IntValue(2));
    // The stored function is the new one, so the old one can no longer be reached through this
    // list.
    EXPECT_EQ(get(node_, 4), now.word());
}

TEST_F(Callbacks, ExecAnswersExactlyWhatTheFunctionReturned) {
    std::vector<Word> seen;
    Word result = NIL_VALUE;
    // Captures seen and result by reference: both are declared before f and outlive it. Changing
    // result between calls lets one function give each of the answers tried below.
    Root f = function([&](tark::Machine&, const std::vector<Word>& args) {
        seen = args;
        return result;
    });
    set(node_, 1, F(f));
    // Rooted because result is only a bare word, which would not keep the string alive through the
    // allocations of the calls.
    Root text(machine(), machine().newString("done"));
    // Covers an integer, nil, a string, a float and a node handle, so that both plain values and
    // references must come back bit for bit.
    for (Word w : {IntValue(-1), NIL_VALUE, text.word(), tark::FloatValue(2.5f), node_.word()}) {
        result = w;
        EXPECT_EQ(exec(node_, 1), w);
    }
    // The session, the node and the list it was given; nil, and -1 which
    // reads as nil, are handed on as the empty list.
    Root list = call("concArg3D_I", {"a", 1, Val()}).value;
    exec(node_, 1, Val::word(list.word()));
    // The words are compared, so the callback must get the caller's own handle and list blocks and
    // no copies of them.
    EXPECT_EQ(seen, (std::vector<Word>{s3d_.word(), node_.word(), list.word()}));
    for (Val empty : {Val(), Val(-1)}) {
        exec(node_, 1, empty);
        EXPECT_EQ(seen, (std::vector<Word>{s3d_.word(), node_.word(), NIL_VALUE}));
    }
    // An id that is not set calls nothing.
    int calls = 0;
    Root counted = answering(IntValue(3), &calls);
    set(node_, 2, F(counted));
    EXPECT_EQ(exec(node_, 8), NIL_VALUE);
    EXPECT_EQ(calls, 0);
    // The control for the count above: the same counter does rise when its own id is run, so the 0
    // for id 8 means that nothing was called.
    EXPECT_EQ(exec(node_, 2), IntValue(3));
    EXPECT_EQ(calls, 1);
}

TEST_F(Callbacks, AFailingFunctionFailsTheCall) {
    // Built without the helper function, which reports success whatever its body does. The result
    // word is left unset, since a failing call has no answer.
    Root f(machine(), machine().makeFunction(
                          3, [](tark::Machine&, const std::vector<Word>&, Word*) { return -7; }));
    set(node_, 1, F(f));
    // Goes to the machine directly because the test needs the status of the call. The callback's
    // -7 must come through unchanged.
    tark::CallResult r = machine().call("M3execH3dCB", {S(), H(node_), 1, Val()});
    EXPECT_EQ(r.status, -7);
    // The callback stays.
    EXPECT_EQ(get(node_, 1), f.word());
}

TEST_F(Callbacks, TopologiesCarryCallbacksToo) {
    auto topology = std::make_unique<TopologyStandIn>();
    // A handle for a topology has the same place for callbacks as one for a node, so the three
    // natives are used on it unchanged.
    Root t = handleFor(topology.get());
    Root f = answering(IntValue(6));
    EXPECT_EQ(set(t, 1, F(f)), Val(0));
    EXPECT_EQ(exec(t, 1), IntValue(6));
    EXPECT_EQ(get(t, 1), f.word());
    // Callbacks belong to one handle: id 1 is set on the topology and must not be found on node_.
    EXPECT_EQ(exec(node_, 1), NIL_VALUE);
    // Drops the handle while the topology it stands for still exists.
    t = Root();
}

TEST_F(Callbacks, UnusableSessionsAndHandlesAnswerNil) {
    // The nodes below are each unusable in their own way: gone is deleted in a live session,
    // foreign lives in another live session, and lost belonged to a session that is destroyed.
    // gone had a callback before its deletion, so an entry once set does not make the handle
    // usable.
    Root f = answering(IntValue(1));
    set(node_, 1, F(f));
    Root gone = shell("gone");
    set(gone, 1, F(f));
    call("M3delObj", {S(), H(gone)});
    Root other = newSession();
    Root foreign = shell("foreign", nullptr, &other);
    Root destroyed = newSession();
    Root lost = shell("lost", nullptr, &destroyed);
    call("M3destroy", {Val::word(destroyed.word())});
    using namespace refusal_rows;
    // The two argument positions that vary. good gives a usable value for a position and bad the
    // values to be refused there.
    enum Place { SESSION, NODE };
    // Each native, and each with a destroyed session and a node of its own.
    const Bads destroyedSession = {{"destroyed session", Val::word(destroyed.word())}};
    // The extra row for each native pairs the destroyed session with lost, a node of that same
    // session. With node_ the call could be refused merely because node and session do not match.
    const struct {
        Row<Place> row;
        bool decoded;  // the answer is decoded, else its word is read
    } rows[] = {
        {{"M3setH3dCB", {SESSION, NODE, 2, F(f)}}, true},
        {{"M3setH3dCB", {Refused{S(), destroyedSession}, H(lost), 2, F(f)}}, true},
        {{"M3execH3dCB", {SESSION, NODE, 1, Val()}}, false},
        {{"M3execH3dCB", {Refused{S(), destroyedSession}, H(lost), 1, Val()}}, false},
        {{"M3getH3dCB", {SESSION, NODE, 1}}, false},
        {{"M3getH3dCB", {Refused{S(), destroyedSession}, H(lost), 1}}, false},
    };
    auto good = [&](Place p) { return p == SESSION ? S() : H(node_); };
    auto bad = [&](Place p) -> Bads {
        if (p == SESSION) return {{"nil session", Val()}, {"-1 session", Val(-1)}};
        return {{"nil node", Val()},
                {"-1 node", Val(-1)},
                {"released handle", H(gone)},
                {"node of another session", H(foreign)}};
    };
    for (const auto& [row, decoded] : rows) {
        // The lambda runs for each refused argument list, and what names the bad value so that a
        // failure can be traced to its row.
        eachRefusal(row.name, row.args, good, bad,
                    [&](Place, const std::vector<Val>& args, const std::string& what) {
                        if (decoded) {
                            EXPECT_TRUE(answer(row.name, args).isNil()) << what;
                        } else {
                            // exec and get answer nil both for a refusal and for an id that is not
                            // set, so here id 1 is used, which node_ does have.
                            EXPECT_EQ(call(row.name, args).word(), NIL_VALUE) << what;
                        }
                    });
    }
    // The refused set calls used id 2, so one that had taken effect on node_ would show here as 2,
    // 1.
    EXPECT_EQ(ids(node_), (std::vector<int>{1}));
    // A string is no id, even when it spells a number.
    EXPECT_TRUE(answer("M3setH3dCB", {S(), H(node_), "1", F(f)}).isNil());
}

TEST_F(Callbacks, ANewEntryKeepsAFunctionOnlyTheStackHeld) {
    // Made and handed over without a root: the native must keep it on the
    // stack while it makes the entry and the cell.
    const Word fresh =
        machine().makeFunction(3, [](tark::Machine&, const std::vector<Word>&, Word* r) {
            *r = IntValue(77);
            return 0;
        });
    // fresh has no root, so nothing may allocate between making it and this call.
    EXPECT_EQ(set(node_, 1, Val::word(fresh)), Val(0));
    // By now the node's list is the only holder of the function, so this collection checks that
    // the entry really refers to it.
    machine().collect();
    // Running the function shows that its block is still intact and was not merely left in the
    // list as a stale reference.
    EXPECT_EQ(exec(node_, 1), IntValue(77));
}

TEST_F(Callbacks, WithoutMemoryTheListIsUnchanged) {
    Root f = answering(IntValue(1));
    set(node_, 1, F(f));
    // With 0 the first allocation fails, with 1 the second. In the second case one block has
    // already been made, and it must not have been linked into the list.
    for (long allowed : {0L, 1L}) {
        machine().failAllocAfter(allowed);
        tark::CallResult r = machine().call("M3setH3dCB", {S(), H(node_), 2, F(f)});
        // Allocation is allowed again before the checks, so they do not run under the limit.
        machine().failAllocAfter(-1);
        EXPECT_EQ(r.status, -1) << allowed;
        // The old entry must survive alone: an entry for id 2 without a complete cell would show
        // up in this walk.
        EXPECT_EQ(ids(node_), (std::vector<int>{1})) << allowed;
    }
}

// A callback may delete nodes, change callbacks or destroy the session:
// nothing of them is read once it has returned.
TEST_F(Callbacks, ACallbackThatDeletesItsOwnNode) {
    // A son is needed to see that deleting a node from inside its callback takes the nodes below
    // it along.
    Root son = shell("son", &node_);
    Root f = function([](tark::Machine& m, const std::vector<Word>& args) {
        m.call("M3delObj", {Val::word(args[0]), Val::word(args[1])});
        // Its own handle is released at once.
        EXPECT_EQ(m.call("M3execH3dCB", {Val::word(args[0]), Val::word(args[1]), 1, Val()}).word(),
                  NIL_VALUE);
        return IntValue(42);
    });
    set(node_, 1, F(f));
    set(son, 1, F(f));
    // The answer arrives although the node was deleted while exec was still running, so exec may
    // not go back to the node for it.
    EXPECT_EQ(exec(node_, 1), IntValue(42));
    EXPECT_EQ(validity(node_), 1);
    // The son was never named in a call to M3delObj, yet its handle is in the same state as its
    // father's.
    EXPECT_EQ(validity(son), 1);
    EXPECT_EQ(exec(node_, 1), NIL_VALUE);
    EXPECT_EQ(exec(son, 1), NIL_VALUE);
    EXPECT_EQ(get(node_, 1), NIL_VALUE);
    // Even a removal, which answers 0 on a live node with no such id, is refused on a released
    // handle.
    EXPECT_TRUE(set(node_, 1, Val()).isNil());
    // No top-level node is left in the session.
    EXPECT_EQ(shape(), "");
}

TEST_F(Callbacks, ACallbackWhoseNodeAnotherCallbackDeleted) {
    Root victim = shell("victim");
    Root keeper = shell("keeper");
    Root answersSeven = answering(IntValue(7));
    set(victim, 1, F(answersSeven));
    // keeper's callback runs victim's, then deletes victim, then tries it
    // again.
    Root f = function([&victim](tark::Machine& m, const std::vector<Word>& args) {
        const Val s = Val::word(args[0]);
        const Word before = m.call("M3execH3dCB", {s, H(victim), 1, Val()}).word();
        m.call("M3delObj", {s, H(victim)});
        const Word after = m.call("M3execH3dCB", {s, H(victim), 1, Val()}).word();
        // Both observations are folded into one integer: 1 only if victim's callback answered 7
        // before the deletion and nil after it.
        return before == IntValue(7) && after == NIL_VALUE ? IntValue(1) : IntValue(0);
    });
    set(keeper, 1, F(f));
    EXPECT_EQ(exec(keeper, 1), IntValue(1));
    EXPECT_EQ(exec(victim, 1), NIL_VALUE);
    // The second run finds victim already gone, so its first reading is nil and not 7, and the
    // answer becomes 0. The keeper's own callback still runs normally.
    EXPECT_EQ(exec(keeper, 1), IntValue(0));
    // Only victim left the tree. The newer of the two remaining nodes comes first.
    EXPECT_EQ(shape(), "keeper node");
}

TEST_F(Callbacks, ACallbackThatRemovesItselfOrDestroysTheSession) {
    // The function takes its own entry out of the list while it is running. It must stay alive
    // until it returns, and its answer must still reach the caller.
    Root removing = function([](tark::Machine& m, const std::vector<Word>& args) {
        m.call("M3setH3dCB", {Val::word(args[0]), Val::word(args[1]), 1, Val()});
        return IntValue(5);
    });
    set(node_, 1, F(removing));
    EXPECT_EQ(exec(node_, 1), IntValue(5));
    EXPECT_TRUE(ids(node_).empty());

    // The harshest case: the session, and the node with it, is gone when exec gets control back,
    // and the 6 must come through all the same.
    Root destroying = function([](tark::Machine& m, const std::vector<Word>& args) {
        m.call("M3destroy", {Val::word(args[0])});
        return IntValue(6);
    });
    set(node_, 1, F(destroying));
    EXPECT_EQ(exec(node_, 1), IntValue(6));
    EXPECT_EQ(exec(node_, 1), NIL_VALUE);
    // A handle whose session was destroyed reads 3, unlike the 1 of a node deleted in a live
    // session.
    EXPECT_EQ(validity(node_), 3);
}

TEST_F(Callbacks, CallbacksCallCallbacks) {
    Root inner = shell("inner");
    // Passes the argument list it was given on to inner's callback and adds one to the answer, so
    // both levels of the nested call show in the result.
    Root f = function([&inner](tark::Machine& m, const std::vector<Word>& args) {
        const Word got =
            m.call("M3execH3dCB", {Val::word(args[0]), H(inner), 1, Val::word(args[2])}).word();
        return IntValue(tark::IntOf(got) + 1);
    });
    Root g = function([](tark::Machine& m, const std::vector<Word>& args) {
        return m.call("getArg3D_I", {"n", Val::word(args[2])}).word();
    });
    set(node_, 1, F(f));
    set(inner, 1, F(g));
    Root list = call("concArg3D_I", {"n", 40, Val()}).value;
    // Traced: the list holds n = 40, g reads 40 from the list that f handed on, and f answers 40 +
    // 1 = 41.
    EXPECT_EQ(exec(node_, 1, Val::word(list.word())), IntValue(41));
}

// ---- argument lists

class Arg3D : public SceneFixture {
protected:
    // The answer is a bare word without a root, good for comparing at once. A list that must last
    // through further allocations is put into a Root from call directly.
    Word conc(const char* native, Val name, Val value, Val list) {
        return call(native, {name, value, list}).word();
    }
    Val get(const char* native, Val name, Word list) {
        // Decoded, so an integer and a float can be compared with plain values. Handles are read
        // through call, where their identity matters.
        return answer(native, {name, Val::word(list)});
    }
    // [kind name value] of each entry, head first.
    std::vector<std::vector<Word>> entries(Word list) {
        std::vector<std::vector<Word>> out;
        for (Word e : listWords(list)) {
            // An entry is a block of three fields. Taking them as words keeps the exact bits,
            // which the tests on nil values depend on.
            out.push_back({machine().fetch(HandleOf(e), 0), machine().fetch(HandleOf(e), 1),
                           machine().fetch(HandleOf(e), 2)});
        }
        return out;
    }
};

TEST_F(Arg3D, OneNamePerKind) {
    Root l1 = call("concArg3D_I", {"a", 1, Val()}).value;
    Root l2 = call("concArg3D_F", {"a", 2.0f, Val::word(l1.word())}).value;
    // An integer and a float may share a name: an entry is identified by its kind and name
    // together, so the second call adds a cell and does not replace the first.
    ASSERT_EQ(listWords(l2.word()).size(), 2u);
    // The new cell's rest is the old list itself, so l1 and l2 share their tail.
    EXPECT_EQ(machine().fetch(HandleOf(l2.word()), 1), l1.word());
    EXPECT_EQ(get("getArg3D_I", "a", l2.word()), Val(1));
    EXPECT_EQ(get("getArg3D_F", "a", l2.word()), Val(2.0f));
    // Setting an existing name changes the list in place.
    EXPECT_EQ(conc("concArg3D_I", "a", 5, Val::word(l2.word())), l2.word());
    EXPECT_EQ(get("getArg3D_I", "a", l2.word()), Val(5));
    // Seen through l1 too, since the changed entry lies in the shared tail. A caller who keeps an
    // older list must expect this.
    EXPECT_EQ(get("getArg3D_I", "a", l1.word()), Val(5));
    EXPECT_EQ(listWords(l2.word()).size(), 2u);
    // The float of the same name is left as it was.
    EXPECT_EQ(get("getArg3D_F", "a", l2.word()), Val(2.0f));
}

TEST_F(Arg3D, EntriesOfEachKind) {
    Root node = shell("n");
    // The handle natives keep whatever reference they are given.
    Root materialRoot = call("KTest", {Val::tuple({Val(1)})}).value;
    Root textureRoot = call("KTest", {Val::tuple({Val(2)})}).value;
    // Bare words are enough here, as the two roots keep the blocks alive for the whole test.
    const Word material = materialRoot.word(), texture = textureRoot.word();
    Root list = call("concArg3D_I", {"i", 7, Val()}).value;
    // list is replaced at each step, and the new cell keeps the earlier ones reachable through its
    // rest.
    list = call("concArg3D_F", {"f", 1.5f, Val::word(list.word())}).value;
    list = call("concArg3D_H3d", {"h", H(node), Val::word(list.word())}).value;
    list = call("concArg3D_HMat3d", {"m", Val::word(material), Val::word(list.word())}).value;
    list = call("concArg3D_HTx3d", {"t", Val::word(texture), Val::word(list.word())}).value;
    const auto e = entries(list.word());
    ASSERT_EQ(e.size(), 5u);
    // Head first, so the reverse of the order of adding. The kinds are 0 for an integer, 1 for a
    // float, 3 for a node, 4 for a material and 5 for a texture.
    const int kinds[] = {5, 4, 3, 1, 0};
    const char* names[] = {"t", "m", "h", "f", "i"};
    const Word values[] = {texture, material, node.word(), tark::FloatValue(1.5f), IntValue(7)};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(e[i][0], IntValue(kinds[i])) << i;
        EXPECT_EQ(machine().stringOf(e[i][1]), names[i]) << i;
        EXPECT_EQ(e[i][2], values[i]) << i;
    }
    EXPECT_EQ(call("getArg3D_H3d", {"h", Val::word(list.word())}).word(), node.word());
    EXPECT_EQ(call("getArg3D_HMat3d", {"m", Val::word(list.word())}).word(), material);
    EXPECT_EQ(call("getArg3D_HTx3d", {"t", Val::word(list.word())}).word(), texture);
    // Each reader sees its own kind only.
    EXPECT_EQ(get("getArg3D_I", "f", list.word()), Val(-1));
    EXPECT_TRUE(get("getArg3D_F", "i", list.word()).isNil());
    EXPECT_EQ(call("getArg3D_H3d", {"m", Val::word(list.word())}).word(), NIL_VALUE);
    EXPECT_EQ(call("getArg3D_HMat3d", {"t", Val::word(list.word())}).word(), NIL_VALUE);
    EXPECT_EQ(call("getArg3D_HTx3d", {"h", Val::word(list.word())}).word(), NIL_VALUE);
}

TEST_F(Arg3D, NamesAndAbsentEntries) {
    Root list = call("concArg3D_I", {"name", 3, Val()}).value;
    const Word l = list.word();
    EXPECT_EQ(get("getArg3D_I", "name", l), Val(3));
    // Names are compared with regard to case, and the whole name counts: neither a shorter nor a
    // longer one matches.
    EXPECT_EQ(get("getArg3D_I", "Name", l), Val(-1));
    EXPECT_EQ(get("getArg3D_I", "nam", l), Val(-1));
    EXPECT_EQ(get("getArg3D_I", "names", l), Val(-1));
    // Compared up to the zero byte.
    EXPECT_EQ(get("getArg3D_I", std::string("name\0x", 6), l), Val(3));
    // A name in another case is another entry.
    EXPECT_NE(conc("concArg3D_I", "NAME", 4, Val::word(l)), l);
    for (const char* reader : {"getArg3D_F", "getArg3D_H3d", "getArg3D_HMat3d", "getArg3D_HTx3d"}) {
        EXPECT_EQ(call(reader, {"x", Val()}).word(), NIL_VALUE) << reader;
    }
    EXPECT_EQ(get("getArg3D_I", "x", NIL_VALUE), Val(-1));
    // A list argument of -1 is treated like an empty list.
    EXPECT_EQ(get("getArg3D_I", "x", IntValue(-1)), Val(-1));
}

TEST_F(Arg3D, NilNamesAndValues) {
    for (const char* setter :
         {"concArg3D_I", "concArg3D_F", "concArg3D_H3d", "concArg3D_HMat3d", "concArg3D_HTx3d"}) {
        // Nil, -1 and a plain number are not strings, so no entry can be made from them and no
        // list comes back.
        for (Val name : {Val(), Val(-1), Val(12)}) {
            EXPECT_EQ(call(setter, {name, 1, Val()}).word(), NIL_VALUE) << setter << name.str();
        }
    }
    for (const char* reader :
         {"getArg3D_I", "getArg3D_F", "getArg3D_H3d", "getArg3D_HMat3d", "getArg3D_HTx3d"}) {
        // With a nil name the integer reader answers nil too, unlike the -1 it gives for a name
        // that is absent.
        EXPECT_EQ(call(reader, {Val(), Val()}).word(), NIL_VALUE) << reader;
    }
    // A nil integer is kept as -1, a nil float as a word that is no number,
    // a nil handle as nil.
    Root list = call("concArg3D_I", {"i", Val(), Val()}).value;
    list = call("concArg3D_F", {"f", Val(), Val::word(list.word())}).value;
    list = call("concArg3D_H3d", {"h", Val(), Val::word(list.word())}).value;
    const auto e = entries(list.word());
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0][2], NIL_VALUE);
    // The word is compared first because a NaN is unequal even to itself. All exponent bits are
    // set and the fraction is not zero, which makes it a NaN.
    EXPECT_EQ(e[1][2], 0xFFFFFFFEu);
    EXPECT_TRUE(std::isnan(tark::FloatOf(e[1][2])));
    EXPECT_EQ(e[2][2], IntValue(-1));
    // A kept nil integer therefore reads the same as an absent entry, and a script cannot tell
    // them apart by this reader.
    EXPECT_EQ(get("getArg3D_I", "i", list.word()), Val(-1));
}

TEST_F(Arg3D, NewEntriesKeepWhatOnlyTheStackHeld) {
    // The list, its entries and the handle value are built on the stack by
    // the call itself: nothing else holds them while the native allocates.
    const Val handle = Val::tuple({Val(123), Val(), Val()});
    const Val given = Val::list(
        {Val::tuple({Val(0), Val("a"), Val(1)}), Val::tuple({Val(1), Val("b"), Val(2.0f)})});
    // The new list must keep both the given list and the handle tuple reachable, since nothing
    // else holds either of them.
    Root list = call("concArg3D_H3d", {"h", handle, given}).value;
    machine().collect();
    const Word h = call("getArg3D_H3d", {"h", Val::word(list.word())}).word();
    ASSERT_TRUE(tark::IsRef(h));
    // Reading the first field back shows that the tuple survived with its contents and that its
    // block was not reused.
    EXPECT_EQ(machine().fetch(HandleOf(h), 0), IntValue(123));
    EXPECT_EQ(get("getArg3D_I", "a", list.word()), Val(1));
    EXPECT_EQ(get("getArg3D_F", "b", list.word()), Val(2.0f));
    // Many entries in a row, each made under a collection.
    for (int i = 0; i < 50; i++) {
        list = call("concArg3D_I", {"k" + std::to_string(i), i, Val::word(list.word())}).value;
    }
    // Read back only after the last one is added, so the oldest entries have been through the
    // collections of the later ones.
    for (int i = 0; i < 50; i++) {
        EXPECT_EQ(get("getArg3D_I", "k" + std::to_string(i), list.word()), Val(i));
    }
}

TEST_F(Arg3D, ListsBuiltByHandEndWhereTheyStopBeingLists) {
    // A cell whose rest is itself: the walk ends instead of running on.
    Root cell(machine(), tark::BlockRef(machine().alloc(2, tark::BLOCK_TUPLE)));
    const BlockHandle c = HandleOf(cell.word());
    Root entry = call("KTest", {Val::tuple({Val(0), Val("a"), Val(1)})}).value;
    machine().store(c, 0, entry.word());
    // The rest now points back to the cell, which makes the list endless for a walk that only
    // stops at nil.
    machine().store(c, 1, cell.word());
    EXPECT_EQ(get("getArg3D_I", "a", cell.word()), Val(1));
    // Looking for an absent name is the case that has to go round the loop, as a name that is
    // found ends the walk early.
    EXPECT_EQ(get("getArg3D_I", "b", cell.word()), Val(-1));
    // Adding must search the same looped list for an existing b before it puts the new cell in
    // front.
    Root longer = call("concArg3D_I", {"b", 2, Val::word(cell.word())}).value;
    EXPECT_EQ(get("getArg3D_I", "b", longer.word()), Val(2));
    // A cell of three fields ends the list; entries of other shapes are
    // passed over.
    Root odd =
        call("KTest", {Val::tuple({Val::tuple({Val(0), Val("x"), Val(5)}), Val(), Val()})}).value;
    // The first field holds an entry that would match x, so -1 shows that the cell was rejected
    // for its size.
    EXPECT_EQ(get("getArg3D_I", "x", odd.word()), Val(-1));
    // A number and a tuple whose name is a number come before the good entry. Neither may end the
    // walk, or x would not be found.
    Root mixed = call("KTest", {Val::list({Val(3), Val::tuple({Val(0), Val(9), Val(1)}),
                                           Val::tuple({Val(0), Val("x"), Val(5)})})})
                     .value;
    EXPECT_EQ(get("getArg3D_I", "x", mixed.word()), Val(5));
}

TEST_F(Arg3D, WithoutMemory) {
    // A limit of 0 refuses the first allocation and 1 the second, and either way the call fails as
    // a whole with no partial list.
    for (long allowed : {0L, 1L}) {
        machine().failAllocAfter(allowed);
        tark::CallResult r = machine().call("concArg3D_I", {"a", 1, Val()});
        machine().failAllocAfter(-1);
        EXPECT_EQ(r.status, -1) << allowed;
    }
}

}  // namespace
