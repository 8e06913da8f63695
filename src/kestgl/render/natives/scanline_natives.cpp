/*
 * Draws software sessions into host bitmaps and registers the natives that do so, whichever mode
 * the engine is in. A drawing call checks its arguments, prepares the camera, renders, sweeps
 * released resources and then picks, using the steps it shares with the render natives. The sweep
 * precedes the pick so that the answer names only surviving objects. Script render callbacks are
 * not run here. The native that only picks hands its work to pickWithoutFrame.
 */
#include "handles/session_args.h"
#include "host/native_table.h"
#include "render/natives/engine_rows.h"
#include "render/natives/render_steps.h"
#include "render/soft/bitmap.h"
#include "render/soft/software_frame.h"
#include "render/soft/target.h"
#include "scene/camera_node.h"
#include "scene/session.h"
#include "surface/surface_state.h"

namespace {

// One frame of a software session into the bitmap, the sweep and the pick.
// `blank` clears the start of the pixel buffer before the frame.
int scanlineWith(NativeArgs& a, bool blank, PickForm form) {
    const Word bitmap = a.word(1);
    // A fullscreen surface blocks these natives in either mode.
    if (a.isNil(1) || a.isNil(0) || a.isNil(2) || gFullscreenActive) return a.refuse();
    const SessionArg s = a.object(0, kSessions);
    // Only a software session is accepted, whatever gHardwareMode says.
    if (!s || s.session->openGL) return a.refuse();
    // A record without pixels is a broken bitmap, not a refused argument.
    if (blank && BlankBitmapStart(a.machine(), bitmap) < 0) return -1;
    HostBitmapView view;
    if (FetchHostBitmap(a.machine(), &view, bitmap) != 0) return a.refuse();
    const ScanlineBackground bg = ScanlineBackgroundOf(a.word(5));
    CameraNode* cam = a.object(2, camerasOf(s));
    SceneNode* root = cam ? PrepareRenderCamera(*s.session, cam) : nullptr;
    // The camera is checked after the blanking, so a call refused here may already have blackened
    // part of the bitmap.
    if (!root) return a.refuse();
    RenderFrameSoftware(*s.session, view, bg.red, bg.green, bg.blue, root, false, false, bg.clear);
    sweepReleasedResources(a.machine(), s);
    PickAnswer pick;
    pickForAnswer(a.machine(), s, a.word(3), a.word(4), &pick);
    return answerPick(a, pick, form);
}

int M3scanline(NativeArgs& a) { return scanlineWith(a, true, PickForm::Node); }

int M3scanlinem(NativeArgs& a) { return scanlineWith(a, false, PickForm::NodeMaterial); }

// Passes 2 as the camera's position, which makes x and y arguments 3 and 4.
int M3scanlineInfo(NativeArgs& a) {
    // The bitmap (argument 1) plays no part in a pick without a frame.
    return pickWithoutFrame(a, 2, false);
}

const NativeRow kScanlineNativeRows[] = {
    native<M3scanlineInfo, 5>(
        "M3scanlineInfo", "fun [S3d ObjBitmap H3d I I] [H3d HMat3d I I I]",
        "As MX3renderInfo, a pick without drawing, for a session of either kind. Arguments: "
        "the session, a bitmap (not used), the camera, x and y. Answers [mesh, material, u, v "
        "(255 = 1.0), depth in hundredths]."),
    native<M3scanline, 6>(
        "M3scanline", "fun [S3d ObjBitmap H3d I I I] H3d",
        "Draws a frame of a software session into a host bitmap, in either mode, and answers "
        "the mesh under (x, y) or nil; arguments as MX3render's (session, bitmap, camera, x, "
        "y, background 0x00BBGGRR), without render callbacks. The top half of the bitmap is "
        "blackened first, which shows when the background is nil. Nil for an OpenGL session; "
        "a destroyed bitmap fails the call (status -1)."),
    native<M3scanlinem, 6>("M3scanlinem", "fun [S3d ObjBitmap H3d I I I] [H3d HMat3d]",
                           "As M3scanline, answering [mesh, material] under the point ([nil "
                           "nil] for none), and without blackening the bitmap first."),
};

}  // namespace

NativeRows scanlineNativeRows() { return kScanlineNativeRows; }
