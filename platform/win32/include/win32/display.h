// Display modes and message boxes. Neither touches a real screen: the modes
// are a list the host configures, and message boxes never block but answer
// what the host scripted, keeping a record of what was shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win32/handles.h"

namespace win {

// The 148-byte display-mode record. Only the colour bits, width and height
// are read; the other fields are there for the size and the layout.
struct DisplayModeRecord {
    char deviceName[32];
    std::uint16_t specVersion;
    std::uint16_t driverVersion;
    std::uint16_t size;
    std::uint16_t driverExtra;
    std::uint32_t fields;
    std::uint8_t unused1[60];
    std::uint32_t bitsPerPixel;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t displayFlags;
    std::uint32_t frequency;
    std::uint8_t unused2[24];
};
static_assert(sizeof(DisplayModeRecord) == 148);
static_assert(offsetof(DisplayModeRecord, size) == 36);
static_assert(offsetof(DisplayModeRecord, fields) == 40);
static_assert(offsetof(DisplayModeRecord, bitsPerPixel) == 104);
static_assert(offsetof(DisplayModeRecord, width) == 108);
static_assert(offsetof(DisplayModeRecord, height) == 112);

enum : std::uint32_t {
    MODE_FIELD_BITSPERPIXEL = 0x40000u,
    MODE_FIELD_WIDTH = 0x80000u,
    MODE_FIELD_HEIGHT = 0x100000u,
};

// Flags and answers of changeDisplayMode.
enum : std::uint32_t { MODE_CHANGE_TEST = 2, MODE_CHANGE_FULLSCREEN = 4 };
enum : std::int32_t {
    MODE_CHANGE_SUCCESSFUL = 0,
    MODE_CHANGE_FAILED = -1,
    MODE_CHANGE_BADMODE = -2,
};

struct DisplayMode {
    int bitsPerPixel = 0;
    int width = 0;
    int height = 0;
    bool operator==(const DisplayMode&) const = default;
};

// A null record restores the default mode and answers success. A mode in the
// supported list becomes current (unless MODE_CHANGE_TEST) and answers
// success; any other answers MODE_CHANGE_BADMODE and changes nothing.
std::int32_t changeDisplayMode(const DisplayModeRecord* mode, std::uint32_t flags);
DisplayMode currentDisplayMode();

// Test hooks. The default list holds 640x480, 800x600, 1024x768, 1280x1024
// and 1920x1080, each at 16 and 32 bits; the default mode is 1024x768x32.
void setSupportedDisplayModes(const std::vector<DisplayMode>& modes);
std::vector<DisplayMode> supportedDisplayModes();
// Also makes it the current mode.
void setDefaultDisplayMode(const DisplayMode& mode);
void resetDisplayModes();

// Message-box types and answers.
enum : std::uint32_t {
    BOX_OK = 0x0,
    BOX_OKCANCEL = 0x1,
    BOX_ABORTRETRYIGNORE = 0x2,
    BOX_YESNOCANCEL = 0x3,
    BOX_YESNO = 0x4,
    BOX_RETRYCANCEL = 0x5,
    BOX_ICONERROR = 0x10,
    BOX_ICONQUESTION = 0x20,
    BOX_ICONWARNING = 0x30,
    BOX_ICONINFORMATION = 0x40,
};
enum : std::int32_t {
    ANSWER_OK = 1,
    ANSWER_CANCEL = 2,
    ANSWER_ABORT = 3,
    ANSWER_RETRY = 4,
    ANSWER_IGNORE = 5,
    ANSWER_YES = 6,
    ANSWER_NO = 7,
};

// Answers the next scripted answer, or, when none is left, the first button
// of the type (OK, Abort, Yes or Retry). Null texts count as empty.
std::int32_t messageBox(Hwnd owner, const char* text, const char* caption, std::uint32_t type);

struct ShownMessageBox {
    Hwnd owner = 0;
    std::string text;
    std::string caption;
    std::uint32_t type = 0;
    std::int32_t answer = 0;
};

// Test hooks.
void scriptMessageBoxAnswers(const std::vector<std::int32_t>& answers);  // appended in order
std::vector<ShownMessageBox> shownMessageBoxes();
void resetMessageBoxes();  // forgets the script and the record

}  // namespace win
