// A reference for the swept volume tests, in double precision and its own
// code: on every separating axis of the pair the interval of the motion
// during which the projections overlap, found straight from the offset
// rather than from squares, and the pair meeting while all of them do.
#pragma once

namespace volume_reference {

struct P3 {
    double x, y, z;
};

// A sphere (centre, radius) or a box (centre, three half axes, taken as
// perpendicular), in world space.
struct Volume {
    bool sphere = true;
    P3 centre{};
    double radius = 0;
    P3 axes[3]{};
};

// -1 overlapping at the start, 0 no contact within the motion, 1 contact at
// `time` in [0, 1), with the axis of the latest entry (zero between two
// spheres).
struct Verdict {
    int result = 0;
    double time = 1;
    P3 normal{};
};

// How the axes are read: as the pair meets (every axis overlapping at
// once), or by their entry times alone, as if no axis were ever left.
enum class Rule { Intervals, EntriesOnly };

// a moving by `motion` relative to b. Boxes meet on the fifteen axes of
// their faces and edge pairs; a sphere meets a box on the box's three face
// axes alone, so that near a corner it meets the box grown by its radius
// along them. `grow` is a distance added to every sum of radii (negative
// shrinks them), for telling ties: a case whose verdict changes between
// +tie and -tie is one rounding may decide.
Verdict Sweep(const Volume& a, const Volume& b, P3 motion, double grow = 0,
              Rule rule = Rule::Intervals);

// The response of a contact, as the slide rule gives it: minus the part of
// the blocked rest of the motion along the normal, plus a push of `gap`
// along it against the motion.
P3 Response(const Verdict& v, P3 motion, double gap);

}  // namespace volume_reference
