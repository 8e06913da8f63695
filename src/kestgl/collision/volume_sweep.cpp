#include "collision/volume_sweep.h"

#include <cmath>
#include <vector>

#include "collision/collision_node.h"
#include "collision/instant_contact.h"
#include "collision/volume_intersection.h"
#include "collision/volume_pairs.h"
#include "collision/world_transforms.h"
#include "scene/object_type.h"

namespace {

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
    if (disc < -Real(kInstantContactShare) * (b * b + four * std::fabs(a * c))) return 0;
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

// Comparisons rather than fmax and fmin, which are calls; a value that is
// not a number is passed over.
float larger(float a, float b) { return b > a ? b : a; }
float smaller(float a, float b) { return b < a ? b : a; }

float largestMagnitude(const KVector3& v) {
    return larger(std::fabs(v.x), larger(std::fabs(v.y), std::fabs(v.z)));
}

// The axes of a pair in turn. The volumes meet while every axis overlaps:
// the time of impact is the latest entry over the axes, with the axis it
// came from; one axis on which they never meet rules the contact out, and
// so does one that is left before another is entered (they pass by).
// Overlapping at time 0 on every axis is a start overlap.
struct LatestEntry {
    float latest = -1.0f;
    KVector3 axis;
    // The overlap of every axis so far, from the latest entry taken as
    // early as it may be to the earliest exit taken as late as it may be.
    float entryLow = -1.0f;
    float exitHigh = 1.0f;

    // False when the axis rules the contact out.
    bool Add(const KVector3& d, float ra, float rb, const KVector3& m, const KVector3& l) {
        float t;
        const int r = AxisImpactTime(d, ra, rb, m, l, &t);
        if (r == 0) return false;
        if (r == 1 && t > latest) {
            latest = t;
            axis = l;
        }
        // On l the offset p - t v stays within ra + rb of 0 between the
        // times (p -+ (ra + rb)) / v, taken straight rather than from the
        // squares, and as uncertain as their rounding: a contact that lasts
        // an instant enters one axis at the time it leaves another.
        const float v = DotVector3(m, l);
        const float speed = std::fabs(v);
        if (!(speed > 0.0f)) return true;  // a still axis neither enters nor leaves
        const float p = DotVector3(d, l);
        const float reach = ra + rb;
        const float lengths = (std::fabs(l.x) + std::fabs(l.y) + std::fabs(l.z)) *
                                  (largestMagnitude(d) + largestMagnitude(m)) +
                              reach;
        const float centre = p / v;
        const float half = reach / speed;
        const float slack = kInstantContactShare * lengths / speed;
        if (r == 1) entryLow = larger(entryLow, centre - half - slack);
        exitHigh = smaller(exitHigh, centre + half + slack);
        return !(entryLow > exitHigh);
    }
    int Answer(float* time, KVector3* normal) const {
        *time = latest;
        if (latest < 0.0f) return kSweepStartOverlap;
        *normal = axis;
        return kSweepContact;
    }
};

}  // namespace

int SphereObbImpact(const KVector3& boxCentre, const KVector3 axes[3], const KVector3& sphereCentre,
                    float radius, const KVector3& motion, float* time, KVector3* normal) {
    *time = 1.0f;
    const KVector3 h = SubVector3(sphereCentre, boxCentre);
    LatestEntry entry;
    for (int i = 0; i < 3; i++) {
        const KVector3& u = axes[i];
        const float u2 = DotVector3(u, u);
        if (!entry.Add(h, u2, std::sqrt(u2) * radius, motion, u)) return kSweepNone;
    }
    return entry.Answer(time, normal);
}

int ObbObbImpact(const KVector3& ca, const KVector3 a[3], const KVector3& cb, const KVector3 b[3],
                 const KVector3& motion, float* time, KVector3* normal) {
    *time = 1.0f;
    const KVector3 e = SubVector3(cb, ca);
    LatestEntry entry;
    for (int i = 0; i < 3; i++) {
        if (!entry.Add(e, DotVector3(a[i], a[i]), ProjectedExtent(a[i], b), motion, a[i]))
            return kSweepNone;
    }
    for (int j = 0; j < 3; j++) {
        if (!entry.Add(e, ProjectedExtent(b[j], a), DotVector3(b[j], b[j]), motion, b[j]))
            return kSweepNone;
    }
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            const KVector3 l = CrossVector3(a[i], b[j]);
            if (!entry.Add(e, ProjectedExtent(l, a), ProjectedExtent(l, b), motion, l))
                return kSweepNone;
        }
    }
    return entry.Answer(time, normal);
}

namespace {

bool hasVolume(const CollisionNode& n) { return n.shape == kCollSphere || n.shape == kCollObb; }

// The time at which the pair's own volumes first meet (-1: at the start).
float ownImpactTime(const CollisionNode& a, const WorldVolume& va, const CollisionNode& b,
                    const WorldVolume& vb, const KVector3& m, KVector3* normal) {
    float t = 1.0f;
    if (a.shape == kCollSphere && b.shape == kCollSphere) {
        // Two spheres meet without a normal.
        const KVector3 d = SubVector3(vb.centre, va.centre);
        const float r = va.radius + vb.radius;
        const float c = DotVector3(d, d) - r * r;
        if (c < 0.0f) return -1.0f;
        SolveImpactTime(DotVector3(m, m), -2.0f * DotVector3(m, d), c, &t);
    } else if (a.shape == kCollObb && b.shape == kCollObb) {
        ObbObbImpact(va.centre, va.halfAxes, vb.centre, vb.halfAxes, m, &t, normal);
    } else if (a.shape == kCollSphere) {
        const KVector3 back(-m.x, -m.y, -m.z);  // the box moves towards the sphere
        SphereObbImpact(vb.centre, vb.halfAxes, va.centre, va.radius, back, &t, normal);
    } else {
        SphereObbImpact(va.centre, va.halfAxes, vb.centre, vb.radius, m, &t, normal);
    }
    return t;
}

}  // namespace

int TestBoundingVolumesSwept(const CollisionNode& a, const KMatrix& wa, float sa,
                             const CollisionNode& b, const KMatrix& wb, float sb,
                             const KVector3& motion, float* time, KVector3* normal) {
    KVector3 localNormal;
    const bool own = hasVolume(a) && hasVolume(b);
    float t = -1.0f;  // a group leaf counts as touching from the start
    if (own) {
        t = ownImpactTime(a, PlaceVolume(a, wa, sa), b, PlaceVolume(b, wb, sb), motion,
                          &localNormal);
        if (t >= 1.0f) {
            *time = 1.0f;
            return kSweepNone;  // the children are not looked at
        }
    }
    const VolumePairs pairs = ChildPairs(a, b);
    if (pairs.count == 0) {
        *time = t;
        *normal = localNormal;
        return t < 0.0f ? kSweepStartOverlap : kSweepContact;
    }
    if (pairs.count == 1) {
        return TestBoundingVolumesSwept(*pairs.a[0], wa, sa, *pairs.b[0], wb, sb, motion, time,
                                        normal);
    }
    // Each contact shortens the motion the later pairs are given.
    KVector3 local = motion;
    *time = 1.0f;
    for (int i = 0; i < pairs.count; i++) {
        float ti = 1.0f;
        const int r =
            TestBoundingVolumesSwept(*pairs.a[i], wa, sa, *pairs.b[i], wb, sb, local, &ti, normal);
        if (r == kSweepStartOverlap) {
            *time = -1.0f;
            return kSweepStartOverlap;
        }
        if (r == kSweepContact) {
            *time *= ti;
            if (i + 1 < pairs.count) local = ScaleVector3(ti, local);
        }
    }
    return *time < 1.0f ? kSweepContact : kSweepNone;
}

namespace {

// One walk over an object's subtree: root and what lies below it, leaving
// out skip and its subtree. For every collision node met, act(node, motion,
// &t) runs with the motion as the contacts found so far have shortened it.
// A node's contact scales the motion handed to its children's walk, and the
// time a walk of children or of later siblings answers scales the motion of
// what follows, each walk with a motion of its own; the time of a walk is
// the product of the times found in it. The walk keeps its own stack, so
// neither a deep tree nor a long row of siblings can exhaust the thread's.
template <class Act>
int sweepSubtree(TreeNode* root, const TreeNode* skip, const KVector3& motion, float* timeOut,
                 Act act) {
    struct Frame {
        TreeNode* node;
        KVector3 motion;
        float time;
        int stage;  // 0: own test and children, 1: later siblings, 2: done
    };
    std::vector<Frame> frames;
    frames.push_back(Frame{root, motion, 1.0f, 0});
    for (;;) {
        Frame& f = frames.back();
        TreeNode* next = nullptr;
        if (f.stage == 0) {
            f.stage = 1;
            if (f.node != skip) {
                if (f.node->type == kObjCollision) {
                    float t = 1.0f;
                    const int r = act(static_cast<CollisionNode*>(f.node), f.motion, &t);
                    if (r == kSweepStartOverlap) {
                        *timeOut = -1.0f;
                        return kSweepStartOverlap;
                    }
                    if (r == kSweepContact) {
                        f.motion = ScaleVector3(t, f.motion);
                        f.time *= t;
                    }
                }
                next = f.node->firstChild;
            }
        }
        if (!next && f.stage == 1) {
            f.stage = 2;
            if (f.node != root) next = f.node->next;
        }
        if (next) {
            const KVector3 given = f.motion;
            frames.push_back(Frame{next, given, 1.0f, 0});
            continue;
        }
        const float time = f.time;
        frames.pop_back();
        const int result = time < 1.0f ? kSweepContact : kSweepNone;
        if (frames.empty()) {
            *timeOut = time;
            return result;
        }
        if (result == kSweepContact) {
            Frame& caller = frames.back();
            caller.motion = ScaleVector3(time, caller.motion);
            caller.time *= time;
        }
    }
}

// The nodes of b's subtree (not a's) against one collision node of a.
int FindImpactInB(TreeNode* rootA, CollisionNode* n, TreeNode* rootB, const KVector3& motion,
                  float* time, KVector3* normal, CollisionNode** hitA, CollisionNode** hitB) {
    return sweepSubtree(
        rootB, rootA, motion, time, [&](CollisionNode* m, const KVector3& given, float* t) {
            const int r = TestBoundingVolumesSwept(*n, n->worldMatrix, n->worldScale, *m,
                                                   m->worldMatrix, m->worldScale, given, t, normal);
            if (r != kSweepNone) {
                *hitA = n;
                *hitB = m;
            }
            return r;
        });
}

// Every collision node of a's subtree (not b's) against b's.
int FindImpactInA(TreeNode* rootA, TreeNode* b, const KVector3& motion, float* time,
                  KVector3* normal, CollisionNode** hitA, CollisionNode** hitB) {
    return sweepSubtree(rootA, b, motion, time,
                        [&](CollisionNode* n, const KVector3& given, float* t) {
                            return FindImpactInB(rootA, n, b, given, t, normal, hitA, hitB);
                        });
}

}  // namespace

int TestCollision(Session*, SceneNode* a, SceneNode* b, const KVector3& motion, float* time,
                  KVector3* response, float gap, CollisionNode** hitA, CollisionNode** hitB) {
    if (a == b) return -1;
    ComputeObjectWorldMatrices(a);
    ComputeObjectWorldMatrices(b);
    *hitA = nullptr;
    *hitB = nullptr;
    KVector3 normal;
    float t = 1.0f;
    const int result = FindImpactInA(a, b, motion, &t, &normal, hitA, hitB);
    if (result != kSweepContact) {
        *time = result == kSweepNone ? 1.0f : -1.0f;
        return result;
    }
    if (t < 0.0f) t = 0.0f;
    *time = t;
    // Minus the part of the blocked rest of the motion that lies along the
    // normal, plus a push of the gap's length away from the motion.
    const float n2 = DotVector3(normal, normal);
    if (n2 == 0.0f) {
        response->SetNull();
    } else {
        const float c = DotVector3(normal, motion);
        const float f = gap / std::sqrt(n2);
        const float e = c * (1.0f - t) / n2;
        const float k = c > 0.0f ? -e - f : f - e;
        *response = ScaleVector3(k, normal);
    }
    return kSweepContact;
}
