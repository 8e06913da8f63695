// Sprites through their natives: sizes, material and roll flag, corner
// coordinates and colours, angles.
#include <cmath>

#include "materials_support.h"
#include "scene/sprite_node.h"
#include "support/refusal_support.h"

namespace materials_test {
namespace {

// Drives sprites from the script side and checks the outcome twice, in the fields of the node and
// in what the getters answer. SetUp makes one material, m_, which create() hands to the sprites it
// makes, and sprite() turns a returned handle back into the node. Sizes, texture coordinates,
// colours and angles are converted on the way in and converted back on the way out, so a set call
// is usually followed by a field check and a get call. Refused calls answer nil, and the tests
// then look at what stayed as it was. Out-of-memory cases use machine().call instead, because they
// need the status.
class SpriteNatives : public MaterialsFixture {
protected:
    void SetUp() override {
        MaterialsFixture::SetUp();
        m_ = material("face");
    }
    void TearDown() override {
        // The handle has to go before the base TearDown runs; as a member it would otherwise last
        // until the fixture's destructor, which comes later.
        m_ = Root();
        MaterialsFixture::TearDown();
    }
    // The cast is unchecked, so the handle must belong to a sprite.
    SpriteNode* sprite(const Root& h) { return static_cast<SpriteNode*>(object(h)); }
    Root create(Val w = 200, Val h = 100, Val flag = 1) {
        return call("M3createSprite", {S(), w, h, H(m_), flag}).value;
    }
    // Coordinates are Val rather than numbers so that a test can put nil in a corner.
    static Val pairs(std::vector<std::pair<Val, Val>> corners) {
        std::vector<Val> items;
        for (auto& c : corners) items.push_back(Val::tuple({c.first, c.second}));
        return Val::list(items);
    }
    Root m_;
};

TEST_F(SpriteNatives, CreateGivesHalfSizesAndAnswersWholeOnes) {
    // Cleared first, so that the 1 expected below comes from the creation.
    session()->treeChanged = 0;
    Root s = create(200, 100, 1);
    ASSERT_TRUE(tark::IsRef(s.word()));
    SpriteNode* sp = sprite(s);
    EXPECT_EQ(session()->worldRoot->firstChild, sp);
    EXPECT_EQ(sp->name, "");
    EXPECT_EQ(session()->treeChanged, 1);
    // A size is halved and divided by 100: 200 gives 1.0 and 100 gives 0.5. The getters undo both
    // steps.
    EXPECT_FLOAT_EQ(sp->halfWidth, 1.0f);
    EXPECT_FLOAT_EQ(sp->halfHeight, 0.5f);
    EXPECT_EQ(sp->material, mat(m_));
    // The sprite counts as a user of its material.
    EXPECT_EQ(mat(m_)->referenceCount, 1);
    EXPECT_EQ(answer("M3getObjType", {S(), H(s)}), Val(kObjSprite));
    EXPECT_EQ(answer("M3getSprite", {S(), H(s)}), Val::tuple({200, 100, H(m_), 0}));
    const Val f = answer("M3getSpriteF", {S(), H(s)});
    EXPECT_EQ(f, Val::tuple({200.0f, 100.0f, H(m_), 0}));
    // The float creator uses the same scale: 25.5 / 200 = 0.1275. The integer getter below answers
    // that height as 26, so it does not simply cut the fraction off.
    Root g = call("M3createSpriteF", {S(), 50.0f, 25.5f, H(m_), 0}).value;
    EXPECT_FLOAT_EQ(sprite(g)->halfWidth, 0.25f);
    EXPECT_FLOAT_EQ(sprite(g)->halfHeight, 0.1275f);
    EXPECT_EQ(answer("M3getSprite", {S(), H(g)}), Val::tuple({50, 26, H(m_), 1}));
}

// Nil counts as a set flag, just like -1 and 7; of the values tried, 0 alone clears it. The
// getter's fourth field is the inverse of followRoll, so a value read from it cannot be passed
// straight back to the setter.
TEST_F(SpriteNatives, TheRollFlagIsReadRawAndAnsweredTheOtherWayRound) {
    struct Case {
        Val given;
        int followRoll;
        int answer;
    } cases[] = {{1, 1, 0}, {0, 0, 1}, {Val(), 1, 0}, {-1, 1, 0}, {7, 1, 0}};
    // The setter is then given the opposite kind of value: a sprite created with nil gets 0 and
    // must drop the flag, the others get nil and must end with it set.
    for (const Case& c : cases) {
        Root s = create(10, 10, c.given);
        EXPECT_EQ(sprite(s)->followRoll, c.followRoll) << c.given.str();
        EXPECT_EQ(answer("M3getSprite", {S(), H(s)}).items()[3], Val(c.answer));
        EXPECT_EQ(
            answer("M3setSprite", {S(), H(s), 10, 10, H(m_), c.given.isNil() ? Val(0) : Val()}),
            Val(0));
        EXPECT_EQ(sprite(s)->followRoll, c.given.isNil() ? 0 : 1);
    }
}

TEST_F(SpriteNatives, CreatorsAndSettersNeedSizesAndALiveMaterial) {
    Root other = material("other");
    Root s = create();
    Root foreignSession = newSession();
    Root foreign = material("foreign", &foreignSession);
    Root dead = material("dead");
    call("M3destroy", {Val::word(foreignSession.word())});
    // Zeroes the cell that object() reads the pointer from, which leaves a handle that refers to
    // nothing.
    machine().store(HandleOf(dead.word()), 0, 0);
    // A refused creation must not leave a node behind, so the tree is compared as text before and
    // after.
    const std::string before = shape();
    using namespace refusal_rows;
    // Each of these holds an accepted value and the bad ones to be tried in its place, with a
    // label for the failure message.
    const Refused width{10, {{"no width", Val()}}}, height{10, {{"no height", Val()}}};
    const Refused liveMaterial{H(other),
                               {{"no material", Val()},
                                {"a dead material", H(dead)},
                                {"another session's", H(foreign)},
                                {"a node", H(s)}}};
    const Row<NoPlace> rows[] = {
        {"M3createSprite", {S(), width, height, liveMaterial, 0}},
        {"M3setSprite", {S(), H(s), width, height, liveMaterial, 0}},
    };
    for (const Row<NoPlace>& row : rows) {
        eachRefusal(row.name, row.args, [&](const std::vector<Val>& args, const std::string& what) {
            EXPECT_TRUE(answer(row.name, args).isNil()) << what;
        });
    }
    EXPECT_EQ(shape(), before);
    // The setter must check all its arguments before it writes: a bad material after two good
    // sizes of 10 may not leave the sprite at 10 by 10.
    EXPECT_EQ(answer("M3getSprite", {S(), H(s)}), Val::tuple({200, 100, H(m_), 0}));
    // A complete set changes all four.
    session()->treeChanged = 0;
    EXPECT_EQ(answer("M3setSprite", {S(), H(s), 30, 40, H(other), 0}), Val(0));
    EXPECT_EQ(answer("M3getSprite", {S(), H(s)}), Val::tuple({30, 40, H(other), 1}));
    // Changing the material moves the use from one to the other: m_ drops from 1 to 0 and other
    // rises from 0 to 1.
    EXPECT_EQ(mat(m_)->referenceCount, 0);
    EXPECT_EQ(mat(other)->referenceCount, 1);
    EXPECT_EQ(answer("M3setSpriteF", {S(), H(s), 1.0f, 3.0f, H(other), 1}), Val(0));
    EXPECT_FLOAT_EQ(sprite(s)->halfHeight, 0.015f);
    // Setters do not mark the tree as changed; the mark was cleared before both of them.
    EXPECT_EQ(session()->treeChanged, 0);
    // Other kinds of node are no sprites.
    Root node = shell();
    // A shell has a valid handle in the same table, so it is the node's kind that makes these
    // calls answer nil.
    EXPECT_TRUE(answer("M3setSprite", {S(), H(node), 1, 1, H(other), 1}).isNil());
    EXPECT_TRUE(answer("M3getSprite", {S(), H(node)}).isNil());
    EXPECT_TRUE(answer("M3getSpriteTexCoord", {S(), H(node)}).isNil());
    EXPECT_TRUE(answer("M3getSpriteVrtColors", {S(), H(node)}).isNil());
    EXPECT_TRUE(answer("M3getSpriteAngle", {S(), H(node)}).isNil());
}

TEST_F(SpriteNatives, TextureCoordinatesLayerByLayer) {
    Root s = create();
    SpriteNode* sp = sprite(s);
    // Integer coordinates are in steps of 1/255, so 510 is 2.0, which leaves [0, 1] and clears
    // both Inside marks. The nil second list leaves the other layer alone.
    const Val wide = pairs({{0, 0}, {510, 0}, {510, 510}, {0, 510}});
    EXPECT_EQ(answer("M3setSpriteTexCoord", {S(), H(s), wide, Val()}), Val(0));
    const float expected[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    for (int k = 0; k < 4; k++) {
        EXPECT_FLOAT_EQ(sp->uv1[k].u, expected[k][0]);
        EXPECT_FLOAT_EQ(sp->uv1[k].v, expected[k][1]);
    }
    EXPECT_EQ(sp->u1Inside, 0);
    EXPECT_EQ(sp->v1Inside, 0);
    // The second layer kept its defaults.
    EXPECT_FLOAT_EQ(sp->uv2[1].u, 1.0f);
    EXPECT_EQ(sp->u2Inside, 1);
    EXPECT_EQ(answer("M3getSpriteTexCoord", {S(), H(s)}),
              Val::tuple({wide, pairs({{0, 0}, {255, 0}, {255, 255}, {0, 255}})}));

    // Only u leaves [0, 1]; more than four pairs: the rest is ignored.
    const Val second = pairs({{0, 255}, {300, 0}, {255, 255}, {0, 0}, {999, 999}});
    EXPECT_EQ(answer("M3setSpriteTexCoord", {S(), H(s), Val(), second}), Val(0));
    // 300 / 255 is about 1.18, so u leaves the range, while a v of 255 still counts as inside. Had
    // the fifth pair been read, its 999 would have cleared v2Inside as well.
    EXPECT_EQ(sp->u2Inside, 0);
    EXPECT_EQ(sp->v2Inside, 1);
    EXPECT_FLOAT_EQ(sp->uv1[1].u, 2.0f);

    // A short first list answers nil at once; a short second one keeps the
    // first layer just set.
    const Val three = pairs({{1, 1}, {1, 1}, {1, 1}});
    const Val ones = pairs({{255, 255}, {255, 255}, {255, 255}, {255, 255}});
    // The lists are handled one after the other, not checked together up front. With the first one
    // short, the good second list is not stored either: uv2[0].u stays 0 instead of becoming 1.
    EXPECT_TRUE(answer("M3setSpriteTexCoord", {S(), H(s), three, ones}).isNil());
    EXPECT_FLOAT_EQ(sp->uv1[1].u, 2.0f);
    EXPECT_FLOAT_EQ(sp->uv2[0].u, 0.0f);
    // Here the call answers nil although the first layer has already changed from 2.0 to 1.0, so
    // nil does not mean that nothing was written.
    EXPECT_TRUE(answer("M3setSpriteTexCoord", {S(), H(s), ones, three}).isNil());
    EXPECT_FLOAT_EQ(sp->uv1[1].u, 1.0f);
    EXPECT_EQ(sp->u1Inside, 1);
    EXPECT_FLOAT_EQ(sp->uv2[1].u, 300 * 0.003921569f);
    // Malformed pairs are refused like short lists.
    const Val badPair =
        Val::list({Val::tuple({1, 1}), Val(3), Val::tuple({1, 1}), Val::tuple({1, 1})});
    const Val nilCoordinate = pairs({{1, 1}, {Val(), 1}, {1, 1}, {1, 1}});
    EXPECT_TRUE(answer("M3setSpriteTexCoord", {S(), H(s), badPair, Val()}).isNil());
    EXPECT_TRUE(answer("M3setSpriteTexCoord", {S(), H(s), nilCoordinate, Val()}).isNil());
    EXPECT_TRUE(answer("M3setSpriteTexCoord", {S(), H(s), 5, Val()}).isNil());
    // A stored coordinate of 1 would read about 0.004 here, so none of the refused lists reached
    // the layer.
    EXPECT_FLOAT_EQ(sp->uv1[1].u, 1.0f);
}

TEST_F(SpriteNatives, FloatTextureCoordinates) {
    Root s = create();
    // The values show the conversion in the integer getter below: 0.25 is 63.75 steps and is
    // answered as 64, -0.5 is -127.5 steps and is answered as -127.
    const Val l = Val::list({Val::tuple({0.25f, -0.5f}), Val::tuple({1.0f, 0.0f}),
                             Val::tuple({1.0f, 1.0f}), Val::tuple({0.0f, 1.0f})});
    EXPECT_EQ(answer("M3setSpriteTexCoordF", {S(), H(s), Val(), l}), Val(0));
    EXPECT_EQ(sprite(s)->uv2[0].v, -0.5f);
    EXPECT_EQ(sprite(s)->u2Inside, 1);
    // The single -0.5 is enough to clear the mark for v; u runs from 0 to 1 and keeps its own.
    EXPECT_EQ(sprite(s)->v2Inside, 0);
    const Val got = answer("M3getSpriteTexCoordF", {S(), H(s)});
    ASSERT_EQ(got.items().size(), 2u);
    EXPECT_EQ(got.items()[1], l);
    // Integers are no floats here.
    EXPECT_EQ(answer("M3getSpriteTexCoord", {S(), H(s)}).items()[1],
              Val::list({Val::tuple({64, -127}), Val::tuple({255, 0}), Val::tuple({255, 255}),
                         Val::tuple({0, 255})}));
}

TEST_F(SpriteNatives, CornerColoursKeepTheirAlpha) {
    Root s = create();
    // Colours are packed with red in the high byte, which becomes x; y is green and z is blue.
    const Val reds = Val::list({0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000});
    EXPECT_EQ(answer("M3setSpriteVrtColors", {S(), H(s), reds, Val()}), Val(0));
    for (const KVector3& c : sprite(s)->colours1) {
        EXPECT_FLOAT_EQ(c.x, 255 * 0.003921569f);
        EXPECT_EQ(c.y, 0.0f);
        EXPECT_EQ(c.z, 0.0f);
    }
    const Val mixed = Val::list({0x000000, 0x808080, 0x0000FF, 0x123456});
    EXPECT_EQ(answer("M3setSpriteVrtColors", {S(), H(s), Val(), mixed}), Val(0));
    EXPECT_EQ(answer("M3getSpriteVrtColors", {S(), H(s)}), Val::tuple({reds, mixed}));
    const Val three = Val::list({1, 2, 3});
    // As with texture coordinates, the first list is stored before the second is found short, so
    // both layers now hold mixed.
    EXPECT_TRUE(answer("M3setSpriteVrtColors", {S(), H(s), mixed, three}).isNil());
    EXPECT_EQ(answer("M3getSpriteVrtColors", {S(), H(s)}), Val::tuple({mixed, mixed}));
    EXPECT_TRUE(
        answer("M3setSpriteVrtColors", {S(), H(s), Val::list({1, Val(), 3, 4}), Val()}).isNil());
}

// The corner lists are read cell by cell as tuples of at least two fields,
// and so are the [u v] pairs: a longer cell or pair is taken, not refused.
TEST_F(SpriteNatives, LongerCellsAndPairsAreTaken) {
    Root s = create();
    auto longCells = [](std::vector<Val> items) {
        Val list;
        // Built from the last item to the first, since each cell must hold the one after it. The
        // starting nil ends the list, and the 99 is the surplus third field.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            list = Val::tuple({*it, list, 99});
        }
        return list;
    };
    const Val corners = longCells({Val::tuple({255, 0, 7}), Val::tuple({0, 255, 7}),
                                   Val::tuple({255, 255, 7}), Val::tuple({0, 0, 7})});
    EXPECT_EQ(answer("M3setSpriteTexCoord", {S(), H(s), corners, Val()}), Val(0));
    EXPECT_FLOAT_EQ(sprite(s)->uv1[0].u, 255 * 0.003921569f);
    EXPECT_FLOAT_EQ(sprite(s)->uv1[1].v, 255 * 0.003921569f);
    EXPECT_EQ(sprite(s)->uv1[3].u, 0.0f);
    const Val blues = longCells({0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF});
    EXPECT_EQ(answer("M3setSpriteVrtColors", {S(), H(s), blues, Val()}), Val(0));
    EXPECT_FLOAT_EQ(sprite(s)->colours1[2].z, 255 * 0.003921569f);
    EXPECT_EQ(answer("M3getSpriteVrtColors", {S(), H(s)}).items()[0],
              Val::list({0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF}));
}

TEST_F(SpriteNatives, Angles) {
    Root s = create();
    // A full turn is 65536 integer units and the node keeps degrees, so 16384 is 90. The float
    // natives work in radians, where the same angle is about 1.5708.
    EXPECT_EQ(answer("M3setSpriteAngle", {S(), H(s), 16384}), Val(0));
    EXPECT_EQ(sprite(s)->angle, 90.0f);
    EXPECT_EQ(answer("M3getSpriteAngle", {S(), H(s)}), Val(16384));
    EXPECT_NEAR(answer("M3getSpriteAngleF", {S(), H(s)}).asFloat(), 1.5707964f, 1e-6f);
    EXPECT_EQ(answer("M3setSpriteAngleF", {S(), H(s), -3.1415927f}), Val(0));
    EXPECT_NEAR(sprite(s)->angle, -180.0f, 1e-4f);
    // Half a turn backwards is -180 degrees, or -32768 units; the sign is kept rather than wrapped
    // to a positive angle.
    EXPECT_EQ(answer("M3getSpriteAngle", {S(), H(s)}), Val(-32768));
    EXPECT_EQ(answer("M3setSpriteAngle", {S(), H(s), -1}), Val(0));  // -1 is an angle
    EXPECT_TRUE(answer("M3setSpriteAngle", {S(), H(s), Val()}).isNil());
    EXPECT_TRUE(answer("M3setSpriteAngleF", {S(), H(s), Val()}).isNil());
    EXPECT_EQ(answer("M3getSpriteAngle", {S(), H(s)}), Val(-1));
}

TEST_F(SpriteNatives, ASpriteWithoutMemoryForItsHandleStaysInTheTree) {
    // With no allocation allowed, the sprite is made and linked but its handle is not. The script
    // gets nil and a failing status, and the node can still be reached from the root.
    machine().failAllocAfter(0);
    tark::CallResult r = machine().call("M3createSprite", {S(), 10, 10, H(m_), 0});
    machine().failAllocAfter(-1);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.word(), tark::NIL_VALUE);
    ASSERT_NE(session()->worldRoot->firstChild, nullptr);
    EXPECT_EQ(session()->worldRoot->firstChild->type, kObjSprite);
    // Lists that cannot be built fail the call.
    Root s = create();
    for (const char* native :
         {"M3getSpriteTexCoord", "M3getSpriteTexCoordF", "M3getSpriteVrtColors"}) {
        // The colour answer takes four cells for each of two lists and a tuple around them, nine
        // blocks in all, so even 8 allowed allocations fall one short. The smaller numbers stop
        // the work earlier.
        for (long allowed : {0L, 3L, 8L}) {
            machine().failAllocAfter(allowed);
            const tark::CallResult rr = machine().call(native, {S(), H(s)});
            // The limit is lifted before the check, so that nothing after the call runs under it.
            machine().failAllocAfter(-1);
            EXPECT_NE(rr.status, 0) << native << " " << allowed;
        }
    }
}

}  // namespace
}  // namespace materials_test
