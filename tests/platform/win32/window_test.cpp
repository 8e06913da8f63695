/*
 * Checks the window layer: creating, destroying and reparenting windows, mapping coordinates,
 * resizing pixel stores, cursor lookup and message queues. Tests hang windows under the fixture's
 * host and watch what reaches the recording procedure. To act in the middle of a call, a test sets
 * the hook, which runs inside createWindow or destroyWindow before they return. Posted messages
 * take another path: they wait in the queue of the window's thread until getMessage or peekMessage
 * takes them out and dispatchMessage hands them to the procedure.
 */
#include <atomic>
#include <climits>
#include <thread>

#include "support/wait_support.h"
#include "window_support.h"

using namespace wintest;
using win::Hwnd;

namespace {

class WindowTree : public WindowTest {};

TEST_F(WindowTree, CreationSendsCreateSynchronouslyWithTheParameters) {
    int param = 0;
    win::CreateParams seen{};
    hook() = [&](Hwnd h, std::uint32_t msg, std::uint32_t, std::int32_t lp) -> std::int32_t {
        if (msg == win::MSG_CREATE) {
            // lParam carries the address of the parameters. They are copied out because the checks
            // run after createWindow has returned.
            seen = *reinterpret_cast<const win::CreateParams*>(static_cast<std::uintptr_t>(lp));
            win::setWindowLong(h, win::WINDOW_LONG_USERDATA, 1234);
        }
        return 0;
    };
    Hwnd h = win::createWindow(win::EXSTYLE_TOPMOST, kClass, "title", win::STYLE_CHILD, 3, 4, 30,
                               40, host, 0, win::moduleInstance(), &param);
    ASSERT_NE(h, 0u);
    // Exactly one message: creation sends nothing about size, showing or focus.
    EXPECT_EQ(messagesOf(h), std::vector<std::uint32_t>{win::MSG_CREATE});
    EXPECT_EQ(seen.param, &param);
    EXPECT_EQ(seen.parent, host);
    EXPECT_EQ(seen.x, 3);
    EXPECT_EQ(seen.y, 4);
    EXPECT_EQ(seen.width, 30);
    EXPECT_EQ(seen.height, 40);
    EXPECT_EQ(seen.style, win::STYLE_CHILD);
    EXPECT_EQ(seen.exStyle, win::EXSTYLE_TOPMOST);
    EXPECT_STREQ(seen.className, kClass);
    // The value stored during MSG_CREATE survives the rest of the creation, so a procedure can
    // attach its state there.
    EXPECT_EQ(win::getWindowLong(h, win::WINDOW_LONG_USERDATA), 1234);
    EXPECT_EQ(win::getParent(h), host);
    EXPECT_EQ(win::childWindows(host), std::vector<Hwnd>{h});
    EXPECT_EQ(win::windowTitle(h), "title");
    EXPECT_EQ(win::windowClassName(h), kClass);
    EXPECT_EQ(win::windowThread(h), win::currentThreadId());
}

TEST_F(WindowTree, CreateAnsweringMinusOneFailsTheCreation) {
    Hwnd made = 0;
    hook() = [&](Hwnd h, std::uint32_t msg, std::uint32_t, std::int32_t) -> std::int32_t {
        if (msg == win::MSG_CREATE) {
            // The handle is already valid inside the procedure, but the caller only gets 0, so it
            // is kept here for the checks below.
            made = h;
            return -1;
        }
        return 0;
    };
    EXPECT_EQ(child(host, 0, 0, 10, 10), 0u);
    ASSERT_NE(made, 0u);
    // A failed creation leaves neither a live handle nor an entry in the parent's list of
    // children.
    EXPECT_FALSE(win::isWindow(made));
    EXPECT_TRUE(win::childWindows(host).empty());
}

TEST_F(WindowTree, BadParentsAreRefused) {
    EXPECT_EQ(make(win::STYLE_CHILD, 0, 0, 10, 10, 0), 0u);
    Hwnd gone = child(host, 0, 0, 1, 1);
    ASSERT_TRUE(win::destroyWindow(gone));
    // A destroyed window, the nil value and a misaligned handle are refused alike.
    for (Hwnd parent : {gone, Hwnd{0xFFFFFFFFu}, Hwnd{host + 1}})
        EXPECT_EQ(make(win::STYLE_CHILD, 0, 0, 10, 10, parent), 0u) << parent;
    EXPECT_EQ(win::createWindow(0, "noSuchClass", "", 0, 0, 0, 1, 1, 0, 0, 0, nullptr), 0u);
    // A popup may have no parent.
    Hwnd popup = make(win::STYLE_POPUP, 0, 0, 10, 10, 0);
    EXPECT_NE(popup, 0u);
    // No host owns this popup, so TearDown would not take it along, and unregisterClass would fail
    // there.
    win::destroyWindow(popup);
}

TEST_F(WindowTree, DestroyingAParentDestroysChildrenAfterItsOwnDestroy) {
    Hwnd a = child(host, 0, 0, 10, 10);
    Hwnd b = child(a, 0, 0, 5, 5);
    Hwnd c = child(b, 0, 0, 2, 2);
    received().clear();
    ASSERT_TRUE(win::destroyWindow(a));
    std::vector<Hwnd> order;
    // Each window gets MSG_DESTROY before its children do, so the chain reports a, then b, then c.
    for (auto& r : received())
        if (r.message == win::MSG_DESTROY) order.push_back(r.window);
    EXPECT_EQ(order, (std::vector<Hwnd>{a, b, c}));
    for (Hwnd h : {a, b, c}) EXPECT_FALSE(win::isWindow(h));
    EXPECT_TRUE(win::childWindows(host).empty());
    EXPECT_FALSE(win::destroyWindow(a));
}

TEST_F(WindowTree, DestroyReentryIsRefusedAndChildrenMayGoFirst) {
    Hwnd a = child(host, 0, 0, 10, 10);
    Hwnd b = child(a, 0, 0, 5, 5);
    std::vector<bool> answers;
    hook() = [&](Hwnd h, std::uint32_t msg, std::uint32_t, std::int32_t) -> std::int32_t {
        // Destroying b from in here sends its MSG_DESTROY through this same hook, and the test on
        // h keeps that nested call from adding answers.
        if (msg == win::MSG_DESTROY && h == a) {
            answers.push_back(win::destroyWindow(a));  // re-entry
            answers.push_back(win::destroyWindow(b));  // the procedure takes a child itself
        }
        return 0;
    };
    ASSERT_TRUE(win::destroyWindow(a));
    // a is already being destroyed, so the inner call is refused. b goes normally, and the outer
    // destroy copes with a child that has vanished in the meantime.
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    EXPECT_FALSE(win::isWindow(b));
}

TEST_F(WindowTree, ClassCannotBeUnregisteredWhileWindowsExist) {
    Hwnd a = child(host, 0, 0, 1, 1);
    EXPECT_FALSE(win::unregisterClass(kClass, win::moduleInstance()));
    win::WindowClass again;
    again.proc = recordingProc;
    again.name = kClass;
    // The name is still taken, because the refused unregisterClass left the class in place.
    EXPECT_FALSE(win::registerClass(again));
    win::destroyWindow(a);
    EXPECT_FALSE(win::unregisterClass(kClass, win::moduleInstance()));  // host still there
    EXPECT_TRUE(win::classExists(kClass));
}

TEST_F(WindowTree, SetParentMovesTheWindowBetweenParents) {
    Hwnd p1 = child(host, 0, 0, 100, 100);
    Hwnd p2 = child(host, 200, 0, 100, 100);
    Hwnd c = child(p1, 10, 10, 5, 5);
    // setParent answers the previous parent on success and 0 on refusal.
    EXPECT_EQ(win::setParent(c, p2), p1);
    EXPECT_EQ(win::getParent(c), p2);
    EXPECT_TRUE(win::childWindows(p1).empty());
    EXPECT_EQ(win::childWindows(p2), std::vector<Hwnd>{c});
    win::Rect r;
    ASSERT_TRUE(win::getWindowRect(c, &r));
    EXPECT_EQ(r.left, 210);  // the position is now within p2
    // Cycles and bad handles are refused and change nothing.
    EXPECT_EQ(win::setParent(p2, c), 0u);
    EXPECT_EQ(win::setParent(c, c), 0u);
    EXPECT_EQ(win::setParent(c, 0xFFFFFFFFu), 0u);
    EXPECT_EQ(win::getParent(c), p2);
    // Destroying the old parent leaves the moved child alone.
    win::destroyWindow(p1);
    EXPECT_TRUE(win::isWindow(c));
    win::destroyWindow(p2);
    EXPECT_FALSE(win::isWindow(c));
}

TEST_F(WindowTree, ShowStateFollowsTheParents) {
    Hwnd a = make(win::STYLE_CHILD, 0, 0, 10, 10, host);
    Hwnd b = make(win::STYLE_CHILD, 0, 0, 5, 5, a);
    EXPECT_FALSE(win::isWindowVisible(a));
    // The answer tells whether the window was visible before, not whether the call worked, so
    // false is right for a hidden one.
    EXPECT_FALSE(win::showWindow(host, win::SHOW_SHOW));
    EXPECT_FALSE(win::showWindow(a, win::SHOW_NORMAL));
    EXPECT_TRUE(win::isWindowVisible(a));
    EXPECT_FALSE(win::isWindowVisible(b));
    EXPECT_FALSE(win::showWindow(b, win::SHOW_SHOW));
    EXPECT_TRUE(win::isWindowVisible(b));
    EXPECT_TRUE(win::showWindow(a, win::SHOW_HIDE));
    EXPECT_FALSE(win::isWindowVisible(b));
    // Hiding a leaves b's own style bit set. Visibility also depends on the parents, so b drops
    // out of sight without being changed.
    EXPECT_TRUE(win::getWindowLong(b, win::WINDOW_LONG_STYLE) & win::STYLE_VISIBLE);
    EXPECT_TRUE(win::updateWindow(b));
}

TEST_F(WindowTree, FocusAndForegroundAreStateOnly) {
    Hwnd a = child(host, 0, 0, 10, 10);
    Hwnd b = child(host, 0, 0, 10, 10);
    received().clear();
    // Clears the focus, so that the next call has a known previous window: none.
    win::setFocus(0);
    EXPECT_EQ(win::setFocus(a), 0u);
    EXPECT_EQ(win::setFocus(b), a);
    EXPECT_EQ(win::focusWindow(), b);
    // This 0 means refusal and the focus stays on b, whereas a plain 0 as argument would clear it.
    EXPECT_EQ(win::setFocus(0xFFFFFFFFu), 0u);
    EXPECT_EQ(win::focusWindow(), b);
    EXPECT_TRUE(win::setForegroundWindow(a));
    EXPECT_EQ(win::foregroundWindow(), a);
    EXPECT_TRUE(received().empty());  // no focus messages
    win::destroyWindow(b);
    EXPECT_EQ(win::focusWindow(), 0u);
}

class Geometry : public WindowTest {};

TEST_F(Geometry, ClientPointsMapToTheParent) {
    Hwnd c = child(host, 100, 50, 20, 20);
    win::Point p{5, 7};
    // A child's position is an offset within its parent: 5 + 100 = 105 and 7 + 50 = 57.
    ASSERT_TRUE(win::mapWindowPoints(c, host, &p, 1));
    EXPECT_EQ(p.x, 105);
    EXPECT_EQ(p.y, 57);
    // The same through the screen, with the host itself placed on it.
    win::moveWindow(host, 30, 40, 640, 480, true);
    win::Point q{5, 7};
    // The host's place is added as well: 105 + 30 = 135 and 57 + 40 = 97.
    ASSERT_TRUE(win::clientToScreen(c, &q));
    EXPECT_EQ(q.x, 135);
    EXPECT_EQ(q.y, 97);
    ASSERT_TRUE(win::screenToClient(host, &q));
    EXPECT_EQ(q.x, 105);
    EXPECT_EQ(q.y, 57);
    // Nested children add up; mapping back inverts.
    Hwnd g = child(c, 2, 3, 5, 5);
    win::Point pts[2] = {{0, 0}, {-1, 1}};
    // Both levels add up for g's corner: 100 + 2 = 102 and 50 + 3 = 53. The second point lies
    // outside g and maps all the same.
    ASSERT_TRUE(win::mapWindowPoints(g, host, pts, 2));
    EXPECT_EQ(pts[0].x, 102);
    EXPECT_EQ(pts[0].y, 53);
    EXPECT_EQ(pts[1].x, 101);
    EXPECT_EQ(pts[1].y, 54);
    ASSERT_TRUE(win::mapWindowPoints(host, g, pts, 2));
    EXPECT_EQ(pts[1].x, -1);
    EXPECT_EQ(pts[1].y, 1);
}

TEST_F(Geometry, ExtremePositionsWrapInsteadOfOverflowing) {
    Hwnd a = child(host, INT_MAX, INT_MIN, 10, 10);
    Hwnd b = child(a, INT_MAX, INT_MAX, 10, 10);
    win::Point p{INT_MAX, INT_MIN};
    // Sums wrap modulo 2^32. For x, three times INT_MAX is 3 * 2^31 - 3, which wraps to 2^31 - 3,
    // or INT_MAX - 2. For y, INT_MIN + INT_MAX + INT_MIN wraps to INT_MAX. Wrapping loses nothing,
    // so mapping back restores the point exactly.
    ASSERT_TRUE(win::mapWindowPoints(b, host, &p, 1));
    EXPECT_EQ(p.x, INT_MAX - 2);
    EXPECT_EQ(p.y, INT_MAX);
    ASSERT_TRUE(win::mapWindowPoints(host, b, &p, 1));
    EXPECT_EQ(p.x, INT_MAX);
    EXPECT_EQ(p.y, INT_MIN);
    win::Rect r;
    EXPECT_TRUE(win::getWindowRect(b, &r));
    EXPECT_EQ(win::windowFromPoint({INT_MAX, INT_MAX}), 0u);
}

TEST_F(Geometry, PopupsArePlacedOnTheScreen) {
    win::moveWindow(host, 30, 40, 640, 480, true);
    win::Rect r{0, 0, 800, 600};
    std::uint32_t style = win::STYLE_POPUP | win::STYLE_CLIPSIBLINGS | win::STYLE_CLIPCHILDREN;
    std::uint32_t ex = win::EXSTYLE_APPWINDOW | win::EXSTYLE_TOPMOST;
    // With these styles the window has no frame, so the outer size equals the client size.
    ASSERT_TRUE(win::adjustWindowRect(&r, style, false, ex));
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 600);
    Hwnd popup = win::createWindow(ex, kClass, "popup", style, 0, 0, r.right - r.left,
                                   r.bottom - r.top, host, 0, win::moduleInstance(), nullptr);
    ASSERT_NE(popup, 0u);
    win::Rect wr;
    // The host is passed as parent and sits at (30, 40), yet the popup's position counts from the
    // screen origin. Seen from the host it is therefore at (-30, -40).
    ASSERT_TRUE(win::getWindowRect(popup, &wr));
    EXPECT_EQ(wr.left, 0);
    EXPECT_EQ(wr.top, 0);
    win::Point p{0, 0};
    ASSERT_TRUE(win::mapWindowPoints(popup, host, &p, 1));
    EXPECT_EQ(p.x, -30);
    EXPECT_EQ(p.y, -40);
    // Owned by its parent: destroyed with it.
    win::destroyWindow(host);
    EXPECT_FALSE(win::isWindow(popup));
    // Leaves TearDown a live host to destroy in place of the one that went above.
    host = make(0, 0, 0, 640, 480, 0);
}

TEST_F(Geometry, MoveWindowResizesTheClientStore) {
    Hwnd c = child(host, 0, 0, 4, 3);
    win::ClientPixels px;
    ASSERT_TRUE(win::readClientPixels(c, &px));
    EXPECT_EQ(px.width, 4);
    EXPECT_EQ(px.height, 3);
    // The store has 3 bytes per pixel and no padding between rows, and starts zeroed: 4 * 3 * 3 =
    // 36 bytes.
    EXPECT_EQ(px.bgr, std::vector<std::uint8_t>(4 * 3 * 3, 0));
    win::fillClientPixels(c, 0x0000FF);  // red
    EXPECT_EQ(win::clientPixel(c, 3, 2), 0x0000FF);
    std::vector<std::pair<int, int>> sizes;
    // Static, so that the lambda can reach it without a capture. It points at a local, and the
    // observer is a local too, so the observer has to be removed before the test ends.
    static std::vector<std::pair<int, int>>* seen;
    seen = &sizes;
    win::WindowObserver observer{[](Hwnd, int w, int h) { seen->push_back({w, h}); }, nullptr};
    win::addWindowObserver(&observer);

    ASSERT_TRUE(win::moveWindow(c, 10, 20, 6, 5, true));
    win::Rect r;
    ASSERT_TRUE(win::getClientRect(c, &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 6);
    EXPECT_EQ(r.bottom, 5);
    ASSERT_TRUE(win::readClientPixels(c, &px));
    EXPECT_EQ(px.width, 6);
    EXPECT_EQ(px.height, 5);
    EXPECT_EQ(win::clientPixel(c, 3, 2), 0x0000FF);  // kept
    EXPECT_EQ(win::clientPixel(c, 4, 2), 0);         // newly exposed
    EXPECT_EQ(win::clientPixel(c, 0, 3), 0);
    // -1 marks a point outside the area and cannot be confused with a black pixel, which is 0.
    EXPECT_EQ(win::clientPixel(c, 6, 0), -1);

    ASSERT_TRUE(win::moveWindow(c, 0, 0, 6, 5, true));  // moved, same size
    ASSERT_TRUE(win::moveWindow(c, 0, 0, 0, 5, true));  // rows of no pixels
    ASSERT_TRUE(win::readClientPixels(c, &px));
    EXPECT_TRUE(px.bgr.empty());
    ASSERT_TRUE(win::moveWindow(c, 0, 0, -3, 0, true));
    ASSERT_TRUE(win::getClientRect(c, &r));
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(r.bottom, 0);
    ASSERT_TRUE(win::readClientPixels(c, &px));
    EXPECT_TRUE(px.bgr.empty());
    win::removeWindowObserver(&observer);
    // Four moves give three entries: the one that kept the size is not reported, and a width of -3
    // arrives as 0.
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{6, 5}, {0, 5}, {0, 0}}));
}

class Cursor : public WindowTest {};

TEST_F(Cursor, WindowFromPointFindsTheDeepestShownWindow) {
    // The host starts hidden, and the search would find none of its children while it stays so.
    win::showWindow(host, win::SHOW_SHOW);
    Hwnd a = child(host, 100, 50, 200, 100);
    Hwnd b = child(a, 10, 10, 20, 20);
    // Covers the whole host and comes after a, yet the search must pass it over because it is not
    // shown.
    Hwnd hidden = make(win::STYLE_CHILD, 0, 0, 640, 480, host);
    Hwnd over = child(host, 250, 50, 100, 100);  // later sibling, above a
    struct Case {
        int x, y;
        Hwnd expected;
    } cases[] = {
        {0, 0, host}, {100, 50, a},    {115, 65, b}, {129, 79, b},
        {130, 80, a}, {260, 60, over}, {640, 0, 0},  {-1, 10, 0},
    };
    // b spans 110 to 129 across and 60 to 79 down, so (129, 79) is its last pixel and (130, 80)
    // falls to a. At (260, 60) both a and over match, and the later sibling wins.
    for (const Case& c : cases)
        EXPECT_EQ(win::windowFromPoint({c.x, c.y}), c.expected) << c.x << "," << c.y;
    // Tests one window in screen coordinates, whether or not it is shown. The point (5, 5) would
    // be inside b only if it were a client point.
    EXPECT_TRUE(win::windowContainsPoint(hidden, {5, 5}));
    EXPECT_FALSE(win::windowContainsPoint(b, {5, 5}));

    // A topmost popup covers every other window.
    Hwnd popup =
        win::createWindow(win::EXSTYLE_TOPMOST, kClass, "", win::STYLE_POPUP | win::STYLE_VISIBLE,
                          110, 60, 10, 10, host, 0, 0, nullptr);
    EXPECT_EQ(win::windowFromPoint({115, 65}), popup);
    win::Point cursor;
    ASSERT_TRUE(win::setCursorPos(115, 65));
    ASSERT_TRUE(win::getCursorPos(&cursor));
    EXPECT_EQ(cursor.x, 115);
    EXPECT_EQ(cursor.y, 65);
}

TEST_F(Cursor, ClassCursorIsClassWide) {
    win::Hcursor arrow = win::loadCursor(0, win::CURSOR_ARROW);
    EXPECT_NE(arrow, 0u);
    EXPECT_EQ(win::loadCursor(0, win::CURSOR_ARROW), arrow);
    EXPECT_EQ(win::loadCursor(0, 12345), 0u);
    Hwnd a = child(host, 0, 0, 1, 1);
    EXPECT_EQ(static_cast<win::Hcursor>(win::getClassLong(a, win::CLASS_LONG_CURSOR)), arrow);
    EXPECT_EQ(static_cast<win::Hcursor>(win::setClassLong(a, win::CLASS_LONG_CURSOR, 0x5554)),
              arrow);
    // Set through a but read through host, because the value belongs to the class they share.
    EXPECT_EQ(win::getClassLong(host, win::CLASS_LONG_CURSOR), 0x5554);
    EXPECT_EQ(win::getClassLong(a, -99), 0);
}

class Queue : public WindowTest {};

TEST_F(Queue, PostsFromAnotherThreadArriveInOrder) {
    Hwnd a = child(host, 0, 0, 1, 1);
    constexpr int kCount = 200;
    std::thread poster([&] {
        for (int i = 0; i < kCount; ++i) win::postMessage(a, win::MSG_USER + 1, i, -i);
    });
    // Joining first makes the count exact. The posts land in the queue of the thread that owns the
    // window, not in the poster's.
    poster.join();
    EXPECT_EQ(win::queuedMessages(win::currentThreadId()), static_cast<std::size_t>(kCount));
    received().clear();
    win::Message m;
    for (int i = 0; i < kCount; ++i) {
        ASSERT_TRUE(win::getMessage(&m, 0, 0, 0));
        EXPECT_EQ(m.window, a);
        EXPECT_EQ(m.wParam, static_cast<std::uint32_t>(i));
        EXPECT_EQ(m.lParam, -i);
        win::translateMessage(m);
        win::dispatchMessage(m);
    }
    EXPECT_EQ(received().size(), static_cast<std::size_t>(kCount));
    EXPECT_FALSE(win::peekMessage(&m, 0, 0, 0, win::PEEK_REMOVE));
}

TEST_F(Queue, WaitingThreadWakesAndQuitEndsTheLoop) {
    std::atomic<std::uint32_t> tid{0};
    std::atomic<int> got{0};
    std::thread worker([&] {
        // The queue has to exist before tid is published, because the test thread posts as soon as
        // it sees a nonzero id.
        win::ensureQueue();
        tid = win::currentThreadId();
        win::Message m;
        while (win::getMessage(&m, 0, 0, 0)) got++;
        // getMessage answers false for MSG_QUIT but still fills m, whose wParam carries the exit
        // code.
        EXPECT_EQ(m.wParam, 3u);
    });
    EXPECT_TRUE(testing_support::WaitUntil([&] { return tid != 0; }));
    EXPECT_TRUE(win::postThreadMessage(tid, win::MSG_USER, 0, 0));
    EXPECT_TRUE(win::postThreadMessage(tid, win::MSG_QUIT, 3, 0));
    worker.join();
    // Only the MSG_USER is counted, since the quit ends the loop before the increment.
    EXPECT_EQ(got, 1);
    EXPECT_FALSE(win::postThreadMessage(0x7FFFFFF0u, win::MSG_QUIT, 0, 0));

    win::postQuitMessage(9);
    win::Message m;
    EXPECT_FALSE(win::getMessage(&m, 0, 0, 0));
    EXPECT_EQ(m.message, win::MSG_QUIT);
    EXPECT_EQ(m.wParam, 9u);
}

TEST_F(Queue, MessagesForADestroyedWindowAreNotDelivered) {
    Hwnd a = child(host, 0, 0, 1, 1);
    win::postMessage(a, win::MSG_PAINT, 0, 0);
    win::destroyWindow(a);
    EXPECT_FALSE(win::postMessage(a, win::MSG_PAINT, 0, 0));
    received().clear();
    win::Message m;
    // The message posted before the destruction is still queued and is taken out normally. It is
    // dispatchMessage that finds the window gone and answers 0 without calling the procedure.
    ASSERT_TRUE(win::peekMessage(&m, 0, 0, 0, win::PEEK_REMOVE));
    EXPECT_EQ(win::dispatchMessage(m), 0);
    EXPECT_TRUE(received().empty());
}

}  // namespace
