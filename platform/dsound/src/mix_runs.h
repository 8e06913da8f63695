// The mixer's inner loops: a run of a voice's sample frames scaled by its
// gains and added into the stereo sums, and the sums of a block turned into
// the output's samples. Each has a scalar form and an SSE2 form that gives
// the same samples bit for bit; the SSE2 forms run unless a test asks for
// the scalar ones (ds::test::useScalarMixer) to compare the two.
#pragma once

#include <cstdint>

#include "dsound/dsound.h"

namespace ds::detail {

// Integer gains of a voice, 1.0 = 65536 (0 to 65536); mono: the voice is
// heard as one point (3D), its channels averaged.
struct FixedGains {
    std::int32_t l, r;
    bool mono;
};

// A sample times a fixed gain, rounded to a whole sample.
inline std::int32_t scaleSample(std::int32_t s, std::int32_t g) { return (s * g + 0x8000) >> 16; }

// Adds n frames of the format (1 or 2 channels, 8 or 16 bits) from `frames`
// into acc (n stereo pairs of sums in 16-bit units).
void addRun(const WaveFormat& f, const void* frames, std::uint32_t n, std::int32_t* acc,
            const FixedGains& g);

// The output's samples of n stereo sums: each side times its gain, rounded
// half away from zero and clamped to 16 bits, in the primary format `f`.
void convertSums(const WaveFormat& f, const std::int32_t* stereo, std::uint32_t n, float gl,
                 float gr, std::uint8_t* out);

// Whether the scalar forms run (a test's choice).
bool scalarMixer();

}  // namespace ds::detail
