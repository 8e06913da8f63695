#include "sound/sound_levels.h"

#include <algorithm>
#include <cmath>

#include "dsound/dsound.h"

namespace {

int decibels(double x) { return static_cast<int>(std::trunc(5000.0 * std::log10(x))); }

}  // namespace

int VolumeAttenuation(int masterVolume, int volume) {
    const double x = static_cast<double>(masterVolume * volume) * 0.0001;
    return x < 0.01 ? ds::VOLUME_MIN : decibels(x);
}

int PanValue(int pan) {
    // To the nearest: full right is 5828 and half right 3215.
    return static_cast<int>(std::lround(std::tanh(pan / 150.0) * 10000.0));
}

int ConeOutsideAttenuation(int masterVolume, int volume) {
    const double x = masterVolume * 0.0001 * volume;
    if (x <= 0) return ds::VOLUME_MIN;
    // Below 0.01 the curve falls past what the device takes.
    return std::max(decibels(x), ds::VOLUME_MIN);
}
