// The machine's font objects as the 2D text natives use them: the font
// argument, and the glyph lists the OpenGL text keeps with a font object.
#pragma once

#include <cstdint>

#include "host/native_args.h"

// A font object argument: its data tuple, and the window-layer font in
// word 3 of the record in field 2.
struct HostFont {
    BlockHandle tuple = -1;
    std::uint32_t font = 0;
    explicit operator bool() const { return tuple != -1; }
};
// The machine's font objects, a kind of NativeArgs::object: refused unless
// the value is a block of at least four fields whose field 2 is a record of
// at least four words, and the machine's font object (type OBJTYPFONT) whose
// system handle is the record's font (word 3) is this very block.
struct HostFontKind {
    HostFont Of(Machine* m, Word value) const;
    // Whether the value has a font object's shape, whether or not Of takes
    // it.
    static bool Shaped(Machine* m, Word value);
};
inline constexpr HostFontKind kHostFonts{};

// Glyph lists of a font as the OpenGL text keeps them with the font object.
struct FontCache {
    int listBase = 0;  // 0: no lists, the font draws nothing
    int height = 0;
    int ascent = 0;
};
// The cache attached to a font object value, or null.
const FontCache* fontCacheOf(Machine* m, Word font);
// A new empty cache, attached to the font's tuple in field 3 (a raw block
// [0, the cache's address] of its own). Caches are kept for the module's
// life, since font objects tell the module nothing when they go. Null when
// the block cannot be had.
FontCache* attachFontCache(Machine* m, const HostFont& font);
