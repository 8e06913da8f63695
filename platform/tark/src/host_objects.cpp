// The machine's own object types: bitmaps, windows and fonts (their records,
// HostInitBitmap and destroy callbacks are in host_bitmaps.cpp).
#include "machine_impl.h"

namespace tark {

void registerHostTypes(Machine::Impl& m) {
    m.bitmapType = m.registerType(0, 0, destroyHostBitmap, "OBJTYPBITMAP");
    m.windowType = m.registerType(0, 0, destroyHostWindow, "OBJTYPWINDOW");
    m.fontType = m.registerType(0, 0, destroyHostFont, "OBJTYPFONT");
}

}  // namespace tark
