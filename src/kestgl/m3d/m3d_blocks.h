// The block routines of the M3D reader, and the keywords that open them.
#pragma once

#include "m3d/m3d_context.h"

class SceneNode;

// The blocks the reader reads, by the keyword that opens them: resource
// blocks at the top level only, node blocks there and inside node blocks.
enum class M3dBlock {
    None,
    // Resource blocks.
    Material,
    Topo,
    Particle,
    Effect,
    // Node blocks.
    Mesh,
    Camera,
    Shell,
    Coll,
    Anim,
    Light,
    ColorLight,
    Emitter,
};
inline bool M3DisNodeBlock(M3dBlock b) { return b >= M3dBlock::Mesh; }
// The block a keyword opens; None for any other word.
M3dBlock M3DblockOf(const char* keyword);
// Whether the current line is an opening without a name, "keyword {" (the
// writer leaves an empty name out of some openings), of a block read here:
// any block at the top level, a node block inside one.
bool M3DopensUnnamed(const M3dLineReader* r, bool topLevel);

// The resource a reference of the text names. A stand-in (M3DisStandIn) is
// bound to the object of that name this load made last, so that a save
// read into a session that already holds its stand-ins, or read twice,
// binds each reference to the block written for it; any other name, and a
// stand-in this load made nothing of, as the session's lookup of the kind
// answers (the first of the name).
class Topology* M3DtopologyNamed(M3dLoad& load, const char* name);
class ParticleType* M3DparticleTypeNamed(M3dLoad& load, const char* name);
class ParticleEffect* M3DeffectNamed(M3dLoad& load, const char* name);

// Resource blocks.
int M3DloadMat(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale);
int M3DparseMatType(Session* s, class Material* mat, const char* word);

int M3DloadTopo(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale);
int M3Dloadvrt(M3dLoad& load, M3dLineReader* r, class Topology* t, float scale);
int M3Dloadpol(M3dLoad& load, M3dLineReader* r, class Topology* t);
int M3Dloadpol2(M3dLoad& load, M3dLineReader* r, class Topology* t, class Material* mat);
// After a body read in full: trims the vectors and builds the render groups.
void M3DfinishTopology(class Topology* t);

// Node blocks.
int M3DloadMesh(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale, M3dOpenNode* open);
int M3DloadCam(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale, M3dOpenNode* open);
int M3DloadShell(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale, M3dOpenNode* open);
int M3DloadLight(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale, M3dOpenNode* open);
int M3DloadColorLight(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale,
                      M3dOpenNode* open);
int M3DloadColl(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale, M3dOpenNode* open);
int M3DloadAnim(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale, M3dOpenNode* open);
// Particle system blocks: an emitter node, particle types and effects.
int M3DloadEmitter(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale,
                   M3dOpenNode* open);
int M3DloadParticle(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale);
int M3DloadEffect(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale);
// The node header line: position, angles, scale and ranges; false (and
// nothing kept) when it holds a number no float holds.
bool M3DloadHeader(M3dLoad& load, M3dLineReader* r, SceneNode* node, float scale);
