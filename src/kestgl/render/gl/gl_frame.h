// The OpenGL multipass frame and its passes over the render lists.
#pragma once

#include "math/kmatrix.h"
#include "math/kvector.h"

class CameraNode;
class EmitterNode;
struct FrameScratchGL;
class LightNode;
class MeshNode;
class SceneNode;
class Session;
class TextureBinding;
class WorldRoot;

// One OpenGL frame of the subtree under root into the current context.
void RenderFrameGL(Session& session, float red, float green, float blue, SceneNode* root, bool wire,
                   bool orthographic, bool clear);

// Immediate-mode twins of a topology's display lists, binding textures
// through `binding`. They load the modelview matrix themselves: the mesh's
// world matrix for a topology of its own vertices, which is sent as its
// lists hold it, else the identity, for this frame's eye-space data with
// linked indices resolved.
void DrawBaseLayer(MeshNode& mesh, TextureBinding& binding);
void DrawSecondLayer(MeshNode& mesh, TextureBinding& binding);
void DrawLighting(MeshNode& mesh, TextureBinding& binding);
void DrawFog(MeshNode& mesh, TextureBinding& binding);
void DrawWire(MeshNode& mesh, float lineWidth);

// Sprite passes over the sprite list; roll is the camera's world angle about
// Z in degrees.
void DrawSpritesBase(WorldRoot& world, float roll);
void DrawSpritesSecondLayer(WorldRoot& world, float roll);
void DrawSpritesLit(WorldRoot& world, float roll);
// Lights of the light list, or the default light; with the modelview matrix
// at the identity.
void SetupLightsGL(WorldRoot& world, const KMatrix& view);
// Programs GL_LIGHT0 + index from the light. The modelview matrix must be
// the identity: positions and directions are taken as eye-space values.
void SetupLightGL(const LightNode& light, int index);
// The sorted pass, in two stages around the additive emitters. The sort:
// the blended faces, the transparent sprites and the blended faces of the
// particles of the emitters in range that are not additive, sorted by depth
// into the root's scratch; no OpenGL call. Then the items of transparency
// orders first to last (first at least 0), group by group in ascending
// order, with the camera's roll in degrees; from the modelview matrix at
// the identity, which they leave.
void SortTransparent(WorldRoot& world, const CameraNode& camera);
void DrawTransparentGroups(WorldRoot& world, float roll, int first, int last);
// The base layer of every listed emitter in range, with the camera's world
// angles and view matrix (DrawEmitter). Drawing steps no emitter: particle
// time is the particle layer's step, which the frame calls before.
void DrawEmittersBase(WorldRoot& world, const CameraNode& camera);
// The blended faces of every listed additive emitter in range
// (DrawEmitterBlended), added to the frame; then the blend function of the
// sorted pass again and the modelview matrix at the identity.
void DrawEmittersAdditive(WorldRoot& world, const CameraNode& camera);
// An emitter's particles, with the camera's world angles (degrees) and view
// matrix; nothing when none is live. DrawEmitter draws each particle's
// shape base layer in the base pass: the faces of a shape whose base layer
// has one state from arrays for all its particles, the others particle by
// particle (from the shape's lists when it is static, else face by face).
// DrawEmitterBlended draws each particle's blended shape faces in its
// colour, inside the transparent pass. Both leave the modelview matrix at
// the identity or at a particle's; their arrays are the root's scratch.
void DrawEmitter(const EmitterNode& emitter, const KVector3& cameraAngles, const KMatrix& view,
                 FrameScratchGL& scratch);
void DrawEmitterBlended(const EmitterNode& emitter, const KVector3& cameraAngles,
                        const KMatrix& view, FrameScratchGL& scratch);
