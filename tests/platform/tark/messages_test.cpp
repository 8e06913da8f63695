// Module messages, the main window and delivery by pump().
#include <set>
#include <thread>

#include "tark_support.h"
#include "win32/message.h"
#include "win32/window.h"

namespace tark_test {
namespace {

// Follows module messages from their numbers to their handlers. HostNewMessage gives out a number,
// HostSetMessageHandler ties a handler to it, and m.pump() takes posted messages off the queue and
// runs the handlers of those meant for the main window; messages for other windows go to their
// window procedures. Handlers and procedures here are plain functions, so they record their calls
// in two global lists, which SetUp empties before each test.
struct Delivery {
    Machine* m;
    Word a, b, wParam, lParam;
};
std::vector<std::pair<Word, Delivery>> g_delivered;  // (handler tag, call)

// A plain function pointer carries no state, so the template argument is what tells the recorded
// handlers apart.
template <Word Tag>
int handler(Machine* m, Word a, Word b, Word wParam, Word lParam) {
    g_delivered.push_back({Tag, {m, a, b, wParam, lParam}});
    return 0;
}

std::vector<std::uint32_t> g_procMessages;
std::int32_t recordingProc(win::Hwnd, std::uint32_t msg, std::uint32_t, std::int32_t) {
    g_procMessages.push_back(msg);
    return 0;
}

class TarkMessages : public TarkTest {
protected:
    void SetUp() override {
        g_delivered.clear();
        g_procMessages.clear();
    }
};

TEST_F(TarkMessages, NewMessagesAreDistinctAndClearOfSystemNumbers) {
    std::set<Word> seen;
    for (int i = 0; i < 5; i++) {
        Word msg = S->HostNewMessage();
        // 0xC000 to 0xFFFF is the range Windows gives to registered messages, above the system and
        // window class numbers.
        EXPECT_GE(msg, 0xC000u);
        EXPECT_LE(msg, 0xFFFFu);
        EXPECT_TRUE(seen.insert(msg).second);
    }
}

TEST_F(TarkMessages, MainWindowAndGenericClass) {
    win::Hwnd main = m.mainWindow();
    ASSERT_TRUE(win::isWindow(main));
    EXPECT_EQ(win::getParent(main), 0u);
    EXPECT_NE(win::windowClassName(main), "GenericClass");
    // The window belongs to the thread running the test, and pump() has to be called on that
    // thread.
    EXPECT_EQ(win::windowThread(main), win::currentThreadId());
    ASSERT_TRUE(win::classExists("GenericClass"));
    win::Hwnd popup = win::createWindow(0, "GenericClass", "full", win::STYLE_POPUP, 0, 0, 64, 48,
                                        0, 0, win::moduleInstance(), nullptr);
    ASSERT_NE(popup, 0u);
    EXPECT_TRUE(win::destroyWindow(popup));
}

TEST_F(TarkMessages, PostedFromAnotherThreadAndDeliveredInOrder) {
    Word msgA = S->HostNewMessage(), msgB = S->HostNewMessage();
    S->HostSetMessageHandler(msgA, handler<1>);
    S->HostSetMessageHandler(msgB, handler<2>);
    win::Hwnd main = m.mainWindow();
    std::thread poster([&] {
        for (Word i = 0; i < 3; i++)
            win::postMessage(main, msgA, 0xF7B94010u + i * 4, static_cast<std::int32_t>(i));
        win::postMessage(main, msgB, 8, -1);
    });
    // After the join all four messages are queued, so the counts below do not depend on timing.
    poster.join();
    EXPECT_TRUE(g_delivered.empty());  // nothing runs until the machine pumps
    EXPECT_EQ(m.pump(1), 1);
    EXPECT_EQ(g_delivered.size(), 1u);
    // pump(1) stopped after one message; without a limit the remaining three are handled.
    EXPECT_EQ(m.pump(), 3);
    ASSERT_EQ(g_delivered.size(), 4u);
    for (Word i = 0; i < 3; i++) {
        EXPECT_EQ(g_delivered[i].first, 1u);
        EXPECT_EQ(g_delivered[i].second.m, &m);
        EXPECT_EQ(g_delivered[i].second.a, 0u);
        EXPECT_EQ(g_delivered[i].second.b, 0u);
        EXPECT_EQ(g_delivered[i].second.wParam, 0xF7B94010u + i * 4);
        EXPECT_EQ(g_delivered[i].second.lParam, i);
    }
    EXPECT_EQ(g_delivered[3].first, 2u);
    // The signed -1 arrives as an unsigned word with all bits set.
    EXPECT_EQ(g_delivered[3].second.lParam, 0xFFFFFFFFu);
    EXPECT_EQ(m.pump(), 0);
}

TEST_F(TarkMessages, OtherMessagesGoToWindowProcedures) {
    Word msg = S->HostNewMessage();
    S->HostSetMessageHandler(msg, handler<1>);
    win::WindowClass wc;
    wc.proc = recordingProc;
    wc.name = "TarkTestRecording";
    // The class may still be registered from an earlier run of this test in the same process.
    if (!win::classExists(wc.name)) {
        ASSERT_TRUE(win::registerClass(wc));
    }
    win::Hwnd other = win::createWindow(0, wc.name, "", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ASSERT_NE(other, 0u);
    // Creating a window can already send messages to its procedure, so the list is emptied again
    // here.
    g_procMessages.clear();
    win::postMessage(other, msg, 1, 2);  // a module number, but not for the main window
    win::postMessage(m.mainWindow(), win::MSG_USER + 5, 0, 0);  // no handler
    // The count covers messages taken off the queue, including the one that no handler wanted.
    EXPECT_EQ(m.pump(), 2);
    EXPECT_TRUE(g_delivered.empty());
    ASSERT_EQ(g_procMessages.size(), 1u);
    EXPECT_EQ(g_procMessages[0], msg);
    win::destroyWindow(other);
}

TEST_F(TarkMessages, SentMessagesReachHandlersAndRemovedHandlersDoNot) {
    Word msg = S->HostNewMessage();
    S->HostSetMessageHandler(msg, handler<3>);
    // A sent message runs its handler at once, without a pump.
    win::sendMessage(m.mainWindow(), msg, 5, 6);
    ASSERT_EQ(g_delivered.size(), 1u);
    EXPECT_EQ(g_delivered[0].second.wParam, 5u);
    S->HostSetMessageHandler(msg, nullptr);
    win::postMessage(m.mainWindow(), msg, 7, 8);
    // With the handler removed the message is still taken and counted, but nothing is delivered.
    EXPECT_EQ(m.pump(), 1);
    EXPECT_EQ(g_delivered.size(), 1u);
}

TEST_F(TarkMessages, PumpOnAnotherThreadIsAFault) {
    // Starts at -1 so that the 0 checked below must have come from pump().
    int n = -1;
    std::thread t([&] { n = m.pump(); });
    t.join();
    EXPECT_EQ(n, 0);
    EXPECT_EQ(faultCount(), 1);
}

}  // namespace
}  // namespace tark_test
