// Loading and unloading a module: what it registers, and the order at unload.
#include "tark_support.h"
#include "win32/message.h"

namespace tark_test {
namespace {

// A small module, as a real one is written: it keeps the machine and the
// table, registers a group, a type and a message, and makes one object.
struct FakeModule {
    // The entries and callbacks below are plain functions with no user pointer, so they share this
    // state through g_mod.
    Machine* machine = nullptr;
    HostServiceTable* table = nullptr;
    int type = 0;
    Word message = 0;
    std::vector<std::string> events;
} g_mod;

int fmNative(Machine* m) { return m->services()->HostPush(m, IntValue(3)); }

int fmDestroy(Machine*, Word, Word) {
    g_mod.events.push_back("destroy");
    return 0;
}

int fmHandler(Machine*, Word, Word, Word, Word) {
    g_mod.events.push_back("message");
    return 0;
}

int fmTexture(Machine*, const std::uint8_t*, int, int) { return 0; }

int fmLoad(Machine* m, HostServiceTable* t) {
    g_mod.machine = m;
    g_mod.table = t;
    t->TextureUpdateService = fmTexture;
    const char* names[] = {"fmThree", "FM_K"};
    // The rows run in parallel: a count of 0 or more makes the word a function address, -1 makes
    // it the constant's value.
    Word words[] = {static_cast<Word>(reinterpret_cast<std::uintptr_t>(fmNative)), IntValue(9)};
    int counts[] = {0, -1};
    const char* types[] = {"fun [] I", "I"};
    t->HostRegisterNatives(m, "Fake", 2, names, words, counts, types);
    g_mod.type = t->HostRegisterType(0, 0, fmDestroy, "FakeObj");
    g_mod.message = t->HostNewMessage();
    t->HostSetMessageHandler(g_mod.message, fmHandler);
    BlockHandle h = t->HostAllocBlock(m, 1, BLOCK_TUPLE);
    // Channel first, data above it: HostCreateObject takes both and leaves the data value, which
    // the HostPop removes so that loading ends at depth 0.
    t->HostPush(m, t->HostCurrentChannel(m, 0));
    t->HostPush(m, BlockRef(h));
    t->HostCreateObject(m, g_mod.type, 0x4000, -1, -1);
    t->HostPop(m);
    t->HostLog(0x10, "loaded\n");
    g_mod.events.push_back("load");
    return 0;
}

int fmFree() {
    g_mod.events.push_back("free");
    return 0;
}

class TarkModule : public TarkTest {
protected:
    // A machine that still holds the module records "destroy" and "free" when it goes, so events
    // of an earlier test must be wiped here.
    void SetUp() override { g_mod = FakeModule(); }
};

TEST_F(TarkModule, LoadHandsOverTheTable) {
    ASSERT_EQ(m.load(fmLoad, fmFree), 0);
    EXPECT_TRUE(m.moduleLoaded());
    EXPECT_EQ(g_mod.machine, &m);
    EXPECT_EQ(g_mod.table, S);
    EXPECT_EQ(S->TextureUpdateService, fmTexture);
    EXPECT_EQ(m.log().back().text, "loaded\n");
    auto r = m.call("fmThree", {});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.word(), IntValue(3));
    EXPECT_EQ(m.constant("FM_K"), IntValue(9));
    EXPECT_EQ(m.objectCount(g_mod.type), 1);
    EXPECT_EQ(m.load(fmLoad, fmFree), -1);  // one module at a time
    EXPECT_EQ(m.depth(), 0);
}

TEST_F(TarkModule, UnloadDestroysTheModulesObjectsBeforeItsFreeEntry) {
    // Registered outside fmLoad, so the type is not the module's and its object has to survive the
    // unload.
    int own = S->HostRegisterType(0, 0, nullptr, "NotTheModules");
    S->HostPush(&m, m.defaultChannel());
    S->HostPush(&m, IntValue(2));
    ASSERT_EQ(S->HostCreateObject(&m, own, 1, -1, -1), 0);
    m.pop();
    ASSERT_EQ(m.load(fmLoad, fmFree), 0);
    m.unload();
    EXPECT_FALSE(m.moduleLoaded());
    // fmDestroy is module code and may need what the free entry gives up, so it has to run first.
    EXPECT_EQ(g_mod.events, (std::vector<std::string>{"load", "destroy", "free"}));
    EXPECT_EQ(m.objectCount(g_mod.type), 0);
    EXPECT_EQ(m.objectCount(own), 1);
    // Nothing of the module is reachable any more.
    EXPECT_EQ(m.findNative("fmThree"), nullptr);
    EXPECT_TRUE(m.groups().empty());
    EXPECT_EQ(S->TextureUpdateService, nullptr);
    // The message number is still known here, but its handler must be gone: the events stay at the
    // three counted so far.
    win::postMessage(m.mainWindow(), g_mod.message, 0, 0);
    m.pump();
    EXPECT_EQ(g_mod.events.size(), 3u);
    // Loaded again, it gets back its type id.
    int before = g_mod.type;
    // fmLoad overwrites g_mod.type, hence the copy. The object handle 0x4000 is free again because
    // the unload destroyed its first owner.
    ASSERT_EQ(m.load(fmLoad, fmFree), 0);
    EXPECT_EQ(g_mod.type, before);
    EXPECT_EQ(m.objectCount(g_mod.type), 1);
}

// The machine has to die inside the test, so the fixture is not used and g_mod is reset by hand;
// it outlives the block and can be read afterwards.
TEST(TarkModuleLifetime, TheMachineUnloadsItsModuleWhenItGoes) {
    g_mod = FakeModule();
    {
        Machine m;
        ASSERT_EQ(m.load(fmLoad, fmFree), 0);
    }
    EXPECT_EQ(g_mod.events, (std::vector<std::string>{"load", "destroy", "free"}));
}

TEST_F(TarkModule, LoadFileErrors) {
    std::string error;
    EXPECT_FALSE(m.loadFile("/nonexistent/libnothing.so", "KestGL", &error));
    EXPECT_FALSE(error.empty());
    error.clear();
    // The C math library can be opened but has no such entry. The error must name the symbol
    // looked for, "TARKload" followed by the module name.
    EXPECT_FALSE(m.loadFile("libm.so.6", "KestGL", &error));
    EXPECT_NE(error.find("TARKloadKestGL"), std::string::npos) << error;
    EXPECT_FALSE(m.moduleLoaded());
}

}  // namespace
}  // namespace tark_test
