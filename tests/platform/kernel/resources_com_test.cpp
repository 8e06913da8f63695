/*
 * Checks two kinds of registration: resources found by name and type, and classes found by id that
 * make reference-counted objects. The resource test goes from find to load to lock, then replaces
 * and removes the entry to see which handles and pointers outlive it. The COM test creates objects
 * of a small class whose count of live objects shows whether a refused or finished creation leaves
 * one behind. Each test takes back what it registered.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "kernel/com.h"
#include "kernel/faults.h"
#include "kernel/resources.h"
#include "win32/window.h"

namespace {

using namespace kern;

TEST(Resources, FoundByNameAndTypeWithoutRegardToCase) {
    addResource("Boom", "WAV", {1, 2, 3});
    Handle info = findResource(0, "BOOM", "wav");
    ASSERT_NE(info, 0u);
    // Module 0 and the program's own module lead to the same entry, and a repeated search gives
    // the same handle.
    EXPECT_EQ(findResource(win::moduleInstance(), "boom", "WAV"), info);
    EXPECT_EQ(findResource(0, "boom", "WAVE"), 0u) << "another type";
    EXPECT_EQ(findResource(0x12340, "boom", "WAV"), 0u) << "another module has none";
    EXPECT_EQ(sizeofResource(0, info), 3u);
    Handle data = loadResource(0, info);
    ASSERT_NE(data, 0u);
    const auto* p = static_cast<const std::uint8_t*>(lockResource(data));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[2], 3);

    // Replacing the entry keeps the old block where it was.
    addResource("boom", "wav", {9});
    EXPECT_EQ(p[2], 3);
    EXPECT_EQ(lockResource(data), nullptr) << "the old handles are gone";
    Handle again = findResource(0, "boom", "wav");
    EXPECT_EQ(sizeofResource(0, again), 1u);
    EXPECT_TRUE(removeResource("BOOM", "WAV"));
    EXPECT_EQ(findResource(0, "boom", "wav"), 0u);
    EXPECT_EQ(sizeofResource(0, again), 0u);
    EXPECT_EQ(loadResource(0, 0), 0u);
    EXPECT_EQ(findResource(0, nullptr, "WAV"), 0u);
}

// A class with one interface, counting its objects.
struct Thing : Unknown {
    static constexpr InterfaceId IID = 0x77;
    // Changed only by the constructor and destructor, so zero means that no object is left.
    static inline int live = 0;
    std::uint32_t refs = 1;
    Thing() { live++; }
    ~Thing() override { live--; }
    // A successful answer adds a reference for the caller. A refusal leaves out untouched, so the
    // null that the test expects after an unknown interface has to come from coCreateInstance.
    Result queryInterface(InterfaceId iid, void** out) override {
        if (iid != IID && iid != IFACE_UNKNOWN) return ERR_NO_INTERFACE;
        refs++;
        *out = this;
        return OK;
    }
    std::uint32_t addRef() override { return ++refs; }
    std::uint32_t release() override {
        // The count is kept in a local because the member no longer exists after the delete.
        const std::uint32_t left = --refs;
        if (left == 0) delete this;
        return left;
    }
    // The new object starts with one reference, held by this function. On success the query raises
    // it to 2 and the release leaves 1 for the caller; on refusal the release takes it from 1 to 0
    // and the object deletes itself.
    static Result make(InterfaceId iid, void** out) {
        auto* t = new Thing;
        Result r = t->queryInterface(iid, out);
        t->release();
        return r;
    }
};

TEST(Com, InstancesNeedStartUpAndARegisteredClass) {
    constexpr ClassId cls = 0x1234;
    registerClass(cls, Thing::make);
    // Starts out non-null so that a null found later must have been written by a call.
    void* out = reinterpret_cast<void*>(1);
    Result notStarted = ERR_FAIL;
    // A new thread has made no coInitialize call of its own, whatever the main thread did before.
    // The join comes before the result is read.
    std::thread([&] {
        notStarted = coCreateInstance(cls, nullptr, CONTEXT_INPROC_SERVER, Thing::IID, &out);
    }).join();
    EXPECT_EQ(notStarted, ERR_NOT_INITIALIZED);

    EXPECT_TRUE(succeeded(coInitialize(nullptr)));
    // A repeated start-up answers OK_FALSE but still counts as a call, hence the two
    // coUninitialize calls at the end.
    EXPECT_EQ(coInitialize(nullptr), OK_FALSE);
    struct Case {
        const char* what;
        ClassId cls;
        std::uint32_t context;
        InterfaceId iid;
        Result answer;
    } cases[] = {
        {"unknown class", 0x9999, CONTEXT_INPROC_SERVER, Thing::IID, ERR_CLASS_NOT_REGISTERED},
        {"no in-process context", cls, 4, Thing::IID, ERR_CLASS_NOT_REGISTERED},
        {"unknown interface", cls, CONTEXT_INPROC_SERVER, 0x78, ERR_NO_INTERFACE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(coCreateInstance(c.cls, nullptr, c.context, c.iid, &out), c.answer) << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
    }
    EXPECT_EQ(Thing::live, 0);

    Thing* t = nullptr;
    ASSERT_EQ(coCreateInstance(cls, nullptr, CONTEXT_INPROC_SERVER | CONTEXT_INPROC_HANDLER,
                               Thing::IID, reinterpret_cast<void**>(&t)),
              OK);
    EXPECT_EQ(Thing::live, 1);
    // A non-null second argument asks for aggregation, which is refused.
    EXPECT_EQ(coCreateInstance(cls, t, CONTEXT_INPROC_SERVER, Thing::IID, &out),
              ERR_NO_AGGREGATION);
    Thing* again = nullptr;
    // The query takes the count from 1 to 2, so the first release answers 1 and the second answers
    // 0 and deletes the object.
    ASSERT_EQ(queryAs(t, &again), OK);
    EXPECT_EQ(again->release(), 1u);
    EXPECT_EQ(t->release(), 0u);
    EXPECT_EQ(Thing::live, 0);

    // The class is still registered here, so ERR_FAIL can only come from the fault; once it is
    // unregistered, the answer changes.
    test::injectFault("coCreateInstance");
    EXPECT_EQ(coCreateInstance(cls, nullptr, CONTEXT_INPROC_SERVER, Thing::IID, &out), ERR_FAIL);
    unregisterClass(cls);
    EXPECT_EQ(coCreateInstance(cls, nullptr, CONTEXT_INPROC_SERVER, Thing::IID, &out),
              ERR_CLASS_NOT_REGISTERED);
    coUninitialize();
    coUninitialize();
}

}  // namespace
