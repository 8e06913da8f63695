// The machine's own object types: bitmaps, windows and fonts.
#include "machine_impl.h"

namespace tark {
namespace {

// Their records and destroy work come with the host bitmap, window and
// font objects; until then destroying one only unregisters it.
int destroyBitmap(Machine*, Word, Word) { return 0; }
int destroyWindow(Machine*, Word, Word) { return 0; }
int destroyFont(Machine*, Word, Word) { return 0; }

}  // namespace

void registerHostTypes(Machine::Impl& m) {
    m.bitmapType = m.registerType(0, 0, destroyBitmap, "OBJTYPBITMAP");
    m.windowType = m.registerType(0, 0, destroyWindow, "OBJTYPWINDOW");
    m.fontType = m.registerType(0, 0, destroyFont, "OBJTYPFONT");
}

Word hostInitBitmap(Word*, const std::uint8_t*) {
    if (Machine::Impl* m = currentImpl()) m->fault("HostInitBitmap: host bitmaps are not available");
    return 0;
}

}  // namespace tark
