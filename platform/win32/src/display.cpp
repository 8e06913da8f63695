/*
 * Keeps two separate process-wide states, display modes and message boxes, each behind its own
 * mutex. Each public function holds the matching lock for its whole body and hands lists out as
 * copies, so callers never hold references into the shared state. The mutexes are not recursive: a
 * function here must not call another that takes the same lock.
 */
#include "win32/display.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace win {
namespace {

struct DisplayState {
    std::vector<DisplayMode> supported;
    DisplayMode defaultMode;
    DisplayMode current;
};

// Pairs each size with 16 and then 32 bits, ten modes in all; the first is {16, 640, 480}, as
// DisplayMode puts the bits first.
std::vector<DisplayMode> defaultModes() {
    std::vector<DisplayMode> modes;
    const int sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1920, 1080}};
    for (auto& s : sizes)
        for (int bpp : {16, 32}) modes.push_back({bpp, s[0], s[1]});
    return modes;
}

std::mutex& displayLock() {
    static std::mutex m;
    return m;
}
DisplayState& display() {
    static auto& d = *new DisplayState{defaultModes(), {32, 1024, 768}, {32, 1024, 768}};
    return d;
}

struct BoxState {
    std::deque<std::int32_t> script;
    std::vector<ShownMessageBox> shown;
};
std::mutex& boxLock() {
    static std::mutex m;
    return m;
}
BoxState& boxes() {
    static auto& b = *new BoxState;
    return b;
}

std::int32_t firstButton(std::uint32_t type) {
    // The button set sits in the low four bits, below the icon: 0x24 (BOX_YESNO with
    // BOX_ICONQUESTION) masks to 4 and gives ANSWER_YES.
    switch (type & 0xF) {
        case BOX_ABORTRETRYIGNORE: return ANSWER_ABORT;
        case BOX_YESNOCANCEL:
        case BOX_YESNO: return ANSWER_YES;
        case BOX_RETRYCANCEL: return ANSWER_RETRY;
        default: return ANSWER_OK;
    }
}

}  // namespace

std::int32_t changeDisplayMode(const DisplayModeRecord* mode, std::uint32_t flags) {
    std::lock_guard<std::mutex> lock(displayLock());
    DisplayState& d = display();
    if (!mode) {
        d.current = d.defaultMode;
        return MODE_CHANGE_SUCCESSFUL;
    }
    DisplayMode wanted{static_cast<int>(mode->bitsPerPixel), static_cast<int>(mode->width),
                       static_cast<int>(mode->height)};
    // All three values must equal one entry; with the default list, 800x600 at 0 bits is refused.
    if (std::find(d.supported.begin(), d.supported.end(), wanted) == d.supported.end())
        return MODE_CHANGE_BADMODE;
    if (!(flags & MODE_CHANGE_TEST)) d.current = wanted;
    return MODE_CHANGE_SUCCESSFUL;
}

DisplayMode currentDisplayMode() {
    std::lock_guard<std::mutex> lock(displayLock());
    return display().current;
}

void setSupportedDisplayModes(const std::vector<DisplayMode>& modes) {
    std::lock_guard<std::mutex> lock(displayLock());
    // The current and default modes stay as they are, even if the new list lacks them; a null
    // record restores the default without consulting the list.
    display().supported = modes;
}

std::vector<DisplayMode> supportedDisplayModes() {
    std::lock_guard<std::mutex> lock(displayLock());
    return display().supported;
}

void setDefaultDisplayMode(const DisplayMode& mode) {
    std::lock_guard<std::mutex> lock(displayLock());
    display().defaultMode = mode;
    display().current = mode;
}

void resetDisplayModes() {
    std::lock_guard<std::mutex> lock(displayLock());
    display() = DisplayState{defaultModes(), {32, 1024, 768}, {32, 1024, 768}};
}

std::int32_t messageBox(Hwnd owner, const char* text, const char* caption, std::uint32_t type) {
    std::lock_guard<std::mutex> lock(boxLock());
    BoxState& b = boxes();
    std::int32_t answer = firstButton(type);
    // A scripted answer is returned as it stands, even if the type has no such button.
    if (!b.script.empty()) {
        answer = b.script.front();
        b.script.pop_front();
    }
    b.shown.push_back({owner, text ? text : "", caption ? caption : "", type, answer});
    return answer;
}

void scriptMessageBoxAnswers(const std::vector<std::int32_t>& answers) {
    std::lock_guard<std::mutex> lock(boxLock());
    // One lock spans the loop, so batches from two threads cannot interleave.
    for (std::int32_t a : answers) boxes().script.push_back(a);
}

std::vector<ShownMessageBox> shownMessageBoxes() {
    std::lock_guard<std::mutex> lock(boxLock());
    return boxes().shown;
}

void resetMessageBoxes() {
    std::lock_guard<std::mutex> lock(boxLock());
    boxes() = BoxState{};
}

}  // namespace win
