/*
 * Picks an OpenGL pixel format by giving each one the device context offers a number and keeping
 * the highest. ChoosePixelFormat turns its pointers into plain wishes, walks the formats by index
 * and has scoreFormat rate each, which leans on the three flag tests. The same pointers then carry
 * the chosen format's values back, so a caller finds there what it got, not what it asked for.
 */
#include "surface/pixel_format.h"

#include "wgl/wgl.h"

namespace {

constexpr std::uint32_t kGenericFormat = wgl::FORMAT_GENERIC_FORMAT;
constexpr std::uint32_t kGenericAccelerated = wgl::FORMAT_GENERIC_ACCELERATED;

int scoreFormat(const wgl::PixelFormatDescriptor& f, int colour, int depth, int dbl, int accel) {
    const std::uint32_t flags = f.flags;
    const bool accelerated = IsIcdFormat(flags) || IsMcdFormat(flags);
    const bool doubleBuffered = (flags & wgl::FORMAT_DOUBLEBUFFER) != 0;
    // The weights are ranked: from 0x8000 down to 0x40, each exceeds all smaller ones added up, so
    // a lost wish cannot be made up by lesser merits. With the default wishes, an RGBA ICD format
    // that draws OpenGL to windows but not to bitmaps, with 32 colour and 24 depth bits, scores
    // 0xFCF2; with 16 depth bits it scores 0xF8E6.
    int score = 0;
    if ((flags & wgl::FORMAT_SUPPORT_OPENGL) && (flags & wgl::FORMAT_DRAW_TO_WINDOW))
        score += 0x8000;
    if (depth == -1 || (depth > 0 && f.depthBits > 0)) score += 0x4000;
    if (dbl == -1 || (dbl == 0 && !doubleBuffered) || (dbl == 1 && doubleBuffered)) score += 0x2000;
    if (accel == -1 || (accel == 0 && IsGenericSoftwareFormat(flags)) ||
        (accel == 1 && accelerated))
        score += 0x1000;
    if (accelerated) score += 0x40;
    if (IsIcdFormat(flags)) score += 2;
    if (colour == -1 || f.colorBits == colour) score += 0x800;
    if (f.colorBits > 16)
        score += 0x20;
    else if (f.colorBits == 16)
        score += 8;
    if (depth == -1 || f.depthBits == depth) score += 0x400;
    if (f.depthBits > 16)
        score += 0x10;
    else if (f.depthBits == 16)
        score += 4;
    if (f.pixelType == wgl::PIXEL_TYPE_RGBA) score += 0x80;
    if (flags & wgl::FORMAT_DRAW_TO_BITMAP) score += 1;
    return score;
}

}  // namespace

bool IsGenericSoftwareFormat(std::uint32_t flags) {
    return (flags & kGenericFormat) && !(flags & kGenericAccelerated);
}
bool IsIcdFormat(std::uint32_t flags) {
    return !(flags & kGenericFormat) && !(flags & kGenericAccelerated);
}
bool IsMcdFormat(std::uint32_t flags) {
    return (flags & kGenericFormat) && (flags & kGenericAccelerated);
}

int ChoosePixelFormat(std::uint32_t deviceContext, int* colour, int* depth, int* doubleBuffer,
                      int* accel) {
    const int wantColour = colour ? *colour : -1;
    const int wantDepth = depth ? *depth : 24;
    const int wantDouble = doubleBuffer ? *doubleBuffer : -1;
    const int wantAccel = accel ? *accel : 1;

    wgl::PixelFormatDescriptor f{};
    // With a null descriptor the call answers the highest format index. If that is 0, the loop
    // never runs and the caller's values stay untouched.
    const int count = wgl::describePixelFormat(deviceContext, 1, sizeof f, nullptr);
    int best = 0;
    int bestScore = 0;
    wgl::PixelFormatDescriptor chosen{};
    for (int i = 1; i <= count; i++) {
        if (wgl::describePixelFormat(deviceContext, i, sizeof f, &f) == 0) continue;
        int score = scoreFormat(f, wantColour, wantDepth, wantDouble, wantAccel);
        // Strictly greater: on equal scores the lower index stays.
        if (score > bestScore) {
            bestScore = score;
            best = i;
            chosen = f;
        }
    }
    if (best == 0) return 0;
    if (colour) *colour = chosen.colorBits;
    if (depth) *depth = chosen.depthBits;
    if (doubleBuffer) *doubleBuffer = (chosen.flags & wgl::FORMAT_DOUBLEBUFFER) ? 1 : 0;
    if (accel) *accel = IsGenericSoftwareFormat(chosen.flags) ? 0 : 1;
    return best;
}
