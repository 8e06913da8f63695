// The blocks the module hands to scripts (a session, a node or material
// handle, a box world) hold their engine object's address in field 0. Handed
// in where a script's numbers go, whole or as the elements of a list, they
// are refused as any wrong value is, so that no address becomes a colour
// key, a vector or a light that a getter answers back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/paths_support.h"
#include "support/session_support.h"

namespace {

using tark::Root;
using tark::Val;

class EngineBlocks : public testing_support::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        machine().setEnvText("FirstPack", testing_support::SourceDir() + "/examples/yard");
        ASSERT_EQ(answer("M3load", {S(), "yard.m3d", Val()}), Val(0));
    }
    Root object(const char* native, const std::vector<Val>& args) {
        Root r = call(native, args).value;
        EXPECT_TRUE(tark::IsRef(r.word())) << native;
        return r;
    }
};

TEST_F(EngineBlocks, AreRefusedWhereNumbersGo) {
    const Root gem = object("M3getObj", {S(), "gem"});
    const Root sun = object("M3getObj", {S(), "sun"});
    const Root spark = object("M3getHPart3d", {S(), "spark"});
    const Root crate = object("M3getTopo", {S(), "crate"});
    const Root material = object("M3getMat", {S(), "gem"});
    const Root world = object("MBOXcreate", {Val::word(machine().defaultChannel()), 3, 4});
    const Root* blocks[] = {&s3d_, &gem, &material, &world};
    const char* blockNames[] = {"a session", "a node handle", "a material handle", "a box world"};

    // Each native with the block in its numbers' place.
    struct Row {
        const char* native;
        std::vector<Val> args;  // the block goes where `place` is
        int place;
        bool listed;  // the block as the element of a list
    } rows[] = {
        {"M3setParticleColors", {S(), H(spark), Val()}, 2, true},
        {"M3setParticleSizes", {S(), H(spark), Val()}, 2, true},
        {"M3setParticleSpins", {S(), H(spark), Val()}, 2, true},
        {"M3setLight", {S(), H(sun), Val()}, 2, false},
        {"M3setObjVec", {S(), H(gem), Val()}, 2, false},
        {"M3setObjVecF", {S(), H(gem), Val()}, 2, false},
        {"M3setObjRange", {S(), H(gem), Val()}, 2, false},
        {"M3createObb", {S(), Val()}, 1, false},
        {"M3interpVecF", {Val(), Val::tuple({1.0f, 1.0f, 1.0f}), 1}, 0, false},
        {"M3convVrt", {S(), H(gem), H(gem), Val()}, 3, false},
    };
    const Val colours = answer("M3getParticleColors", {S(), H(spark)});
    const Val position = answer("M3getObjVec", {S(), H(gem)});
    const Val vertices = answer("M3listOfVertices", {S(), H(crate)});
    for (const Row& row : rows) {
        for (std::size_t b = 0; b < std::size(blocks); b++) {
            std::vector<Val> args = row.args;
            const Val block = H(*blocks[b]);
            args[row.place] = row.listed ? Val::list({block}) : block;
            EXPECT_TRUE(answer(row.native, args).isNil()) << row.native << " with " << blockNames[b];
        }
    }
    // A vertex list skips entries that are no triple of numbers.
    for (const Root* block : blocks) call("M3topoAddVertices", {S(), H(crate), Val::list({H(*block)})});
    EXPECT_EQ(answer("M3listOfVertices", {S(), H(crate)}), vertices);
    // Nothing was stored.
    EXPECT_EQ(answer("M3getParticleColors", {S(), H(spark)}), colours);
    EXPECT_EQ(answer("M3getObjVec", {S(), H(gem)}), position);
    call("MBOXdestroy", {H(world)});
}

// A block that lets go of its engine object names it no more: its kind
// refuses it, and the address it held is a script's number again, so a
// vector of it is taken where before it was refused.
TEST_F(EngineBlocks, LetGoOfTheirAddressesWhenReleased) {
    const Val channel = Val::word(machine().defaultChannel());
    const Root gem = object("M3getObj", {S(), "gem"});
    struct Row {
        const char* what;
        const char* make;
        std::vector<Val> makeArgs;
        const char* release;  // with the session first when `inSession`
        bool inSession;
        // Answers non-nil while the block lives, with it as `release` takes
        // it; null: none (a freed box world is still taken, without room).
        const char* probe;
    } rows[] = {
        {"a session", "M3create", {channel, 0, 0, 0, 0, 0}, "M3destroy", false, "M3createShell"},
        {"a node handle", "M3createShell", {S()}, "M3delObj", true, "M3objName"},
        {"a box world", "MBOXinit", {3, 4}, "MBOXend", false, nullptr},
        {"a sound", "asSndCreate", {channel, 0}, "asSndDestroy", false, "asSndGetVolume"},
    };
    for (const Row& row : rows) {
        const Root block = object(row.make, row.makeArgs);
        const tark::Word address = machine().fetch(tark::HandleOf(block.word()), 0);
        ASSERT_NE(address, 0u) << row.what;
        const Val numbers = Val::tuple({Val::word(address), 0, 0});
        const std::vector<Val> withBlock =
            row.inSession ? std::vector<Val>{S(), H(block)} : std::vector<Val>{H(block)};
        EXPECT_TRUE(answer("M3setObjVec", {S(), H(gem), numbers}).isNil()) << row.what;
        if (row.probe) {
            EXPECT_FALSE(answer(row.probe, withBlock).isNil()) << row.what;
        }
        EXPECT_EQ(answer(row.release, withBlock), Val(0)) << row.what;
        EXPECT_EQ(machine().fetch(tark::HandleOf(block.word()), 0), 0u) << row.what;
        if (row.probe) {
            EXPECT_TRUE(answer(row.probe, withBlock).isNil()) << row.what;
        }
        EXPECT_EQ(answer("M3setObjVec", {S(), H(gem), numbers}), Val(0)) << row.what;
    }
    EXPECT_TRUE(machine().faults().empty());
}

}  // namespace
