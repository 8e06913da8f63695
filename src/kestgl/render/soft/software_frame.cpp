#include "render/soft/software_frame.h"

#include <cmath>

#include "host/float_int.h"
#include "math/colour.h"
#include "render/shared/refresh.h"
#include "render/soft/lighting.h"
#include "render/soft/scan.h"
#include "render/soft/setup.h"
#include "render/soft/tables.h"

namespace {

// x * 255 rounded to the nearest integer, halves upward; its low byte.
std::uint8_t ChannelByte(float unit) {
    const float x = unit * 255.0f;
    const float f = std::floor(x);
    const float c = std::ceil(x);
    return static_cast<std::uint8_t>(TruncateToInt(c - x <= x - f ? c : f));
}

}  // namespace

void RenderFrameSoftware(Session& session, const HostBitmapView& view, float red, float green,
                         float blue, SceneNode* root, bool wire, bool orthographic, bool clear) {
    CameraNode* camera = session.camera;
    WorldRoot* world = session.worldRoot;
    if (!camera || !world || !root || camera->viewportWidth <= 0 || camera->viewportHeight <= 0)
        return;

    if (orthographic) {
        camera->UpdateOrtho();
    } else {
        camera->UpdatePerspective();
    }
    session.orthographic = orthographic ? 1 : 0;

    RefreshFrameBeforeCulling(session, root, false);
    UpdateSoundNodePositions(session);
    ClearChangeFlags(session);
    CullFrameMeshes(session, orthographic);
    // No particle time here: the software frame draws no particles, and does
    // not call the particle layer's step (StepListedEmitters), so emitters
    // age only in OpenGL frames, which step every emitter they list, in
    // range or not.

    SetSoftLightDirections(*world, *camera);
    BuildPolygons(*world, *camera, wire, orthographic);

    if (clear) {
        const std::uint8_t r = ChannelByte(red);
        const std::uint8_t g = ChannelByte(green);
        const std::uint8_t b = ChannelByte(blue);
        // The background is the colour distant polygons fade to.
        BuildFogTables(PackColour(b, g, r));
        FillBitmap(view, b, g, r);
    }

    if (wire) {
        RasterizeWire(*world, view);
    } else {
        RasterizeScanlines(*world, *camera, view);
    }
}
