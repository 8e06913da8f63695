// The block routines of the M3D reader, by keyword.
#pragma once

#include "m3d/m3d_context.h"

class SceneNode;

// The routine of a resource block (read at the top level only), or null.
M3dBlockRoutine M3DresourceRoutine(const char* keyword);
// The routine of a node block (at the top level and inside node blocks), or
// null.
M3dNodeRoutine M3DnodeRoutine(const char* keyword);
// Whether the current line is an opening without a name, "keyword {" (the
// writer leaves an empty name out of some openings), of a block read here:
// any block at the top level, a node block inside one.
bool M3DopensUnnamed(const M3dLineReader* r, bool topLevel);

// A node block, from its opening line, with every block nested in it;
// answers 0 with the reader on its closing line, or -1.
int M3DloadNodeBlock(Session* s, M3dLineReader* r, TreeNode* father, float scale,
                     M3dNodeRoutine routine);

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
int M3DloadMesh(Session* s, M3dLineReader* r, TreeNode* father, float scale, M3dOpenNode* open);
int M3DloadCam(Session* s, M3dLineReader* r, TreeNode* father, float scale, M3dOpenNode* open);
int M3DloadShell(Session* s, M3dLineReader* r, TreeNode* father, float scale, M3dOpenNode* open);
int M3DloadLight(Session* s, M3dLineReader* r, TreeNode* father, float scale, M3dOpenNode* open);
int M3DloadColorLight(Session* s, M3dLineReader* r, TreeNode* father, float scale,
                      M3dOpenNode* open);
int M3DloadColl(Session* s, M3dLineReader* r, TreeNode* father, float scale, M3dOpenNode* open);
int M3DloadAnim(Session* s, M3dLineReader* r, TreeNode* father, float scale, M3dOpenNode* open);
// Particle system blocks: an emitter node, particle types and effects.
int M3DloadEmitter(Session* s, M3dLineReader* r, TreeNode* father, float scale, M3dOpenNode* open);
int M3DloadParticle(Session* s, M3dLineReader* r, TreeNode* father, float scale);
int M3DloadEffect(Session* s, M3dLineReader* r, TreeNode* father, float scale);
void M3DloadHeader(M3dLineReader* r, SceneNode* node, float scale);
