// The block routines of the M3D reader, by keyword.
#pragma once

#include "m3d/m3d_context.h"

class SceneNode;

// The routine of a top-level keyword, or null for a block that is skipped.
M3dBlockRoutine M3DtopLevelRoutine(const char* keyword);
// The routine of a keyword that opens a child block inside a node block
// (null: skipped, resources among them).
M3dBlockRoutine M3DchildRoutine(const char* keyword);

// Resource blocks.
int M3DloadMat(Session* s, M3dLineReader* r, TreeNode* father, float scale);
int M3DparseMatType(Session* s, class Material* mat, const char* word);

int M3DloadTopo(Session* s, M3dLineReader* r, TreeNode* father, float scale);
int M3Dloadvrt(Session* s, M3dLineReader* r, class Topology* t, float scale);
int M3Dloadpol(Session* s, M3dLineReader* r, class Topology* t);
int M3Dloadpol2(Session* s, M3dLineReader* r, class Topology* t, class Material* mat);
// After a body read in full: trims the vectors and builds the render groups.
void M3DfinishTopology(class Topology* t);

// Node blocks.
int M3DloadMesh(Session* s, M3dLineReader* r, TreeNode* father, float scale);
int M3DloadCam(Session* s, M3dLineReader* r, TreeNode* father, float scale);
int M3DloadShell(Session* s, M3dLineReader* r, TreeNode* father, float scale);
int M3DloadLight(Session* s, M3dLineReader* r, TreeNode* father, float scale);
int M3DloadColorLight(Session* s, M3dLineReader* r, TreeNode* father, float scale);
int M3DloadColl(Session* s, M3dLineReader* r, TreeNode* father, float scale);
int M3DloadAnim(Session* s, M3dLineReader* r, TreeNode* father, float scale);
// Particle system blocks: an emitter node, particle types and effects.
int M3DloadEmitter(Session* s, M3dLineReader* r, TreeNode* father, float scale);
int M3DloadParticle(Session* s, M3dLineReader* r, TreeNode* father, float scale);
int M3DloadEffect(Session* s, M3dLineReader* r, TreeNode* father, float scale);
// The children of a node, from the current line; answers 0 on the first line
// that is no child.
int M3DrecursObj(Session* s, M3dLineReader* r, SceneNode* node, float scale);
void M3DloadHeader(M3dLineReader* r, SceneNode* node, float scale);
