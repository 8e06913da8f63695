#include "collision/box_queries.h"

#include <cmath>

namespace {

// Below these the second plane is parallel to the first (1 - c^2, the
// squared sine of their angle) or the edge of the first two runs along the
// third plane (the sine): dividing by them would throw the sphere away, so
// such a plane is not taken for the correction.
constexpr float kMinSquaredSine = 1e-6f;
constexpr float kMinSine = 1e-3f;

inline float dot(const BoxVec& a, const BoxVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline BoxVec addScaled(const BoxVec& a, float s, const BoxVec& b) {
    return {a.x + s * b.x, a.y + s * b.y, a.z + s * b.z};
}

inline float squaredDistance(const BoxVec& a, const BoxVec& b) {
    const BoxVec d{a.x - b.x, a.y - b.y, a.z - b.z};
    return dot(d, d);
}

// How far the sphere reaches beyond plane k; positive when it crosses it.
inline float depth(const BoxCell& c, int k, const BoxVec& q, float r) {
    return r - (dot(c.planeNormals[k], q) + c.planeOffsets[k]);
}

inline bool inside(const BoxCell& c, const BoxVec& p, float r) {
    if (!c.active || r > c.size) return false;
    for (int k = 0; k < 6; k++)
        if (depth(c, k, p, r) > 0) return false;
    return true;
}

// Walks a cell's neighbour list. The guards keep a damaged list from
// leaving the world or running in a circle.
template <typename Visit>
inline bool anyNeighbour(const BoxWorld& w, std::int32_t a, Visit visit) {
    std::int32_t l = w.cells[a].firstLink;
    for (std::int32_t steps = 0; l >= 0 && l < w.linkCount && steps < w.linkCount; steps++) {
        const BoxLink& link = w.links[l];
        if (link.cell >= 0 && link.cell < w.cellCount && visit(link.cell)) return true;
        l = link.next;
    }
    return false;
}

}  // namespace

float PushSphereOutOfCell(const BoxVec& p, const BoxCell& cell, BoxVec* q, float r) {
    if (r > cell.size) return -1.0f;
    BoxVec at = p;

    int i1 = -1;
    float d1 = 0;
    for (int k = 0; k < 6; k++) {
        const float d = depth(cell, k, at, r);
        if (d > d1) {
            d1 = d;
            i1 = k;
        }
    }
    if (i1 < 0) {
        *q = p;
        return 0;
    }
    const BoxVec& n1 = cell.planeNormals[i1];
    at = addScaled(at, d1, n1);

    int i2 = -1;
    float d2 = 0, c = 0, sine2 = 0;
    for (int k = 0; k < 6; k++) {
        if (k == i1 || k == kOppositePlane[i1]) continue;
        const float d = depth(cell, k, at, r);
        if (d <= d2) continue;
        const float ck = dot(n1, cell.planeNormals[k]);
        const float s2 = 1 - ck * ck;
        if (!(s2 >= kMinSquaredSine)) continue;
        d2 = d;
        i2 = k;
        c = ck;
        sine2 = s2;
    }
    if (i2 < 0) {
        *q = at;
        return d1 * d1;
    }
    // Along the part of n2 square to n1: out of plane i2 by d2, keeping the
    // distance to plane i1.
    const BoxVec& n2 = cell.planeNormals[i2];
    at = addScaled(at, d2 / sine2, addScaled(n2, -c, n1));

    BoxVec e{n1.y * n2.z - n1.z * n2.y, n1.z * n2.x - n1.x * n2.z, n1.x * n2.y - n1.y * n2.x};
    float length = std::sqrt(dot(e, e));
    if (length > -1e-6f && length < 1e-6f) length = 1;  // too short to have a direction
    const float inverse = 1 / length;
    e = {e.x * inverse, e.y * inverse, e.z * inverse};

    int i3 = -1;
    float d3 = 0, en = 0;
    for (int k = 0; k < 6; k++) {
        if (k == i1 || k == i2 || k == kOppositePlane[i1] || k == kOppositePlane[i2]) continue;
        const float d = depth(cell, k, at, r);
        if (d <= d3) continue;
        const float ek = dot(e, cell.planeNormals[k]);
        if (!(std::fabs(ek) >= kMinSine)) continue;
        d3 = d;
        i3 = k;
        en = ek;
    }
    // Along the edge of the first two planes until plane i3 is satisfied.
    if (i3 >= 0) at = addScaled(at, d3 / en, e);
    *q = at;
    return squaredDistance(p, at);
}

std::int32_t ProjectSphere(const BoxWorld& w, BoxVec* out, const BoxVec& p, std::int32_t radius) {
    if (!w.cells) return -1;
    const float r = static_cast<float>(radius);
    for (std::int32_t i = 0; i < w.cellCount; i++) {
        if (inside(w.cells[i], p, r)) {
            *out = p;
            return i;
        }
    }
    std::int32_t best = -1;
    float bestMove = 0;
    BoxVec bestCentre = p;
    for (std::int32_t i = 0; i < w.cellCount; i++) {
        if (!w.cells[i].active) continue;
        BoxVec q;
        const float move = PushSphereOutOfCell(p, w.cells[i], &q, r);
        if (move < 0 || (best >= 0 && !(move < bestMove))) continue;
        best = i;
        bestMove = move;
        bestCentre = q;
    }
    if (best >= 0) *out = bestCentre;
    return best;
}

std::int32_t MoveSphere(const BoxWorld& w, std::int32_t a, BoxVec* p, std::int32_t radius) {
    if (!IsCellIndex(w, a)) return -1;
    const float r = static_cast<float>(radius);
    if (inside(w.cells[a], *p, r)) return a;
    std::int32_t found = -1;
    if (anyNeighbour(w, a, [&](std::int32_t n) {
            if (!inside(w.cells[n], *p, r)) return false;
            found = n;
            return true;
        })) {
        return found;
    }
    // Cell a takes the sphere back even when switched off.
    BoxVec bestCentre;
    float bestMove = PushSphereOutOfCell(*p, w.cells[a], &bestCentre, r);
    if (bestMove < 0) return a;
    std::int32_t best = a;
    anyNeighbour(w, a, [&](std::int32_t n) {
        if (!w.cells[n].active) return false;
        BoxVec q;
        const float move = PushSphereOutOfCell(*p, w.cells[n], &q, r);
        if (move >= 0 && move < bestMove) {
            best = n;
            bestMove = move;
            bestCentre = q;
        }
        return false;
    });
    *p = bestCentre;
    return best;
}
