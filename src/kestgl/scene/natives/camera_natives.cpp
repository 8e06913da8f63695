#include "scene/natives/camera_natives.h"

#include "host/tuple_args.h"
#include "host/units.h"
#include "scene/camera_node.h"
#include "scene/object_type.h"
#include "session/session_args.h"

using tark::IntValue;

namespace {

// Takes count arguments (session, camera, ...): the camera, or null when
// refused.
CameraNode* takeCamera(Machine* m, Word* args, int count) {
    SessionArg s;
    SceneNode* node = nullptr;
    if (!takeSessionAndNode(m, args, count, &s, &node) || node->type != kObjCamera) return nullptr;
    return static_cast<CameraNode*>(node);
}

// Reads the items of one group of the camera form into values; an item
// that is no positive integer, or a group that is no tuple of that size,
// gives 0 (left unchanged).
void positiveItems(Machine* m, Word group, int n, long long* values) {
    Word items[3];
    for (int i = 0; i < n; i++) values[i] = 0;
    if (!tupleArg(m, group, n, items)) return;
    for (int i = 0; i < n; i++) {
        long long v = 0;
        if (checkedIntArg(items[i], &v) && v > 0) values[i] = v;
    }
}

}  // namespace

int M3getCamera(Machine* m) {
    Word args[2];
    CameraNode* cam = takeCamera(m, args, 2);
    if (!cam) return answerNil(m);
    TupleAnswer t(m);
    t.Add(IntValue(cam->focalX));
    t.Add(IntValue(cam->focalY));
    t.Close(2);
    t.Add(IntValue(cam->viewportWidth / 2));
    t.Add(IntValue(cam->viewportHeight / 2));
    t.Close(2);
    t.Add(scriptIntWord(lengthToScript(cam->nearDistance)));
    t.Add(scriptIntWord(lengthToScript(cam->fogStart)));
    t.Add(scriptIntWord(lengthToScript(cam->farDistance)));
    t.Close(3);
    t.Close(3);
    return t.AnswerInSlot();
}

int M3setCamera(Machine* m) {
    Word args[3];
    CameraNode* cam = takeCamera(m, args, 3);
    Word groups[3];
    if (!cam || !tupleArg(m, args[2], 3, groups)) return answerNil(m);
    long long focal[2], half[2], distances[3];
    positiveItems(m, groups[0], 2, focal);
    positiveItems(m, groups[1], 2, half);
    positiveItems(m, groups[2], 3, distances);
    // Script integers have 31 bits, so twice a half still fits.
    if (focal[0] > 0) cam->focalX = static_cast<int>(focal[0]);
    if (focal[1] > 0) cam->focalY = static_cast<int>(focal[1]);
    if (half[0] > 0) cam->viewportWidth = static_cast<int>(2 * half[0]);
    if (half[1] > 0) cam->viewportHeight = static_cast<int>(2 * half[1]);
    if (distances[0] > 0) cam->nearDistance = lengthToEngine(static_cast<int>(distances[0]));
    if (distances[1] > 0) cam->fogStart = lengthToEngine(static_cast<int>(distances[1]));
    if (distances[2] > 0) cam->farDistance = lengthToEngine(static_cast<int>(distances[2]));
    return answerInt(m, 0);
}

namespace {

const NativeRow kCameraNativeRows[] = {
    native("M3getCamera", M3getCamera, 2, "fun [S3d H3d] [[I I] [I I] [I I I]]"),
    native("M3setCamera", M3setCamera, 3, "fun [S3d H3d [[I I] [I I] [I I I]]] I"),
};

}  // namespace

NativeRows cameraNativeRows() { return kCameraNativeRows; }
