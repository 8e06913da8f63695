// Steps shared by the render natives and the software render natives: the
// script render callbacks, the preparation of the camera argument (camerasOf,
// handles/session_args.h), the sweep of released resources and the pick
// answers.
#pragma once

#include "handles/session_args.h"
#include "host/native_args.h"
#include "render/shared/picking.h"

class CameraNode;
class SceneNode;
class Session;

// Runs the render callbacks of the session `s3d` names (a render native's
// first argument, its other arguments kept on the stack while they run) and
// applies their results. 0, or the negative status of a failed callback.
// While one session's callbacks run, a render of that session nested in
// them runs none, so a callback that renders does not recurse.
int runRenderCallbacks(Machine* m, Word s3d);
bool RenderCallbacksRunning(const Session* session);

// Makes the camera current and sets its world matrix and position from its
// chain of local matrices up to the render root, which it answers: the
// camera's highest positioned ancestor. Null, changing nothing, for a camera
// that does not hang below the session's world root.
SceneNode* PrepareRenderCamera(Session& session, CameraNode* camera);
// Deletes the topologies, then the materials, then the textures that were
// referenced once and are no longer, and kills their handles. Skipped while
// the session's render callbacks run: the running one may use them.
void sweepReleasedResources(Machine* m, const SessionArg& s);

// A pick as the natives answer it: the handles found for the hit, and the
// hit values. The values count only when the material handle is there.
struct PickAnswer {
    Word node = NIL_VALUE;
    Word material = NIL_VALUE;
    PickHit hit;
};
// Picks at the script point (x, y), from the viewport's centre with y
// upward, on the session's current camera. No pick when x or y is exactly
// nil (-1 is a coordinate).
void pickForAnswer(Machine* m, const SessionArg& s, Word x, Word y, PickAnswer* out);
// t rounded to the nearer integer, halves toward +infinity.
std::int32_t nearestInt(float t);

enum class PickForm {
    Node,          // H3d or nil
    NodeMaterial,  // [H3d HMat3d]
    Full,          // [H3d HMat3d I I I I I]: face, u, v, depth, distance
    FullFloat,     // [H3d HMat3d I F F F F]
    Info,          // [H3d HMat3d I I I]: u, v, depth
    InfoFloat,     // [H3d HMat3d F F F]
};
// The native's answer: 0, or -1 (nil answered) when the tuple cannot be
// had.
int answerPick(NativeArgs& a, const PickAnswer& pick, PickForm form);

// A pick without a frame, on the session (argument 0) and the camera, x and
// y (arguments `camera` to `camera` + 2) of MX3renderInfo and
// M3scanlineInfo: world-space matrices from the camera's render root, last
// frame's visible flags. The answer is Info or InfoFloat, or nil for a
// refused argument.
int pickWithoutFrame(NativeArgs& a, int camera, bool floats);
