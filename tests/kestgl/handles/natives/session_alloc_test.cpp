// Sessions whose engine objects cannot be had. The engine makes them with
// the non-throwing new; this program's replacement of it can be told to
// refuse one call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "support/module_support.h"

namespace {

int refuseCall = 0;  // refuse the n-th non-throwing new from now; 0: never

}  // namespace

void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (refuseCall > 0 && --refuseCall == 0) return nullptr;
    try {
        return ::operator new(n);
    } catch (...) {
        return nullptr;
    }
}

namespace {

using tark::Val;

class SessionAllocation : public testing_support::ModuleTest {
protected:
    void TearDown() override {
        refuseCall = 0;
        ModuleTest::TearDown();
    }
};

TEST_F(SessionAllocation, NoSessionWithoutItsRootAndNoneWithoutMemory) {
    const tark::Word channel = machine().defaultChannel();
    const int type = machine().typeId("OBJTYPE3D");
    struct Case {
        const char* native;
        std::vector<Val> args;
    } cases[] = {
        {"M3create", {Val::word(channel), 0, 0, 0, 0, 0}},
        {"MX3create", {Val::word(channel), 0, 0, 0, 0, 0}},
        {"MX3createSession", {Val::word(channel)}},
        {"M3initialize", {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The session is the first such allocation, its world root the second.
        refuseCall = 2;
        tark::CallResult noRoot = machine().call(c.native, c.args);
        EXPECT_EQ(refuseCall, 0) << c.native;
        EXPECT_TRUE(noRoot.ok()) << c.native << " " << noRoot.error;
        EXPECT_EQ(noRoot.word(), tark::NIL_VALUE) << c.native;

        refuseCall = 1;
        tark::CallResult noSession = machine().call(c.native, c.args);
        EXPECT_EQ(noSession.status, -1) << c.native;
        refuseCall = 0;
        EXPECT_EQ(machine().objectCount(type), 0) << c.native;
    }
    // No object was made, so the first session still takes system handle 0.
    tark::Root s = newSession();
    EXPECT_EQ(machine().objectValue(type, 0), s.word());
}

}  // namespace
