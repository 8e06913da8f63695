// The software frame: one frame of a software session into a host bitmap.
#pragma once

#include "render/soft/types.h"

class SceneNode;
class Session;

// Draws the subtree under root into the bitmap: the refresh shared with the
// OpenGL frame, light directions, polygons, then the background (when clear;
// it also becomes the fog colour) and the wire or scanline back end. Needs
// Session::SetViewportCamera first; an empty viewport draws nothing.
void RenderFrameSoftware(Session& session, const HostBitmapView& view, float red, float green,
                         float blue, SceneNode* root, bool wire, bool orthographic, bool clear);
