// The machine's font objects made from a height: a window-layer font under a
// font object (whose destroy callback deletes the font).
#include "machine_impl.h"
#include "win32/gdi.h"

namespace tark {

Word Machine::newFontOfHeight(int height) {
    gdi::Hfont font = gdi::createFont(height);
    if (!font) return NIL_VALUE;
    Word value = newFont(font);
    if (value == NIL_VALUE) gdi::deleteObject(font);
    return value;
}

std::uint32_t Machine::fontHandle(Word font) const {
    if (!IsRef(font)) return 0;
    const Block* t = impl_->peekBlock(HandleOf(font));
    if (!t || t->kind != BLOCK_TUPLE || t->size < 4 || !IsRef(t->words[2])) return 0;
    const Block* rec = impl_->peekBlock(HandleOf(t->words[2]));
    if (!rec || rec->kind != BLOCK_RAW || rec->size < 4) return 0;
    const Word handle = rec->words[3];
    return objectValue(impl_->fontType, handle) == font ? handle : 0;
}

}  // namespace tark
