// A kind of particle: the topology drawn for each one, its life, emission
// rate, weight and polarity, and its key tracks of size, spin and colour
// over the life. A session resource (type 15, script type HPart3d).
#pragma once

#include <vector>

#include "scene/named_object.h"

class Topology;
struct Particle;

// Bits of ParticleType::flags; the same values are the PCL_ script constants.
enum ParticleTypeFlag : int {
    kPclBillboard = 1,
    kPclRainbow = 2,
    kPclJitter = 4,
};

// Key times are in percent of a particle's life.
struct ParticleKey {
    float time = 0.0f;
    float value = 0.0f;
};

struct ParticleColorKey {
    float time = 0.0f;
    float rgba[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class ParticleType : public NamedObject {
public:
    // Holds a counted reference on the shape. One size key {0, size}, one
    // spin key {0, spin}, and opaque white fading to opaque black.
    ParticleType(Topology* shape, int flags, float life, float rate, float weight, float size,
                 float spin, float polarity);
    ~ParticleType() override;

    // A new shape is counted (the old one released); size and spin reach
    // their track only when it holds exactly one key.
    void Set(Topology* newShape, int newFlags, float newLife, float newRate, float newWeight,
             float size, float spin, float newPolarity);
    // Each track of two keys or more by time, stable for equal times.
    void SortKeys();
    // Colour, size and spin from the tracks at the particle's age.
    void ApplyKeys(Particle& particle) const;

    // The value a track starts a particle with; 0 for an empty track.
    float FirstSize() const { return sizeKeys.empty() ? 0.0f : sizeKeys.front().value; }
    float FirstSpin() const { return spinKeys.empty() ? 0.0f : spinKeys.front().value; }

    Topology* shape = nullptr;  // counted
    int flags = 0;
    float life = 0.0f;
    float rate = 0.0f;
    float weight = 0.0f;
    float polarity = 0.0f;
    // Never emptied by the engine's own code; an empty track is read as
    // absent.
    std::vector<ParticleKey> spinKeys;
    std::vector<ParticleKey> sizeKeys;
    std::vector<ParticleColorKey> colourKeys;
};
