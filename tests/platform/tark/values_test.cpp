// Val text and equality, result types, and decoding words by type texts.
#include "tark/type_text.h"
#include "tark_support.h"

namespace tark_test {
namespace {

using tark::argumentTypes;
using tark::parseType;
using tark::TypeNode;

// The expected texts fix the spelling: 0.1f takes nine digits, quotes, backslashes and newlines
// are escaped, and a list is printed as the nested pairs it is made of, ending in nil. A reference
// prints as its word, which is odd: block 617 gives 2 * 617 + 1 = 1235.
TEST(TarkValText, CanonicalForms) {
    struct Case {
        Val v;
        const char* text;
    } cases[] = {
        {Val(12), "12"},
        {Val(-3), "-3"},
        {Val(1.5f), "1.5"},
        {Val(0.1f), "0.100000001"},
        {Val(-1e10f), "-1e+10"},
        {Val("plain"), "\"plain\""},
        {Val("q\"b\\s\nl"), "\"q\\\"b\\\\s\\nl\""},
        {Val::nil(), "nil"},
        {Val::tuple({}), "[]"},
        {Val::tuple({1, 2, Val::tuple({3, Val()})}), "[1 2 [3 nil]]"},
        {Val::list({1, "a"}), "[1 [\"a\" nil]]"},
        {Val::list({}), "nil"},
        {Val::word(BlockRef(617)), "<ref 1235>"},
        {Val::word(NIL_VALUE), "nil"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.v.str(), c.text);
}

// The kind counts before the number, so 1 and 1.0f differ, while 2.5f and the double 2.5 make the
// same value. Strings compare by length as well: "ab" with a trailing zero byte has three bytes
// and is another string. References are equal when they name the same block; what the blocks hold
// is not asked.
TEST(TarkValEquality, ValuesByValueReferencesByIdentity) {
    struct Case {
        Val a, b;
        bool equal;
    } cases[] = {
        {Val(1), Val(1), true},
        {Val(1), Val(2), false},
        {Val(1), Val(1.0f), false},
        {Val(2.5f), Val(2.5), true},
        {Val("ab"), Val(std::string("ab")), true},
        {Val("ab"), Val(std::string("ab\0", 3)), false},
        {Val(), Val::nil(), true},
        {Val(), Val(0), false},
        {Val::tuple({1, Val::tuple({"x"})}), Val::tuple({1, Val::tuple({"x"})}), true},
        {Val::tuple({1, 2}), Val::tuple({1, 2, 3}), false},
        {Val::word(BlockRef(5)), Val::word(BlockRef(5)), true},
        {Val::word(BlockRef(5)), Val::word(BlockRef(6)), false},
        {Val::list({1, 2}), Val::tuple({1, Val::tuple({2, Val()})}), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.a.str() << " vs " << c.b.str();
}

// The result is the text after the bracket that closes the argument list, so brackets and function
// types inside the arguments must be stepped over. A text without an argument list is its own
// result; "function" shows that beginning with the letters "fun" is not enough to be a signature.
TEST(TarkResultType, TakesWhatFollowsTheArguments) {
    struct Case {
        const char* sig;
        const char* result;
    } cases[] = {
        {"fun [S3d H3d] I", "I"},
        {"fun [] [S S S S]", "[S S S S]"},
        {"fun [AsSnd fun [AsSnd u0] u1 u0 P] AsSnd", "AsSnd"},
        {"fun [S3d HPart3d] [H3d I F F F F F F] I", "[H3d I F F F F F F] I"},
        {"fun [S3d H3d]\t[F F F]", "[F F F]"},
        {"fun [H3d] [[[[F F F] I I] r1] [[HMat3d I F F F F] r1]]",
         "[[[[F F F] I I] r1] [[HMat3d I F F F F] r1]]"},
        {"I", "I"},
        {"function", "function"},
    };
    for (const Case& c : cases) EXPECT_EQ(Machine::resultType(c.sig), c.result) << c.sig;
}

// Each argument's type with its own text, as call scripts name them.
TEST(TarkArgumentTypes, EachArgumentWithItsText) {
    // A function type takes its own result along: "fun [AsSnd u0] u1" is one argument and the u0
    // after it starts the next. In the same way "tab" takes the type that follows it. A tab
    // character separates arguments like a blank, and a text that is no signature has no
    // arguments.
    struct Case {
        const char* sig;
        std::vector<std::string> texts;
    } cases[] = {
        {"fun [S3d H3d [I I I]] I", {"S3d", "H3d", "[I I I]"}},
        {"fun [] I", {}},
        {"fun [AsSnd fun [AsSnd u0] u1 u0 P] AsSnd", {"AsSnd", "fun [AsSnd u0] u1", "u0", "P"}},
        {"fun [ObjSurface I tab[I I] I]", {"ObjSurface", "I", "tab[I I]", "I"}},
        {"fun [S3d\tHPart3d [[I F] r1]] I", {"S3d", "HPart3d", "[[I F] r1]"}},
        {"I", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts;
        for (const TypeNode& t : argumentTypes(c.sig)) texts.push_back(t.text);
        EXPECT_EQ(texts, c.texts) << c.sig;
    }
    // One argument for each node kind looked at below. The first is a list because r1 closes a
    // pair; the second also holds r1, but in the middle of three items, which makes it a plain
    // tuple with a reference in it.
    const std::vector<TypeNode> args =
        argumentTypes("fun [[[I I I] r1] [I r1 F] tab[F S] fun [I] I]");
    ASSERT_EQ(args.size(), 4u);
    EXPECT_TRUE(args[0].isList());
    EXPECT_EQ(args[0].items[0].k, TypeNode::K::Tuple);
    EXPECT_FALSE(args[1].isList());
    EXPECT_EQ(args[1].items[1].k, TypeNode::K::Rec);
    EXPECT_EQ(args[2].k, TypeNode::K::Array);
    // An array node keeps its element type as its first item, with the element's own text.
    EXPECT_EQ(args[2].items[0].text, "[F S]");
    EXPECT_EQ(args[3].k, TypeNode::K::Other);
    // "T r1" alone is the list [T r1].
    EXPECT_TRUE(parseType("[I I] r1").isList());
}

class TarkDecode : public TarkTest {};

TEST_F(TarkDecode, ScalarsAndNil) {
    EXPECT_EQ(m.decode(IntValue(-5), "I"), Val(-5));
    // 2^30 - 1, a large number that must come through with its bits and sign intact.
    EXPECT_EQ(m.decode(IntValue(0x3FFFFFFF), "I"), Val(0x3FFFFFFF));
    EXPECT_EQ(m.decode(FloatValue(2.5f), "F"), Val(2.5f));
    // Compared as text, because a NaN is not equal to itself as a float.
    EXPECT_EQ(m.decode(0xFFFFFFECu, "F").str(), "-nan");  // RANGE_INFINITY_F's word
    for (const char* type : {"I", "F", "S", "[I I]", "[I r1]", "S3d", "tab I"})
        EXPECT_TRUE(m.decode(NIL_VALUE, type).isNil()) << type;
    // S3d says nothing about what is inside, so the word is kept as it is, though it would read as
    // the number 3.
    EXPECT_EQ(m.decode(IntValue(3), "S3d"), Val::word(IntValue(3)));
}

// Pushes a value, decodes its word by the type and expects the same value back. The type is needed
// because the word alone does not tell an integer from a float. An array type puts no fixed length
// on the tuple: "tab I" reads the three items of [7 8 9].
TEST_F(TarkDecode, RoundTripsThroughTheStack) {
    struct Case {
        Val v;
        const char* type;
    } cases[] = {
        {Val(std::string("a\0b", 3)), "S"},
        {Val(""), "S"},
        {Val::tuple({1, 2.5f, "x"}), "[I F S]"},
        {Val::list({1, 2, 3}), "[I r1]"},
        {Val::list({1, 2, 3}), "I r1"},  // the short form of the same list
        {Val::list({Val::tuple({1, "p"}), Val::tuple({2, "q"})}), "[[I S] r1]"},
        // r2: the tuple two levels out, a list alternating I and S.
        {Val::tuple({1, Val::tuple({"a", Val::tuple({2, Val::tuple({"b", Val()})})})}),
         "[I [S r2]]"},
        {Val::tuple({Val::list({Val::tuple({Val::tuple({1.f, 2.f, 3.f}), 4, 5})}), Val::list({})}),
         "[[[[F F F] I I] r1] [[HMat3d I F F F F] r1]]"},
        {Val::tuple({Val::tuple({1, 2}), Val::tuple({3, 4}), Val::tuple({5, 6})}), "tab[I I]"},
        {Val::tuple({7, 8, 9}), "tab I"},
        {Val::list({"a", "b"}), "[S r1]"},
        {Val::tuple({Val::list({1}), Val::list({2, 3})}), "[[I r1] [I r1]]"},
    };
    for (const Case& c : cases) {
        Word w = pushed(c.v);
        EXPECT_EQ(m.decode(w, c.type), c.v) << c.v.str() << " as " << c.type;
        // The texts are compared as well, so equality and spelling must agree on the decoded
        // value.
        EXPECT_EQ(m.decode(w, c.type).str(), c.v.str());
    }
}

// Decoding has no error answer: a block that does not fit the type comes back as a reference to
// itself. The pair fails here by its length, by not being a string, and by types that do not
// describe a block's contents.
TEST_F(TarkDecode, MismatchedShapesStayReferences) {
    Word pair = pushed(Val::tuple({1, 2}));
    EXPECT_EQ(m.decode(pair, "[I I I]"), Val::word(pair));
    EXPECT_EQ(m.decode(pair, "S"), Val::word(pair));
    EXPECT_EQ(m.decode(pair, "H3d"), Val::word(pair));
    EXPECT_EQ(m.decode(pair, "fun [I] I"), Val::word(pair));
    // Numbers are even words.
    EXPECT_EQ(m.decode(pair, "I"), Val::word(pair));
    EXPECT_EQ(m.decode(pair, "F"), Val::word(pair));
    Word str = pushed(Val("text"));
    // A string block is not a tuple, whatever number of items the type asks for.
    EXPECT_EQ(m.decode(str, "[I]"), Val::word(str));
    // A list cell that is not a pair.
    Word broken = pushed(Val::tuple({1, Val::tuple({2})}));
    // One bad cell gives up the whole list: the answer is the reference to the first cell, not the
    // part that was read before the fault. In the next case just the item with the unknown rN
    // stays a word, and the tuple around it is still decoded.
    EXPECT_EQ(m.decode(broken, "[I r1]"), Val::word(broken));
    // rN beyond the enclosing tuples.
    EXPECT_EQ(m.decode(pair, "[I r3]"), Val::tuple({1, Val::word(IntValue(2))}));
}

// A list this long must be decoded without one nested call per cell using up the C++ stack. The
// numbers are pushed first and nil last, so the pairs close from the tail: [4999 nil] is made
// first, then [4998 [4999 nil]], and after n rounds one list starting at 0 is on top.
TEST_F(TarkDecode, LongListsAsModulesBuildThem) {
    constexpr int n = 5000;
    for (int i = 0; i < n; i++) S->HostPush(&m, IntValue(i));
    S->HostPush(&m, NIL_VALUE);
    for (int i = 0; i < n; i++) {
        // The item count goes on top of the items, and HostMakeTuple puts the new pair in place of
        // all three words.
        S->HostPush(&m, IntValue(2));
        ASSERT_EQ(S->HostMakeTuple(&m), 0);
    }
    Val v = m.decode(m.peek(0), "[I r1]");
    // Walks the cells through a pointer into v, which must outlive the loop; nothing is copied.
    const Val* cell = &v;
    for (int i = 0; i < n; i++) {
        // Must stop the test on failure, since the next lines read items that just a tuple has.
        ASSERT_EQ(cell->kind(), Val::Kind::Tuple);
        ASSERT_EQ(cell->items()[0], Val(i));
        cell = &cell->items()[1];
    }
    EXPECT_TRUE(cell->isNil());
}

// A list whose tail is itself has no end to reach, so the decoder must notice the cycle and answer
// the reference instead.
TEST_F(TarkDecode, CyclicListDoesNotHang) {
    Word cell = pushed(Val::tuple({1, Val()}));
    // Field 1 is the tail of the pair, which was nil until now. The cycle has to be made by a
    // store, as a Val cannot contain itself.
    m.store(tark::HandleOf(cell), 1, cell);
    EXPECT_EQ(m.decode(cell, "[I r1]"), Val::word(cell));
}

// Joins the two halves: the text that resultType cuts from a signature is itself a type that
// decode accepts.
TEST_F(TarkDecode, ResultTypeOfASignatureDecodesTheAnswer) {
    Word w = pushed(Val::tuple({"a", "b", "c", "d"}));
    EXPECT_EQ(m.decode(w, Machine::resultType("fun [] [S S S S]")).str(),
              "[\"a\" \"b\" \"c\" \"d\"]");
}

}  // namespace
}  // namespace tark_test
