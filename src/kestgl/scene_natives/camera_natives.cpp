/*
 * Passes a camera's lens, viewport and distances to and from scripts as one nested tuple. Both
 * natives resolve the session first, then look the camera up among that session's objects. The
 * getter and the setter use the same shape, so a script can read the form, change one item and
 * hand the whole back. In that form the viewport travels as halves, and the distances go through
 * the length conversions.
 */
#include <cstdint>

#include "handles/session_args.h"
#include "host/native_table.h"
#include "host/units.h"
#include "scene/camera_node.h"
#include "scene/object_type.h"
#include "scene_natives/engine_rows.h"

using tark::IntValue;

namespace {

// Reads the items of one group of the camera form into values; an item
// that is no positive integer, or a group that is no tuple of that size,
// gives 0 (left unchanged).
void positiveItems(Machine* m, Word group, int n, std::int32_t* values) {
    Word items[3];
    // Cleared before the shape is tested, so that the early return still leaves defined zeros for
    // M3setCamera to skip.
    for (int i = 0; i < n; i++) values[i] = 0;
    if (!checkTuple(m, group, n, items)) return;
    for (int i = 0; i < n; i++) {
        std::int32_t v = 0;
        if (checkInt(items[i], &v) && v > 0) values[i] = v;
    }
}

int M3getCamera(NativeArgs& a) {
    const CameraNode* cam = a.object(1, camerasOf(a.object(0, kSessions)));
    if (!cam) return a.refuse();
    // Each Close gathers the latest entries into one tuple, which then counts as a single entry.
    // The last Close(3) therefore wraps the pair, the pair and the triple.
    TupleAnswer t(a.machine());
    t.Add(IntValue(cam->focalX));
    t.Add(IntValue(cam->focalY));
    t.Close(2);
    // Integer division: a width of 641 answers 320, and writing that 320 back through M3setCamera
    // stores 640.
    t.Add(IntValue(cam->viewportWidth / 2));
    t.Add(IntValue(cam->viewportHeight / 2));
    t.Close(2);
    t.Add(scriptIntWord(lengthToScript(cam->nearDistance)));
    t.Add(scriptIntWord(lengthToScript(cam->fogStart)));
    t.Add(scriptIntWord(lengthToScript(cam->farDistance)));
    t.Close(3);
    t.Close(3);
    return a.answer(t);
}

int M3setCamera(NativeArgs& a) {
    CameraNode* cam = a.object(1, camerasOf(a.object(0, kSessions)));
    Word groups[3];
    // The only refusal, and it comes before any write. Past this point the call answers 0 even if
    // it changes nothing.
    if (!cam || !a.checkTuple(2, 3, groups)) return a.refuse();
    std::int32_t focal[2], half[2], distances[3];
    positiveItems(a.machine(), groups[0], 2, focal);
    positiveItems(a.machine(), groups[1], 2, half);
    positiveItems(a.machine(), groups[2], 3, distances);
    // Script integers have 31 bits, so twice a half still fits.
    if (focal[0] > 0) cam->focalX = focal[0];
    // Each field is written on its own: [[500 nil] nil nil] changes focalX and nothing else.
    if (focal[1] > 0) cam->focalY = focal[1];
    // Undoes the halving of M3getCamera: a half of 320 stores 640, so a size written here is even.
    if (half[0] > 0) cam->viewportWidth = 2 * half[0];
    if (half[1] > 0) cam->viewportHeight = 2 * half[1];
    if (distances[0] > 0) cam->nearDistance = lengthToEngine(distances[0]);
    if (distances[1] > 0) cam->fogStart = lengthToEngine(distances[1]);
    if (distances[2] > 0) cam->farDistance = lengthToEngine(distances[2]);
    return a.answerInt(0);
}

const NativeRow kCameraNativeRows[] = {
    native<M3getCamera, 2>(
        "M3getCamera", "fun [S3d H3d] [[I I] [I I] [I I I]]",
        "Answers a camera as [[focal x, focal y] [half viewport width, half height] [near, fog "
        "start, far]]: focal lengths and halves in pixels (a half rounded down), distances in "
        "hundredths. Nil for a node that is not a camera. No native makes a camera: one comes "
        "from M3D text, a camera block of a file (M3load) or a string (M3loadString), or as "
        "a copy of another (M3copyObj)."),
    native<M3setCamera, 3>(
        "M3setCamera", "fun [S3d H3d [[I I] [I I] [I I I]]] I",
        "Sets a camera from the form M3getCamera answers. Only values above 0 are written: a 0, "
        "negative or nil value, or a nil pair or triple, leaves what it names unchanged. The next "
        "frame takes the new values. Answers 0; nil for a node that is not a camera. Cameras "
        "come from M3D text or M3copyObj (see M3getCamera)."),
};

}  // namespace

NativeRows cameraNativeRows() { return kCameraNativeRows; }
