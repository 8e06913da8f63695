// A native's row makes the reader its body gets: with the row's count, in
// the row's answer form, over the arguments as the machine left them.
#include "host/native_table.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/module_support.h"

namespace {

using tark::IntValue;

// What the body saw of its reader, and the stack's depth then.
struct Seen {
    int count = -1;
    Word words[NativeArgs::kMaxArgs] = {};
    int depth = -1;
};
Seen gSeen;
tark::Machine* gTestMachine = nullptr;

int recordArgs(NativeArgs& a) {
    gSeen.count = a.count();
    for (int i = 0; i < a.count(); i++) gSeen.words[i] = a.word(i);
    gSeen.depth = gTestMachine->depth();
    return a.answerInt(a.count());
}

template <int... N>
std::vector<NativeRow> rowsOfEveryCount(std::integer_sequence<int, N...>) {
    return {native<recordArgs, N>("in the slot", "I")...,
            native<recordArgs, N, AnswerForm::Pushed>("pushed", "I")...};
}

class NativeRows : public testing_support::ModuleTest {};

TEST_F(NativeRows, TheReaderTakesTheRowsCountInTheRowsForm) {
    gTestMachine = &machine();
    const std::vector<NativeRow> rows =
        rowsOfEveryCount(std::make_integer_sequence<int, NativeArgs::kMaxArgs + 1>());
    ASSERT_EQ(rows.size(), 2u * (NativeArgs::kMaxArgs + 1));
    for (std::size_t k = 0; k < rows.size(); k++) {
        const NativeRow& r = rows[k];
        const bool pushed = k > NativeArgs::kMaxArgs;
        const std::string what = std::string(r.name) + " of " + std::to_string(r.argc);
        EXPECT_EQ(r.argc, static_cast<int>(k % (NativeArgs::kMaxArgs + 1))) << what;
        EXPECT_EQ(r.word, 0u) << what;
        EXPECT_STREQ(r.type, "I") << what;
        gSeen = Seen{};
        const int base = machine().depth();
        ASSERT_EQ(machine().push(IntValue(100)), 0);  // below the arguments
        for (int i = 0; i < r.argc; i++) ASSERT_EQ(machine().push(IntValue(10 + i)), 0);
        EXPECT_EQ(r.fn(&machine()), 0) << what;
        EXPECT_EQ(gSeen.count, r.argc) << what;
        for (int i = 0; i < r.argc; i++) EXPECT_EQ(gSeen.words[i], IntValue(10 + i)) << what;
        // In the slot the first argument stays while the body runs; without
        // arguments the answer is always pushed.
        const bool inSlot = !pushed && r.argc > 0;
        EXPECT_EQ(gSeen.depth, base + 1 + (inSlot ? 1 : 0)) << what;
        ASSERT_EQ(machine().depth(), base + 2) << what;
        EXPECT_EQ(machine().pop(), IntValue(r.argc)) << what;
        EXPECT_EQ(machine().pop(), IntValue(100)) << what;
    }
    gTestMachine = nullptr;
}

}  // namespace
