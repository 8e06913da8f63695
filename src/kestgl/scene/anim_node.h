// A key-framed animation: position keys and rotation keys, each sorted by an
// integer time. It sits below the node it animates and, when asked, writes
// that node's position and angles for a time (or a blend of two times).
#pragma once

#include <vector>

#include "math/kquat.h"
#include "math/kvector.h"
#include "scene/scene_node.h"

struct NodeTransform;

struct PositionKey {
    int time;
    KVector3 position;
};

struct RotationKey {
    int time;
    KQuat rotation;
};

enum AnimFlags : int { kAnimPosition = 1, kAnimRotation = 2 };

class AnimNode : public SceneNode {
public:
    explicit AnimNode(Session* owner);

    // Inserted in time order; false, nothing changed, for a time already used.
    bool AddPositionKey(int time, const KVector3& position);
    bool AddRotationKey(int time, const KQuat& rotation);

    // Writes the target's position and/or angles for time t (0 to length).
    // False, nothing written, without a target or for a time out of range
    // or not finite.
    bool Evaluate(NodeTransform* target, float t, int flags) const;
    // The values at t1 and t2 blended by b (below 0: t1's, above 1: t2's).
    bool EvaluateBlend(NodeTransform* target, float t1, float t2, float b, int flags) const;
    // Whether t lies within 0 to length (NaN does not).
    bool Playable(float t) const;
    // A track's value at t, for a track with at least one key.
    KVector3 PositionAt(float t) const;
    KQuat RotationAt(float t) const;

    int length = 0;
    std::vector<PositionKey> positionKeys;
    std::vector<RotationKey> rotationKeys;
    int firstPositionTime = 100000000;
    int lastPositionTime = 0;
    int firstRotationTime = 100000000;
    int lastRotationTime = 0;
};
