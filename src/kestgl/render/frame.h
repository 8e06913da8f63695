// The session frame: the per-frame refresh shared by the OpenGL and the
// software frame, and the OpenGL frame's passes. The member functions of
// Session, WorldRoot and MeshNode that belong to the frame are declared with
// their classes and defined in this folder.
#pragma once

#include "math/kmatrix.h"
#include "scene/camera_node.h"
#include "scene/mesh_node.h"
#include "scene/scene_node.h"
#include "scene/session.h"
#include "scene/world_root.h"

// Refresh steps, in the order the OpenGL frame runs them: lists, changes and
// matrices (RefreshFrameBeforeCulling), culling (CullFrameMeshes), sound-node
// positions (UpdateSoundNodePositions). The software frame runs the same
// three functions, culling last. All need Session::camera set and its view
// matrix derived for this frame.

// Rebuilds the render lists when the tree changed or another root is drawn;
// otherwise keeps last frame's.
void RefreshRenderLists(Session& session, SceneNode* root);
// Marks the materials whose first or second texture changed.
void PropagateTextureChanges(Session& session);
// Render lists, change propagation, world matrices with distance levels,
// topology rebuilds, eye-space vertices and normals (hardware: the OpenGL
// frame, which needs normals only for meshes it draws vertex by vertex).
void RefreshFrameBeforeCulling(Session& session, SceneNode* root, bool hardware);
// Visible flags of the listed meshes for the session's camera and viewport.
void CullFrameMeshes(Session& session, bool orthographic);
// Listener-relative positions of the listed sound nodes.
void UpdateSoundNodePositions(Session& session);

// Whether a box (in the coordinates `matrix` maps to eye space) may be seen:
// false once all eight corners fail one of the six planes. (k, kt) are the
// cosine and sine of the horizontal half angle, (c, s) of the vertical one.
bool BoxInFrustum(const KMatrix& matrix, float k, float kt, float c, float s, float nearDistance,
                  float farDistance, float minX, float maxX, float minY, float maxY, float minZ,
                  float maxZ);

// Fog is used when (far - 0.1) >= fogStart, in double precision: far 100
// with fog start 99.9 stays without fog. NaN turns it off.
bool FogWanted(float farDistance, float fogStart);
