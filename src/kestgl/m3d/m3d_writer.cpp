#include "m3d/m3d_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "host/float_int.h"
#include "host/host.h"
#include "host/log.h"
#include "m3d/m3d_lines.h"
#include "particles/particle_effect.h"
#include "particles/particle_type.h"
#include "scene/material.h"
#include "scene/scene_node.h"
#include "scene/session.h"
#include "scene/topology.h"

// ---- number forms shared by the writer families

unsigned M3DpackColour(const float* rgb) {
    unsigned packed = 0;
    for (int i = 0; i < 3; i++) {
        const unsigned byte = static_cast<unsigned>(M3DroundScaled(rgb[i], 255.0f)) & 255u;
        packed |= byte << (16 - 8 * i);
    }
    return packed;
}

// ---- names

namespace {

// A byte that would split the token, end the line, or end a line of a
// script's text (whose reader takes bytes above 127 for line ends).
bool heldInToken(unsigned char c) { return c > 0x20 && c < 0x80; }

bool heldAsName(const std::string& name) {
    if (name.size() > kM3dMaxNameBytes || name[0] == '#') return false;
    for (const char c : name) {
        if (!heldInToken(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

M3dWrittenName::M3dWrittenName(const std::string& name, const char* empty, M3dTextSink* sink)
    : text_(name.c_str()) {
    if (name.empty()) {
        text_ = empty;
        return;
    }
    if (heldAsName(name)) return;
    own_.assign(name, 0, kM3dMaxNameBytes);
    for (char& c : own_) {
        if (!heldInToken(static_cast<unsigned char>(c))) c = '_';
    }
    if (own_[0] == '#') own_[0] = '_';
    text_ = own_.c_str();
    if (!sink->nameAltered) {
        sink->nameAltered = true;
        hostLog(kLogError, "name the text cannot hold written as %s - M3save\n", text_);
    }
}

namespace {

template <class T>
M3dWrittenName resourceName(const T* object, NameIndex<T>& named, M3dTextSink* sink) {
    if (!object->name.empty()) return M3dWrittenName(object->name, "", sink);
    std::string standIn = "_" + std::to_string(static_cast<unsigned>(object->serialId));
    while (named.First(standIn)) standIn += '_';
    return M3dWrittenName(std::move(standIn));
}

}  // namespace

M3dWrittenName M3DresourceName(Session* s, const Topology* t, M3dTextSink* sink) {
    return resourceName(t, s->topologyNames, sink);
}
M3dWrittenName M3DresourceName(Session* s, const Material* m, M3dTextSink* sink) {
    return resourceName(m, s->materialNames, sink);
}
M3dWrittenName M3DresourceName(Session* s, const ParticleType* t, M3dTextSink* sink) {
    return resourceName(t, s->particleTypeNames, sink);
}
M3dWrittenName M3DresourceName(Session* s, const ParticleEffect* e, M3dTextSink* sink) {
    return resourceName(e, s->effectNames, sink);
}

// ---- the header line of node blocks

namespace {

// 65536ths of a turn per degree, as a 32-bit float.
inline constexpr float kTurnUnits = 182.04445f;

}  // namespace

int M3DsaveHeader(Session*, M3dTextSink* sink, const SceneNode* node, const char* word) {
    const NodeTransform& t = node->transform;
    const float m = t.m3dScale;
    const std::int32_t numbers[7] = {M3DroundScaled(t.position.x, m),
                                     M3DroundScaled(t.position.y, m),
                                     M3DroundScaled(-t.position.z, m),
                                     M3DroundScaled(t.angles.y, kTurnUnits),
                                     M3DroundScaled(t.angles.x, kTurnUnits),
                                     M3DroundScaled(t.angles.z, kTurnUnits),
                                     M3DroundScaled(t.scale, 100.0f)};
    // " %d %d %d  %d %d %d %d[ %s]\n", the line every node block has, put
    // together here: formatting it piece by piece cost more than its numbers.
    char line[7 * 12 + 2];
    char* p = line;
    for (int i = 0; i < 7; i++) {
        *p++ = ' ';
        if (i == 3) *p++ = ' ';
        p = std::to_chars(p, line + sizeof line, numbers[i]).ptr;
    }
    if (word) {
        if (int st = M3DwriteBytes(sink, line, static_cast<std::size_t>(p - line))) return st;
        if (int st = M3DwriteBytes(sink, " ", 1)) return st;
        if (int st = M3DwriteBytes(sink, word, std::strlen(word))) return st;
        return M3DwriteBytes(sink, "\n", 1);
    }
    *p++ = '\n';
    return M3DwriteBytes(sink, line, static_cast<std::size_t>(p - line));
}
