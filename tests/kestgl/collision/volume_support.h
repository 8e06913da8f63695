// Scenes of collision nodes built in C++ for the bounding-volume tests: a
// session's tree, spheres and boxes placed by their node transforms.
#pragma once

#include <gtest/gtest.h>

#include "collision/collision_node.h"
#include "scene/anim_node.h"
#include "scene/session.h"
#include "scene/shell_node.h"

namespace volume_test {

inline KVector3 Vec(float x, float y, float z) { return KVector3(x, y, z); }

// A volume below a scene collision node.
inline CollisionNode* sphereVolume(KVector3 centre, float radius) {
    auto* v = new CollisionNode(nullptr, kCollSphere);
    v->centre = centre;
    v->radius = radius;
    return v;
}
inline CollisionNode* boxVolume(KVector3 centre, KVector3 half) {
    auto* v = new CollisionNode(nullptr, kCollObb);
    v->centre = centre;
    v->halfAxes[0] = Vec(half.x, 0, 0);
    v->halfAxes[1] = Vec(0, half.y, 0);
    v->halfAxes[2] = Vec(0, 0, half.z);
    return v;
}
inline CollisionNode* groupVolume(CollisionNode* first = nullptr, CollisionNode* second = nullptr) {
    auto* v = new CollisionNode(nullptr, kCollGroup);
    v->firstVolume = first;
    v->secondVolume = second;
    return v;
}

class VolumeScene : public ::testing::Test {
protected:
    void SetUp() override { session.CreateWorldRoot(); }

    template <class Node>
    Node* place(Node* node, TreeNode* father, KVector3 at, float scale = 1.0f) {
        node->Attach(father ? father : session.worldRoot);
        node->transform.position = at;
        node->transform.scale = scale;
        node->transform.dirty = 1;
        return node;
    }
    ShellNode* shell(TreeNode* father = nullptr, KVector3 at = {}, float scale = 1.0f) {
        return place(new ShellNode(&session), father, at, scale);
    }
    AnimNode* anim(TreeNode* father, KVector3 at = {}, float scale = 1.0f) {
        return place(new AnimNode(&session), father, at, scale);
    }
    // A scene collision node of the shape, its volume centred on the node.
    CollisionNode* sphere(TreeNode* father, KVector3 at, float radius) {
        auto* n = place(new CollisionNode(&session, kCollSphere), father, at);
        n->radius = radius;
        return n;
    }
    CollisionNode* box(TreeNode* father, KVector3 at, KVector3 half) {
        auto* n = place(new CollisionNode(&session, kCollObb), father, at);
        n->halfAxes[0] = Vec(half.x, 0, 0);
        n->halfAxes[1] = Vec(0, half.y, 0);
        n->halfAxes[2] = Vec(0, 0, half.z);
        return n;
    }
    // A group node holding the given trees, as the reader makes them.
    CollisionNode* group(TreeNode* father, KVector3 at, CollisionNode* first,
                         CollisionNode* second = nullptr) {
        auto* n = place(new CollisionNode(&session, kCollGroup), father, at);
        n->firstVolume = first;
        n->secondVolume = second;
        return n;
    }

    Session session{false};
};

}  // namespace volume_test
