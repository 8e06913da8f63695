#include "collision/volume_intersection.h"

#include <cmath>

#include "collision/collision_node.h"
#include "collision/volume_pairs.h"
#include "collision/world_transforms.h"
#include "scene/object_type.h"

float ProjectedExtent(const KVector3& l, const KVector3 axes[3]) {
    return std::fabs(DotVector3(l, axes[0])) + std::fabs(DotVector3(l, axes[1])) +
           std::fabs(DotVector3(l, axes[2]));
}

bool ProjectedRadiiOverlap(const KVector3& d, float ra, float rb, const KVector3& l) {
    const float p = DotVector3(d, l);
    const float r = ra + rb;
    return p * p - r * r <= 0.0f;
}

bool ObbObbOverlap(const WorldVolume& a, const WorldVolume& b) {
    const KVector3 d = SubVector3(b.centre, a.centre);
    // A face axis of one box counts the box's other two axes as
    // perpendicular to it: the box's own reach along it is its half axis's.
    for (int i = 0; i < 3; i++) {
        const KVector3& l = a.faceAxes[i];
        if (!ProjectedRadiiOverlap(d, std::fabs(DotVector3(l, a.halfAxes[i])),
                                   ProjectedExtent(l, b.halfAxes), l))
            return false;
    }
    for (int j = 0; j < 3; j++) {
        const KVector3& l = b.faceAxes[j];
        if (!ProjectedRadiiOverlap(d, ProjectedExtent(l, a.halfAxes),
                                   std::fabs(DotVector3(l, b.halfAxes[j])), l))
            return false;
    }
    // Parallel axes give the zero vector, which never separates.
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            const KVector3 l = CrossVector3(a.halfAxes[i], b.halfAxes[j]);
            if (!ProjectedRadiiOverlap(d, ProjectedExtent(l, a.halfAxes),
                                       ProjectedExtent(l, b.halfAxes), l))
                return false;
        }
    }
    return true;
}

namespace {

WorldVolume boxOf(const KVector3& centre, const KVector3 half[3]) {
    WorldVolume v;
    v.centre = centre;
    v.radius = 0.0f;
    const KMatrix world;  // the world's own axes
    for (int i = 0; i < 3; i++) {
        v.halfAxes[i] = half[i];
        v.faceAxes[i] = FaceAxis(world, half[i], half[i], i);
    }
    return v;
}

}  // namespace

bool ObbObbOverlap(const KVector3& ca, const KVector3 a[3], const KVector3& cb,
                   const KVector3 b[3]) {
    return ObbObbOverlap(boxOf(ca, a), boxOf(cb, b));
}

namespace {

// The sphere against the box's three face axes only: near an edge or a
// corner it counts as touching the box grown by the radius along its axes.
bool sphereMeetsBox(const KVector3& sphereCentre, float r, const WorldVolume& box) {
    const KVector3 d = SubVector3(sphereCentre, box.centre);
    for (int i = 0; i < 3; i++) {
        const KVector3& l = box.faceAxes[i];
        const float l2 = DotVector3(l, l);
        if (!ProjectedRadiiOverlap(d, std::fabs(DotVector3(l, box.halfAxes[i])), std::sqrt(l2) * r,
                                   l))
            return false;
    }
    return true;
}

bool ownVolumesMeet(const CollisionNode& a, const WorldVolume& va, const CollisionNode& b,
                    const WorldVolume& vb) {
    if (a.shape == kCollSphere && b.shape == kCollSphere) {
        const KVector3 d = SubVector3(va.centre, vb.centre);
        const float r = va.radius + vb.radius;
        // Surfaces that just touch do not meet.
        return DotVector3(d, d) - r * r < 0.0f;
    }
    if (a.shape == kCollObb && b.shape == kCollObb) {
        return ObbObbOverlap(va, vb);
    }
    if (a.shape == kCollSphere && b.shape == kCollObb)
        return sphereMeetsBox(va.centre, va.radius, vb);
    if (a.shape == kCollObb && b.shape == kCollSphere)
        return sphereMeetsBox(vb.centre, vb.radius, va);
    return true;  // a group has no volume of its own
}

// Visits root and what lies below it, a node before its children and
// children before later siblings, leaving out skip and its subtree. Stops
// at the first node visit answers true for.
template <class Visit>
bool findInSubtree(TreeNode* root, const TreeNode* skip, Visit visit) {
    TreeNode* node = root;
    while (node) {
        if (node != skip) {
            if (visit(node)) return true;
            if (node->firstChild) {
                node = node->firstChild;
                continue;
            }
        }
        while (node != root && !node->next) node = node->parent;
        if (node == root) return false;
        node = node->next;
    }
    return false;
}

bool isCollisionNode(const TreeNode* node) { return node->type == kObjCollision; }

}  // namespace

bool TestBoundingVolumes(const CollisionNode& a, const KMatrix& wa, float sa,
                         const CollisionNode& b, const KMatrix& wb, float sb) {
    // The pairs are tried depth first, each pair's child pairs in their
    // order; a stack that cannot grow ends the test with what it found.
    struct Pair {
        const CollisionNode* a;
        const CollisionNode* b;
    };
    DescentStack<Pair> todo;
    todo.Push({&a, &b});
    while (!todo.Empty()) {
        const Pair p = todo.Top();
        todo.Pop();
        if (!ownVolumesMeet(*p.a, PlaceVolume(*p.a, wa, sa), *p.b, PlaceVolume(*p.b, wb, sb)))
            continue;
        const VolumePairs pairs = ChildPairs(*p.a, *p.b);
        if (pairs.count == 0) return true;  // two touching leaves
        for (int i = pairs.count - 1; i >= 0; i--) {
            if (!todo.Push({pairs.a[i], pairs.b[i]})) return false;
        }
    }
    return false;
}

namespace {

// The collision nodes of b's subtree (not a's) against one collision node
// of a; the first touching pair goes into the outputs.
bool FindIntersectionInB(TreeNode* rootA, CollisionNode* n, TreeNode* rootB, CollisionNode** hitA,
                         CollisionNode** hitB) {
    return findInSubtree(rootB, rootA, [&](TreeNode* node) {
        if (!isCollisionNode(node)) return false;
        auto* m = static_cast<CollisionNode*>(node);
        if (!TestBoundingVolumes(*n, n->worldMatrix, n->worldScale, *m, m->worldMatrix,
                                 m->worldScale))
            return false;
        *hitA = n;
        *hitB = m;
        return true;
    });
}

// Every collision node of a's subtree (not b's) against b's.
bool FindIntersectionInA(TreeNode* rootA, TreeNode* b, CollisionNode** hitA, CollisionNode** hitB) {
    return findInSubtree(rootA, b, [&](TreeNode* node) {
        return isCollisionNode(node) &&
               FindIntersectionInB(rootA, static_cast<CollisionNode*>(node), b, hitA, hitB);
    });
}

}  // namespace

int TestIntersection(Session*, SceneNode* a, SceneNode* b, CollisionNode** hitA,
                     CollisionNode** hitB) {
    if (a == b) return -1;
    ComputeObjectWorldMatrices(a);
    ComputeObjectWorldMatrices(b);
    *hitA = nullptr;
    *hitB = nullptr;
    return FindIntersectionInA(a, b, hitA, hitB) ? 1 : 0;
}
