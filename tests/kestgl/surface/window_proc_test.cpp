// The window procedure of the module's windows: what reaches the parent,
// and the surface that goes with a destroyed window.
#include "surface/gl_context.h"
#include "surface/surface_state.h"
#include "surface_support.h"
#include "win32/message.h"

namespace surfaces_test {
namespace {

// Checks the window procedure from two sides: through win::sendMessage and by direct calls to
// SurfaceWindowProcedure. Surfaces come from the base fixture, and each test looks at the child
// window, the parent's queue, the machine's objects and the log. takeQueued both reads and empties
// a queue, so it has to run before a message is sent if the count afterwards is to mean anything.
// The destruction tests keep a second surface alive, so that the state answered by the module
// shows whether one surface or more was released.
class SurfaceWindowProc : public SurfaceTest {
protected:
    // Every message queued for the window, taken off the queue.
    std::vector<win::Message> takeQueued(win::Hwnd h) {
        std::vector<win::Message> out;
        win::Message msg;
        while (win::peekMessage(&msg, h, 0, 0, win::PEEK_REMOVE)) out.push_back(msg);
        return out;
    }
    // Packs a position as mouse messages carry it, x in the low half and y in the high half. The
    // mask keeps the sign bits of a negative x out of y: lparam(-3, 57) is 0x0039FFFD.
    static std::int32_t lparam(int x, int y) {
        return static_cast<std::int32_t>((static_cast<std::uint32_t>(x) & 0xFFFF) |
                                         (static_cast<std::uint32_t>(y) << 16));
    }
};

TEST_F(SurfaceWindowProc, InputReachesTheParentInItsCoordinates) {
    tark::Root s = surface(40, 30);
    win::Hwnd child = windowOf(s);
    win::Hwnd parent = machine().mainWindow();
    ASSERT_EQ(win::getParent(child), parent);
    EXPECT_NE(win::getWindowLong(child, win::WINDOW_LONG_USERDATA), 0);  // kept from the creation
    // Gives the child an offset inside its parent, without which translated and untranslated
    // positions would be equal. The child's (5, 7) becomes the parent's (105, 57).
    ASSERT_TRUE(win::moveWindow(child, 100, 50, 40, 30, true));
    // Drops what the creation and the move may have queued, so that the size of 1 below counts the
    // sent message alone.
    takeQueued(parent);

    struct Case {
        std::uint32_t msg;
        std::uint32_t wParam;
        std::int32_t lParam;
        // When this is false the loop stops at the empty queue, and parentLParam is not read.
        bool forwarded;
        std::int32_t parentLParam;
    } cases[] = {
        {win::MSG_LBUTTONDOWN, 1, lparam(5, 7), true, lparam(105, 57)},
        {win::MSG_MOUSEMOVE, 0, lparam(0, 0), true, lparam(100, 50)},
        {win::MSG_MBUTTONDBLCLK, 0x10, lparam(39, 29), true, lparam(139, 79)},
        // A negative x stays in the low half and leaves y alone.
        {win::MSG_RBUTTONUP, 2, lparam(-103, 7), true, lparam(-3, 57)},
        {win::MSG_LBUTTONUP, 0, lparam(-1, -60), true, lparam(99, -10)},
        {win::MSG_KEYDOWN, 0x41, 0x1E0001, true, 0x1E0001},
        {win::MSG_KEYUP, 0x41, static_cast<std::int32_t>(0xC01E0001u), true,
         static_cast<std::int32_t>(0xC01E0001u)},
        {win::MSG_CHAR, 'a', 1, true, 1},
        {win::MSG_SETFOCUS, 0, 0, true, 0},
        {win::MSG_KILLFOCUS, 7, 0, true, 0},
        {win::MSG_PAINT, 0, 0, true, 0},
        {win::MSG_CAPTURECHANGED, 0, 1234, true, 1234},
        {0x20A, 0x780000, lparam(5, 7), false, 0},  // the wheel is not in the mouse range
        {win::MSG_USER, 1, 2, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        win::sendMessage(child, c.msg, c.wParam, c.lParam);
        std::vector<win::Message> q = takeQueued(parent);
        if (!c.forwarded) {
            EXPECT_TRUE(q.empty());
            continue;
        }
        // An assertion that ends the test, because q[0] is read next.
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].message, c.msg);
        EXPECT_EQ(q[0].wParam, c.wParam);
        EXPECT_EQ(q[0].lParam, c.parentLParam);
        // The message must be queued for the parent only, not for the child as well.
        EXPECT_TRUE(takeQueued(child).empty());
    }
}

TEST_F(SurfaceWindowProc, AWindowWithoutParentOnlyGetsTheDefault) {
    tark::Root s = surface(8, 8);
    win::Hwnd child = windowOf(s);
    win::Hwnd parent = machine().mainWindow();
    ASSERT_NE(win::setParent(child, 0), 0u);
    takeQueued(parent);
    // The procedure is called directly, so its own answer can be checked.
    EXPECT_EQ(SurfaceWindowProcedure(child, win::MSG_LBUTTONDOWN, 0, lparam(1, 1)), 0);
    EXPECT_EQ(SurfaceWindowProcedure(child, win::MSG_DESTROY, 0, 0), 0);
    EXPECT_TRUE(takeQueued(parent).empty());
    // A destroy message without a parent leaves the object registered. Surfaces are looked up by
    // their window handle.
    EXPECT_TRUE(machine().objectExists(machine().typeId("OBJTYPESURFACE"), child));
}

TEST_F(SurfaceWindowProc, DestroyingTheWindowDestroysItsSurfaceOnce) {
    const int type = machine().typeId("OBJTYPESURFACE");
    tark::Root a = surface(16, 16);
    tark::Root b = surface(16, 16);
    win::Hwnd window = windowOf(a);
    // Read before the destruction, which sets words 1 to 3 of the block to nil.
    wgl::Hglrc context = word(a, ObjSurface::kContext);
    machine().clearLog();
    ASSERT_TRUE(win::destroyWindow(window));
    EXPECT_FALSE(machine().objectExists(type, window));
    EXPECT_EQ(countLines("\n------ Starting destroy of surface..\n"), 1);
    EXPECT_EQ(countLines("------ .. surface destroyed\n\n"), 1);
    for (int i = 1; i <= 3; i++) EXPECT_EQ(word(a, i), tark::NIL_VALUE) << i;
    EXPECT_FALSE(wgl::deleteContext(context));  // released already
    EXPECT_EQ(state(), 1);                      // b is left
    // Destroying a surface leaves the main context current, not the one just deleted.
    EXPECT_EQ(wgl::getCurrentContext(), gMainContext.glContext);

    machine().clearLog();
    // The block is still held by the script side, so it can be destroyed again by the native or
    // the callback. Both answer 0, log nothing and leave b counted.
    EXPECT_EQ(answer("_DSsurface", {Val::word(a.word())}), Val(0));
    EXPECT_EQ(destroySurface(&machine(), 0, a.word()), 0);
    EXPECT_TRUE(machine().log().empty());
    EXPECT_EQ(state(), 1);
}

TEST_F(SurfaceWindowProc, ADestroyReenteredFromTheWindowReleasesOnce) {
    const int type = machine().typeId("OBJTYPESURFACE");
    tark::Root a = surface(16, 16);
    tark::Root b = surface(16, 16);
    win::Hwnd window = windowOf(a);
    machine().clearLog();
    // Called directly, the object is still registered when the window's
    // destruction asks the machine to delete it.
    EXPECT_EQ(destroySurface(&machine(), 0, a.word()), 0);
    EXPECT_FALSE(machine().objectExists(type, window));
    EXPECT_FALSE(win::isWindow(window));
    EXPECT_EQ(countLines("\n------ Starting destroy of surface..\n"), 1);
    // Neither the outer call nor the nested one may log a failure to release the context, the
    // device context or the window.
    EXPECT_EQ(countLines("------ Can't delete rendering context ! ------\n"), 0);
    EXPECT_EQ(countLines("------ Can't release device context ! ------\n"), 0);
    EXPECT_EQ(countLines("------ Can't destroy the window ! ------\n"), 0);
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(answer("_DSsurface", {Val::word(b.word())}), Val(0));
    // The state is 1 while a surface is left and 2 once the last one has gone.
    EXPECT_EQ(state(), 2);
}

}  // namespace
}  // namespace surfaces_test
