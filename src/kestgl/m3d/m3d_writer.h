// The M3D writer: a session's objects back into the text the reader reads.
// Each routine hands its text to the sink piece by piece and answers 0, or
// the sink's failure status, at which the whole save stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "host/float_int.h"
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
inline std::int32_t M3DnearestInt(double v) {
    return SaturateToInt(RoundHalfUpValue(v), INT32_MIN, INT32_MAX, 0);
}
// value x factor in single precision, to the nearest integer: the channels
// of packed colours, which a truncation would lose a unit of on every save.
inline std::int32_t M3DroundScaled(float value, float factor) {
    const float v = value * factor;
    if (v >= -2147483648.0f && v < 2147483648.0f) {
        // v + 1/2 in double precision never rounds up onto the integer
        // above the exact sum (no float lies that close below a half), so
        // its floor is the nearest integer, halves upward: the truncation,
        // less one where that lies above. No branch to mispredict.
        const double up = static_cast<double>(v) + 0.5;
        const auto t = static_cast<std::int32_t>(up);
        return t - (static_cast<double>(t) > up ? 1 : 0);
    }
    return M3DnearestInt(v);
}
// 0xRRGGBB from three components on 0..1, each x 255 rounded.
unsigned M3DpackColour(const float* rgb);

// ---- names

// The longest name a line holds beside its keyword and numbers.
inline constexpr std::size_t kM3dMaxNameBytes = 1000;

// A name as a token of the text. A name the text cannot hold is written
// otherwise, so that the rest of the scene still reads back: a space, TAB or
// other control byte (which would split the token or end the line), a byte
// above 127 (which ends a line of a script's text) and a leading "#" (which
// starts a comment) are each written "_", and a name no line holds is cut to
// kM3dMaxNameBytes. The first name a save writes so is logged.
class M3dWrittenName {
public:
    // An empty name is written as `empty`.
    M3dWrittenName(const std::string& name, const char* empty, M3dTextSink* sink)
        : text_(name.c_str()), size_(name.size()) {
        if (size_ == 0) {
            text_ = empty;
            size_ = std::strlen(empty);
        } else if (!NamesHeld(sink) && !HeldAsIs(text_, size_)) {
            Alter(name, sink);
        }
    }
    // A name the writer makes, which the text holds as it is.
    explicit M3dWrittenName(std::string made)
        : own_(std::move(made)), text_(own_.c_str()), size_(own_.size()) {}
    M3dWrittenName(const M3dWrittenName&) = delete;
    M3dWrittenName& operator=(const M3dWrittenName&) = delete;
    const char* c_str() const { return text_; }
    std::size_t size() const { return size_; }

    // The writing run, after a measuring run that altered no name, meets
    // only names the text holds as they are.
    static bool NamesHeld(const M3dTextSink* sink) { return sink->out && !sink->nameAltered; }
    // A byte that would split the token, end the line, or end a line of a
    // script's text (whose reader takes bytes above 127 for line ends).
    static bool HeldInToken(unsigned char c) { return static_cast<unsigned char>(c - 0x21) < 0x5f; }
    static bool HeldAsIs(const char* name, std::size_t n) {
        if (n > kM3dMaxNameBytes || name[0] == '#') return false;
        bool held = true;
        for (std::size_t i = 0; i < n; i++)
            held &= HeldInToken(static_cast<unsigned char>(name[i]));
        return held;
    }

private:
    void Alter(const std::string& name, M3dTextSink* sink);

    std::string own_;  // the name as written, when it is not the name itself
    const char* text_;
    std::size_t size_;
};
// The name where an empty one is written "_", and where it is written as
// nothing (which leaves the token out of the line).
inline M3dWrittenName M3DnameOrMark(const std::string& name, M3dTextSink* sink) {
    return M3dWrittenName(name, "_", sink);
}
inline M3dWrittenName M3DnameAsIs(const std::string& name, M3dTextSink* sink) {
    return M3dWrittenName(name, "", sink);
}

// "keyword name {\n", the opening line of a block (`keyword` with its space).
inline int M3DputOpening(M3dTextSink* sink, const char* keyword, const M3dWrittenName& name) {
    const std::size_t k = std::strlen(keyword);
    const std::size_t n = name.size();
    char* at = nullptr;
    if (!M3DtakeText(sink, k + n + 3, &at)) return -1;
    if (!at) return 0;
    std::memcpy(at, keyword, k);
    std::memcpy(at + k, name.c_str(), n);
    std::memcpy(at + k + n, " {\n", 3);
    return 0;
}
// "name\n".
int M3DputNameLine(M3dTextSink* sink, const M3dWrittenName& name);

// The name a resource's block and every reference to it are written with.
// An object without a name is written as a stand-in, "_" and its serial id,
// with "_" appended while a node of the saved subtree or a resource of the
// session has that name (a mesh's inline topology reads back named after
// its mesh): each unnamed object of a save so names its own block, which
// no other object of the text is named, and the reader binds a stand-in to
// the block of that name read last by the same load (m3d/m3d_blocks.h).
M3dWrittenName M3DresourceName(Session* s, const Topology* t, M3dTextSink* sink);
M3dWrittenName M3DresourceName(Session* s, const Material* m, M3dTextSink* sink);
M3dWrittenName M3DresourceName(Session* s, const ParticleType* t, M3dTextSink* sink);
M3dWrittenName M3DresourceName(Session* s, const ParticleEffect* e, M3dTextSink* sink);

// ---- the header line of node blocks, which every node family writes
// Position, angles and scale; `word`, when given, is written after the scale.
int M3DsaveHeader(Session* s, M3dTextSink* sink, const SceneNode* node, const char* word = nullptr);

// ---- nodes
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
// A top-level "topo" block: regroups (in the measuring run), marks and
// writes the topology.
int M3DsaveTopoBlock(Session* s, M3dTextSink* sink, Topology* t);
// The topology pass over a node (unless mode is -1), its subtree and, when
// not top, its earlier brothers, in the order the nodes are written.
int M3DsaveTopos(Session* s, M3dTextSink* sink, SceneNode* node, bool top, int mode);

// ---- particle objects
int M3DsaveEmitter(Session* s, M3dTextSink* sink, const EmitterNode* emitter);
int M3DsaveParticle(Session* s, M3dTextSink* sink, const ParticleType* type);
int M3DsaveEffect(Session* s, M3dTextSink* sink, const ParticleEffect* effect);
