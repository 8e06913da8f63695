/*
 * Finds the intersecting triangle pairs of two placed models by walking both box trees together. A
 * test resets the counters in gExactCollision, then turns the two world placements into one
 * relative placement for boxes and another for triangles. The box placement is updated at each
 * step down the trees, while the triangle placement stays fixed in gExactCollision and serves
 * every leaf pair. The swept test also carries a relative motion along the descent and records the
 * earliest pair.
 */
#include "collision/exact_collide.h"

#include <cmath>

#include "collision/exact_overlap.h"
#include "collision/exact_state.h"

namespace {

// The root pair's placement (the second root box in the first's
// coordinates) and the triangle transform from the first model into the
// second; also the first root box's axes in the world, for the motion.
struct RootPlacement {
    ExactMatrix rotation;
    ExactVector translation;
    // Second model's size in units of the first: s1 = 2 and s2 = 1 give 0.5.
    float scale;
    ExactMatrix firstRootAxes;
};

// Works in the first model's own units, so box 1's extents can be used as stored and only box 2's
// need scaling. World offsets are therefore divided by s1. Both scales must be non-zero, since
// each is inverted here.
RootPlacement placeRoots(const ExactMatrix& R1, const ExactVector& T1, float s1,
                         const ExactModel& m1, const ExactMatrix& R2, const ExactVector& T2,
                         float s2, const ExactModel& m2) {
    const ExactBox& r1 = m1.boxes[0];
    const ExactBox& r2 = m2.boxes[0];
    const ExactMatrix tR1 = Multiply(R1, r1.rotation);
    const ExactVector tT1 = Add(Scale(s1, Transform(R1, r1.translation)), T1);
    const ExactMatrix tR2 = Multiply(R2, r2.rotation);
    const ExactVector tT2 = Add(Scale(s2, Transform(R2, r2.translation)), T2);

    RootPlacement p;
    p.rotation = MultiplyTransposed(tR1, tR2);
    p.translation = Scale(1.0f / s1, TransformTransposed(tR1, Sub(tT2, tT1)));
    p.scale = s2 * (1.0f / s1);
    p.firstRootAxes = tR1;

    ExactCollisionState& st = gExactCollision;
    // Triangles go the other way, from the first model into the second, so the ratio is s1 / s2.
    // R1 and R2 are used without the root boxes' rotations because triangle corners are stored in
    // model coordinates.
    st.leafRotation = MultiplyTransposed(R2, R1);
    st.leafTranslation = Scale(1.0f / s2, TransformTransposed(R2, Sub(T1, T2)));
    st.leafScale = s1 * (1.0f / s2);
    return p;
}

// Needs the leaf transform that placeRoots stored for the current test. With no rotation,
// leafScale 2 and leafTranslation (1, 0, 0), the point (1, 1, 0) becomes (3, 2, 0).
inline ExactVector toSecondModel(const ExactVector& x) {
    const ExactCollisionState& st = gExactCollision;
    return Add(Scale(st.leafScale, Transform(st.leafRotation, x)), st.leafTranslation);
}

// 10 or 12.
int collideLeaves(const ExactTriangle& P, const ExactTriangle& Q) {
    ExactCollisionState& st = gExactCollision;
    // The corners bypass the R and T of the descent, so rounding gathered on the way down the
    // trees does not reach the triangle test.
    const ExactVector p1 = toSecondModel(P.p1), p2 = toSecondModel(P.p2), p3 = toSecondModel(P.p3);
    st.triangleTestCount++;
    if (TrianglesOverlap(p1, p2, p3, Q.p1, Q.p2, Q.p3)) return AddExactContact(P.id, Q.id);
    return kExactOk;
}

// 1, -1, 10 or 12. A zero-area triangle never touches, as in the static
// test, whose box test always finds its leaf apart.
int collideLeavesSwept(const ExactBox& b1, const ExactTriangle& P, const ExactBox& b2,
                       const ExactTriangle& Q) {
    ExactCollisionState& st = gExactCollision;
    st.triangleTestCount++;
    if (b1.HasNoNormal() || b2.HasNoNormal()) return kExactOk;
    const ExactVector p1 = toSecondModel(P.p1), p2 = toSecondModel(P.p2), p3 = toSecondModel(P.p3);
    // Kept to tell afterwards whether this pair changed earliestTime; if it did not, the ids of
    // the earlier pair stay.
    const float noted = st.earliestTime;
    const int r = TrianglesContactSwept(p1, p2, p3, Q.p1, Q.p2, Q.p3, st.relativeMotion);
    if (r == 1) {
        // A status of -1 is final for the test: once some pair touches at the start, later pairs
        // that meet during the step still join the contact list but change neither the status nor
        // the recorded ids.
        if (st.sweptStatus != -1) {
            st.sweptStatus = 1;
            if (st.earliestTime != noted) {
                st.earliestPairIds[0] = P.id;
                st.earliestPairIds[1] = Q.id;
            }
        }
        const ExactResult added = AddExactContact(P.id, Q.id);
        return added == kExactOk ? 1 : added;
    }
    if (r == -1) {
        st.sweptStatus = -1;
        const ExactResult added = AddExactContact(P.id, Q.id);
        return added == kExactOk ? -1 : added;
    }
    return kExactOk;
}

// Both descents, depth first with the pending pairs on the heap stack of
// gExactCollision: a pair whose boxes cannot be told apart goes on with its
// second child at once and leaves its first child's pair for later, which
// is the order of a recursion that visits the second child first.
template <bool kSwept>
int descend(const ExactModel& m1, const ExactModel& m2, ExactMatrix R, ExactVector T, float s,
            ExactVector V) {
    // On each pass R and T place box 2 in box 1's coordinates, and V is the motion along box 1's
    // axes. The scale s never changes, because child placements only rotate and shift.
    ExactCollisionState& st = gExactCollision;
    ExactDescentFrame* const stack = st.descentStack;
    const int capacity = st.descentCapacity;
    const ExactBox* const boxes1 = m1.boxes;
    const ExactBox* const boxes2 = m2.boxes;
    // Box 2 in box 1's coordinates spans |s| times its half extents,
    // whichever way a negative scale mirrors it.
    const float extentScale = std::fabs(s);
    std::uint32_t i1 = 0, i2 = 0;
    int pending = 0;
    for (;;) {
        // Checked before the next box pair is counted, so in first-contact mode boxTestCount ends
        // with the pair that gave the contact.
        if (st.firstContactMode && st.contactCount > 0) return kExactOk;
        st.boxTestCount++;
        const ExactBox& b1 = boxes1[i1];
        const ExactBox& b2 = boxes2[i2];
        const ExactVector b2Extents = Scale(extentScale, b2.halfExtents);
        // The two tests answer in opposite senses: 0 means apart for the swept one, non-zero means
        // apart for the static one.
        const bool apart = kSwept ? ObbOverlapSwept(R, T, b1.halfExtents, b2Extents, V) == 0
                                  : ObbSeparatingAxis(R, T, b1.halfExtents, b2Extents) != 0;
        if (!apart) {
            if (b1.IsLeaf() && b2.IsLeaf()) {
                const ExactTriangle& P = m1.triangles[b1.Triangle()];
                const ExactTriangle& Q = m2.triangles[b2.Triangle()];
                if constexpr (kSwept) {
                    const int r = collideLeavesSwept(b1, P, b2, Q);
                    // Two single-triangle models answer their pair's result.
                    if (i1 == 0 && i2 == 0) return r;
                    if (r != kExactOk && r != 1 && r != -1) return r;
                } else {
                    const int r = collideLeaves(P, Q);
                    if (r != kExactOk) return r;
                }
            } else {
                // Each step down leaves one pair waiting and goes one level deeper in one tree,
                // which is why the callers reserve the sum of both depths: 3 and 4 give 7 frames.
                if (pending >= capacity) return kExactErrContactMemory;  // never with built models
                ExactDescentFrame& later = stack[pending++];
                // Splits the box with the longer first half extent, and never a leaf. Extents 4
                // and 3 split box 1; equal extents split box 2, unless it is a leaf.
                const bool descendFirst =
                    b2.IsLeaf() || (!b1.IsLeaf() && b2.halfExtents[0] < b1.halfExtents[0]);
                if (descendFirst) {
                    const std::uint32_t c = b1.FirstChild();
                    const ExactBox& first = boxes1[c];
                    const ExactBox& second = boxes1[c + 1];
                    later.box1 = c;
                    later.box2 = i2;
                    // The frame of reference moves into the child of box 1, so R, T and V are all
                    // taken into the child's axes. The waiting pair must be filled in first, since
                    // the lines for the second child overwrite the parent's values.
                    later.rotation = MultiplyTransposed(first.rotation, R);
                    later.translation =
                        TransformTransposed(first.rotation, Sub(T, first.translation));
                    if constexpr (kSwept) {
                        later.motion = TransformTransposed(first.rotation, V);
                        V = TransformTransposed(second.rotation, V);
                    }
                    T = TransformTransposed(second.rotation, Sub(T, second.translation));
                    R = MultiplyTransposed(second.rotation, R);
                    i1 = c + 1;
                } else {
                    const std::uint32_t c = b2.FirstChild();
                    const ExactBox& first = boxes2[c];
                    const ExactBox& second = boxes2[c + 1];
                    later.box1 = i1;
                    later.box2 = c;
                    later.rotation = Multiply(R, first.rotation);
                    later.translation = Add(Scale(s, Transform(R, first.translation)), T);
                    if constexpr (kSwept) later.motion = V;
                    // T needs the parent's R, so it is updated before R. V stays as it is because
                    // box 1, whose axes it uses, has not changed.
                    T = Add(Scale(s, Transform(R, second.translation)), T);
                    R = Multiply(R, second.rotation);
                    i2 = c + 1;
                }
                continue;
            }
        }
        // An empty stack means that every pair has been settled. The popped frame is copied out
        // before the next push can reuse its slot.
        if (pending == 0) return kExactOk;
        const ExactDescentFrame& next = stack[--pending];
        i1 = next.box1;
        i2 = next.box2;
        R = next.rotation;
        T = next.translation;
        if constexpr (kSwept) V = next.motion;
    }
}

// The box arrays are checked as well as the state, because placeRoots reads boxes[0] of both
// models without a further test.
bool bothBuilt(const ExactModel* m1, const ExactModel* m2) {
    return m1 && m2 && m1->IsBuilt() && m2->IsBuilt() && m1->boxes && m2->boxes;
}

// contactCount must be cleared before the descent: a leftover count would end a first-contact test
// before its first box pair.
void startTest(int mode) {
    ExactCollisionState& st = gExactCollision;
    st.firstContactMode = mode == kExactFirstContact ? 1 : 0;
    st.boxTestCount = 0;
    st.triangleTestCount = 0;
    st.contactCount = 0;
}

}  // namespace

ExactResult ExactCollide(const ExactMatrix& R1, const ExactVector& T1, float s1,
                         const ExactModel* m1, const ExactMatrix& R2, const ExactVector& T2,
                         float s2, const ExactModel* m2, int mode) {
    EnsureExactCollisionInitialised();
    if (!bothBuilt(m1, m2)) return kExactErrNotBuilt;
    startTest(mode);
    const RootPlacement p = placeRoots(R1, T1, s1, *m1, R2, T2, s2, *m2);
    // Must come before descend, which reads the stack pointer and capacity once at its start.
    if (!ReserveExactDescent(m1->depth + m2->depth)) return kExactErrContactMemory;
    return static_cast<ExactResult>(
        descend<false>(*m1, *m2, p.rotation, p.translation, p.scale, ExactVector{}));
}

int ExactCollideSwept(const ExactMatrix& R1, const ExactVector& T1, float s1, const ExactVector& V1,
                      const ExactModel* m1, const ExactMatrix& R2, const ExactVector& T2, float s2,
                      const ExactVector& V2, const ExactModel* m2, int mode) {
    EnsureExactCollisionInitialised();
    if (!bothBuilt(m1, m2)) return kExactErrNotBuilt;
    ExactCollisionState& st = gExactCollision;
    startTest(mode);
    const RootPlacement p = placeRoots(R1, T1, s1, *m1, R2, T2, s2, *m2);
    // The first model is treated as standing still and the second carries the whole difference: V1
    // = (1, 0, 0) and V2 = 0 give (-1, 0, 0). Boxes need it in the first root box's axes and
    // units, triangles in the second model's.
    const ExactVector relative = Sub(V2, V1);
    const ExactVector V = Scale(1.0f / s1, TransformTransposed(p.firstRootAxes, relative));
    st.relativeMotion = Scale(1.0f / s2, TransformTransposed(R2, relative));
    // Cleared for each test, since a -1 left from the previous one would keep this test from
    // recording its earliest pair.
    st.sweptStatus = 0;
    st.earliestTime = 1.0f;
    st.earliestPairIds[0] = st.earliestPairIds[1] = -1;
    st.decidingNormal[0] = st.decidingNormal[1] = -1;
    if (!ReserveExactDescent(m1->depth + m2->depth)) return kExactErrContactMemory;
    return descend<true>(*m1, *m2, p.rotation, p.translation, p.scale, V);
}
