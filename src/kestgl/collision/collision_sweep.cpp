#include "collision/collision_sweep.h"

#include <cmath>
#include <vector>

#include "collision/collision_node.h"
#include "collision/volume_sweep.h"
#include "collision/world_transforms.h"
#include "scene/object_type.h"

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
