#include "particles/particle_type.h"

#include <algorithm>
#include <cmath>

#include "particles/particle.h"
#include "scene/face.h"
#include "scene/object_type.h"
#include "scene/topology.h"

namespace {

// The segment of a track that time t falls in, as its later key i and the
// weight a of the earlier one. The scan never passes the last key, so a
// time outside the track extends its first or last segment. Keys of equal
// time make a step: the later key holds.
struct Segment {
    std::size_t i;
    float a;
};

template <class Key>
Segment segmentAt(const std::vector<Key>& keys, float t) {
    const std::size_t last = keys.size() - 1;
    std::size_t i = 1;
    while (t > keys[i].time && i < last) i++;
    const float span = keys[i].time - keys[i - 1].time;
    return {i, span == 0.0f ? 0.0f : (keys[i].time - t) / span};
}

float valueAt(const std::vector<ParticleKey>& keys, float t) {
    const Segment s = segmentAt(keys, t);
    return (1.0f - s.a) * keys[s.i].value + s.a * keys[s.i - 1].value;
}

// Ascending by time, equal times in their old order: what taking out the
// earliest key (the first of equal times) again and again gives, in
// n log n. A NaN time, which no maker produces, sorts last.
template <class Key>
void sortByTime(std::vector<Key>& keys) {
    if (keys.size() < 2) return;
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (std::isnan(a.time)) return false;
        return std::isnan(b.time) || a.time < b.time;
    });
}

}  // namespace

ParticleType::ParticleType(Topology* newShape, int newFlags, float newLife, float newRate,
                           float newWeight, float size, float spin, float newPolarity)
    : flags(newFlags), life(newLife), rate(newRate), weight(newWeight), polarity(newPolarity) {
    type = kObjParticleType;
    SetCountedRef(&shape, newShape);
    spinKeys.push_back({0.0f, spin});
    sizeKeys.push_back({0.0f, size});
    colourKeys.push_back({0.0f, {1.0f, 1.0f, 1.0f, 1.0f}});
    colourKeys.push_back({100.0f, {0.0f, 0.0f, 0.0f, 1.0f}});
}

ParticleType::~ParticleType() {
    if (shape) shape->Release();
}

void ParticleType::Set(Topology* newShape, int newFlags, float newLife, float newRate,
                       float newWeight, float size, float spin, float newPolarity) {
    SetCountedRef(&shape, newShape);
    life = newLife;
    rate = newRate;
    weight = newWeight;
    polarity = newPolarity;
    flags = newFlags;
    if (sizeKeys.size() == 1) sizeKeys[0].value = size;
    if (spinKeys.size() == 1) spinKeys[0].value = spin;
}

void ParticleType::SortKeys() {
    sortByTime(sizeKeys);
    sortByTime(spinKeys);
    sortByTime(colourKeys);
}

void ParticleType::ApplyKeys(Particle& p) const {
    const float t = p.age * 100.0f / life;
    if (colourKeys.size() > 1 && !(flags & kPclRainbow)) {
        const Segment s = segmentAt(colourKeys, t);
        const float* before = colourKeys[s.i - 1].rgba;
        const float* after = colourKeys[s.i].rgba;
        for (int c = 0; c < 4; c++) p.colour[c] = s.a * before[c] + (1.0f - s.a) * after[c];
    }
    if (sizeKeys.size() > 1) p.size = valueAt(sizeKeys, t);
    float spin = 0.0f;
    if (spinKeys.size() == 1)
        spin = spinKeys[0].value;
    else if (spinKeys.size() > 1)
        spin = valueAt(spinKeys, t);
    p.spinAngle += spin;
    if (p.spinAngle != 0.0f && (flags & kPclJitter) && !(flags & kPclBillboard)) {
        for (float& j : p.jitterAngles) j += spin;
    }
}
