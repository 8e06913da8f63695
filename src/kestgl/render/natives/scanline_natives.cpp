#include "render/natives/scanline_natives.h"

#include "host/native_table.h"
#include "render/natives/render_steps.h"
#include "render/soft/bitmap.h"
#include "render/soft/software_frame.h"
#include "render/soft/target.h"
#include "scene/camera_node.h"
#include "scene/session.h"
#include "session/session_args.h"
#include "surface/surface.h"
#include "surface/surface_state.h"

namespace {

// One frame of a software session into the bitmap, the sweep and the pick.
// `blank` clears the start of the pixel buffer before the frame.
int scanlineWith(Machine* m, bool blank, PickForm form) {
    Word args[6];
    takeArgs(m, args, 6);
    const Word bitmap = args[1], camera = args[2], x = args[3], y = args[4];
    if (bitmap == NIL_VALUE || args[0] == NIL_VALUE || camera == NIL_VALUE || gFullscreenActive) {
        return answerNil(m);
    }
    SessionArg s;
    if (!sessionArg(m, args[0], &s) || s.session->openGL) return answerNil(m);
    // A record without pixels is a broken bitmap, not a refused argument.
    if (blank && BlankBitmapStart(m, bitmap) < 0) return -1;
    HostBitmapView view;
    if (FetchHostBitmap(m, &view, bitmap) != 0) return answerNil(m);
    const ScanlineBackground bg = ScanlineBackgroundOf(args[5]);
    CameraNode* cam = renderCameraArg(m, s, camera);
    SceneNode* root = cam ? PrepareRenderCamera(*s.session, cam) : nullptr;
    if (!root) return answerNil(m);
    RenderFrameSoftware(*s.session, view, bg.red, bg.green, bg.blue, root, false, false, bg.clear);
    sweepReleasedResources(m, s);
    PickAnswer pick;
    pickForAnswer(m, s, x, y, &pick);
    return answerPick(m, pick, form);
}

}  // namespace

int M3scanline(Machine* m) { return scanlineWith(m, true, PickForm::Node); }

int M3scanlinem(Machine* m) { return scanlineWith(m, false, PickForm::NodeMaterial); }

int M3scanlineInfo(Machine* m) {
    Word args[5];
    takeArgs(m, args, 5);
    // The bitmap (args[1]) plays no part in a pick without a frame.
    return pickWithoutFrame(m, args[0], args[2], args[3], args[4], false);
}

namespace {

const NativeRow kScanlineNativeRows[] = {
    native("M3scanlineInfo", M3scanlineInfo, 5, "fun [S3d ObjBitmap H3d I I] [H3d HMat3d I I I]"),
    native("M3scanline", M3scanline, 6, "fun [S3d ObjBitmap H3d I I I] H3d"),
    native("M3scanlinem", M3scanlinem, 6, "fun [S3d ObjBitmap H3d I I I] [H3d HMat3d]"),
};

}  // namespace

NativeRows scanlineNativeRows() { return kScanlineNativeRows; }
