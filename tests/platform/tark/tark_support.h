// A machine per test, and the means to register natives written in the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tark/machine.h"

namespace tark_test {

using tark::BLOCK_RAW;
using tark::BLOCK_TUPLE;
using tark::BlockHandle;
using tark::BlockRef;
using tark::FloatValue;
using tark::HandleOf;
using tark::HostServiceTable;
using tark::IntOf;
using tark::IntValue;
using tark::Machine;
using tark::NIL_VALUE;
using tark::Root;
using tark::Val;
using tark::Word;

// One native to register. argc is handed over as given and is not worked out from type, so the two
// must be kept in step by hand.
struct Entry {
    const char* name;
    tark::NativeFn fn;
    int argc;
    const char* type;
};

// Splits the entries into the parallel arrays the host service takes, so index i means the same
// native in each of them. The arrays live until the return; the answer is the service's own.
inline int registerGroup(Machine& m, const char* group, const std::vector<Entry>& entries) {
    std::vector<const char*> names, types;
    std::vector<Word> words;
    std::vector<int> counts;
    for (const Entry& e : entries) {
        names.push_back(e.name);
        words.push_back(static_cast<Word>(reinterpret_cast<std::uintptr_t>(e.fn)));
        counts.push_back(e.argc);
        types.push_back(e.type);
    }
    return m.services()->HostRegisterNatives(&m, group, static_cast<int>(entries.size()),
                                             names.data(), words.data(), counts.data(),
                                             types.data());
}

class TarkTest : public ::testing::Test {
protected:
    Machine m;
    // Built from m, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    tark::HostServiceTable* S = m.services();

    int faultCount() const { return static_cast<int>(m.faults().size()); }
    // Answers an empty text when there is no fault, so a test can compare without asking
    // faultCount first.
    std::string lastFault() const { return m.faults().empty() ? "" : m.faults().back(); }
    // Pushes a value and answers its word (left on the stack).
    Word pushed(const tark::Val& v) {
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
        // After a failed push the word answered is whatever was on top before.
        EXPECT_EQ(m.pushVal(v), 0);
        return m.peek(0);
    }
};

}  // namespace tark_test
