// A session is its own S3d: a tuple a script builds in the same layout, or
// one whose tables were swapped, is no session to any native, even with the
// session's address in field 0 and handles of another session in its
// tables. (Linked to a's emitter, b's effect would be read by a's frames
// after b is destroyed.)
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "support/module_support.h"
#include "support/paths_support.h"

namespace {

using tark::BlockHandle;
using tark::Root;
using tark::Val;
using tark::Word;

class LookAlikeSession : public testing_support::ModuleTest {
protected:
    LookAlikeSession() : ModuleTest(testing_support::ModuleOptions{false}) {}

    void SetUp() override {
        ModuleTest::SetUp();
        machine().setEnvText("FirstPack", testing_support::SourceDir() + "/examples/yard");
        a_ = call("MX3createSession", {chn()}).value;
        b_ = call("MX3createSession", {chn()}).value;
        ASSERT_EQ(answer("M3load", {V(a_), "yard.m3d", Val()}), Val(0));
        sparks_ = call("M3getObj", {V(a_), "sparks"}).value;
        ASSERT_EQ(answer("M3load", {V(b_), "yard.m3d", Val()}), Val(0));
        effect_ = call("M3getHEffect3d", {V(b_), "gravity"}).value;
        ASSERT_TRUE(tark::IsRef(sparks_.word()) && tark::IsRef(effect_.word()));
    }

    Val chn() { return Val::word(machine().defaultChannel()); }
    static Val V(const Root& r) { return Val::word(r.word()); }
    Word field(const Root& r, int i) { return machine().fetch(tark::HandleOf(r.word()), i); }

    // A node table of the script's own holding the two handles, as the
    // session's table would.
    Root scriptTable() {
        const BlockHandle t = newHandleTable(&machine());
        Root table(machine(), tark::BlockRef(t));
        const BlockHandle buckets = tark::HandleOf(machine().fetch(t, kHandleBucketsField));
        for (const Root* h : {&sparks_, &effect_}) {
            const Word object = field(*h, 0);
            const int bucket =
                handleBucket(reinterpret_cast<const void*>(object), machine().blockSize(buckets));
            const BlockHandle e = machine().alloc(3, tark::BLOCK_TUPLE);
            machine().store(e, 0, machine().fetch(buckets, bucket));
            machine().store(e, 1, object);
            machine().store(e, 2, h->word());
            machine().store(buckets, bucket, tark::BlockRef(e));
        }
        machine().store(t, kHandleCountField, tark::IntValue(2));
        return table;
    }
    Root tuple(const std::vector<Word>& words) {
        const BlockHandle t = machine().alloc(static_cast<int>(words.size()), tark::BLOCK_TUPLE);
        for (std::size_t i = 0; i < words.size(); i++) machine().store(t, static_cast<int>(i), words[i]);
        return Root(machine(), tark::BlockRef(t));
    }

    Root a_, b_, sparks_, effect_;
};

TEST_F(LookAlikeSession, IsNoSessionToAnyNative) {
    const Root table = scriptTable();
    const Word address = field(a_, kS3DSession);
    const Word nodes = field(a_, kS3DNodes);
    const struct {
        const char* what;
        std::function<Root()> make;
        std::function<void()> undo;
    } lookAlikes[] = {
        {"a's address over the script's tables",
         [&] { return tuple({address, table.word(), field(a_, 2), field(a_, 3)}); }, [] {}},
        {"a copy of a's S3d", [&] {
             return tuple({address, nodes, field(a_, 2), field(a_, 3)});
         }, [] {}},
        {"a's S3d with the script's node table",
         [&] {
             machine().store(tark::HandleOf(a_.word()), kS3DNodes, table.word());
             return a_;
         },
         [&] { machine().store(tark::HandleOf(a_.word()), kS3DNodes, nodes); }},
    };
    const Val linked = answer("M3getLinkedEffectList", {V(a_), V(sparks_)});
    for (const auto& l : lookAlikes) {
        SCOPED_TRACE(l.what);
        const Root s = l.make();
        const Val effects = Val::list({V(effect_)});
        EXPECT_TRUE(answer("M3linkEffectList", {V(s), V(sparks_), effects}).isNil());
        EXPECT_TRUE(answer("M3getObj", {V(s), "gem"}).isNil());
        EXPECT_TRUE(answer("M3reset", {V(s)}).isNil());
        // Destroying a look-alike destroys nothing (a's own S3d, tampered
        // with, is still a's to destroy).
        if (s.word() != a_.word()) {
            EXPECT_EQ(answer("M3desalloc", {V(s)}), Val(0));
        }
        l.undo();
        // a is whole, and its emitter links no effect of b.
        EXPECT_TRUE(tark::IsRef(call("M3getObj", {V(a_), "gem"}).word()));
        EXPECT_EQ(answer("M3getLinkedEffectList", {V(a_), V(sparks_)}), linked);
    }
    // b goes; a's frames read nothing of it (under the sanitizers, no freed
    // effect).
    EXPECT_EQ(answer("M3destroy", {V(b_)}), Val(0));
    const Root surface = call("_CRsurface", {chn(), 64, 48}).value;
    const Root eye = call("M3getObj", {V(a_), "eye"}).value;
    for (int frame = 0; frame < 3; frame++)
        call("MX3render", {V(a_), V(surface), V(eye), -1, -1, 0});
    EXPECT_TRUE(machine().faults().empty());
}

// A table whose buckets field holds no block of buckets (a count, nil, a
// tuple of another size) has no chains: the natives find no handle in it
// and make none, without a shift past the word or a bucket out of range
// (the sanitizers stop at either); the session is whole once the buckets
// are back.
TEST_F(LookAlikeSession, ATableWithoutItsBucketsHoldsNoHandle) {
    const BlockHandle nodes = tark::HandleOf(field(a_, kS3DNodes));
    const BlockHandle materials = tark::HandleOf(field(a_, kS3DMaterials));
    const Root gem = call("M3getObj", {V(a_), "gem"}).value;
    const Root material = call("M3createMaterial", {V(a_), "paint"}).value;
    ASSERT_TRUE(tark::IsRef(gem.word()) && tark::IsRef(material.word()));
    const Root one = tuple({NIL_VALUE});
    const Root three = tuple({NIL_VALUE, NIL_VALUE, NIL_VALUE});
    const Root two = tuple({NIL_VALUE, NIL_VALUE});
    const Root uneven = tuple(std::vector<Word>(3 * kFirstHandleBuckets / 2, NIL_VALUE));
    const struct {
        const char* what;
        Word buckets;
    } cases[] = {
        {"an integer", tark::IntValue(5)},
        {"nil", NIL_VALUE},
        {"one bucket", one.word()},
        {"three buckets", three.word()},
        {"two buckets", two.word()},
        {"a bucket count that is no power of two", uneven.word()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Word nodeBuckets = machine().fetch(nodes, kHandleBucketsField);
        const Word materialBuckets = machine().fetch(materials, kHandleBucketsField);
        machine().store(nodes, kHandleBucketsField, c.buckets);
        machine().store(materials, kHandleBucketsField, c.buckets);
        EXPECT_TRUE(answer("M3getObj", {V(a_), "gem"}).isNil());
        EXPECT_TRUE(answer("M3objName", {V(a_), V(gem)}).isNil());
        EXPECT_TRUE(answer("M3delObj", {V(a_), V(gem)}).isNil());
        EXPECT_TRUE(answer("M3getMat", {V(a_), "paint"}).isNil());
        // No handle can be linked: the new objects answer nil.
        for (const auto& [native, args] :
             {std::pair<const char*, std::vector<Val>>{"M3createShell", {V(a_)}},
              {"M3createMaterial", {V(a_), "varnish"}}}) {
            const tark::CallResult r = machine().call(native, args);
            EXPECT_EQ(r.error, "") << native;
            EXPECT_EQ(r.word(), NIL_VALUE) << native;
        }
        machine().store(nodes, kHandleBucketsField, nodeBuckets);
        machine().store(materials, kHandleBucketsField, materialBuckets);
        EXPECT_EQ(call("M3getObj", {V(a_), "gem"}).word(), gem.word());
        EXPECT_EQ(call("M3getMat", {V(a_), "paint"}).word(), material.word());
        EXPECT_TRUE(machine().faults().empty()) << machine().faults().front();
    }
}

}  // namespace
