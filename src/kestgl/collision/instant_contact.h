// How far apart the entry and exit times of a swept test may lie and still
// be one instant of contact.
#pragma once

#include <cfloat>

// A contact that lasts an instant (faces meeting flat, a corner passing a
// corner) enters and leaves at the same time, but computed on different
// axes in single precision the two times differ by rounding, which may put
// the entry past the exit. The rounding of an axis's time is at most a few
// units of the last place of the lengths projected on it (coordinates and
// motion) over the speed along the axis: the swept tests take the times as
// uncertain by this share of those lengths before they call a pair apart.
constexpr float kInstantContactShare = 16.0f * FLT_EPSILON;
