#include "m3d/m3d_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/float_int.h"
#include "host/host.h"
#include "host/log.h"
#include "m3d/m3d_lines.h"
#include "m3d/whole_numbers4.h"
#include "particles/particle_effect.h"
#include "particles/particle_type.h"
#include "scene/material.h"
#include "scene/object_type.h"
#include "scene/scene_node.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene/tree_walk.h"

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

void M3dWrittenName::Alter(const std::string& name, M3dTextSink* sink) {
    own_.assign(name, 0, kM3dMaxNameBytes);
    for (char& c : own_) {
        if (!HeldInToken(static_cast<unsigned char>(c))) c = '_';
    }
    if (own_[0] == '#') own_[0] = '_';
    text_ = own_.c_str();
    size_ = own_.size();
    // Logged by the measuring run only (M3DsaveText).
    if (!sink->out && !sink->nameAltered) {
        sink->nameAltered = true;
        hostLog(kLogError, "name the text cannot hold written as %s - M3save\n", text_);
    }
}

int M3DputNameLine(M3dTextSink* sink, const M3dWrittenName& name) {
    char* at = nullptr;
    if (!M3DtakeText(sink, name.size() + 1, &at)) return -1;
    if (!at) return 0;
    std::memcpy(at, name.c_str(), name.size());
    at[name.size()] = '\n';
    return 0;
}

namespace {

template <class T>
void gatherNames(const PtrArray<T>& objects, std::vector<std::string>* names) {
    for (const T* o : objects) {
        if (M3DisStandIn(o->name.c_str())) names->push_back(o->name);
    }
}

// The names of the stand-in form the text may carry besides the stand-ins:
// every node's of the saved subtree (a mesh's inline topology reads back
// named after its mesh) and every resource's of the session.
void gatherTakenNames(Session* s, M3dTextSink* sink) {
    sink->standInsGathered = true;
    std::vector<std::string>& names = sink->namesTaken;
    gatherNames(s->topologies, &names);
    gatherNames(s->materials, &names);
    gatherNames(s->particleTypes, &names);
    gatherNames(s->effects, &names);
    if (TreeNode* top = sink->savedTree) {
        auto take = [&names](const TreeNode* n) {
            if (M3DisStandIn(n->name.c_str())) names.push_back(n->name);
            return true;
        };
        take(top);
        WalkDescendants(top, take);
    }
    std::sort(names.begin(), names.end());
}

template <class T>
M3dWrittenName resourceName(Session* s, const T* object, M3dTextSink* sink) {
    if (!object->name.empty()) return M3dWrittenName(object->name, "", sink);
    if (!sink->standInsGathered) gatherTakenNames(s, sink);
    std::string standIn = "_" + std::to_string(static_cast<unsigned>(object->serialId));
    while (std::binary_search(sink->namesTaken.begin(), sink->namesTaken.end(), standIn)) {
        standIn += '_';
    }
    return M3dWrittenName(std::move(standIn));
}

}  // namespace

M3dWrittenName M3DresourceName(Session* s, const Topology* t, M3dTextSink* sink) {
    return resourceName(s, t, sink);
}
M3dWrittenName M3DresourceName(Session* s, const Material* m, M3dTextSink* sink) {
    return resourceName(s, m, sink);
}
M3dWrittenName M3DresourceName(Session* s, const ParticleType* t, M3dTextSink* sink) {
    return resourceName(s, t, sink);
}
M3dWrittenName M3DresourceName(Session* s, const ParticleEffect* e, M3dTextSink* sink) {
    return resourceName(s, e, sink);
}

// ---- the header line of node blocks

namespace {

// The header line of whole numbers, the usual one, written at once: false
// when a number is no whole one (M3DwholeHundredths4, M3DwholeAngles4).
bool wholeHeader(M3dTextSink* sink, const NodeTransform& t, const char* word, int* status) {
    if (t.m3dScale != 100.0f) return false;
    // Position and scale; angles about Y, X and Z, and a fourth of 0.
    const __m128 hundredths = _mm_setr_ps(t.position.x, t.position.y, -t.position.z, t.scale);
    const __m128 angles = _mm_setr_ps(t.angles.y, t.angles.x, t.angles.z, 0.0f);
    __m128i h, a = _mm_setzero_si128();
    // Most nodes are not turned: their angles are +0.
    const bool turned =
        _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(angles), _mm_setzero_si128())) != 0xffff;
    if (!M3DwholeHundredths4(hundredths, &h) || (turned && !M3DwholeAngles4(angles, &a)))
        return false;
    std::int32_t n[8], lengths[8];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(n), h);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(n + 4), a);
    const __m128i hl = M3DintLengths4(h), al = M3DintLengths4(a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lengths), hl);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lengths + 4), al);
    // The eight lengths summed, less the fourth angle's (0, one digit);
    // eight spaces and the line's end beside the numbers.
    __m128i sum = _mm_add_epi32(hl, al);
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    std::size_t total = static_cast<std::size_t>(_mm_cvtsi128_si32(sum)) - 1 + 9;
    const std::size_t wordLength = word ? std::strlen(word) : 0;
    if (word) total += 1 + wordLength;
    char* at = nullptr;
    *status = 0;
    if (!M3DtakeText(sink, total, &at)) {
        *status = -1;
        return true;
    }
    if (!at) return true;
    // In the line's order: position, the angles, scale.
    static constexpr int kOrder[7] = {0, 1, 2, 4, 5, 6, 3};
    for (int i = 0; i < 7; i++) {
        *at++ = ' ';
        if (i == 3) *at++ = ' ';
        at += lengths[kOrder[i]];
        M3DwriteIntBefore(at, n[kOrder[i]]);
    }
    if (word) {
        *at++ = ' ';
        std::memcpy(at, word, wordLength);
        at += wordLength;
    }
    *at = '\n';
    return true;
}

}  // namespace

int M3DsaveHeader(Session*, M3dTextSink* sink, const SceneNode* node, const char* word) {
    const NodeTransform& t = node->transform;
    const float m = t.m3dScale;
    constexpr M3dLayout kWhole = M3dLayout::Whole;
    // Ranges other than the ones a node is made with, which a header of
    // nine tokens gives back; a collision header has none.
    const float near = node->nearRangeSquared, far = node->farRangeSquared;
    const bool ranges =
        !word && node->type != kObjCollision && (near != 0.0f || far != kRangeInfiniteSquared);
    int status = 0;
    if (!ranges && wholeHeader(sink, t, word, &status)) return status;
    // " %d %d %d  %d %d %d %d[ %s]\n": position (z reversed), angles about
    // Y, X and Z, and scale.
    M3dPieces line(sink);
    line.Bytes(" ", 1).Length(t.position.x, m, kWhole);
    line.Bytes(" ", 1).Length(t.position.y, m, kWhole);
    line.Bytes(" ", 1).Length(-t.position.z, m, kWhole);
    line.Bytes("  ", 2).Whole(t.angles.y, M3dReading::Angle);
    line.Bytes(" ", 1).Whole(t.angles.x, M3dReading::Angle);
    line.Bytes(" ", 1).Whole(t.angles.z, M3dReading::Angle);
    line.Bytes(" ", 1).Whole(t.scale, M3dReading::Hundredths);
    if (word) line.Bytes(" ", 1).Text(word);
    if (ranges) {
        line.Bytes(" ", 1).Whole(near, M3dReading::Real).Bytes(" ", 1);
        if (far == kRangeInfiniteSquared) {
            line.Text("RANGE_INFINITY");
        } else {
            line.Whole(far, M3dReading::Real);
        }
    }
    return line.Bytes("\n", 1).Status();
}
