#include "render/natives/scanline_natives.h"

#include "handles/session_args.h"
#include "host/native_table.h"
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
int scanlineWith(Machine* m, bool blank, PickForm form) {
    NativeArgs a(m, 6);
    const Word bitmap = a.word(1);
    if (a.isNil(1) || a.isNil(0) || a.isNil(2) || gFullscreenActive) return a.refuse();
    const SessionArg s = a.object(0, kSessions);
    if (!s || s.session->openGL) return a.refuse();
    // A record without pixels is a broken bitmap, not a refused argument.
    if (blank && BlankBitmapStart(m, bitmap) < 0) return -1;
    HostBitmapView view;
    if (FetchHostBitmap(m, &view, bitmap) != 0) return a.refuse();
    const ScanlineBackground bg = ScanlineBackgroundOf(a.word(5));
    CameraNode* cam = a.object(2, renderCamerasOf(s));
    SceneNode* root = cam ? PrepareRenderCamera(*s.session, cam) : nullptr;
    if (!root) return a.refuse();
    RenderFrameSoftware(*s.session, view, bg.red, bg.green, bg.blue, root, false, false, bg.clear);
    sweepReleasedResources(m, s);
    PickAnswer pick;
    pickForAnswer(m, s, a.word(3), a.word(4), &pick);
    return answerPick(a, pick, form);
}

int M3scanline(Machine* m) { return scanlineWith(m, true, PickForm::Node); }

int M3scanlinem(Machine* m) { return scanlineWith(m, false, PickForm::NodeMaterial); }

int M3scanlineInfo(Machine* m) {
    NativeArgs a(m, 5);
    // The bitmap (argument 1) plays no part in a pick without a frame.
    return pickWithoutFrame(a, 2, false);
}

const NativeRow kScanlineNativeRows[] = {
    native("M3scanlineInfo", M3scanlineInfo, 5, "fun [S3d ObjBitmap H3d I I] [H3d HMat3d I I I]"),
    native("M3scanline", M3scanline, 6, "fun [S3d ObjBitmap H3d I I I] H3d"),
    native("M3scanlinem", M3scanlinem, 6, "fun [S3d ObjBitmap H3d I I I] [H3d HMat3d]"),
};

}  // namespace

NativeRows scanlineNativeRows() { return kScanlineNativeRows; }
