/*
 * Checks handles from the outside: the values handed out, what a released handle answers, and how
 * window and drawing calls react to bad ones. Two tests collect handles in a set, release them,
 * and require that none comes back or still names anything. The last test crosses tables of calls
 * with a table of bad handles, so covering another call takes one more entry with a lambda that
 * tells whether it failed. Live objects are kept beside the dead ones to show that the refused
 * calls left them alone.
 */
#include <functional>
#include <set>

#include "win32/gdi.h"
#include "window_support.h"

using namespace wintest;
using win::Handle;

namespace {

class Handles : public WindowTest {};

TEST_F(Handles, AreNonzeroAlignedNeverNilAndNeverReused) {
    // Outlives the rounds and is never cleared, so a handle from round 0 that came back in round 2
    // would fail the insert.
    std::set<Handle> seen;
    std::uint8_t mem[12];
    for (int round = 0; round < 3; ++round) {
        win::Hwnd w = child(host, 0, 0, 1, 1);
        gdi::Hdc dc = gdi::getDC(w);
        gdi::Hdc mdc = gdi::createCompatibleDC(0);
        gdi::Hbitmap bm = gdi::createDibBitmap({2, 2, 24, 6}, mem);
        gdi::Hpen pen = gdi::createPen(gdi::PEN_SOLID, 1, 0);
        for (Handle h : {w, dc, mdc, bm, pen}) {
            EXPECT_NE(h, 0u);
            EXPECT_NE(h, 0xFFFFFFFFu);
            // The two low bits are clear, which is why adding 1 to a live handle makes a bad one
            // in the last test.
            EXPECT_EQ(h & 3u, 0u);
            EXPECT_TRUE(seen.insert(h).second) << "reused " << h;
        }
        EXPECT_EQ(win::handleKind(w), win::HandleKind::Window);
        EXPECT_EQ(win::handleKind(dc), win::HandleKind::DeviceContext);
        EXPECT_EQ(win::handleKind(bm), win::HandleKind::Bitmap);
        // Each kind goes back through its own call, and the context before its window, since
        // destroying the window would end the context too.
        gdi::releaseDC(w, dc);
        gdi::deleteDC(mdc);
        gdi::deleteObject(bm);
        gdi::deleteObject(pen);
        win::destroyWindow(w);
        for (Handle h : {w, dc, mdc, bm, pen}) EXPECT_EQ(win::handleKind(h), win::HandleKind::None);
    }
}

// A long run of opens and closes reuses slots, yet no released handle ever
// names the object made after it.
TEST_F(Handles, ReleasedHandlesStayDeadWhileTheirSlotsAreReused) {
    std::set<Handle> released;
    int objects[2];
    // Taken before the loop and looked up after it, to show that heavy reuse leaves a live entry
    // alone. It points at the other element, so a mix-up would give the wrong address.
    Handle kept = win::newHandle(win::HandleKind::Other, &objects[1]);
    for (int i = 0; i < 5000; ++i) {
        Handle h = win::newHandle(win::HandleKind::Other, &objects[0]);
        ASSERT_NE(h, 0u);
        ASSERT_TRUE(released.insert(h).second) << "handed out again: " << h;
        ASSERT_EQ(win::lookup<int>(h, win::HandleKind::Other), &objects[0]);
        win::releaseHandle(h);
        win::releaseHandle(h);  // a second release changes nothing
    }
    // Checked again once the loop is over, because a dead handle could only come back to life
    // through a later one taking its slot.
    for (Handle h : released) ASSERT_EQ(win::handleKind(h), win::HandleKind::None) << h;
    EXPECT_EQ(win::lookup<int>(kept, win::HandleKind::Other), &objects[1]);
    win::releaseHandle(kept);
}

// Every call given a bad handle answers its failure value.
TEST_F(Handles, BadHandlesGetTheFailureAnswer) {
    win::Hwnd live = child(host, 0, 0, 4, 4);
    gdi::Hdc liveDC = gdi::getDC(live);
    gdi::Hdc memDC = gdi::createCompatibleDC(0);
    std::uint8_t mem[48];
    gdi::Hbitmap liveBitmap = gdi::createDibBitmap({4, 4, 24, 12}, mem);

    // These handles were all valid once, so they are aligned and in range, and only their age
    // gives them away.
    win::Hwnd deadWindow = child(host, 0, 0, 1, 1);
    gdi::Hdc deadDC = gdi::getDC(deadWindow);
    gdi::Hdc deadMemDC = gdi::createCompatibleDC(0);
    gdi::Hbitmap deadBitmap = gdi::createDibBitmap({4, 4, 24, 12}, mem);
    gdi::releaseDC(deadWindow, deadDC);
    gdi::deleteDC(deadMemDC);
    gdi::deleteObject(deadBitmap);
    win::destroyWindow(deadWindow);

    struct Bad {
        const char* what;
        Handle h;
        bool zero;
    };
    // Handles are multiples of 4, so live + 1 is misaligned, while 0x7FFFFFF0 is aligned and is
    // bad for a different reason.
    const Bad bad[] = {
        {"zero", 0, true},
        {"nil", 0xFFFFFFFFu, false},
        {"misaligned", live + 1, false},
        {"beyond the table", 0x7FFFFFF0u, false},
        {"stale window", deadWindow, false},
        {"stale window dc", deadDC, false},
        {"stale memory dc", deadMemDC, false},
        {"stale bitmap", deadBitmap, false},
    };
    win::Point pt{0, 0};
    win::Rect rect;
    win::ClientPixels px;
    gdi::ColorEntry colours[256];
    gdi::BitmapInfo info;
    // Calls that take a window; `zero` marks those where 0 means something else.
    struct Call {
        const char* name;
        // Makes the call with the given handle and returns true if it gave its failure answer,
        // which is false, 0 or -1 depending on the call.
        std::function<bool(Handle)> failed;
        // Excuses the call from the null handle only; the other bad values are still tried.
        bool zeroIsValid;
    };
    // Each lambda pairs the handle under test with good values for the other arguments, so that a
    // failure comes from the handle. showWindow also answers false for a window that was merely
    // hidden, so its entry checks visibility as well.
    const std::vector<Call> windowCalls = {
        {"isWindow", [](Handle h) { return !win::isWindow(h); }, false},
        {"destroyWindow", [](Handle h) { return !win::destroyWindow(h); }, false},
        {"getParent", [](Handle h) { return win::getParent(h) == 0; }, false},
        {"setParent", [&](Handle h) { return win::setParent(h, host) == 0; }, false},
        {"setParent as parent", [&](Handle h) { return win::setParent(live, h) == 0; }, true},
        {"showWindow",
         [](Handle h) { return !win::showWindow(h, win::SHOW_SHOW) && !win::isWindowVisible(h); },
         false},
        {"updateWindow", [](Handle h) { return !win::updateWindow(h); }, false},
        {"moveWindow", [](Handle h) { return !win::moveWindow(h, 0, 0, 5, 5, true); }, false},
        {"getClientRect", [&](Handle h) { return !win::getClientRect(h, &rect); }, false},
        {"getWindowRect", [&](Handle h) { return !win::getWindowRect(h, &rect); }, false},
        {"clientToScreen", [&](Handle h) { return !win::clientToScreen(h, &pt); }, false},
        {"screenToClient", [&](Handle h) { return !win::screenToClient(h, &pt); }, false},
        {"mapWindowPoints from", [&](Handle h) { return !win::mapWindowPoints(h, live, &pt, 1); },
         true},
        {"mapWindowPoints to", [&](Handle h) { return !win::mapWindowPoints(live, h, &pt, 1); },
         true},
        {"getWindowLong",
         [](Handle h) { return win::getWindowLong(h, win::WINDOW_LONG_USERDATA) == 0; }, false},
        {"setWindowLong",
         [](Handle h) { return win::setWindowLong(h, win::WINDOW_LONG_USERDATA, 5) == 0; }, false},
        {"sendMessage", [](Handle h) { return win::sendMessage(h, win::MSG_USER, 0, 0) == 0; },
         false},
        {"postMessage", [](Handle h) { return !win::postMessage(h, win::MSG_USER, 0, 0); }, false},
        {"windowThread", [](Handle h) { return win::windowThread(h) == 0; }, false},
        {"readClientPixels", [&](Handle h) { return !win::readClientPixels(h, &px); }, false},
        {"clientPixel", [](Handle h) { return win::clientPixel(h, 0, 0) == -1; }, false},
        {"setForegroundWindow", [](Handle h) { return !win::setForegroundWindow(h); }, false},
        {"setFocus", [](Handle h) { return win::setFocus(h) == 0; }, true},
        {"getClassLong", [](Handle h) { return win::getClassLong(h, win::CLASS_LONG_CURSOR) == 0; },
         false},
        {"setClassLong",
         [](Handle h) { return win::setClassLong(h, win::CLASS_LONG_CURSOR, 8) == 0; }, false},
        {"createWindow under",
         [this](Handle h) { return make(win::STYLE_CHILD, 0, 0, 1, 1, h) == 0; }, false},
        {"getDC", [](Handle h) { return gdi::getDC(h) == 0; }, false},
        {"releaseDC window", [&](Handle h) { return !gdi::releaseDC(h, liveDC); }, false},
    };
    // createCompatibleDC is the one entry here that accepts 0, which asks for a context without a
    // model. bitBlt is tried from both ends, with liveDC as the good partner.
    const std::vector<Call> dcCalls = {
        {"releaseDC", [&](Handle h) { return !gdi::releaseDC(live, h); }, false},
        {"deleteDC", [](Handle h) { return !gdi::deleteDC(h); }, false},
        {"windowFromDC", [](Handle h) { return gdi::windowFromDC(h) == 0; }, false},
        {"isMemoryDC", [](Handle h) { return !gdi::isMemoryDC(h); }, false},
        {"createCompatibleDC", [](Handle h) { return gdi::createCompatibleDC(h) == 0; }, true},
        {"selectObject into", [&](Handle h) { return gdi::selectObject(h, liveBitmap) == 0; },
         false},
        {"getCurrentObject",
         [](Handle h) { return gdi::getCurrentObject(h, win::HandleKind::Bitmap) == 0; }, false},
        {"getDIBColorTable",
         [&](Handle h) { return gdi::getDIBColorTable(h, 0, 256, colours) == 0; }, false},
        {"setDIBColorTable",
         [&](Handle h) { return gdi::setDIBColorTable(h, 0, 256, colours) == 0; }, false},
        {"bitBlt to",
         [&](Handle h) { return !gdi::bitBlt(h, 0, 0, 1, 1, liveDC, 0, 0, gdi::ROP_SRCCOPY); },
         false},
        {"bitBlt from",
         [&](Handle h) { return !gdi::bitBlt(liveDC, 0, 0, 1, 1, h, 0, 0, gdi::ROP_SRCCOPY); },
         false},
    };
    // Null fails in all three, so selecting 0 is not a way to deselect an object.
    const std::vector<Call> objectCalls = {
        {"deleteObject", [](Handle h) { return !gdi::deleteObject(h); }, false},
        {"selectObject", [&](Handle h) { return gdi::selectObject(memDC, h) == 0; }, false},
        {"getBitmapInfo", [&](Handle h) { return !gdi::getBitmapInfo(h, &info); }, false},
    };
    // Runs each call on the bad values, then on live handles of other kinds. The caller names
    // those for each table, because liveDC is wrong for windowCalls but is just what dcCalls
    // wants.
    auto check = [&](const std::vector<Call>& calls, std::vector<Handle> wrongKind) {
        for (const Call& c : calls) {
            for (const Bad& b : bad) {
                if (b.zero && c.zeroIsValid) continue;
                EXPECT_TRUE(c.failed(b.h)) << c.name << " with " << b.what;
            }
            for (Handle h : wrongKind)
                EXPECT_TRUE(c.failed(h)) << c.name << " with a handle of another kind";
        }
    };
    // destroyWindow, deleteDC and deleteObject are among the calls, so a handle accepted as the
    // wrong kind could destroy an object that the later checks still use.
    check(windowCalls, {liveDC, liveBitmap, win::moduleInstance()});
    check(dcCalls, {live, liveBitmap});
    check(objectCalls, {live, liveDC});
    // The live objects were left alone.
    EXPECT_TRUE(win::isWindow(live));
    EXPECT_EQ(gdi::windowFromDC(liveDC), live);
    // Selecting liveBitmap and then deleting memDC shows that a dying context lets go of its
    // bitmap, since a selected one cannot be deleted.
    EXPECT_EQ(gdi::selectObject(memDC, liveBitmap) != 0, true);
    gdi::deleteDC(memDC);
    EXPECT_TRUE(gdi::deleteObject(liveBitmap));
    // The window itself is left to TearDown, which destroys it along with the host.
    EXPECT_TRUE(gdi::releaseDC(live, liveDC));
}

}  // namespace
