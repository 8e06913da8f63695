#include "scene/anim_node.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "scene/node_transform.h"
#include "scene/object_type.h"

AnimNode::AnimNode(Session* ownerSession) : SceneNode(ownerSession) { type = kObjAnim; }

namespace {

template <class Key, class Value>
bool insertKey(std::vector<Key>& keys, int time, const Value& value, int& firstTime,
               int& lastTime) {
    // The first key not before the new time; found by halving, so keys
    // added in time order cost no scan of the whole track.
    const auto at = std::lower_bound(keys.begin(), keys.end(), time,
                                     [](const Key& k, int t) { return k.time < t; });
    if (at != keys.end() && at->time == time) return false;
    keys.insert(at, Key{time, value});
    if (lastTime < time) lastTime = time;
    if (time < firstTime) firstTime = time;
    return true;
}

// The key pair around t: keys[index - 1] and keys[index] with fraction f,
// or a single key (f < 0). The cached first and last times clamp first;
// the search itself stays inside the list whatever they hold.
template <class Key>
std::size_t locate(const std::vector<Key>& keys, float t, int firstTime, int lastTime, float* f) {
    *f = -1.0f;
    const std::size_t last = keys.size() - 1;
    if (t >= static_cast<float>(lastTime)) return last;
    if (t <= static_cast<float>(firstTime)) return 0;
    std::size_t i = 0;
    while (i < keys.size() && static_cast<float>(keys[i].time) < t) i++;
    if (i == keys.size()) return last;
    if (i == 0 || static_cast<float>(keys[i].time) == t) return i;
    const float t0 = static_cast<float>(keys[i - 1].time);
    *f = (t - t0) / (static_cast<float>(keys[i].time) - t0);
    return i;
}

KVector3 lerp(const KVector3& a, const KVector3& b, float f) {
    return KVector3((1.0f - f) * a.x + f * b.x, (1.0f - f) * a.y + f * b.y,
                    (1.0f - f) * a.z + f * b.z);
}

}  // namespace

bool AnimNode::AddPositionKey(int time, const KVector3& position) {
    return insertKey(positionKeys, time, position, firstPositionTime, lastPositionTime);
}

bool AnimNode::AddRotationKey(int time, const KQuat& rotation) {
    return insertKey(rotationKeys, time, rotation, firstRotationTime, lastRotationTime);
}

KVector3 AnimNode::PositionAt(float t) const {
    float f;
    std::size_t i = locate(positionKeys, t, firstPositionTime, lastPositionTime, &f);
    if (f < 0.0f) return positionKeys[i].position;
    return lerp(positionKeys[i - 1].position, positionKeys[i].position, f);
}

KQuat AnimNode::RotationAt(float t) const {
    float f;
    std::size_t i = locate(rotationKeys, t, firstRotationTime, lastRotationTime, &f);
    if (f < 0.0f) return rotationKeys[i].rotation;
    return SlerpQuat(rotationKeys[i - 1].rotation, rotationKeys[i].rotation, f);
}

bool AnimNode::Playable(float t) const {
    return std::isfinite(t) && t >= 0.0f && t <= static_cast<float>(length);
}

bool AnimNode::Evaluate(NodeTransform* target, float t, int flags) const {
    if (!target || !Playable(t)) return false;
    if ((flags & kAnimPosition) && !positionKeys.empty()) {
        target->position = PositionAt(t);
        target->dirty = 1;
    }
    if ((flags & kAnimRotation) && !rotationKeys.empty()) {
        target->angles = RotationAt(t).GetAnglesYXZ();
        target->dirty = 1;
    }
    return true;
}

bool AnimNode::EvaluateBlend(NodeTransform* target, float t1, float t2, float b, int flags) const {
    // An infinite factor picks one of the two times like any factor outside
    // 0..1; only NaN picks none.
    if (!target || !Playable(t1) || !Playable(t2) || std::isnan(b)) return false;
    if ((flags & kAnimPosition) && !positionKeys.empty()) {
        const KVector3 p1 = PositionAt(t1);
        const KVector3 p2 = PositionAt(t2);
        target->position = b < 0.0f ? p1 : b > 1.0f ? p2 : lerp(p1, p2, b);
        target->dirty = 1;
    }
    if ((flags & kAnimRotation) && !rotationKeys.empty()) {
        const KQuat q1 = RotationAt(t1);
        const KQuat q2 = RotationAt(t2);
        const KQuat q = b < 0.0f ? q1 : b > 1.0f ? q2 : SlerpQuat(q1, q2, b);
        target->angles = q.GetAnglesYXZ();
        target->dirty = 1;
    }
    return true;
}
