// The render natives: script render callbacks, one frame into a surface (or,
// in software mode, a host bitmap), the sweep of released resources and the
// pick under a screen point.
#include <cmath>
#include <vector>

#include "handles/handle_table.h"
#include "host/float_int.h"
#include "host/module_state.h"
#include "host/native_table.h"
#include "render/gl/gl_frame.h"
#include "render/natives/engine_rows.h"
#include "render/natives/render_steps.h"
#include "render/shared/refresh.h"
#include "render/soft/bitmap.h"
#include "render/soft/software_frame.h"
#include "render/soft/target.h"
#include "scene/camera_node.h"
#include "scene/face.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/texture.h"
#include "scene/topology.h"
#include "scene/tree_walk.h"
#include "surface/natives/surface_args.h"
#include "surface/surface.h"
#include "surface/surface_state.h"
#include "wgl/wgl.h"

using tark::FloatValue;
using tark::IntOf;

namespace {

// A count of zero alone does not qualify: an object that has been created but not yet referenced
// by anything also stands at zero, and it must survive the sweep until it is first used.
template <class T>
bool released(const T* object) {
    return object->referenceCount == 0 && object->everReferenced;
}

// Deletes the released objects of one owning array, killing their handles;
// the last entry moves into each freed place, which is examined again.
template <class T, class BeforeDelete>
void sweepArray(Machine* m, PtrArray<T>& array, BlockHandle table, BeforeDelete before) {
    for (int i = 0; i < array.count;) {
        T* object = array.items[i];
        if (!released(object)) {
            i++;
            continue;
        }
        // The handle is looked up by the object's address, so this has to happen while the object
        // still exists. Unbinding it before the delete keeps a script's handle from leading to
        // freed memory; -1 means the object had no handle in the table.
        const BlockHandle handle = findHandle(m, table, object);
        if (handle != -1) unbindHandle(m, table, handle);
        // Runs while the object is still alive and still in the array, so the caller can take it
        // out of its other lists or note its address.
        before(object);
        array.RemoveAt(i);
        delete object;
    }
}

// A script point as a pixel clamped into int range.
int clampedPixel(long long v) {
    // pickForAnswer adds in 64 bits and narrows here. A plain cast could wrap a point far outside
    // the viewport round to a pixel inside it, and so report a hit.
    if (v < INT32_MIN) return INT32_MIN;
    if (v > INT32_MAX) return INT32_MAX;
    return static_cast<int>(v);
}

// Halves go up: 127.5 becomes 128 and -2.5 becomes -2.
Word roundedWord(float t) { return scriptIntWord(nearestInt(t)); }

// What distinguishes one render native from another; each native passes a constant of this type to
// renderWith, in the order wire, orthographic, strict, form.
struct Variant {
    bool wire;
    bool orthographic;
    bool strict;  // refuses a software session in hardware mode, and a fullscreen surface in
                  // software mode
    PickForm form;
};

// The shared body of the natives that draw: script callbacks, then lookup of the arguments, the
// frame, the sweep and finally the pick. A negative callback status is returned as it is, a bad
// argument ends in a refusal, and otherwise the result is that of answerPick.
int renderWith(NativeArgs& a, const Variant& v) {
    // The arguments stay on the stack while the script's render callbacks
    // run, where the collector sees them.
    for (int i = 1; i < 6; i++) {
        // Starts at 1 because the session word goes to runRenderCallbacks itself. A push that
        // fails ends the call before any callback has run.
        if (const int status = a.hold(a.word(i))) return status;
    }
    // Callbacks run before the arguments are checked, so a call refused below may already have run
    // them. The session, camera and target are looked up only afterwards, because a callback can
    // change what those words lead to.
    if (const int status = runRenderCallbacks(a.machine(), a.word(0)); status < 0) return status;
    const ScanlineBackground bg = ScanlineBackgroundOf(a.word(5));
    SessionArg s;
    if (gHardwareMode) {
        // A nil surface becomes an empty SurfaceArg, which the next test refuses together with a
        // surface that lacks either of the two contexts makeCurrent needs.
        const SurfaceArg target = a.isNil(1) ? SurfaceArg{} : a.object(1, kSurfaces);
        if (!target || !target.deviceContext || !target.context) return a.refuse();
        // Before the other checks: a call that fails below still leaves the
        // surface's context current.
        if (wgl::getCurrentContext() != target.context) {
            wgl::makeCurrent(target.deviceContext, target.context);
        }
        if (a.isNil(0) || a.isNil(2)) return a.refuse();
        s = a.object(0, kSessions);
        if (!s || (v.strict && !s.session->openGL)) return a.refuse();
        CameraNode* cam = a.object(2, camerasOf(s));
        // A camera word that resolves to nothing and a camera outside the session's world both end
        // as a null root, so one test covers the two cases.
        SceneNode* root = cam ? PrepareRenderCamera(*s.session, cam) : nullptr;
        if (!root) return a.refuse();
        RenderFrameGL(*s.session, bg.red, bg.green, bg.blue, root, v.wire, v.orthographic,
                      bg.clear);
    } else {
        if (a.isNil(1) || a.isNil(0) || a.isNil(2)) return a.refuse();
        if (v.strict && gFullscreenActive) return a.refuse();
        s = a.object(0, kSessions);
        HostBitmapView view;
        // The view is fetched after the callbacks, so it describes the bitmap as they left it.
        if (!s || FetchHostBitmap(a.machine(), &view, a.word(1)) != 0) return a.refuse();
        CameraNode* cam = a.object(2, camerasOf(s));
        SceneNode* root = cam ? PrepareRenderCamera(*s.session, cam) : nullptr;
        if (!root) return a.refuse();
        RenderFrameSoftware(*s.session, view, bg.red, bg.green, bg.blue, root, v.wire,
                            v.orthographic, bg.clear);
    }
    // Must come before the pick: it clears the activeTopology pointers of deleted topologies,
    // which pickForAnswer follows, and the pick then looks up handles only for objects that
    // survived. In a render nested in this session's callbacks it does nothing.
    sweepReleasedResources(a.machine(), s);
    PickAnswer pick;
    pickForAnswer(a.machine(), s, a.word(3), a.word(4), &pick);
    return answerPick(a, pick, v.form);
}

}  // namespace

// Climbs while the parent is a positioned type. For a camera inside object A, itself directly
// under the world root, the answer is A; for a camera directly under the world root it is the
// camera itself.
SceneNode* PrepareRenderCamera(Session& session, CameraNode* camera) {
    SceneNode* root = camera;
    while (root->parent && IsPositionedType(root->parent->type)) {
        root = static_cast<SceneNode*>(root->parent);
    }
    // The climb must have stopped exactly one level below the world root. Tested before anything
    // is written, so a refused camera leaves the session's current camera as it was.
    if (!session.worldRoot || root->parent != session.worldRoot) return nullptr;
    // pickForAnswer takes the camera from the session, not from an argument, so the pick depends
    // on this call.
    SetViewportCamera(session, camera);
    KMatrix world;
    for (SceneNode* node = camera;; node = static_cast<SceneNode*>(node->parent)) {
        node->transform.Update();
        // Each ancestor's matrix is multiplied on the left, so for a camera in A the result is A *
        // camera. Update comes first so that localMatrix reflects the node's present transform.
        // The root's own matrix is included, because the loop ends only after the product.
        world = MatrixProduct(node->transform.localMatrix, world);
        if (node == root) break;
    }
    camera->worldMatrix = world;
    // Elements 12 to 14 hold the translation of the matrix, so the position must be read after the
    // whole chain has been multiplied.
    camera->worldPosition.SetCoord(world.m[12], world.m[13], world.m[14]);
    return root;
}

// Topologies go before materials because their faces hold material pointers; in the other order a
// topology about to be deleted would still point at freed materials.
void sweepReleasedResources(Machine* m, const SessionArg& s) {
    Session& session = *s.session;
    if (RenderCallbacksRunning(&session)) return;
    std::vector<const Topology*> gone;
    sweepArray(m, session.topologies, s.nodes, [&](Topology* t) {
        // Without this the callback list would keep a pointer to a deleted topology.
        session.renderCallbackTopologies.Remove(t);
        gone.push_back(t);
    });
    if (!gone.empty() && session.worldRoot) {
        // A mesh outside the last frame's subtree may still name a topology
        // it has let go of as its active one.
        ForEachDescendant(session.worldRoot, [&](TreeNode* node) {
            if (node->type != kObjMesh) return;
            MeshNode* mesh = static_cast<MeshNode*>(node);
            // The topologies in `gone` are deleted by now: their addresses may be compared but not
            // followed. Collecting them first lets one walk of the tree serve the whole batch.
            for (const Topology* t : gone) {
                if (mesh->activeTopology == t) mesh->activeTopology = nullptr;
            }
        });
    }
    sweepArray(m, session.materials, s.materials, [](Material*) {});
    sweepArray(m, session.textures, s.textures, [](Texture*) {});
}

std::int32_t nearestInt(float t) { return ScriptRoundHalfUp(t); }

// Fills the answer in steps and stops at the first thing missing. A miss leaves both handles nil,
// while a face whose material has no handle leaves only the mesh. The hit values may be filled in
// either way, so readers must test the material first.
void pickForAnswer(Machine* m, const SessionArg& s, Word x, Word y, PickAnswer* out) {
    *out = PickAnswer();
    const CameraNode* c = s.session->camera;
    if (x == NIL_VALUE || y == NIL_VALUE || !c) return;
    // In a 640 by 480 viewport the script point (10, 20) becomes pixel (330, 220): 320 + 10
    // across, and 240 - 20 down, since script y points up and pixel y points down.
    const int px = clampedPixel(static_cast<long long>(IntOf(x)) + c->viewportWidth / 2);
    const int py = clampedPixel(static_cast<long long>(c->viewportHeight / 2) - IntOf(y));
    MeshNode* mesh = PickScreenPoint(*s.session, px, py, &out->hit);
    if (!mesh) return;
    out->node = handleWordOf(m, s.nodes, mesh);
    const Topology* t = mesh->activeTopology;
    // The face index is checked against the topology's usable faces before it indexes the array.
    if (out->node == NIL_VALUE || !t || out->hit.face < 0 ||
        out->hit.face >= t->UsableFaceCount()) {
        return;
    }
    out->material = handleWordOf(m, s.materials, t->faces[out->hit.face].material);
}

// The form alone fixes the tuple's width, so a script gets the same shape for a hit and a miss.
int answerPick(NativeArgs& a, const PickAnswer& pick, PickForm form) {
    if (form == PickForm::Node) return a.answer(pick.node);
    int fields = 2;
    if (form == PickForm::Full || form == PickForm::FullFloat) fields = 7;
    if (form == PickForm::Info || form == PickForm::InfoFloat) fields = 5;
    Word w[7] = {pick.node, pick.material, NIL_VALUE, NIL_VALUE, NIL_VALUE, NIL_VALUE, NIL_VALUE};
    // Without a material handle every later slot stays nil, the face index included.
    if (pick.material != NIL_VALUE) {
        const PickHit& hit = pick.hit;
        // Turns the sign round and scales to hundredths: a hit.depth of -2.5 is answered as 250.
        const float depth = hit.depth * -100.0f;
        switch (form) {
            case PickForm::Full:
                w[2] = tark::IntValue(hit.face);
                // Texture coordinates are scaled, not clamped: 0.5 gives 127.5 and so 128, and 2.0
                // gives 510.
                w[3] = roundedWord(hit.u * 255.0f);
                w[4] = roundedWord(hit.v * 255.0f);
                w[5] = roundedWord(depth);
                w[6] = roundedWord(hit.distance * 100.0f);
                break;
            case PickForm::FullFloat:
                w[2] = tark::IntValue(hit.face);
                w[3] = FloatValue(hit.u);
                w[4] = FloatValue(hit.v);
                w[5] = FloatValue(depth);
                w[6] = FloatValue(hit.distance * 100.0f);
                break;
            case PickForm::Info:
                w[2] = roundedWord(hit.u * 255.0f);
                w[3] = roundedWord(hit.v * 255.0f);
                w[4] = roundedWord(depth);
                break;
            case PickForm::InfoFloat:
                w[2] = FloatValue(hit.u);
                w[3] = FloatValue(hit.v);
                w[4] = FloatValue(depth);
                break;
            default: break;
        }
    }
    // The handles stay reachable through the session's tables, whose S3d
    // holds the result slot until the tuple replaces it.
    return a.answerTuple(w, fields);
}

// Does the part of a frame that a pick depends on, but runs no callbacks, draws nothing and sweeps
// nothing. It needs neither a surface nor a bitmap.
int pickWithoutFrame(NativeArgs& a, int camera, bool floats) {
    // Here a nil x or y refuses the call, whereas renderWith still draws and just skips the pick.
    for (int i : {0, camera, camera + 1, camera + 2}) {
        if (a.isNil(i)) return a.refuse();
    }
    const SessionArg s = a.object(0, kSessions);
    if (!s || !s.session->worldRoot) return a.refuse();
    CameraNode* cam = a.object(camera, camerasOf(s));
    SceneNode* root = cam ? PrepareRenderCamera(*s.session, cam) : nullptr;
    if (!root) return a.refuse();
    cam->UpdatePerspective();
    WorldRoot& world = *s.session->worldRoot;
    BuildRenderLists(world, root);
    // The next frame rebuilds the lists unless it draws this very root.
    s.session->lastRenderedRoot = root;
    // Starts from a default matrix and a scale of 1 at the root, after the lists are built. The
    // vertices are transformed next, from the matrices set here, so these steps must keep their
    // order.
    UpdateWorldMatrices(cam, root, KMatrix(), 1.0f, true);
    TransformMeshVertices(world);
    PickAnswer pick;
    pickForAnswer(a.machine(), s, a.word(camera + 1), a.word(camera + 2), &pick);
    return answerPick(a, pick, floats ? PickForm::InfoFloat : PickForm::Info);
}

namespace {

int MX3hardware(NativeArgs& a) {
    // A failed push answers -1.
    return a.answerInt(gHardwareMode ? 1 : 0) != 0 ? -1 : 0;
}

int MX3render(NativeArgs& a) { return renderWith(a, {false, false, true, PickForm::Node}); }
int MX3renderm(NativeArgs& a) {
    return renderWith(a, {false, false, true, PickForm::NodeMaterial});
}
int MX3wire(NativeArgs& a) { return renderWith(a, {true, false, true, PickForm::NodeMaterial}); }
// The one variant that is not strict.
int MX3wireOrtho(NativeArgs& a) {
    return renderWith(a, {true, true, false, PickForm::NodeMaterial});
}
int MX3renderEx(NativeArgs& a) { return renderWith(a, {false, false, true, PickForm::Full}); }
int MX3renderExF(NativeArgs& a) { return renderWith(a, {false, false, true, PickForm::FullFloat}); }

// The camera is argument 1, as there is no surface argument before it.
int MX3renderInfo(NativeArgs& a) { return pickWithoutFrame(a, 1, false); }

int MX3renderInfoF(NativeArgs& a) { return pickWithoutFrame(a, 1, true); }

// The number given to each `native` must equal the argument count in its signature, since the
// bodies read by position: renderWith reads words 0 to 5 and therefore needs six.
const NativeRow kRenderNativeRows[] = {
    native<MX3hardware, 0>("MX3hardware", "fun [] I",
                           "Answers 1 when the module runs in hardware mode (OpenGL), 0 in "
                           "software mode."),
    native<MX3renderEx, 6>(
        "MX3renderEx", "fun [S3d ObjSurface H3d I I I] [H3d HMat3d I I I I I]",
        "Draws a frame as MX3render does and answers the pick at (x, y) as [mesh, material, "
        "face index, u, v (255 = 1.0), depth in front of the camera, distance along the pick "
        "ray (both in hundredths)]. A miss answers a tuple of nils, a hit on a face without a "
        "material the mesh and six nils. Nil, with nothing drawn, for a refused argument."),
    native<MX3renderExF, 6>(
        "MX3renderExF", "fun [S3d ObjSurface H3d I I I] [H3d HMat3d I F F F F]",
        "As MX3renderEx, with u and v as floats (1.0 = one texture width) and the depth and "
        "distance as floats in hundredths."),
    native<MX3render, 6>(
        "MX3render", "fun [S3d ObjSurface H3d I I I] H3d",
        "Draws one frame of the session through the camera into the surface (in software "
        "mode a host bitmap) and answers the mesh under the point (x, y), or nil. Arguments: "
        "the session, the surface, the camera, x and y in pixels from the viewport's centre "
        "with y up (nil: no pick; -1 is a point), and the background colour 0x00BBGGRR (nil "
        "or -1: the frame is not cleared). The camera draws the subtree of its top-level "
        "ancestor. Render callbacks run first; after the frame, topologies, materials and "
        "textures no longer used are deleted. Nil for a software session in hardware mode."),
    native<MX3renderm, 6>("MX3renderm", "fun [S3d ObjSurface H3d I I I] [H3d HMat3d]",
                          "As MX3render, answering [mesh, material of the face] under the "
                          "point; [nil nil] for a miss or no point."),
    native<MX3wire, 6>("MX3wire", "fun [S3d ObjSurface H3d I I I] [H3d HMat3d]",
                       "As MX3renderm, drawing the faces' edges only (wireframe)."),
    native<MX3wire, 6>("MX3wirem", "fun [S3d ObjSurface H3d I I I] [H3d HMat3d]",
                       "The same native as MX3wire."),
    native<MX3wireOrtho, 6>(
        "MX3wireOrtho", "fun [S3d ObjSurface H3d I I I] [H3d HMat3d]",
        "As MX3wire, with an orthographic projection; unlike the other render natives it "
        "also takes a software session in hardware mode, and draws while a fullscreen "
        "surface exists in software mode."),
    native<MX3renderInfo, 4>(
        "MX3renderInfo", "fun [S3d H3d I I] [H3d HMat3d I I I]",
        "Picks without drawing: answers [mesh, material, u, v (255 = 1.0), depth in "
        "hundredths] under the point (x, y), in pixels from the camera's viewport centre "
        "with y up, the meshes placed as now. The last three are nil without a material; "
        "nil for a nil x or y."),
    native<MX3renderInfoF, 4>("MX3renderInfoF", "fun [S3d H3d I I] [H3d HMat3d F F F]",
                              "As MX3renderInfo, with u and v as floats (1.0 = one texture "
                              "width) and the depth as a float in hundredths."),
};

}  // namespace

NativeRows renderNativeRows() { return kRenderNativeRows; }
