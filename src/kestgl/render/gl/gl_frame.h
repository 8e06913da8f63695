// The OpenGL multipass frame and its passes over the render lists.
#pragma once

#include "math/kmatrix.h"

class CameraNode;
class MeshNode;
class SceneNode;
class Session;
class WorldRoot;

// One OpenGL frame of the subtree under root into the current context.
void RenderFrameGL(Session& session, float red, float green, float blue, SceneNode* root, bool wire,
                   bool orthographic, bool clear);

// Immediate-mode twins of a topology's display lists, from the mesh's
// eye-space data of this frame; the modelview matrix must be the identity.
void DrawBaseLayer(MeshNode& mesh);
void DrawSecondLayer(MeshNode& mesh);
void DrawLighting(MeshNode& mesh);
void DrawFog(MeshNode& mesh);
void DrawWire(MeshNode& mesh, float lineWidth);

// Sprite passes over the sprite list; roll is the camera's world angle about
// Z in degrees.
void DrawSpritesBase(WorldRoot& world, float roll);
void DrawSpritesSecondLayer(WorldRoot& world, float roll);
void DrawSpritesLit(WorldRoot& world, float roll);
// Lights of the light list, or the default light; with the modelview matrix
// at the identity.
void SetupLightsGL(WorldRoot& world, const KMatrix& view);
// Blended faces and transparent sprites, sorted by depth.
void DrawTransparent(WorldRoot& world, const CameraNode* camera);
