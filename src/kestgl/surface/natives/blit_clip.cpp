#include "surface/natives/blit_clip.h"

namespace {

// One axis of ClipBlitRects: destination start d, source start s and
// length n. The axes touch disjoint values, so each is clipped on its own.
bool clipSpan(long long dstLength, long long srcLength, long long* d, long long* s, long long* n) {
    if (*d < 0) {
        *s -= *d;
        *n += *d;
        *d = 0;
    } else if (*d >= dstLength) {
        return false;
    }
    if (*s < 0) {
        *n += *s;
        *d -= *s;
        *s = 0;
    } else if (*s >= srcLength) {
        return false;
    }
    if (*n < 0) return false;
    if (*n + *s >= srcLength) {
        *n = srcLength - *s;
        if (*n < 0) return false;
    }
    if (*d + *n >= dstLength) {
        *n = dstLength - *d;
        if (*n < 0) return false;
    }
    return true;
}

}  // namespace

int ClipBlitRects(long long dstWidth, long long dstHeight, long long srcWidth, long long srcHeight,
                  long long* dx, long long* dy, long long* sx, long long* sy, long long* w,
                  long long* h) {
    return clipSpan(dstWidth, srcWidth, dx, sx, w) && clipSpan(dstHeight, srcHeight, dy, sy, h) ? 1
                                                                                                : 0;
}
