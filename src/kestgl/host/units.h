// Script units and engine units. Scripts give lengths in hundredths, angles
// in 65536ths of a turn (or radians for the F natives), z pointing the other
// way, and colours, texture coordinates and factors as scaled integers; the
// engine keeps engine units, degrees and floats in 0..1. Products are formed
// in double precision from the 32-bit constants and stored as floats; an
// integer becomes a float before it is scaled.
#pragma once

#include <cmath>
#include <cstdint>

#include "host/float_int.h"
#include "tark/values.h"

namespace units {

inline constexpr float kToEngine = 0.01f;
inline constexpr float kToScript = 100.0f;
inline constexpr float kTurnToDegrees = 0.0054931640625f;  // 360 / 65536
inline constexpr float kDegreesToTurn = 182.04445f;
inline constexpr float kRadiansToDegrees = 57.295776f;
inline constexpr float kDegreesToRadians = 0.017453292f;
inline constexpr float kByteToUnit = 0.003921569f;  // 1 / 255
inline constexpr float kUnitToByte = 255.0f;
inline constexpr float kShiftToUnit = 0.00390625f;  // 1 / 256
inline constexpr float kFixedToUnit = 1.0f / 65536.0f;
inline constexpr float kUnitToFixed = 65536.0f;
inline constexpr float kLevelToUnit = 0.015625f;  // 1 / 64
inline constexpr float kUnitToLevel = 64.0f;

// The integer script range that means "no far limit", and its float twin.
inline constexpr int kRangeInfinity = -10;
inline constexpr float kRangeInfinityF = -20.0f;
inline constexpr float kInfiniteRangeSquared = -10.0f;

}  // namespace units

// A 32-bit float of a double-precision product.
inline float scaled(double value, float factor) {
    return static_cast<float>(value * static_cast<double>(factor));
}
// An integer goes through float before it is scaled.
inline float scaledInt(std::int32_t v, float factor) {
    return scaled(static_cast<double>(static_cast<float>(v)), factor);
}

// ---- vectors as scripts give and take them: [x y z] of integers or floats
struct ScriptVector {
    std::int32_t x, y, z;
};
struct ScriptVectorF {
    float x, y, z;
};

// ---- integer natives, script to engine
inline float lengthToEngine(std::int32_t v) { return scaledInt(v, units::kToEngine); }
inline float scaleToEngine(std::int32_t v) { return scaledInt(v, units::kToEngine); }
inline float angleToEngine(std::int32_t v) { return scaledInt(v, units::kTurnToDegrees); }
inline float matrixToEngine(std::int32_t v) { return scaledInt(v, units::kFixedToUnit); }
inline float texCoordToEngine(std::int32_t v) { return scaledInt(v, units::kByteToUnit); }
inline float colourToEngine(std::int32_t v) { return scaledInt(v, units::kByteToUnit); }
inline float shiftToEngine(std::int32_t v) { return scaledInt(v, units::kShiftToUnit); }
inline float fixedToEngine(std::int32_t v) { return scaledInt(v, units::kFixedToUnit); }
inline float blendToEngine(std::int32_t v) { return scaledInt(v & 0xff, units::kByteToUnit); }
inline float levelToEngine(std::int32_t v) { return scaledInt(v, units::kLevelToUnit); }
// Squared engine range; RANGE_INFINITY stores the infinite far range.
inline float rangeToEngine(std::int32_t v) {
    if (v == units::kRangeInfinity) return units::kInfiniteRangeSquared;
    const float r = lengthToEngine(v);
    return r * r;
}

// ---- integer natives, engine to script
// Integer answers round with ties toward plus infinity (2.5 gives 3, -2.5
// gives -2) and saturate at the script integer range; NaN gives
// kNoScriptInt, which the answer helpers turn into nil.
inline std::int32_t roundedToScript(float x, float factor) {
    return ScriptRoundHalfUp(scaled(x, factor));
}
inline std::int32_t lengthToScript(float x) { return roundedToScript(x, units::kToScript); }
inline std::int32_t scaleToScript(float s) { return roundedToScript(s, units::kToScript); }
inline std::int32_t angleToScript(float d) { return roundedToScript(d, units::kDegreesToTurn); }
inline std::int32_t matrixToScript(float e) { return roundedToScript(e, units::kUnitToFixed); }
inline std::int32_t texCoordToScript(float u) { return roundedToScript(u, units::kUnitToByte); }
inline std::int32_t colourToScript(float c) { return roundedToScript(c, units::kUnitToByte); }
inline std::int32_t fixedToScript(float f) { return roundedToScript(f, units::kUnitToFixed); }
inline std::int32_t levelToScript(float i) { return roundedToScript(i, units::kUnitToLevel); }
inline std::int32_t rangeToScript(float stored) {
    if (stored < 0.0f) return units::kRangeInfinity;
    return ScriptRoundHalfUp(scaled(std::sqrt(static_cast<double>(stored)), units::kToScript));
}

// ---- F natives: a float argument and a float answer
inline tark::Word floatAnswer(float f) { return tark::FloatValue(f); }
inline float lengthFToEngine(float v) { return scaled(v, units::kToEngine); }
inline float lengthFToScript(float x) { return scaled(x, units::kToScript); }
inline float scaleFToEngine(float v) { return scaled(v, units::kToEngine); }
inline float scaleFToScript(float s) { return scaled(s, units::kToScript); }
inline float angleFToEngine(float radians) { return scaled(radians, units::kRadiansToDegrees); }
inline float angleFToScript(float degrees) { return scaled(degrees, units::kDegreesToRadians); }
// The float range is first truncated to a whole number; -20 is infinite.
inline float rangeFToEngine(float v) {
    const std::int32_t whole = TruncateToInt(v);
    if (whole == -20) return units::kInfiniteRangeSquared;
    const float r = lengthToEngine(whole);
    return r * r;
}
inline float rangeFToScript(float stored) {
    if (stored < 0.0f) return units::kRangeInfinityF;
    return scaled(std::sqrt(static_cast<double>(stored)), units::kToScript);
}

// ---- values in hundredths: the particle values of scripts and of M3D text
// n hundredths as kept: n x 0.01 in double, rounded to float once, and the
// largest float of n's sign beyond the float range. Scaling by the float
// nearest 0.01 would often land one float below the decimal value: 15
// would be kept as 0.14999999 and answered as 14.999998.
float hundredthsToEngine(double n);
// The hundredths a kept value stands for: the decimal of fewest places, at
// most six, that hundredthsToEngine turns back into this very float. A
// value read from a number of at most two decimals is that number again.
// A value no six places give back (one too small for them, or not finite)
// is value x 100.
double hundredthsOf(float value);
// A script's float of hundredths as kept: the decimal the script wrote (the
// one of fewest places, at most six, of which it is the script float)
// through hundredthsToEngine, so that 0.07 is kept as 0.07 x 0.01 is, and
// answered and written as 0.07.
float hundredthsFToEngine(float scriptValue);
// The float a script holds for f: script floats lose their lowest bit.
inline float asScriptFloat(float f) { return tark::FloatOf(tark::FloatValue(f)); }
// A kept value as the script float of its hundredths.
inline float hundredthsFToScript(float value) { return static_cast<float>(hundredthsOf(value)); }
