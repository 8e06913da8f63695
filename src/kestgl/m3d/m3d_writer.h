// The M3D writer: a session's objects back into the text the reader reads.
// Each routine hands its text to the sink piece by piece and answers 0, or
// the sink's failure status, at which the whole save stops.
#pragma once

#include <cstdint>
#include <string>

#include "m3d/text_sink.h"

class AnimNode;
class CollisionNode;
class EmitterNode;
class LightNode;
class Material;
class MeshNode;
class ParticleEffect;
class ParticleType;
class SceneNode;
class Session;
class Topology;
class TreeNode;

// ---- number forms shared by the writer families

// The nearest integer, halves upward, saturated at the 32-bit range (NaN
// is written as 0).
std::int32_t M3DnearestInt(double v);
// value x factor in single precision, to the nearest integer. Every scaled
// integer of the text is written so: the reader keeps token / factor in
// single precision, often just below the decimal value, and truncating it
// would lose a unit on every save.
std::int32_t M3DroundScaled(float value, float factor);
// The number written, with "%f", for a value the reader takes in hundredths
// (M3DfromHundredths): the decimal of fewest places, at most six, that the
// reader turns back into this very float. A value read from a number of at
// most two decimals is thus written as that number, and every value so
// written reads back unchanged. A value no six places give back (one too
// small for them, or not finite) is written as value x 100.
double M3DwrittenHundredths(float value);
// 0xRRGGBB from three components on 0..1, each x 255 rounded.
unsigned M3DpackColour(const float* rgb);
// The name as written where an empty one is written "_".
const char* M3DnameOrMark(const std::string& name);

// ---- nodes
int M3DsaveHeader(Session* s, M3dTextSink* sink, const SceneNode* node);
// A node, its descendants and, when top, the resources they need. Mode -1
// leaves the node's own block out. Brothers are written last son first:
// the reader makes each node it reads the first son of its father, so the
// text reads back as the same tree. A node that is not top is followed by
// its earlier brothers.
int M3DsaveObj(Session* s, M3dTextSink* sink, SceneNode* node, bool top, int mode);
int M3DsaveMesh(Session* s, M3dTextSink* sink, MeshNode* mesh);
int M3DsaveLight(Session* s, M3dTextSink* sink, const LightNode* light);
int M3DsaveAnim(Session* s, M3dTextSink* sink, const AnimNode* anim, float factor);
int M3DsaveColNode(Session* s, M3dTextSink* sink, const CollisionNode* node);

// ---- materials
int M3DsaveMat(Session* s, M3dTextSink* sink, const Material* mat);

// ---- topologies
// Vertex lines and material-group lines; regroups nothing (the caller has).
int M3DwriteTopologyBody(Session* s, M3dTextSink* sink, const Topology* t, float factor);
// A top-level "topo" block: regroups, marks and writes the topology.
int M3DsaveTopoBlock(Session* s, M3dTextSink* sink, Topology* t);
// The topology pass over a node (unless mode is -1), its subtree and, when
// not top, its earlier brothers, in the order the nodes are written.
int M3DsaveTopos(Session* s, M3dTextSink* sink, SceneNode* node, bool top, int mode);

// ---- particle objects
int M3DsaveEmitter(Session* s, M3dTextSink* sink, const EmitterNode* emitter);
int M3DsaveParticle(Session* s, M3dTextSink* sink, const ParticleType* type);
int M3DsaveEffect(Session* s, M3dTextSink* sink, const ParticleEffect* effect);
