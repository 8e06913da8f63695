#include "script/transform_natives.h"

#include <bit>

namespace {

// The far range that means "no limit", in float form: -20.0, what the float
// range natives take and answer for it. The word of its integer twin
// (0xFFFFFFEC) read as a float is a NaN, which every range native refuses.
constexpr Word kRangeInfinityF = 0xC1A00000u;
static_assert(std::bit_cast<float>(kRangeInfinityF) == -20.0f);

const NativeRow kRows[] = {
    constant("RANGE_INFINITY", tark::IntValue(-10), "I"),
    constant("RANGE_INFINITY_F", kRangeInfinityF, "F"),
};

}  // namespace

NativeRows transformNativeRows() { return kRows; }
