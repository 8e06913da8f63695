#include "m3d/m3d_writer.h"

#include <emmintrin.h>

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

// M3DroundScaled of four products at once, each lane as the scalar code
// computes it: false when a lane lies outside the 32-bit range or is NaN,
// which the scalar code saturates. Inside it the truncation of a float and
// what it leaves, v - trunc(v), are exact floats, and the nearest integer,
// halves upward, is the truncation, one more from a half up, one less
// below minus a half.
[[gnu::always_inline]] inline bool roundFour(__m128 v, __m128i* out) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
    if (_mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(2147483648.0f))) != 0xf) return false;
    const __m128i whole = _mm_cvttps_epi32(v);
    const __m128 fraction = _mm_sub_ps(v, _mm_cvtepi32_ps(whole));
    const __m128i up = _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f)));
    const __m128i down = _mm_castps_si128(_mm_cmplt_ps(fraction, _mm_set1_ps(-0.5f)));
    *out = _mm_add_epi32(_mm_sub_epi32(whole, up), down);
    return true;
}

// The seven numbers of a header line (position, angles about Y, X and Z,
// and scale) and an eighth, 0, one by one: where one saturates.
[[gnu::noinline]] void headerNumbersOneByOne(const NodeTransform& t, __m128i* first,
                                             __m128i* second) {
    const float m = t.m3dScale;
    *first =
        _mm_setr_epi32(M3DroundScaled(t.position.x, m), M3DroundScaled(t.position.y, m),
                       M3DroundScaled(-t.position.z, m), M3DroundScaled(t.angles.y, kTurnUnits));
    *second =
        _mm_setr_epi32(M3DroundScaled(t.angles.x, kTurnUnits),
                       M3DroundScaled(t.angles.z, kTurnUnits), M3DroundScaled(t.scale, 100.0f), 0);
}

// The same, four at a time.
void headerNumbers(const NodeTransform& t, __m128i* first, __m128i* second) {
    const float m = t.m3dScale;
    const __m128 a = _mm_mul_ps(_mm_setr_ps(t.position.x, t.position.y, -t.position.z, t.angles.y),
                                _mm_setr_ps(m, m, m, kTurnUnits));
    const __m128 b = _mm_mul_ps(_mm_setr_ps(t.angles.x, t.angles.z, t.scale, 0.0f),
                                _mm_setr_ps(kTurnUnits, kTurnUnits, 100.0f, 0.0f));
    if (!roundFour(a, first) || !roundFour(b, second)) headerNumbersOneByOne(t, first, second);
}

// The lengths of "%d" of four integers: a digit, one more at each power of
// ten reached (compared unsigned: the magnitude of INT32_MIN is 2^31), and
// the minus sign.
[[gnu::always_inline]] inline __m128i intLengths(__m128i v) {
    const __m128i sign = _mm_srai_epi32(v, 31);
    const __m128i bias = _mm_set1_epi32(INT32_MIN);
    const __m128i m = _mm_xor_si128(_mm_sub_epi32(_mm_xor_si128(v, sign), sign), bias);
    // Each comparison against 10^k - 1, biased, is -1 where reached; summed
    // as a tree, which keeps the chain short.
    auto reached = [&m](std::uint32_t below) {
        return _mm_cmpgt_epi32(m, _mm_set1_epi32(static_cast<std::int32_t>(below ^ 0x80000000u)));
    };
    const __m128i a = _mm_add_epi32(reached(9u), reached(99u));
    const __m128i b = _mm_add_epi32(reached(999u), reached(9999u));
    const __m128i c = _mm_add_epi32(reached(99999u), reached(999999u));
    const __m128i d = _mm_add_epi32(reached(9999999u), reached(99999999u));
    const __m128i e = _mm_add_epi32(reached(999999999u), sign);
    const __m128i all = _mm_add_epi32(_mm_add_epi32(a, b), _mm_add_epi32(_mm_add_epi32(c, d), e));
    return _mm_sub_epi32(_mm_set1_epi32(1), all);
}

}  // namespace

int M3DsaveHeader(Session*, M3dTextSink* sink, const SceneNode* node, const char* word) {
    __m128i first, second;
    headerNumbers(node->transform, &first, &second);
    // The lengths of the seven numbers, four bits each: measured by the
    // measuring run, which keeps them for the writing run.
    std::vector<std::uint32_t>& kept = sink->headerLengths;
    std::uint32_t lengths;
    if (sink->out && sink->headersWritten < kept.size()) {
        lengths = kept[sink->headersWritten];
    } else {
        // Saturated to bytes, then each pair of bytes to one.
        const __m128i bytes = _mm_packus_epi16(
            _mm_packs_epi32(intLengths(first), intLengths(second)), _mm_setzero_si128());
        const __m128i pairs =
            _mm_and_si128(_mm_or_si128(bytes, _mm_srli_epi16(bytes, 4)), _mm_set1_epi16(0xff));
        lengths = static_cast<std::uint32_t>(
                      _mm_cvtsi128_si32(_mm_packus_epi16(pairs, _mm_setzero_si128()))) &
                  0x0fffffffu;  // the eighth lane is no number
    }
    if (sink->out) sink->headersWritten++;
    // " %d %d %d  %d %d %d %d[ %s]\n", the line every node block has,
    // measured and written whole: eight spaces and the line's end beside the
    // numbers.
    const std::uint32_t byBytes = (lengths & 0x0f0f0f0fu) + ((lengths >> 4) & 0x0f0f0f0fu);
    std::size_t total = ((byBytes * 0x01010101u) >> 24) + 9;
    const std::size_t wordLength = word ? std::strlen(word) : 0;
    if (word) total += 1 + wordLength;
    char* at = nullptr;
    if (!M3DtakeText(sink, total, &at)) return -1;
    if (!at) {
        if (!sink->headerLengthsFull && M3DhintFits(sink, sizeof lengths)) {
            kept.push_back(lengths);
        } else {
            sink->headerLengthsFull = true;
        }
        return 0;
    }
    std::int32_t numbers[8];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(numbers), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(numbers + 4), second);
    for (int i = 0; i < 7; i++) {
        *at++ = ' ';
        if (i == 3) *at++ = ' ';
        at += (lengths >> (4 * i)) & 15u;
        M3DwriteIntBefore(at, numbers[i]);
    }
    if (word) {
        *at++ = ' ';
        std::memcpy(at, word, wordLength);
        at += wordLength;
    }
    *at = '\n';
    return 0;
}
