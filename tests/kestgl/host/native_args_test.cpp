// The argument reader's typed checks at the values random arguments rarely
// are (-1, nil, references, floats read as integers, tuples one field short
// or long), and its two answer forms. The natives' own tests cover how each
// native uses them.
#include "host/native_args.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/module_support.h"

namespace {

using tark::BlockRef;
using tark::FloatValue;
using tark::IntValue;
using tark::Val;

// What each check of one word answers; `kRefused` where it answers false.
struct IntCheck {
    // The value counts only where ok is true; what a refusing check leaves in its output is not
    // compared.
    bool ok;
    std::int32_t value;
};
constexpr IntCheck kRefused{false, 0};

TEST(WordChecks, TableOfEdgeValues) {
    // Block 3 need not exist: these checks get no machine, so they can judge the word alone.
    const Word aRef = BlockRef(3);
    struct Row {
        const char* what;
        Word w;
        IntCheck integer, notMinusOne, optional;  // optInt with the fallback 7
        std::int32_t orSeven;                     // intOr(w, 7)
        bool isFloat;
        bool nil, nilOrMinusOne;
    } rows[] = {
        {"0", IntValue(0), {true, 0}, {true, 0}, {true, 0}, 0, true, false, false},
        {"5", IntValue(5), {true, 5}, {true, 5}, {true, 5}, 5, true, false, false},
        {"-1", IntValue(-1), {true, -1}, kRefused, {true, -1}, -1, true, false, true},
        {"-2", IntValue(-2), {true, -2}, {true, -2}, {true, -2}, -2, true, false, false},
        {"the largest integer",
         IntValue(kScriptIntMax),
         {true, kScriptIntMax},
         {true, kScriptIntMax},
         {true, kScriptIntMax},
         kScriptIntMax,
         true,
         false,
         false},
        {"the smallest integer",
         IntValue(kScriptIntMin),
         {true, kScriptIntMin},
         {true, kScriptIntMin},
         {true, kScriptIntMin},
         kScriptIntMin,
         true,
         false,
         false},
        {"nil", NIL_VALUE, kRefused, kRefused, {true, 7}, 7, false, true, true},
        {"a reference", aRef, kRefused, kRefused, kRefused, 7, false, false, false},
        // A float is an integer of its bits, shifted: 1.5f is 0x3FC00000.
        {"1.5",
         FloatValue(1.5f),
         {true, 0x1FE00000},
         {true, 0x1FE00000},
         {true, 0x1FE00000},
         0x1FE00000,
         true,
         false,
         false},
        // The float whose low bit the encoding clears reads as -1: nil to
        // the natives that take -1 for nil.
        {"the NaN of all bits but the lowest",
         FloatValue(std::bit_cast<float>(0xFFFFFFFFu)),
         {true, -1},
         kRefused,
         {true, -1},
         -1,
         true,
         false,
         true},
    };
    for (const Row& r : rows) {
        // The output is cleared before each check, so a value left by the check before cannot pass
        // for this one's.
        std::int32_t v = 0;
        EXPECT_EQ(checkInt(r.w, &v), r.integer.ok) << r.what;
        if (r.integer.ok) {
            EXPECT_EQ(v, r.integer.value) << r.what;
        }
        v = 0;
        EXPECT_EQ(checkIntNotMinusOne(r.w, &v), r.notMinusOne.ok) << r.what;
        if (r.notMinusOne.ok) {
            EXPECT_EQ(v, r.notMinusOne.value) << r.what;
        }
        v = 0;
        // The fallback stands in for nil alone: -1 stays -1, and a reference is refused rather
        // than read as 7.
        EXPECT_EQ(optInt(r.w, 7, &v), r.optional.ok) << r.what;
        if (r.optional.ok) {
            EXPECT_EQ(v, r.optional.value) << r.what;
        }
        // intOr cannot refuse, so a reference gives 7 here just as nil does.
        EXPECT_EQ(intOr(r.w, 7), r.orSeven) << r.what;
        float f = 0.0f;
        EXPECT_EQ(checkFloat(r.w, &f), r.isFloat) << r.what;
        if (r.isFloat) {
            // The bits are compared, because the NaN row would not equal itself as a float.
            EXPECT_EQ(std::bit_cast<Word>(f), std::bit_cast<Word>(rawFloat(r.w)));
        }
        EXPECT_EQ(tark::IsNil(r.w), r.nil) << r.what;
        EXPECT_EQ(tark::IsNilOrMinusOne(r.w), r.nilOrMinusOne) << r.what;
    }
    // Floats keep their value but the lowest bit; -1 read as a float is NaN.
    float f = 0.0f;
    // -2.25f is 0xC0100000. Its lowest bit is already 0, so it comes back exactly.
    ASSERT_TRUE(checkFloat(FloatValue(-2.25f), &f));
    EXPECT_EQ(f, -2.25f);
    // The word of -1 has all its exponent bits set and a fraction that is not zero, which makes it
    // a NaN.
    EXPECT_TRUE(std::isnan(rawFloat(IntValue(-1))));
    // The unchecked read gives -1 for nil too, so a native that must tell the two apart needs a
    // check before it.
    EXPECT_EQ(rawInt(NIL_VALUE), -1);
}

class NativeArgsTest : public testing_support::ModuleTest {
protected:
    // A value built on the machine's heap, kept alive by the test.
    Word make(const Val& v) {
        // The value is built on the machine's stack and moved from there into a root, so a later
        // make cannot cost it its block.
        EXPECT_EQ(machine().pushVal(v), 0);
        roots_.emplace_back(machine(), machine().pop());
        return roots_.back().word();
    }
    Machine* m() { return &machine(); }

    // Rows hold bare words, which keep nothing alive; these roots do so until the fixture goes.
    std::vector<tark::Root> roots_;
};

TEST_F(NativeArgsTest, StringChecksTakeHostStringsOnly) {
    // A raw block of string size whose length word is not its own.
    const BlockHandle raw = machine().alloc(3, tark::BLOCK_RAW);
    // A length of 40 cannot be true of a block of three 32-bit words. A check that believed it
    // would read past the block's end.
    machine().store(raw, 0, 40);
    roots_.emplace_back(machine(), BlockRef(raw));
    const Word foreignLength = BlockRef(raw);
    struct Row {
        const char* what;
        Word w;
        const char* text;  // null: refused
        std::uint32_t length;
    } rows[] = {
        {"a string", make(Val("abc")), "abc", 3},
        {"the empty string", make(Val("")), "", 0},
        {"bytes with zeros", make(Val(std::string("a\0b\0", 4))), "a", 4},
        {"nil", NIL_VALUE, nullptr, 0},
        {"an integer", IntValue(12), nullptr, 0},
        {"a tuple", make(Val::tuple({5, 6, 7})), nullptr, 0},
        {"a block with a foreign length", foreignLength, nullptr, 0},
    };
    for (const Row& r : rows) {
        // Both checks look at the same word and must agree: a row is taken by both or refused by
        // both.
        const char* text = checkString(m(), r.w);
        const std::uint8_t* bytes = nullptr;
        std::uint32_t length = 0;
        const bool isBytes = checkByteString(m(), r.w, &bytes, &length);
        if (!r.text) {
            EXPECT_EQ(text, nullptr) << r.what;
            EXPECT_FALSE(isBytes) << r.what;
            continue;
        }
        ASSERT_NE(text, nullptr) << r.what;
        // The text ends at the first zero, so the row of four bytes reads as "a" here while its
        // length below is still 4.
        EXPECT_STREQ(text, r.text) << r.what;
        ASSERT_TRUE(isBytes) << r.what;
        EXPECT_EQ(length, r.length) << r.what;
        // Both checks must give the same address, not just equal bytes.
        EXPECT_EQ(reinterpret_cast<const char*>(bytes), text) << r.what;
    }
    // Refused words must not have led to a bad access on the machine's heap either.
    EXPECT_TRUE(machine().faults().empty());
}

TEST_F(NativeArgsTest, TupleChecksTakeTheirSizes) {
    // Field i holds i + 1, so a value read back also tells which field it came from.
    const Word pair = make(Val::tuple({1, 2}));
    const Word triple = make(Val::tuple({1, 2, 3}));
    struct Row {
        const char* what;
        Word w;
        int n;
        bool exact, atLeast;
    } rows[] = {
        {"a pair as two", pair, 2, true, true},        {"a pair as three", pair, 3, false, false},
        {"a triple as two", triple, 2, false, true},   {"a triple as three", triple, 3, true, true},
        {"a triple as four", triple, 4, false, false}, {"nil", NIL_VALUE, 2, false, false},
        {"-1", IntValue(-1), 2, false, false},         {"an integer", IntValue(2), 2, false, false},
    };
    for (const Row& r : rows) {
        // Starting from nil shows which fields a check has written.
        Word fields[4] = {NIL_VALUE, NIL_VALUE, NIL_VALUE, NIL_VALUE};
        EXPECT_EQ(checkTuple(m(), r.w, r.n, fields), r.exact) << r.what;
        if (r.exact) {
            // The last field asked for holds the size itself: a triple read as three has 3 in
            // fields[2].
            EXPECT_EQ(fields[r.n - 1], IntValue(r.n)) << r.what;
        }
        Word first[4] = {NIL_VALUE, NIL_VALUE, NIL_VALUE, NIL_VALUE};
        EXPECT_EQ(checkTupleAtLeast(m(), r.w, r.n, first), r.atLeast) << r.what;
        if (r.atLeast) {
            for (int i = 0; i < r.n; i++) EXPECT_EQ(first[i], IntValue(i + 1)) << r.what;
            // No more than n fields may be written: a triple read as two leaves first[2] nil
            // although the tuple has a third field. The guard keeps the index inside the array
            // when n is 4.
            if (r.n < 4) {
                EXPECT_EQ(first[r.n], NIL_VALUE) << r.what;
            }
        }
    }
}

// A vector is read from a tuple of three fields (or more, for the AtLeast
// reads), each as it is in both units; the Numbers rule refuses a field
// that is nil or a reference.
TEST_F(NativeArgsTest, VectorReadsTakeThreeFieldsInBothUnits) {
    struct Row {
        const char* what;
        Word w;
        bool exact, atLeast, numbers;  // numbers: as the AtLeast read with Numbers
        std::int32_t x, z;             // the integer read of the first and third field
    } rows[] = {
        {"three integers", make(Val::tuple({250, -50, 100})), true, true, true, 250, 100},
        {"four integers", make(Val::tuple({1, 2, 3, 4})), false, true, true, 1, 3},
        {"two integers", make(Val::tuple({1, 2})), false, false, false, 0, 0},
        {"a nil field", make(Val::tuple({1, Val(), 3})), true, true, false, 1, 3},
        {"a reference field", make(Val::tuple({Val::tuple({1}), 2, 3})), true, true, false, 0, 3},
        {"nil", NIL_VALUE, false, false, false, 0, 0},
        {"-1", IntValue(-1), false, false, false, 0, 0},
        {"an integer", IntValue(7), false, false, false, 0, 0},
    };
    for (const Row& r : rows) {
        ScriptVector v{};
        EXPECT_EQ(checkVector(m(), r.w, &v), r.exact) << r.what;
        // The rows with a nil or a reference field are left out, since the x of a reference read
        // as an integer is not worth relying on.
        if (r.exact && r.numbers) {
            EXPECT_EQ(v.x, r.x) << r.what;
            EXPECT_EQ(v.z, r.z) << r.what;
        }
        ScriptVector least{};
        EXPECT_EQ(checkVectorAtLeast(m(), r.w, &least), r.atLeast) << r.what;
        if (r.atLeast) {
            // The third field is a number in each row taken here, so it can be compared even where
            // another field is not. Of four integers it is the third, 3, and not the last.
            EXPECT_EQ(least.z, r.z) << r.what;
        }
        ScriptVectorF f{};
        EXPECT_EQ(checkVectorAtLeast(m(), r.w, &f), r.atLeast) << r.what;
        if (r.atLeast) {
            Word fields[3];
            ASSERT_TRUE(checkTupleAtLeast(m(), r.w, 3, fields)) << r.what;
            // The float read converts nothing: an integer 100 comes out as the float with that
            // word's bits, not as 100.0f. Comparing bits also keeps this free of rounding and NaN
            // rules.
            EXPECT_EQ(std::bit_cast<Word>(f.z), std::bit_cast<Word>(rawFloat(fields[2]))) << r.what;
        }
        ScriptVector n{};
        // Numbers makes the read stricter about what the fields hold, not about how many there
        // are: (1, nil, 3) was taken above and is refused here, while four integers still pass.
        EXPECT_EQ(checkVectorAtLeast(m(), r.w, &n, VectorFields::Numbers), r.numbers) << r.what;
        // With the exact size as well, only the row of three integers is left.
        EXPECT_EQ(checkVector(m(), r.w, &n, VectorFields::Numbers), r.numbers && r.exact) << r.what;
    }
    // A nil field reads as -1, or as a NaN.
    ScriptVector v{};
    // Without the Numbers rule a nil field passes and becomes -1, as an integer -1 would.
    ASSERT_TRUE(checkVector(m(), make(Val::tuple({Val(), 0, 0})), &v));
    EXPECT_EQ(v.x, -1);
    ScriptVectorF f{};
    // The same nil read as a float is a NaN, which spreads through later arithmetic; the
    // neighbouring 0.5f is not affected.
    ASSERT_TRUE(checkVector(m(), make(Val::tuple({Val(), 0.5f, 0})), &f));
    EXPECT_TRUE(std::isnan(f.x));
    EXPECT_EQ(f.y, 0.5f);
}

// Each form takes the arguments off as the protocol has it and leaves one
// word, the answer, where they were.
TEST_F(NativeArgsTest, BothFormsLeaveOneWordWhereTheArgumentsWere) {
    using Answer = std::function<int(NativeArgs&)>;
    struct Row {
        const char* what;
        AnswerForm form;
        // Argument i is the integer 10 + i, so the expected values show which argument was used.
        int count;
        Answer answer;
        // The type by which the machine decodes the answer before it is compared with the expected
        // value.
        const char* type;
        Val expected;
    } rows[] = {
        {"in the slot", AnswerForm::InSlot, 3, [](NativeArgs& a) { return a.answerInt(9); }, "I",
         Val(9)},
        {"pushed", AnswerForm::Pushed, 3, [](NativeArgs& a) { return a.answerInt(9); }, "I",
         Val(9)},
        {"the first argument in the slot", AnswerForm::InSlot, 3,
         [](NativeArgs& a) { return a.answerFirst(); }, "I", Val(10)},
        {"the first argument pushed", AnswerForm::Pushed, 3,
         [](NativeArgs& a) { return a.answerFirst(); }, "I", Val(10)},
        {"a refusal", AnswerForm::Pushed, 2, [](NativeArgs& a) { return a.refuse(); }, "I", Val()},
        {"no arguments", AnswerForm::InSlot, 0, [](NativeArgs& a) { return a.answerInt(4); }, "I",
         Val(4)},
        {"a tuple in the slot", AnswerForm::InSlot, 2,
         [](NativeArgs& a) {
             // The arguments are swapped, 11 before 10, so an answer that merely left them in
             // place would not pass.
             return a.answerTuple({a.word(1), a.word(0)});
         },
         "[I I]", Val::tuple({11, 10})},
        {"a tuple pushed", AnswerForm::Pushed, 2,
         [](NativeArgs& a) {
             return a.answerTuple({a.word(1), a.word(0)});
         },
         "[I I]", Val::tuple({11, 10})},
        {"an allocated tuple pushed", AnswerForm::Pushed, 3,
         [](NativeArgs& a) {
             // Argument 2 is 12 and argument 1 is 11, plus one 12, so both fields are 12. This is
             // the form that takes an array and its length.
             const Word fields[2] = {a.word(2), IntValue(a.rawInt(1) + 1)};
             return a.answerTuple(fields, 2);
         },
         "[I I]", Val::tuple({12, 12})},
        {"a list in the slot", AnswerForm::InSlot, 2,
         [](NativeArgs& a) {
             ScriptListBuilder list(a.machine());
             // Words come out of the list in the order they were pushed, 10 and then 11. A push
             // reports a status, since it can fail.
             for (int i = 0; i < 2; i++) EXPECT_EQ(list.Push(a.word(i)), 0);
             return a.answer(list);
         },
         "[I r1]", Val::list({10, 11})},
        {"a list pushed", AnswerForm::Pushed, 1,
         [](NativeArgs& a) {
             ScriptListBuilder list(a.machine());
             EXPECT_EQ(list.Push(a.word(0)), 0);
             return a.answer(list);
         },
         "[I r1]", Val::list({10})},
        // A held word stays below what is built until the answer takes its
        // place.
        {"a held word under a tuple pushed", AnswerForm::Pushed, 2,
         [](NativeArgs& a) {
             EXPECT_EQ(a.hold(a.word(0)), 0);
             TupleAnswer t(a.machine());
             t.Add(a.word(1));
             // Close is given the number of fields added, here one; the held word below them must
             // not be counted.
             t.Close(1);
             return a.answer(t);
         },
         "[I]", Val::tuple({11})},
        {"a held word under a list in the slot", AnswerForm::InSlot, 2,
         [](NativeArgs& a) {
             EXPECT_EQ(a.hold(a.word(1)), 0);
             ScriptListBuilder list(a.machine());
             EXPECT_EQ(list.Push(a.word(0)), 0);
             return a.answer(list);
         },
         "[I r1]", Val::list({10})},
        {"a held word under a word", AnswerForm::InSlot, 3,
         [](NativeArgs& a) {
             // Two words are held, and the single answer has to replace both; a leftover would
             // show in the depth check below.
             EXPECT_EQ(a.hold(a.word(2)), 0);
             EXPECT_EQ(a.hold(a.word(1)), 0);
             return a.answerInt(3);
         },
         "I", Val(3)},
        {"a float", AnswerForm::InSlot, 1, [](NativeArgs& a) { return a.answerFloat(0.5f); }, "F",
         Val(0.5f)},
        {"a string pushed", AnswerForm::Pushed, 2,
         [](NativeArgs& a) { return a.answerString("crate"); }, "S", Val("crate")},
        {"a string in the slot", AnswerForm::InSlot, 2,
         [](NativeArgs& a) { return a.answerString(nullptr); }, "S", Val("")},
        {"a held word under a string pushed", AnswerForm::Pushed, 2,
         [](NativeArgs& a) {
             // Making the string must leave the held word in place until the answer takes over its
             // position.
             EXPECT_EQ(a.hold(a.word(0)), 0);
             return a.answerString("gem");
         },
         "S", Val("gem")},
        {"a tuple of strings in the slot", AnswerForm::InSlot, 1,
         [](NativeArgs& a) {
             TupleAnswer t(a.machine());
             // A string is added as a field like any other word, so Close counts two fields here.
             t.AddString("a");
             t.Add(a.word(0));
             t.Close(2);
             return a.answer(t);
         },
         "[S I]", Val::tuple({"a", 10})},
    };
    // The loop walks the stack through a whole call: a marker, the arguments, the reader taking
    // them off, the answer, and then the marker again.
    for (const Row& r : rows) {
        const int base = machine().depth();
        ASSERT_EQ(machine().push(IntValue(100)), 0);  // below the arguments
        for (int i = 0; i < r.count; i++) ASSERT_EQ(machine().push(IntValue(10 + i)), 0);
        NativeArgs a(m(), r.count, r.form);
        EXPECT_EQ(a.count(), r.count) << r.what;
        for (int i = 0; i < r.count; i++) EXPECT_EQ(a.word(i), IntValue(10 + i)) << r.what;
        // Reading one past the last argument gives nil and does not reach into the stack.
        EXPECT_EQ(a.word(r.count), NIL_VALUE) << r.what;
        // Without arguments there is no slot to reuse, so the in-slot form has to push its answer
        // as well.
        const bool inSlot = r.form == AnswerForm::InSlot && r.count > 0;
        // With three arguments the depth falls from base + 4 to base + 2 in the slot form, which
        // keeps one word for the answer, and to base + 1 in the pushed form.
        EXPECT_EQ(machine().depth(), base + 1 + (inSlot ? 1 : 0)) << r.what;
        EXPECT_EQ(r.answer(a), 0) << r.what;
        // Both forms end alike, with the marker and one answer above base, whatever was held or
        // built on the way.
        ASSERT_EQ(machine().depth(), base + 2) << r.what;
        EXPECT_EQ(machine().decode(machine().pop(), r.type), r.expected) << r.what;
        // Finding the marker intact shows that exactly the arguments were taken off, not a word
        // more.
        EXPECT_EQ(machine().pop(), IntValue(100)) << r.what;
    }
}

// A pushed answer that finds the stack full fails with the push's status;
// in the slot the same answer cannot fail.
TEST_F(NativeArgsTest, OnlyAPushedAnswerMeetsAFullStack) {
    const int base = machine().depth();
    // The limit leaves room for a single word above what is already there.
    machine().setStackLimit(base + 1);
    ASSERT_EQ(machine().push(IntValue(1)), 0);
    {
        // The stack is full, but the answer takes over the argument's own word and needs no room.
        NativeArgs a(m(), 1);
        EXPECT_EQ(a.answerInt(2), 0);
        EXPECT_EQ(machine().pop(), IntValue(2));
    }
    {
        // With no arguments there is no slot, so this answer has to be pushed.
        NativeArgs a(m(), 0);
        ASSERT_EQ(machine().push(IntValue(1)), 0);  // fills the stack
        EXPECT_NE(a.answerInt(2), 0);
        // The failed push must leave the stack as it was, with the 1 still on top.
        EXPECT_EQ(machine().pop(), IntValue(1));
    }
    // Room is given back, so that the low limit does not hinder what the fixture does afterwards.
    machine().setStackLimit(1 << 16);
}

}  // namespace
