// The "material" block of the writer.
#include "m3d/m3d_writer.h"
#include "scene/material.h"
#include "scene/texture.h"

namespace {

struct TypeWord {
    std::uint32_t flag;
    const char* line;
};

// Written in this order after the LIGHT or NOLIGHT line; TRANSPARENCY,
// which carries a number, comes last.
const TypeWord kTypeWords[] = {
    {kMatGouraud, "type GOURAUD\n"},
    {kMatTextured, "type TEXTURED\n"},
    {kMatTexturedBis, "type TEXTURED_BIS\n"},
    {kMatColor1, "type COLOR1\n"},
    {kMatColor2, "type COLOR2\n"},
    {kMatColorVertex, "type COLOR_VERTEX\n"},
    {kMatEnv, "type ENV\n"},
};

}  // namespace

// Stops at the first status that is not 0 and passes it on. The lines use the keywords and token
// counts M3DloadMat accepts.
int M3DsaveMat(Session* s, M3dTextSink* sink, const Material* mat) {
    const std::uint32_t flags = mat->flags;
    // The written name is a temporary that lives until the call returns, which keeps its c_str()
    // valid.
    if (int st = M3DwriteText(s, sink, "material %s {\ncolor %x\n",
                              M3DresourceName(s, mat, sink).c_str(),
                              static_cast<unsigned>(mat->colour))) {
        return st;
    }
    // A face colour of -1 gets no line; 0xff0000 is written "facecolor1 ff0000".
    if (mat->colour1 != -1) {
        if (int st =
                M3DwriteText(s, sink, "facecolor1 %x\n", static_cast<unsigned>(mat->colour1))) {
            return st;
        }
    }
    if (mat->colour2 != -1) {
        if (int st =
                M3DwriteText(s, sink, "facecolor2 %x\n", static_cast<unsigned>(mat->colour2))) {
            return st;
        }
    }
    // A texture whose flag is off is left out, since reading a "texture" line would raise the
    // flag.
    if ((flags & kMatTextured) && mat->texture) {
        if (int st = M3DwriteText(s, sink, "texture %s\n", mat->texture->fileName.c_str()))
            return st;
    }
    if (mat->textureBis) {
        M3dPieces line(sink);
        line.Text("texturebis ").Text(mat->textureBis->fileName.c_str()).Bytes(" ", 1);
        line.Fixed(mat->secondLayerOpacity, M3dReading::Real);
        if (int st = line.Bytes("\n", 1).Status()) return st;
    }
    // One of the two is written in every case, so the light flag read back does not hang on what a
    // new material starts with.
    if (int st = M3DwriteText(s, sink, (flags & kMatLight) ? "type LIGHT\n" : "type NOLIGHT\n")) {
        return st;
    }
    for (const TypeWord& w : kTypeWords) {
        if (!(flags & w.flag)) continue;
        if (int st = M3DwriteText(s, sink, "%s", w.line)) return st;
    }
    if (flags & kMatTransp) {
        // No space before the number: 128 gives "TRANSPARENCY128", one token, as the reader's
        // two-token "type" line requires.
        if (int st = M3DwriteText(s, sink, "type TRANSPARENCY%d\n", mat->transparency)) return st;
    }
    return M3DwriteText(s, sink, "}\n");
}
