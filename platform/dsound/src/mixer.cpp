// The software mixer: moves the cursors of a device's playing buffers by a
// block of output frames, fires the notifications they pass, and (while
// there is an output) adds what they play into a stereo block of 32-bit
// sums in 16-bit sample units, each voice's samples scaled by 16.16 fixed
// gains and rounded. The runs of frames at the device's own rate go through
// the SSE2 loops of mix_runs.cpp; other rates are interpolated here.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine.h"
#include "mix_runs.h"

namespace ds::detail {
namespace {

constexpr std::uint32_t kBlock = 4096;
constexpr std::uint64_t kOne = std::uint64_t{1} << 32;

struct Gains {
    float l, r;
    bool mono;  // 3D: the buffer is heard as one point
};

float dbGain(std::int32_t cb) {
    return cb <= VOLUME_MIN ? 0.0f : std::pow(10.0f, static_cast<float>(cb) / 2000.0f);
}

float length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Distance, cone and direction of a 3D buffer as seen by the listener.
void gains3D(const BufferImpl& b, const test::ListenerParams& l, float* gain, float* left,
             float* right) {
    const test::Params3D& p = b.params.committed;
    const bool relative = p.mode == MODE_3D_HEAD_RELATIVE;
    const Vector3 rel = relative ? p.position
                                 : Vector3{p.position.x - l.position.x, p.position.y - l.position.y,
                                           p.position.z - l.position.z};
    const float d = length(rel);
    float g;
    if ((b.flags & BUF_MUTE_3D_AT_MAX_DISTANCE) && d > p.maxDistance) {
        g = 0;
    } else {
        const float dc = std::min(d, p.maxDistance);
        g = dc <= p.minDistance
                ? 1.0f
                : p.minDistance / (p.minDistance + l.rolloffFactor * (dc - p.minDistance));
    }
    const float ol = length(p.coneOrientation);
    if ((p.insideAngle < 360 || p.outsideAngle < 360) && ol > 0 && d > 0) {
        // The angle between the cone's axis and the way to the listener.
        const float c = -dot(p.coneOrientation, rel) / (ol * d);
        const float angle = std::acos(std::clamp(c, -1.0f, 1.0f)) * 57.29578f;
        const float in = p.insideAngle * 0.5f, out = std::max(in, p.outsideAngle * 0.5f);
        float cb = 0;
        if (angle >= out)
            cb = static_cast<float>(p.coneOutsideVolume);
        else if (angle > in)
            cb = p.coneOutsideVolume * (angle - in) / (out - in);
        g *= dbGain(static_cast<std::int32_t>(cb));
    }
    Vector3 r{1, 0, 0};
    if (!relative) {
        const Vector3 c = cross(l.top, l.front);
        const float n = length(c);
        if (n > 1e-6f) r = {c.x / n, c.y / n, c.z / n};
    }
    const float x = d > 1e-6f ? std::clamp(dot(rel, r) / d, -1.0f, 1.0f) : 0.0f;
    const float a = (x + 1) * 0.7853982f;
    *gain = g;
    *left = std::min(1.0f, 1.4142136f * std::cos(a));
    *right = std::min(1.0f, 1.4142136f * std::sin(a));
}

// 3D: the gains follow the listener and the buffer's place.
bool heardIn3D(const BufferImpl& b) {
    return (b.flags & BUF_CTRL_3D) && b.params.committed.mode != MODE_3D_DISABLE;
}

Gains gainsOf(const BufferImpl& b, const DeviceImpl& d) {
    const float v = dbGain(b.volume);
    Gains g{v, v, false};
    if (b.pan > 0) g.l *= dbGain(-b.pan);
    if (b.pan < 0) g.r *= dbGain(b.pan);
    if (heardIn3D(b)) {
        static const test::ListenerParams none;
        float a, l, r;
        gains3D(b, d.listener ? d.listener->params.committed : none, &a, &l, &r);
        g.l *= a * l;
        g.r *= a * r;
        g.mono = true;
    }
    return g;
}

// One sample frame as left and right, in 16-bit units.
void frameAt(const BufferImpl& b, std::uint32_t idx, float* l, float* r) {
    const WaveFormat& f = b.format;
    if (f.bitsPerSample == 16) {
        const std::int16_t* s = b.memory->words.get() + std::size_t{idx} * f.channels;
        *l = s[0];
        *r = s[f.channels - 1];
    } else {
        const std::uint8_t* s = b.memory->bytes() + std::size_t{idx} * f.channels;
        *l = (s[0] - 128) * 256.0f;
        *r = (s[f.channels - 1] - 128) * 256.0f;
    }
}

// Integer gains, 1.0 = 65536.
FixedGains fixedOf(const Gains& g) {
    auto q = [](float v) {
        return static_cast<std::int32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 65536.0f));
    };
    return {q(g.l), q(g.r), g.mono};
}

// The buffer's fixed gains; without 3D they depend on its volume and pan
// alone, and are worked out again only when those change.
FixedGains voiceGains(BufferImpl& b, const DeviceImpl& d) {
    if (heardIn3D(b)) return fixedOf(gainsOf(b, d));
    GainMemo& m = b.gainMemo;
    if (!m.valid || m.volume != b.volume || m.pan != b.pan) {
        const FixedGains g = fixedOf(gainsOf(b, d));
        m = {b.volume, b.pan, g.l, g.r, true};
    }
    return {m.l, m.r, false};
}

// n frames from `frame` on, one sample frame per output frame, no wrap.
void mixRun(const BufferImpl& b, std::uint32_t frame, std::uint32_t n, std::int32_t* acc,
            const FixedGains& g) {
    addRun(b.format, b.memory->bytes() + std::size_t{frame} * b.format.blockAlign, n, acc, g);
}

// Mixes blk output frames from the buffer's cursor (which it leaves alone).
void mixVoice(const BufferImpl& b, std::uint32_t blk, std::int32_t* acc, const FixedGains& g) {
    const std::uint32_t frames = b.frameCount();
    if (b.step == kOne && (b.pos & 0xFFFFFFFFu) == 0) {
        std::uint32_t frame = static_cast<std::uint32_t>(b.pos >> 32), done = 0;
        while (done < blk) {
            const std::uint32_t run = std::min(blk - done, frames - frame);
            mixRun(b, frame, run, acc + 2 * done, g);
            done += run;
            frame += run;
            if (frame == frames) {
                if (!b.looping) break;
                frame = 0;
            }
        }
        return;
    }
    // Another speed: linear interpolation between neighbouring frames.
    const std::uint64_t ring = std::uint64_t{frames} << 32;
    std::uint64_t p = b.pos;
    for (std::uint32_t j = 0; j < blk; j++) {
        const auto idx = static_cast<std::uint32_t>(p >> 32);
        const std::uint32_t next = idx + 1 < frames ? idx + 1 : (b.looping ? 0 : idx);
        const float t = static_cast<float>(p & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
        float l0, r0, l1, r1;
        frameAt(b, idx, &l0, &r0);
        frameAt(b, next, &l1, &r1);
        float l = l0 + (l1 - l0) * t, r = r0 + (r1 - r0) * t;
        if (g.mono) l = r = (l + r) * 0.5f;
        acc[2 * j] += scaleSample(static_cast<std::int32_t>(std::lround(l)), g.l);
        acc[2 * j + 1] += scaleSample(static_cast<std::int32_t>(std::lround(r)), g.r);
        p += b.step;
        if (p >= ring) {
            if (!b.looping) break;
            while (p >= ring) p -= ring;
        }
    }
}

void advanceVoice(BufferImpl& b, std::uint32_t blk, std::int32_t* acc, const DeviceImpl& d) {
    const std::uint32_t frames = b.frameCount(), align = b.format.blockAlign;
    if (acc) {
        // A voice whose gains are 0 adds nothing.
        const FixedGains g = voiceGains(b, d);
        if (g.l != 0 || g.r != 0) mixVoice(b, blk, acc, g);
    }
    const auto from = static_cast<std::uint32_t>(b.pos >> 32) * align;
    std::uint64_t end = b.pos + blk * b.step;
    std::uint64_t endFrame = end >> 32;
    if (endFrame < frames) {
        b.fireRange(from, static_cast<std::uint32_t>(endFrame) * align);
        b.pos = end;
        return;
    }
    // The end of the buffer passes every offset up to its last byte.
    b.fireRange(from, b.bytes);
    if (!b.looping) {
        b.halt();
        b.pos = 0;
        return;
    }
    const std::uint64_t wraps = endFrame / frames;
    if (wraps > 1) b.fireRange(0, b.bytes);
    end -= (wraps * frames) << 32;
    b.fireRange(0, static_cast<std::uint32_t>(end >> 32) * align);
    b.pos = end;
}

// Asks for the cache lines a playing voice reads in the next blk frames (up
// to its end, at most 16 KiB).
void prefetchVoice(const BufferImpl& b, std::uint32_t blk) {
    if (!b.playing || !b.memory) return;
    const std::uint32_t align = b.format.blockAlign;
    const std::uint64_t from = (b.pos >> 32) * align;
    const std::uint64_t span = (((std::uint64_t{blk} * b.step) >> 32) + 2) * align;
    const std::uint64_t to =
        std::min<std::uint64_t>(from + std::min<std::uint64_t>(span, 16384), b.bytes);
    const std::uint8_t* p = b.memory->bytes();
    for (std::uint64_t at = from; at < to; at += 64) __builtin_prefetch(p + at);
}

}  // namespace

void advanceDevice(DeviceImpl& d) {
    const std::uint64_t target =
        d.anchorFrames + ticksToFrames(nowTicks() - d.anchorTicks, d.primary.samplesPerSec);
    if (target <= d.frames) return;
    std::uint64_t n = target - d.frames;
    const bool mix = mixing();
    while (n > 0) {
        const auto blk = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, kBlock));
        std::int32_t* acc = nullptr;
        if (mix) {
            d.mix.assign(std::size_t{blk} * 2, 0);
            acc = d.mix.data();
        }
        // The next voice's samples are on their way while one mixes.
        const std::size_t count = d.voices.size();
        if (acc && count > 0) prefetchVoice(*d.voices[0], blk);
        for (std::size_t i = 0; i < count; i++) {
            BufferImpl* b = d.voices[i];
            if (acc && i + 1 < count) prefetchVoice(*d.voices[i + 1], blk);
            if (b->playing) advanceVoice(*b, blk, acc, d);
        }
        if (mix) emitOutput(d, acc, blk);
        d.frames += blk;
        n -= blk;
    }
}

}  // namespace ds::detail
