// Grey and colour lights, and the light model, through their natives.
#include "materials_support.h"
#include "scene/light_node.h"

namespace materials_test {
namespace {

// Lets a test look at the engine node behind a script handle. The cast is unchecked, so h must
// come from one of the light-creating natives.
class LightNatives : public MaterialsFixture {
protected:
    LightNode* light(const Root& h) { return static_cast<LightNode*>(object(h)); }
};

TEST_F(LightNatives, GreyLightsFromWhatTheirTypeNeeds) {
    // Type 0 needs just the first intensity, type 1 also the second, types 2 and 3 the range as
    // well. Type 9 is accepted on the same terms as type 0. An unset diffuse keeps 0.8, and 0.8 *
    // 64 = 51.2 reads as 51.
    struct Case {
        const char* what;
        Val type, i1, i2, range;
        Val got;  // the M3getLight answer, nil when no light is made
    } cases[] = {
        {"ambient, one intensity", 0, 32, Val(), Val(),
         Val::tuple({0, 32, 51, 0, Val(), Val()})},  // the default diffuse 0.8 reads 51
        {"parallel without its second intensity", 1, 32, Val(), Val(), Val()},
        {"parallel", 1, 32, 16, Val(), Val::tuple({1, 32, 16, 0, Val(), Val()})},
        {"point without its range", 2, 64, 64, Val(), Val()},
        {"point", 2, 64, 64, 500, Val::tuple({2, 64, 64, 500, Val(), Val()})},
        {"spot", 3, 10, 20, 250, Val::tuple({3, 10, 20, 250, Val(), Val()})},
        {"spot without its range", 3, 10, 20, Val(), Val()},
        {"a type outside the four", 9, 8, Val(), Val(), Val::tuple({9, 8, 51, 0, Val(), Val()})},
        {"no type", Val(), 8, 8, 8, Val()},
        {"no first intensity", 0, Val(), 8, 8, Val()},
    };
    for (const Case& c : cases) {
        // An earlier case that made a light left this flag at 1, so without the reset a refused
        // case could not show that it leaves the flag alone.
        session()->treeChanged = 0;
        const std::string before = shape();
        // The two trailing 7s are accepted but not kept: the last two fields of M3getLight come
        // back nil.
        Root h = call("M3createLight", {S(), c.type, c.i1, c.i2, c.range, 7, 7}).value;
        if (c.got.isNil()) {
            EXPECT_EQ(h.word(), tark::NIL_VALUE) << c.what;
            EXPECT_EQ(shape(), before) << c.what;
            EXPECT_EQ(session()->treeChanged, 0) << c.what;
            continue;
        }
        ASSERT_TRUE(tark::IsRef(h.word())) << c.what;
        EXPECT_EQ(session()->treeChanged, 1);
        LightNode* l = light(h);
        // Lights from earlier cases are still in the tree, so this also shows that a new light
        // goes in front of its siblings.
        EXPECT_EQ(session()->worldRoot->firstChild, l) << c.what;
        EXPECT_EQ(l->name, "");
        EXPECT_EQ(l->greyForm, 1);
        EXPECT_EQ(answer("M3getObjType", {S(), H(h)}), Val(kObjLight));
        EXPECT_EQ(answer("M3getLight", {S(), H(h)}), c.got) << c.what;
        EXPECT_TRUE(answer("M3getColorLight", {S(), H(h)}).isNil()) << c.what;
    }
}

TEST_F(LightNatives, GreyLevelsAreColoursAndRangesEngineUnits) {
    Root p = call("M3createLight", {S(), 1, 32, 16, Val(), Val(), Val()}).value;
    LightNode* l = light(p);
    EXPECT_EQ(l->ambientLevel, 32);
    EXPECT_EQ(l->diffuseLevel, 16);
    // A grey level counts in 64ths and fills the three colour components alike: 32 / 64 = 0.5 and
    // 16 / 64 = 0.25.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(l->ambient[i], 0.5f);
        EXPECT_EQ(l->diffuse[i], 0.25f);
    }
    EXPECT_EQ(l->ambient[3], 1.0f);
    EXPECT_EQ(l->scaledRange, 0.0f);
    Root o = call("M3createLight", {S(), 2, 64, 64, 500, Val(), Val()}).value;
    EXPECT_EQ(light(o)->range, 500);
    // Script distances are hundredths of an engine unit: 500 / 100 = 5. The unscaled value is kept
    // beside it in range.
    EXPECT_FLOAT_EQ(light(o)->scaledRange, 5.0f);
    // The getter reads the colours back, not the stored levels.
    light(o)->ambient[0] = 0.2f;
    // Only component 0 was changed, and it alone decides the answer: 0.2 * 64 = 12.8 comes back as
    // 13, rounded to nearest. A mean of the three components would give about 47.
    EXPECT_EQ(answer("M3getLight", {S(), H(o)}), Val::tuple({2, 13, 64, 500, Val(), Val()}));
}

TEST_F(LightNatives, SetLightTakesTheFirstFourFieldsAsTheyAre) {
    Root h = call("M3createLight", {S(), 2, 64, 64, 500, Val(), Val()}).value;
    session()->treeChanged = 0;
    EXPECT_EQ(answer("M3setLight", {S(), H(h), Val::tuple({3, 16, 48, 250, 9, 9})}), Val(0));
    EXPECT_EQ(answer("M3getLight", {S(), H(h)}), Val::tuple({3, 16, 48, 250, Val(), Val()}));
    EXPECT_EQ(light(h)->ambientLevel, 16);
    EXPECT_EQ(light(h)->diffuseLevel, 48);
    // Changing a light's values does not raise the flag; creating one does.
    EXPECT_EQ(session()->treeChanged, 0);
    // Nil fields read as -1.
    EXPECT_EQ(answer("M3setLight", {S(), H(h), Val::tuple({Val(), 8, 8, Val(), 0, 0})}), Val(0));
    // Unlike M3createLight, the setter does not refuse a nil type or range. The -1 is stored as it
    // is, and the scaled range follows it: -1 / 100 = -0.01.
    EXPECT_EQ(light(h)->kind, -1);
    EXPECT_EQ(light(h)->range, -1);
    EXPECT_FLOAT_EQ(light(h)->scaledRange, -0.01f);
    // No tuple, or one too short to hold the four: nil.
    EXPECT_TRUE(answer("M3setLight", {S(), H(h), Val()}).isNil());
    EXPECT_TRUE(answer("M3setLight", {S(), H(h), Val::tuple({1, 2, 3})}).isNil());
    EXPECT_TRUE(answer("M3setLight", {S(), H(h), 5}).isNil());
    // Still the 8 of the last accepted call. The three-field tuple would have left 2 here had it
    // been applied in part.
    EXPECT_EQ(light(h)->ambientLevel, 8);
}

TEST_F(LightNatives, ColourLights) {
    session()->treeChanged = 0;
    Root h = call("M3createColorLight", {S(), 2, 0xFFFFFF, 0x804020, 0x00FF00, Val(), Val(), Val()})
                 .value;
    ASSERT_TRUE(tark::IsRef(h.word()));
    EXPECT_EQ(session()->treeChanged, 1);
    LightNode* l = light(h);
    EXPECT_EQ(session()->worldRoot->firstChild, l);
    EXPECT_EQ(l->greyForm, 0);
    EXPECT_EQ(l->ambientLevel, 64);  // white
    // The level is the sum of the three bytes scaled so that white (765) gives 64, in integer
    // arithmetic: 224 * 64 / 765 = 18.7 is cut to 18.
    EXPECT_EQ(l->diffuseLevel, (0x80 + 0x40 + 0x20) * 64 / 765);
    EXPECT_FLOAT_EQ(l->specular[1], 1.0f);
    EXPECT_EQ(l->specular[3], 1.0f);
    EXPECT_EQ(answer("M3getObjType", {S(), H(h)}), Val(kKindColourLight));
    EXPECT_EQ(answer("M3getColorLight", {S(), H(h)}),
              Val::tuple({2, 0xFFFFFF, 0x804020, 0x00FF00, 180, 100, 0}));
    // The grey natives refuse a colour light because of its form. The tuple given to M3setLight
    // has all six fields, so its length is not the cause.
    EXPECT_TRUE(answer("M3getLight", {S(), H(h)}).isNil());
    EXPECT_TRUE(answer("M3setLight", {S(), H(h), Val::tuple({0, 1, 2, 3, 4, 5})}).isNil());

    session()->treeChanged = 0;
    EXPECT_EQ(answer("M3setColorLight", {S(), H(h), 3, 0x000000, 0x0000FF, 0x101010, 45, 150, 7}),
              Val(0));
    EXPECT_EQ(answer("M3getColorLight", {S(), H(h)}),
              Val::tuple({3, 0x000000, 0x0000FF, 0x101010, 45, 150, 7}));
    // Both attenuations are given in hundredths: 150 becomes 1.5 and 7 becomes 0.07.
    EXPECT_FLOAT_EQ(l->constantAttenuation, 1.5f);
    EXPECT_FLOAT_EQ(l->quadraticAttenuation, 0.07f);
    EXPECT_EQ(l->ambientLevel, 0);
    // Blue alone: 255 * 64 / 765 = 21.3, cut to 21.
    EXPECT_EQ(l->diffuseLevel, 21);
    EXPECT_EQ(session()->treeChanged, 0);
    // The optional three fall back to their defaults when nil.
    EXPECT_EQ(answer("M3setColorLight", {S(), H(h), 3, 0, 0, 0, Val(), Val(), Val()}), Val(0));
    EXPECT_EQ(answer("M3getColorLight", {S(), H(h)}), Val::tuple({3, 0, 0, 0, 180, 100, 0}));
    // A colour or the type missing: nil and nothing changed.
    for (int missing = 0; missing < 4; missing++) {
        std::vector<Val> args = {S(), H(h), 1, 0xFF, 0xFF, 0xFF, 10, 10, 10};
        // Index 2 is the type and 3 to 5 are the colours, so each pass blanks one required
        // argument and leaves the optional three filled in.
        args[2 + missing] = Val();
        EXPECT_TRUE(answer("M3setColorLight", args).isNil()) << missing;
        // Without the light's handle the list fits M3createColorLight, which takes the same
        // arguments in the same order after the session.
        args.erase(args.begin() + 1);
        const std::string before = shape();
        EXPECT_TRUE(answer("M3createColorLight", args).isNil()) << missing;
        EXPECT_EQ(shape(), before);
    }
    // None of the 1, 0xFF or 10 values from the refused calls got through, so the arguments are
    // checked before anything is written.
    EXPECT_EQ(answer("M3getColorLight", {S(), H(h)}), Val::tuple({3, 0, 0, 0, 180, 100, 0}));
    // A grey light is no colour light.
    Root grey = call("M3createLight", {S(), 0, 10, Val(), Val(), Val(), Val()}).value;
    EXPECT_TRUE(answer("M3getColorLight", {S(), H(grey)}).isNil());
    EXPECT_TRUE(answer("M3setColorLight", {S(), H(grey), 3, 0, 0, 0, 0, 0, 0}).isNil());
    // A refused colour setter does not turn the grey light into a colour one.
    EXPECT_EQ(light(grey)->greyForm, 1);
}

TEST_F(LightNatives, OtherNodesAreNoLights) {
    Root node = shell();
    EXPECT_TRUE(answer("M3getLight", {S(), H(node)}).isNil());
    // The arguments are complete here and below, so the nil can only come from the kind of node.
    EXPECT_TRUE(answer("M3setLight", {S(), H(node), Val::tuple({0, 0, 0, 0, 0, 0})}).isNil());
    EXPECT_TRUE(answer("M3getColorLight", {S(), H(node)}).isNil());
    EXPECT_TRUE(answer("M3setColorLight", {S(), H(node), 0, 0, 0, 0, 0, 0, 0}).isNil());
}

TEST_F(LightNatives, TheLightModel) {
    EXPECT_EQ(answer("M3getLightModel", {S()}), Val(1));  // saturated at first
    // The cases run in order on one session, each starting from the model the last one left. Zero
    // selects the classic model and 5 or 1 the other, all answering 0. Nil and -1 answer nil, and
    // the classic model set just before them is still in place afterwards.
    struct Case {
        Val given, answer;
        int classic;
    } cases[] = {{0, 0, 1}, {5, 0, 0}, {0, 0, 1}, {Val(), Val(), 1}, {-1, Val(), 1}, {1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(answer("M3setLightModel", {S(), c.given}), c.answer) << c.given.str();
        EXPECT_EQ(session()->lightModelClassic, c.classic) << c.given.str();
        // The script's number is the reverse of the session's flag: 0 means classic.
        EXPECT_EQ(answer("M3getLightModel", {S()}), Val(c.classic ? 0 : 1));
    }
}

TEST_F(LightNatives, ALightWithoutMemoryForItsHandleStaysInTheTree) {
    // Zero lets no allocation through, so the first one the call makes fails. The -1 afterwards
    // lifts the limit again.
    machine().failAllocAfter(0);
    tark::CallResult r = machine().call("M3createLight", {S(), 0, 10, Val(), Val(), Val(), Val()});
    machine().failAllocAfter(-1);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.word(), tark::NIL_VALUE);
    // The light is linked before its handle is allocated. A nil answer with a failing status
    // therefore does not mean that the tree is unchanged, as it does for refused arguments.
    ASSERT_NE(session()->worldRoot->firstChild, nullptr);
    EXPECT_EQ(session()->worldRoot->firstChild->type, kObjLight);
}

}  // namespace
}  // namespace materials_test
