#include "collision/volume_sweep.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "collision/collision_node.h"
#include "collision/instant_contact.h"
#include "collision/volume_intersection.h"
#include "collision/volume_pairs.h"
#include "collision/world_transforms.h"
#include "scene/object_type.h"

namespace {

// The coefficients SolveImpactTime is given come rounded to single
// precision: a discriminant within their rounding of 0 only touches 0.
constexpr float kCoefficientRounding = 16.0f * FLT_EPSILON;

// The smaller root in [0, 1] of a t^2 + b t + c, in the precision of Real.
template <class Real>
int solveImpactTime(Real a, Real b, Real c, float* t) {
    const Real zero = 0, two = 2, four = 4;
    *t = 1.0f;
    // Overlapping at time 0, or not approaching.
    if (c < zero || b >= zero) return 0;
    if (a + b + c < zero) {
        // f(0) >= 0 > f(1): a root lies in [0, 1]. Rounding must not turn
        // the discriminant of that root negative.
        if (a == zero) {
            *t = static_cast<float>(-c / b);
        } else {
            const Real disc = b * b - four * a * c;
            *t = static_cast<float>((-b - std::sqrt(disc > zero ? disc : zero)) / (two * a));
        }
        return 1;
    }
    if (a == zero) {
        *t = static_cast<float>(-c / b);  // at least 1
        return 0;
    }
    if (two * a + b < zero) return 0;  // the lowest point of f lies after t = 1
    const Real disc = b * b - four * a * c;
    // f only touching 0 is an instant of contact (a flat box landing flat,
    // a sphere grazing a sphere), which rounding may leave a little short.
    if (disc < -Real(kCoefficientRounding) * (b * b + four * std::fabs(a * c))) return 0;
    *t = static_cast<float>((-b - (disc < zero ? zero : std::sqrt(disc))) / (two * a));
    return 1;
}

}  // namespace

int SolveImpactTime(float a, float b, float c, float* t) {
    // The coefficients of the axes between two boxes' edges grow with the
    // fourth power of the boxes' size and the motion's, so that their
    // squares leave single precision for boxes of about a thousand units.
    if (std::isfinite(b * b) && std::isfinite(4.0f * a * c)) return solveImpactTime(a, b, c, t);
    return solveImpactTime<double>(a, b, c, t);
}

int AxisImpactTime(const KVector3& d, float ra, float rb, const KVector3& m, const KVector3& l,
                   float* t) {
    const float p = DotVector3(d, l);
    const float r = ra + rb;
    const float g = p * p - r * r;
    if (g <= 0.0f) {
        *t = -1.0f;
        return -1;
    }
    const float v = DotVector3(m, l);
    return SolveImpactTime(v * v, -2.0f * p * v, g, t);
}

namespace {

// Each pair is answered twice. The single-precision rule (on every axis
// the square of the offset against that of the reach) gives the answers
// scripts have had, but its squares lose a small volume far away and a tiny
// one anywhere, and its rounding cannot tell an instant of contact from a
// near miss. A judgement in double precision, with the offsets taken from
// the moving volume and the times straight from them, decides: the rule's
// answer stands where the volumes allow it within kInstantContactShare of
// the coordinates where they meet, and its time where it lies within that
// of the judged one.

WideVector widen(const KVector3& v) { return {v.x, v.y, v.z}; }

// The answers a pair can have, as bits.
unsigned answerBit(int result) { return 1u << (result + 1); }

// What the judgement says of a pair: the answer of the exact numbers, every
// answer the pair can have within the tolerance, and for a contact the
// entry time with the times of the volumes grown and shrunk by it.
struct Judgement {
    int exact = kSweepNone;
    unsigned possible = 0;
    double time = 1.0, earliest = 1.0, latest = 1.0;
    int axis = -1;
};

// The verdict at the start and at the end of the motion for a pair whose
// volumes overlap at the start when `startExact`, surely when `startSure`
// and surely not when `apartSure`; `together` when they overlap at some
// time from the start on even when grown by the tolerance.
void settleJudgement(Judgement& j, bool startExact, bool startSure, bool apartSure, bool together) {
    if (startExact) {
        j.exact = kSweepStartOverlap;
    } else {
        j.exact = together && j.time < 1.0 ? kSweepContact : kSweepNone;
    }
    if (startSure) {
        j.possible = answerBit(kSweepStartOverlap);
        return;
    }
    j.possible = apartSure ? 0u : answerBit(kSweepStartOverlap);
    if (!together) {
        j.possible |= answerBit(kSweepNone);
        return;
    }
    if (j.earliest < 1.0) j.possible |= answerBit(kSweepContact);
    if (j.latest >= 1.0) j.possible |= answerBit(kSweepNone);
}

// The single-precision rule's answer of a pair.
struct RuleAnswer {
    int result = kSweepNone;
    float time = 1.0f;
    int axis = -1;
};

// The answer of a pair from both: the rule's where the judgement allows it,
// else the judgement's. A time of 1 or more is no contact.
int settle(const Judgement& j, const RuleAnswer& rule, float* time, int* axis) {
    const int result = (j.possible & answerBit(rule.result)) ? rule.result : j.exact;
    if (result == kSweepContact) {
        // A time in single precision is as near as a float comes.
        const double slack = 4.0 * FLT_EPSILON * std::fabs(j.time);
        if (rule.result == kSweepContact && rule.time >= j.earliest - slack &&
            rule.time <= j.latest + slack) {
            *time = rule.time;
            *axis = rule.axis;
        } else {
            *time = static_cast<float>(j.time > 0.0 ? j.time : 0.0);
            *axis = j.axis;
        }
        if (*time < 1.0f) return kSweepContact;
        *time = 1.0f;
        return kSweepNone;
    }
    *time = result == kSweepStartOverlap ? -1.0f : 1.0f;
    return result;
}

// Where two volumes are when they meet: per coordinate the largest
// magnitude of either, the moving one (at c + t m) as it is at time t.
struct MeetingPlace {
    WideVector reach;

    MeetingPlace(const WideVector& moving, const WideVector& movingExtent, const WideVector& still,
                 const WideVector& stillExtent, const WideVector& m, double t) {
        const double at[3] = {moving.x + t * m.x, moving.y + t * m.y, moving.z + t * m.z};
        const double me[3] = {movingExtent.x, movingExtent.y, movingExtent.z};
        const double st[3] = {still.x, still.y, still.z};
        const double se[3] = {stillExtent.x, stillExtent.y, stillExtent.z};
        double r[3];
        for (int i = 0; i < 3; i++)
            r[i] = std::fmax(std::fabs(at[i]) + me[i], std::fabs(st[i]) + se[i]);
        reach = {r[0], r[1], r[2]};
    }
    // The tolerance along the axis l, in the units of the offsets projected
    // on it; d and m the offset and the motion, whose projections the
    // judgement rounds.
    double Tolerance(const WideVector& l, const WideVector& d, const WideVector& m) const {
        const WideVector lengths = {std::fabs(d.x) + std::fabs(m.x),
                                    std::fabs(d.y) + std::fabs(m.y),
                                    std::fabs(d.z) + std::fabs(m.z)};
        return kInstantContactShare * WideMagnitudeDot(l, reach) +
               kWideRoundingShare * WideMagnitudeDot(l, lengths);
    }
};

// How far a box reaches along each coordinate.
WideVector boxExtent(const WorldVolume& box) {
    WideVector e{0, 0, 0};
    for (const KVector3& u : box.halfAxes) {
        e.x += std::fabs(u.x);
        e.y += std::fabs(u.y);
        e.z += std::fabs(u.z);
    }
    return e;
}

double wideExtent(const WideVector& l, const WideVector axes[3]) {
    return std::fabs(WideDot(l, axes[0])) + std::fabs(WideDot(l, axes[1])) +
           std::fabs(WideDot(l, axes[2]));
}

// The separating axes of a box pair or of a box and a sphere, with the two
// reaches along each in units of the axis's length: as the rule builds them
// in single precision, and in double precision for the judgement.
struct SweepAxes {
    static constexpr int kMax = 15;
    int count = 0;
    KVector3 axis[kMax];
    float reachA[kMax], reachB[kMax];
    WideVector wideAxis[kMax];
    double wideReach[kMax];

    void Add(const KVector3& l, float ra, float rb, const WideVector& wl, double wr) {
        axis[count] = l;
        reachA[count] = ra;
        reachB[count] = rb;
        wideAxis[count] = wl;
        // The rule squares the reach: a sphere of negative radius reaches
        // as far as its magnitude.
        wideReach[count] = std::fabs(wr);
        count++;
    }

    // The rule: the latest entry over the axes; one axis on which the
    // volumes never meet rules the contact out. d is the offset from the
    // moving volume to the other, m the motion.
    RuleAnswer Rule(const KVector3& d, const KVector3& m) const {
        RuleAnswer a;
        float latest = -1.0f;
        for (int k = 0; k < count; k++) {
            float t;
            const int r = AxisImpactTime(d, reachA[k], reachB[k], m, axis[k], &t);
            if (r == 0) return a;
            if (r == 1 && t > latest) {
                latest = t;
                a.axis = k;
            }
        }
        a.result = latest < 0.0f ? kSweepStartOverlap : kSweepContact;
        a.time = latest;
        return a;
    }

    // The judgement. On each axis the offset p - t v stays within the reach
    // r between the times (p -+ r) / v; the volumes meet while every axis
    // does, from the latest entry on, and pass by when an axis is left
    // before another is entered, even with every reach grown by the
    // tolerance.
    Judgement Judge(const WideVector& moving, const WideVector& movingExtent,
                    const WideVector& still, const WideVector& stillExtent,
                    const WideVector& m) const {
        const WideVector d = WideSub(still, moving);
        double p[kMax], v[kMax];
        Judgement j;
        double entry = -HUGE_VAL, exit = HUGE_VAL;
        bool startExact = true;
        for (int k = 0; k < count; k++) {
            p[k] = WideDot(d, wideAxis[k]);
            v[k] = WideDot(m, wideAxis[k]);
            const double r = wideReach[k];
            const bool overlapping = std::fabs(p[k]) <= r;
            startExact &= overlapping;
            double lo = overlapping ? -HUGE_VAL : HUGE_VAL;
            if (v[k] != 0.0) {
                lo = std::fmin((p[k] - r) / v[k], (p[k] + r) / v[k]);
                exit = std::fmin(exit, std::fmax((p[k] - r) / v[k], (p[k] + r) / v[k]));
            }
            if (lo > entry) {
                entry = lo;
                j.axis = k;
            }
        }
        // Where they meet, or where they pass: the first time they leave
        // each other along an axis, when that comes before the last entry.
        const MeetingPlace place(moving, movingExtent, still, stillExtent, m,
                                 std::fmin(std::fmax(std::fmin(entry, exit), 0.0), 1.0));
        bool startSure = true, apartSure = false;
        double latestEntry = -HUGE_VAL, earliestExit = HUGE_VAL, window = 0.0;
        for (int k = 0; k < count; k++) {
            const double tolerance = place.Tolerance(wideAxis[k], d, m);
            const double r = wideReach[k] + tolerance;
            startSure &= std::fabs(p[k]) <= wideReach[k] - tolerance;
            apartSure |= std::fabs(p[k]) > r;
            if (v[k] == 0.0) {
                if (std::fabs(p[k]) > r) latestEntry = HUGE_VAL;  // never within reach
                continue;
            }
            latestEntry = std::fmax(latestEntry, std::fmin((p[k] - r) / v[k], (p[k] + r) / v[k]));
            earliestExit = std::fmin(earliestExit, std::fmax((p[k] - r) / v[k], (p[k] + r) / v[k]));
            if (k == j.axis) window = tolerance / std::fabs(v[k]);
        }
        j.time = entry;
        j.earliest = entry - window;
        j.latest = entry + window;
        const bool together = latestEntry <= earliestExit && earliestExit >= 0.0;
        settleJudgement(j, startExact, startSure, apartSure, together);
        return j;
    }
};

// The rule's time and axis, or the judgement's.
int answerAxes(const SweepAxes& axes, const Judgement& j, const RuleAnswer& rule, float* time,
               KVector3* normal) {
    int axis = -1;
    const int result = settle(j, rule, time, &axis);
    if (result == kSweepContact) {
        if (axis >= 0)
            *normal = axes.axis[axis];
        else
            normal->SetNull();  // no axis was ever apart: nothing to slide along
    }
    return result;
}

}  // namespace

int SphereObbImpact(const WorldVolume& box, const KVector3& sphereCentre, float radius,
                    const KVector3& motion, float* time, KVector3* normal) {
    SweepAxes axes;
    WideVector wideHalf[3];
    for (int i = 0; i < 3; i++) wideHalf[i] = widen(box.halfAxes[i]);
    for (int i = 0; i < 3; i++) {
        const KVector3& l = box.faceAxes[i];
        const float l2 = DotVector3(l, l);
        const WideVector wl = widen(l);
        axes.Add(l, std::fabs(DotVector3(l, box.halfAxes[i])), std::sqrt(l2) * radius, wl,
                 std::fabs(WideDot(wl, wideHalf[i])) + std::sqrt(WideDot(wl, wl)) * radius);
    }
    const RuleAnswer rule = axes.Rule(SubVector3(sphereCentre, box.centre), motion);
    const double r = std::fabs(radius);
    const Judgement j = axes.Judge(widen(box.centre), boxExtent(box), widen(sphereCentre),
                                   {r, r, r}, widen(motion));
    return answerAxes(axes, j, rule, time, normal);
}

int ObbObbImpact(const WorldVolume& a, const WorldVolume& b, const KVector3& motion, float* time,
                 KVector3* normal) {
    SweepAxes axes;
    WideVector wa[3], wb[3];
    for (int i = 0; i < 3; i++) {
        wa[i] = widen(a.halfAxes[i]);
        wb[i] = widen(b.halfAxes[i]);
    }
    // A face axis of one box counts the box's other two axes as
    // perpendicular to it: the box's own reach along it is its half axis's.
    for (int i = 0; i < 3; i++) {
        const KVector3& l = a.faceAxes[i];
        const WideVector wl = widen(l);
        axes.Add(l, std::fabs(DotVector3(l, a.halfAxes[i])), ProjectedExtent(l, b.halfAxes), wl,
                 std::fabs(WideDot(wl, wa[i])) + wideExtent(wl, wb));
    }
    for (int j = 0; j < 3; j++) {
        const KVector3& l = b.faceAxes[j];
        const WideVector wl = widen(l);
        axes.Add(l, ProjectedExtent(l, a.halfAxes), std::fabs(DotVector3(l, b.halfAxes[j])), wl,
                 wideExtent(wl, wa) + std::fabs(WideDot(wl, wb[j])));
    }
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            const KVector3 l = CrossVector3(a.halfAxes[i], b.halfAxes[j]);
            const WideVector wl = WideCross(wa[i], wb[j]);
            axes.Add(l, ProjectedExtent(l, a.halfAxes), ProjectedExtent(l, b.halfAxes), wl,
                     wideExtent(wl, wa) + wideExtent(wl, wb));
        }
    }
    const RuleAnswer rule = axes.Rule(SubVector3(b.centre, a.centre), motion);
    const Judgement j =
        axes.Judge(widen(a.centre), boxExtent(a), widen(b.centre), boxExtent(b), widen(motion));
    return answerAxes(axes, j, rule, time, normal);
}

namespace {

// Two spheres, a moving by m: they meet, without a normal, when the
// distance of their centres comes down to the sum of the radii.
int spheresImpact(const WorldVolume& a, const WorldVolume& b, const KVector3& m, float* time) {
    RuleAnswer rule;
    const KVector3 d = SubVector3(b.centre, a.centre);
    const float r = a.radius + b.radius;
    const float c = DotVector3(d, d) - r * r;
    if (c < 0.0f) {
        rule.result = kSweepStartOverlap;
        rule.time = -1.0f;
    } else if (SolveImpactTime(DotVector3(m, m), -2.0f * DotVector3(m, d), c, &rule.time) == 1 &&
               rule.time < 1.0f) {
        rule.result = kSweepContact;
    }

    // The judgement: |e - t w| = R at the entry, e the offset and w the
    // motion, with the distance of the closest approach h taken from
    // |e x w| rather than from a difference of squares.
    const WideVector ca = widen(a.centre), cb = widen(b.centre), w = widen(m);
    const WideVector e = WideSub(cb, ca);
    // The rule squares the sum: radii below 0 reach as far as its magnitude.
    const double radius = std::fabs(double(a.radius) + double(b.radius));
    const double ee = WideDot(e, e), ww = WideDot(w, w), q = WideDot(w, e);
    const WideVector side = WideCross(e, w);
    const double h = ww > 0.0 ? std::sqrt(WideDot(side, side) / ww) : std::sqrt(ee);
    const double closest = ww > 0.0 ? std::fmin(std::fmax(q / ww, 0.0), 1.0) : 0.0;
    const double ra = std::fabs(a.radius), rb = std::fabs(b.radius);
    const MeetingPlace place(ca, {ra, ra, ra}, cb, {rb, rb, rb}, w, closest);
    // Along the offset at the closest approach.
    WideVector n = {e.x - closest * w.x, e.y - closest * w.y, e.z - closest * w.z};
    const double length = std::sqrt(WideDot(n, n));
    if (length > 0.0) {
        n = {n.x / length, n.y / length, n.z / length};
    } else {
        const double third = 1.0 / std::sqrt(3.0);
        n = {third, third, third};
    }
    const double tolerance = place.Tolerance(n, e, w);
    auto entry = [&](double reach) {
        if (h >= reach) return q / ww;  // only touching: at the closest approach
        const double c0 = std::fmax(ee - reach * reach, 0.0);
        return c0 / (q + std::sqrt(ww * (reach - h) * (reach + h)));
    };
    Judgement j;
    const double distance = std::sqrt(ee);
    const bool together = q > 0.0 && h <= radius + tolerance;
    if (together) {
        j.time = entry(radius);
        j.earliest = entry(radius + tolerance);
        j.latest = entry(std::fmax(radius - tolerance, 0.0));
    }
    settleJudgement(j, ee < radius * radius, distance < radius - tolerance,
                    distance >= radius + tolerance, together);
    int axis = -1;
    return settle(j, rule, time, &axis);
}

bool hasVolume(const CollisionNode& n) { return n.shape == kCollSphere || n.shape == kCollObb; }

// The time at which the pair's own volumes first meet (-1: at the start).
float ownImpactTime(const CollisionNode& a, const WorldVolume& va, const CollisionNode& b,
                    const WorldVolume& vb, const KVector3& m, KVector3* normal) {
    float t = 1.0f;
    if (a.shape == kCollSphere && b.shape == kCollSphere) {
        spheresImpact(va, vb, m, &t);
    } else if (a.shape == kCollObb && b.shape == kCollObb) {
        ObbObbImpact(va, vb, m, &t, normal);
    } else if (a.shape == kCollSphere) {
        const KVector3 back(-m.x, -m.y, -m.z);  // the box moves towards the sphere
        SphereObbImpact(vb, va.centre, va.radius, back, &t, normal);
    } else {
        SphereObbImpact(va, vb.centre, vb.radius, m, &t, normal);
    }
    return t;
}

}  // namespace

int TestBoundingVolumesSwept(const CollisionNode& a, const KMatrix& wa, float sa,
                             const CollisionNode& b, const KMatrix& wb, float sb,
                             const KVector3& motion, float* time, KVector3* normal) {
    // The descent of the pairs as a loop: a pair of several child pairs
    // keeps a frame while they are tried in their order, each contact
    // shortening the motion the later ones are given. A pair of one child
    // pair answers what that pair answers. A pair whose children the stack
    // cannot hold counts as a miss; the contacts found before it stay.
    struct Frame {
        VolumePairs pairs;
        int next;        // the pair to try next
        KVector3 local;  // the motion it is given
        float time;      // the product of the contact times so far
    };
    DescentStack<Frame> frames;
    const CollisionNode* pa = &a;
    const CollisionNode* pb = &b;
    KVector3 m = motion;
    for (;;) {
        int result;
        float t = -1.0f;  // a group leaf counts as touching from the start
        for (;;) {
            KVector3 localNormal;
            t = -1.0f;
            if (hasVolume(*pa) && hasVolume(*pb)) {
                t = ownImpactTime(*pa, PlaceVolume(*pa, wa, sa), *pb, PlaceVolume(*pb, wb, sb), m,
                                  &localNormal);
                if (t >= 1.0f) {
                    t = 1.0f;
                    result = kSweepNone;  // the children are not looked at
                    break;
                }
            }
            const VolumePairs pairs = ChildPairs(*pa, *pb);
            if (pairs.count == 0) {
                *normal = localNormal;
                result = t < 0.0f ? kSweepStartOverlap : kSweepContact;
                break;
            }
            if (pairs.count > 1 && !frames.Push({pairs, 1, m, 1.0f})) {
                t = 1.0f;
                result = kSweepNone;
                break;
            }
            pa = pairs.a[0];
            pb = pairs.b[0];
        }
        // The answer goes to the frames it ends, up to one with pairs left.
        for (;;) {
            if (frames.Empty()) {
                *time = t;
                return result;
            }
            Frame& f = frames.Top();
            if (result == kSweepStartOverlap) {
                frames.Pop();
                t = -1.0f;
                continue;
            }
            if (result == kSweepContact) {
                f.time *= t;
                if (f.next < f.pairs.count) f.local = ScaleVector3(t, f.local);
            }
            if (f.next < f.pairs.count) {
                pa = f.pairs.a[f.next];
                pb = f.pairs.b[f.next];
                m = f.local;
                f.next++;
                break;
            }
            t = f.time;
            result = t < 1.0f ? kSweepContact : kSweepNone;
            frames.Pop();
        }
    }
}
