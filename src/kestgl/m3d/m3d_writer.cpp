#include "m3d/m3d_writer.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/float_int.h"
#include "host/host.h"
#include "host/log.h"
#include "m3d/m3d_lines.h"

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

// ---- names

namespace {

// A byte that would split the token, end the line, or end a line of a
// script's text (whose reader takes bytes above 127 for line ends).
bool heldInToken(unsigned char c) { return c > 0x20 && c < 0x80; }

bool heldAsName(const std::string& name) {
    if (name.size() > kM3dMaxNameBytes || name[0] == '#') return false;
    for (const char c : name) {
        if (!heldInToken(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

M3dWrittenName::M3dWrittenName(const std::string& name, const char* empty, M3dTextSink* sink)
    : text_(name.c_str()) {
    if (name.empty()) {
        text_ = empty;
        return;
    }
    if (heldAsName(name)) return;
    own_.assign(name, 0, kM3dMaxNameBytes);
    for (char& c : own_) {
        if (!heldInToken(static_cast<unsigned char>(c))) c = '_';
    }
    if (own_[0] == '#') own_[0] = '_';
    text_ = own_.c_str();
    if (!sink->nameAltered) {
        sink->nameAltered = true;
        Host().HostLog(kLogError, "name the text cannot hold written as %s - M3save\n", text_);
    }
}
