/*
 * Tests the display modes and message boxes of the window layer, neither of which needs a screen
 * or a user. A mode change is checked against a list of supported modes and moves the current mode
 * only when it is accepted. A message box answers at once, from a script if one is left and
 * otherwise with its first button, and is recorded for the test to read. Both keep their state
 * outside the tests, so each fixture resets it.
 */
#include "win32/display.h"

#include <gtest/gtest.h>

namespace {

// Depth comes first, then width and height, the same order as in DisplayMode. The other fields
// start at zero.
win::DisplayModeRecord modeRecord(int bpp, int w, int h) {
    win::DisplayModeRecord r{};
    r.size = sizeof(r);
    r.fields = win::MODE_FIELD_BITSPERPIXEL | win::MODE_FIELD_WIDTH | win::MODE_FIELD_HEIGHT;
    r.bitsPerPixel = bpp;
    r.width = w;
    r.height = h;
    return r;
}

class DisplayModes : public ::testing::Test {
protected:
    // Brings back the list, the default and the current mode, which the next test expects to find
    // untouched.
    void TearDown() override { win::resetDisplayModes(); }
};

TEST_F(DisplayModes, SupportedModesChangeAndOthersAreRefused) {
    const win::DisplayMode start = win::currentDisplayMode();
    EXPECT_EQ(start, (win::DisplayMode{32, 1024, 768}));
    struct Case {
        int bpp, w, h;
        std::int32_t answer;
    } cases[] = {
        {32, 800, 600, win::MODE_CHANGE_SUCCESSFUL}, {16, 640, 480, win::MODE_CHANGE_SUCCESSFUL},
        {24, 800, 600, win::MODE_CHANGE_BADMODE},    {32, 801, 600, win::MODE_CHANGE_BADMODE},
        {32, 0, 0, win::MODE_CHANGE_BADMODE},        {-1, 800, 600, win::MODE_CHANGE_BADMODE},
    };
    win::DisplayMode expected = start;
    // expected moves only on success, so a refusal must leave the mode as it was. After 16 bits at
    // 640 by 480 is taken, the four bad modes follow and each must still find that one. They fail
    // by an unknown depth, a width off by one, an empty size and a negative depth.
    for (const Case& c : cases) {
        auto rec = modeRecord(c.bpp, c.w, c.h);
        EXPECT_EQ(win::changeDisplayMode(&rec, win::MODE_CHANGE_FULLSCREEN), c.answer)
            << c.bpp << " " << c.w;
        if (c.answer == win::MODE_CHANGE_SUCCESSFUL) expected = {c.bpp, c.w, c.h};
        EXPECT_EQ(win::currentDisplayMode(), expected);
    }
    // Only the three fields count: the others may hold anything.
    auto rec = modeRecord(32, 1280, 1024);
    // Even the flags that name the three fields may be missing; the mode is still taken from the
    // values.
    rec.fields = 0;
    rec.size = 0;
    rec.frequency = 75;
    EXPECT_EQ(win::changeDisplayMode(&rec, win::MODE_CHANGE_FULLSCREEN),
              win::MODE_CHANGE_SUCCESSFUL);
    EXPECT_EQ(win::currentDisplayMode(), (win::DisplayMode{32, 1280, 1024}));
    // A test asks without changing; a null record restores the default mode.
    rec = modeRecord(16, 800, 600);
    // The answer is the one a real change would get, while the mode stays at 1280 by 1024.
    EXPECT_EQ(win::changeDisplayMode(&rec, win::MODE_CHANGE_TEST), win::MODE_CHANGE_SUCCESSFUL);
    EXPECT_EQ(win::currentDisplayMode(), (win::DisplayMode{32, 1280, 1024}));
    EXPECT_EQ(win::changeDisplayMode(nullptr, 0), win::MODE_CHANGE_SUCCESSFUL);
    EXPECT_EQ(win::currentDisplayMode(), start);
}

// The list and the default are set apart from each other, and a new default is the current mode at
// once, without a change being asked for.
TEST_F(DisplayModes, HookReplacesTheListAndTheDefault) {
    win::setSupportedDisplayModes({{24, 320, 200}});
    win::setDefaultDisplayMode({24, 320, 200});
    EXPECT_EQ(win::currentDisplayMode(), (win::DisplayMode{24, 320, 200}));
    // Part of the usual set, but not of the new list, so it is refused now.
    auto rec = modeRecord(32, 1024, 768);
    EXPECT_EQ(win::changeDisplayMode(&rec, win::MODE_CHANGE_FULLSCREEN), win::MODE_CHANGE_BADMODE);
    rec = modeRecord(24, 320, 200);
    EXPECT_EQ(win::changeDisplayMode(&rec, win::MODE_CHANGE_FULLSCREEN),
              win::MODE_CHANGE_SUCCESSFUL);
    // An empty list supports nothing: the same record that was just accepted is turned down.
    win::setSupportedDisplayModes({});
    EXPECT_EQ(win::changeDisplayMode(&rec, win::MODE_CHANGE_FULLSCREEN), win::MODE_CHANGE_BADMODE);
    win::resetDisplayModes();
    EXPECT_EQ(win::supportedDisplayModes().size(), 10u);
}

// Reset on both sides, because the tests count the boxes shown: one left over from elsewhere would
// spoil the number, and an unused answer would be given to the wrong box.
class MessageBoxes : public ::testing::Test {
protected:
    void SetUp() override { win::resetMessageBoxes(); }
    void TearDown() override { win::resetMessageBoxes(); }
};

// The answer depends on the set of buttons alone; the icon bits mixed into the first two types
// change nothing.
TEST_F(MessageBoxes, UnscriptedBoxesAnswerTheirFirstButton) {
    struct Case {
        std::uint32_t type;
        std::int32_t answer;
    } cases[] = {
        {win::BOX_YESNO | win::BOX_ICONWARNING, win::ANSWER_YES},
        {win::BOX_OK | win::BOX_ICONERROR, win::ANSWER_OK},
        {win::BOX_OKCANCEL, win::ANSWER_OK},
        {win::BOX_YESNOCANCEL, win::ANSWER_YES},
        {win::BOX_RETRYCANCEL, win::ANSWER_RETRY},
        {win::BOX_ABORTRETRYIGNORE, win::ANSWER_ABORT},
    };
    for (const Case& c : cases) EXPECT_EQ(win::messageBox(0, "t", "c", c.type), c.answer) << c.type;
    // Boxes are recorded whether or not an answer was scripted.
    EXPECT_EQ(win::shownMessageBoxes().size(), std::size(cases));
}

TEST_F(MessageBoxes, ScriptedAnswersAreUsedInOrderAndBoxesRecorded) {
    // 0x4 for the buttons and 0x30 for the icon.
    EXPECT_EQ(win::BOX_YESNO | win::BOX_ICONWARNING, 0x34u);
    win::scriptMessageBoxAnswers({win::ANSWER_NO});
    // Adds to the script instead of replacing it: the first box gets NO, which is 7, and the
    // second OK, which is 1.
    win::scriptMessageBoxAnswers({win::ANSWER_OK});
    EXPECT_EQ(win::messageBox(0x1234,
                              "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card.",
                              "TARK Engine", win::BOX_YESNO | win::BOX_ICONWARNING),
              7);
    EXPECT_EQ(
        win::messageBox(0, "Program Will Now Close.", "ERROR", win::BOX_OK | win::BOX_ICONERROR),
        1);
    // Without a script the first button of a yes-no box answers, YES, which is 6. The null text is
    // allowed and is recorded as an empty string.
    EXPECT_EQ(win::messageBox(0, nullptr, nullptr, win::BOX_YESNO), 6);  // script used up
    auto shown = win::shownMessageBoxes();
    // Stops here on a wrong count, since the lines below index into the record.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].owner, 0x1234u);
    EXPECT_EQ(shown[0].text, "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card.");
    EXPECT_EQ(shown[0].caption, "TARK Engine");
    EXPECT_EQ(shown[0].type, 0x34u);
    EXPECT_EQ(shown[0].answer, 7);
    EXPECT_EQ(shown[1].caption, "ERROR");
    EXPECT_EQ(shown[1].type, 0x10u);
    EXPECT_EQ(shown[2].text, "");
}

}  // namespace
