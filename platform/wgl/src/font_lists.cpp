// Display lists of font glyphs: one glBitmap per glyph cell, so that text
// called through the lists shows the pixels textOut draws.
#include <GL/osmesa.h>

#include <vector>

#include "wgl/wgl.h"

namespace wgl {

bool useFontBitmaps(Hdc dc, int first, int count, std::uint32_t listBase) {
    if (!OSMesaGetCurrentContext() || first < 0 || count < 0 || count > 256 - first) return false;
    gdi::GlyphCell probe;
    if (!gdi::getGlyphCell(dc, 0, &probe)) return false;
    // The lists keep the bitmaps as unpacked at compile time: tight rows,
    // most significant bit first.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    std::vector<GLubyte> rows;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        gdi::GlyphCell g;
        ok = gdi::getGlyphCell(dc, static_cast<unsigned char>(first + i), &g);
        if (!ok) break;
        const int rowBytes = (g.width + 7) / 8;
        rows.assign(static_cast<std::size_t>(rowBytes) * g.height + 1, 0);
        for (int y = 0; y < g.height; ++y) {
            const std::uint8_t* src = g.bits + static_cast<std::size_t>(y) * g.width;
            GLubyte* dst = rows.data() + static_cast<std::size_t>(g.height - 1 - y) * rowBytes;
            for (int x = 0; x < g.width; ++x)
                if (src[x]) dst[x >> 3] |= static_cast<GLubyte>(0x80u >> (x & 7));
        }
        glNewList(listBase + static_cast<GLuint>(i), GL_COMPILE);
        glBitmap(g.width, g.height, 0.0f, static_cast<GLfloat>(g.descent),
                 static_cast<GLfloat>(g.advance), 0.0f, rows.data());
        glEndList();
    }
    glPopClientAttrib();
    return ok;
}

}  // namespace wgl
