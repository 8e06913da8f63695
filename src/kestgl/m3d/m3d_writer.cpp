#include "m3d/m3d_writer.h"

#include <cstdint>

#include "host/float_int.h"

// ---- number forms shared by the writer families

std::int32_t M3DnearestInt(double v) {
    return SaturateToInt(RoundHalfUpValue(v), INT32_MIN, INT32_MAX, 0);
}

std::int32_t M3DroundScaled(float value, float factor) {
    const float v = value * factor;
    return M3DnearestInt(v);
}

unsigned M3DpackColour(const float* rgb) {
    unsigned packed = 0;
    for (int i = 0; i < 3; i++) {
        const unsigned byte = static_cast<unsigned>(M3DroundScaled(rgb[i], 255.0f)) & 255u;
        packed |= byte << (16 - 8 * i);
    }
    return packed;
}

const char* M3DnameOrMark(const std::string& name) { return name.empty() ? "_" : name.c_str(); }
