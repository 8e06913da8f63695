// The per-frame refresh shared by the OpenGL and the software frame: the
// camera and viewport, render lists, change propagation, world matrices,
// eye-space vertices and normals, culling.
#pragma once

#include "math/kmatrix.h"
#include "scene/camera_node.h"
#include "scene/mesh_node.h"
#include "scene/scene_node.h"
#include "scene/session.h"
#include "scene/world_root.h"

// Makes the camera current; a new viewport size is stored and, in an OpenGL
// session, handed to glViewport.
void SetViewportCamera(Session& session, CameraNode* camera);
// Marks for regrouping every topology one of whose faces uses a changed
// material.
void PropagateMaterialChanges(Session& session);
// Rebuilds render groups, box, normals and display lists as marked.
void RebuildChangedTopologies(Session& session);
// The box of a topology whose geometry changed, computed now as the next
// frame's refresh will compute it, for the readers of the box that run
// without a frame (picks, projections, occlusion). No mark changes: the
// frame still does the rest of its refresh.
void RefreshDueBoundingBox(Topology& topology);
// Clears every change mark of the topologies, materials, textures and the
// session.
void ClearChangeFlags(Session& session);

// Refills the seven lists from the root (listed itself when of a listed
// kind) and its subtree in pre-order.
void BuildRenderLists(WorldRoot& world, SceneNode* root);
void CollectRenderLists(WorldRoot& world, TreeNode* node);
// World matrix, scale, position, in-range flag and (meshes) active topology
// of node and its subtree; the children of `camera` are placed from the
// identity.
void UpdateWorldMatrices(const SceneNode* camera, SceneNode* node, const KMatrix& parentMatrix,
                         float parentScale, bool parentInRange);
void UpdateChildMatrices(const SceneNode* camera, TreeNode* node, const KMatrix& parentMatrix,
                         float parentScale, bool parentInRange);
void TransformMeshVertices(WorldRoot& world);
// Eye-space positions of the active topology's vertices.
void TransformVertices(MeshNode& mesh);
// Eye-space normals of the listed meshes that need them: all of them when
// hardware is false, else those whose faces are linked into their ancestors'
// vertices (the OpenGL frame draws the others with their world matrix). A
// software frame's meshes of unlinked faces get their vertex normals only:
// their face normals are left to the set-up (render/shared/eye_normals.h).
void UpdateMeshNormals(WorldRoot& world, bool hardware);
// Eye-space face and vertex normals of the active topology.
void TransformNormals(MeshNode& mesh);
// Its vertex normals only, the face normals left (MeshNode::faceNormalsLeft)
// where its faces are not linked.
void TransformVertexNormals(MeshNode& mesh);
// Whether the mesh's eye-space normals are made unit: OpenGL normalises them
// itself (GL_NORMALIZE); the software renderer needs unit normals for its
// light levels.
inline bool NormalisesNormals(const MeshNode& mesh) { return mesh.owner && !mesh.owner->openGL; }
// The eye-space normal of vertex i of the mesh's active topology (i must
// name one): this frame's when the mesh has them, else the one
// TransformNormals makes in an OpenGL session, so that whether a mesh's
// normals were made this frame changes no value read.
KVector3 EyeVertexNormal(const MeshNode& mesh, int i);
// Visible flag of every listed mesh from its range flag, its active topology
// and (perspective only, and not for a topology with faces linked into a
// father's vertices) its box against the view frustum.
void CullMeshes(WorldRoot& world, const CameraNode* camera, float viewportWidth,
                float viewportHeight, bool orthographic);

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
// Hands the listener and every listed sound node their places in this
// frame, when the session has a listener.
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
