// Base of the positioned node kinds (mesh, camera, light, shell, collision,
// sprite, animation, emitter, sound): local transform, owner session and what
// the last frame computed for the node.
#pragma once

#include <cstdint>

#include "math/kmatrix.h"
#include "math/kvector.h"
#include "scene/node_transform.h"
#include "scene/tree_node.h"

class SceneNode;
class Session;

// Clears every pointer the session keeps to a node that goes: its camera,
// listener and last rendered root, the render lists and, through the
// particle hooks, the emitters' fathers. Every node calls it as it goes;
// it is defined with the session, which lies above the nodes.
void ForgetSessionNode(Session& session, SceneNode* node);

// A far range below 0 means "no far limit".
inline constexpr float kRangeInfiniteSquared = -10.0f;

class SceneNode : public TreeNode {
public:
    explicit SceneNode(Session* owner);
    ~SceneNode() override;

    NodeTransform transform;
    // Beside the transform, which the writer reads with them.
    float nearRangeSquared = 0.0f;
    float farRangeSquared = kRangeInfiniteSquared;
    Session* owner;
    KMatrix worldMatrix;  // eye space during a frame
    KVector3 worldPosition;
    float worldScale = 1.0f;
    std::uint8_t inRange = 0;
};
