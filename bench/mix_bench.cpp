// Mixing cost of the sound device: 4, 16, 64 and 256 streaming voices
// (looping 16-bit stereo buffers of 8 quarter-second chunks at 44100 Hz,
// each with its own volume, pan and chunk notifications) mixed into a
// 44100 Hz 16-bit stereo output in 10 ms steps, as the real clock drives
// it, as a fraction of real time on one core. Its peers at each count, each
// a plain loop over the same samples in the same memory (the voices'
// buffers, locked for the run):
//   - the same work in SSE2: each voice's samples scaled by its fixed left
//     and right gains and rounded, summed into 32-bit integers, wrapping at
//     the end of each buffer, and the sums clamped to 16-bit output; checked
//     to give the mixer's samples bit for bit;
//   - the floor: the same count of samples summed in SSE2 from contiguous
//     memory, with no gain, no wrap within a step and no output;
//   - the plain scalar sum of the same samples into 32-bit integers.
// The sides take turns in rounds, each mixing its share of the sound;
// figures are seconds of work per second of sound.
//
//   mix_bench [--seconds S] [--rounds R]
//
// S seconds of sound in all at 64 voices (40 by default), and as many voice
// seconds at each count, in R rounds (20 by default).
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_rounds.h"
#include "dsound/dsound.h"
#include "dsound/host.h"
#include "dsound/test_hooks.h"
#include "kernel/sync.h"
#include "win32/window.h"

namespace {

// The voice counts, each four times the last, and the one whose seconds of
// sound --seconds gives.
constexpr int kCounts[] = {4, 16, 64, 256};
constexpr int kBaseVoices = 64;
constexpr std::uint32_t kRate = 44100;
constexpr std::uint32_t kChunkBytes = kRate;  // a quarter second of 16-bit stereo
constexpr std::uint32_t kBufferBytes = 8 * kChunkBytes;
constexpr std::uint32_t kStepFrames = kRate / 100;

ds::WaveFormat stereo16() { return {ds::FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0}; }

bool check(ds::Result r, const char* what) {
    if (r == ds::OK) return true;
    std::fprintf(stderr, "mix_bench: %s failed (0x%08x)\n", what, static_cast<unsigned>(r));
    return false;
}

// Samples of voice v: a different saw for each.
std::vector<std::int16_t> samples(int v) {
    std::vector<std::int16_t> s(kBufferBytes / 2);
    for (std::size_t i = 0; i < s.size(); i++)
        s[i] = static_cast<std::int16_t>((i * (v + 3) * 37) % 20000 - 10000);
    return s;
}

// The device's gain of a volume or pan step in hundredths of a decibel,
// and the fixed gain of a factor (1.0 = 65536).
float dbGain(std::int32_t cb) {
    return cb <= ds::VOLUME_MIN ? 0.0f : std::pow(10.0f, static_cast<float>(cb) / 2000.0f);
}
std::int32_t fixedGain(float g) {
    return static_cast<std::int32_t>(std::lround(std::clamp(g, 0.0f, 1.0f) * 65536.0f));
}

// A voice of the SSE2 peers: its samples, its frame, and its gains as
// 16-bit lanes, left and right in turn: g & 0xFFFF, and a mask where
// g >= 32768.
struct PeerVoice {
    const std::int16_t* samples = nullptr;
    std::uint32_t frames = 0, frame = 0;
    std::int32_t gl = 0, gr = 0;
    __m128i low{}, high{};
};

PeerVoice peerVoice(const std::int16_t* s, std::uint32_t frame, std::int32_t volume,
                    std::int32_t pan) {
    PeerVoice v;
    v.samples = s;
    v.frames = kBufferBytes / 4;
    v.frame = frame;
    const float g = dbGain(volume);
    v.gl = fixedGain(pan > 0 ? g * dbGain(-pan) : g);
    v.gr = fixedGain(pan < 0 ? g * dbGain(pan) : g);
    const auto lane = [](std::int32_t l, std::int32_t r) {
        return _mm_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(r) & 0xFFFFu) << 16 |
                                               (static_cast<std::uint32_t>(l) & 0xFFFFu)));
    };
    v.low = lane(v.gl, v.gr);
    v.high = lane(v.gl >= 32768 ? 0xFFFF : 0, v.gr >= 32768 ? 0xFFFF : 0);
    return v;
}

// (s * g + 0x8000) >> 16 for n stereo frames added into acc.
void addScaled(const PeerVoice& v, const std::int16_t* s, std::uint32_t n, std::int32_t* acc) {
    std::uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
        const __m128i lo = _mm_mullo_epi16(x, v.low);
        const __m128i hi = _mm_add_epi16(_mm_mulhi_epi16(x, v.low), _mm_and_si128(x, v.high));
        const __m128i y = _mm_add_epi16(hi, _mm_srli_epi16(lo, 15));
        auto* a = reinterpret_cast<__m128i*>(acc + 2 * i);
        _mm_storeu_si128(
            a, _mm_add_epi32(_mm_loadu_si128(a), _mm_srai_epi32(_mm_unpacklo_epi16(y, y), 16)));
        _mm_storeu_si128(a + 1, _mm_add_epi32(_mm_loadu_si128(a + 1),
                                              _mm_srai_epi32(_mm_unpackhi_epi16(y, y), 16)));
    }
    for (; i < n; i++) {
        acc[2 * i] += (s[2 * i] * v.gl + 0x8000) >> 16;
        acc[2 * i + 1] += (s[2 * i + 1] * v.gr + 0x8000) >> 16;
    }
}

// One step of the same work: n frames of every voice scaled and summed,
// then clamped into out.
void sameWorkStep(std::vector<PeerVoice>& voices, std::uint32_t n, std::int32_t* acc,
                  std::int16_t* out) {
    std::fill(acc, acc + 2 * n, 0);
    for (PeerVoice& v : voices) {
        std::uint32_t done = 0;
        while (done < n) {
            const std::uint32_t run = std::min(n - done, v.frames - v.frame);
            addScaled(v, v.samples + 2 * std::size_t{v.frame}, run, acc + 2 * done);
            done += run;
            v.frame += run;
            if (v.frame == v.frames) v.frame = 0;
        }
    }
    std::uint32_t i = 0;
    for (; i + 8 <= 2 * n; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
    }
    for (; i < 2 * n; i++) out[i] = static_cast<std::int16_t>(std::clamp(acc[i], -32768, 32767));
}

// One step of the floor: 2n samples of every voice summed from where its
// cursor is, the cursor going back to the start only between steps.
void floorStep(std::vector<PeerVoice>& voices, std::uint32_t n, std::int32_t* acc) {
    std::fill(acc, acc + 2 * n, 0);
    for (PeerVoice& v : voices) {
        if (v.frame + n > v.frames) v.frame = 0;
        const std::int16_t* s = v.samples + 2 * std::size_t{v.frame};
        for (std::uint32_t i = 0; i + 8 <= 2 * n; i += 8) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            auto* a = reinterpret_cast<__m128i*>(acc + i);
            _mm_storeu_si128(
                a, _mm_add_epi32(_mm_loadu_si128(a), _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16)));
            _mm_storeu_si128(a + 1, _mm_add_epi32(_mm_loadu_si128(a + 1),
                                                  _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16)));
        }
        for (std::uint32_t i = 2 * n / 8 * 8; i < 2 * n; i++) acc[i] += s[i];
        v.frame += n;
    }
}

// What one voice count gave: the mixer against the same work in SSE2.
struct Line {
    int voices = 0;
    double ratio = 0.0;
    bool same = false;
};

// `count` voices made, mixed by every side in `rounds` rounds of their share
// of `audioSeconds` of sound, their rows printed, and released.
bool Measure(ds::Device* device, int count, double audioSeconds, int rounds,
             const bench_rounds::Table& table, Line* line) {
    const ds::WaveFormat format = stereo16();
    // Each voice's memory stays locked while the sides run, so that every
    // side reads the same memory and none finds its samples warmer in the
    // caches for the others having read them.
    std::vector<const std::int16_t*> memory;
    std::vector<ds::Buffer*> voices;
    std::vector<kern::Handle> events;
    std::vector<PeerVoice> sameWork, floorVoices;
    const auto release = [&] {
        for (std::size_t v = 0; v < voices.size(); v++) {
            if (v < memory.size())
                voices[v]->unlock(const_cast<std::int16_t*>(memory[v]), kBufferBytes, nullptr, 0);
            voices[v]->release();
        }
        for (kern::Handle e : events) kern::closeHandle(e);
    };
    for (int v = 0; v < count; v++) {
        ds::BufferDesc d{sizeof d, 0x18180 | ds::BUF_CTRL_PAN | ds::BUF_LOC_SOFTWARE, kBufferBytes,
                         0, &format};
        ds::Buffer* b = nullptr;
        if (!check(device->createSoundBuffer(&d, &b, nullptr), "voice")) {
            release();
            return false;
        }
        voices.push_back(b);
        void *p1 = nullptr, *p2 = nullptr;
        std::uint32_t l1 = 0, l2 = 0;
        if (!check(b->lock(0, kBufferBytes, &p1, &l1, &p2, &l2, 0), "lock")) {
            release();
            return false;
        }
        const std::vector<std::int16_t> s = samples(v);
        std::memcpy(p1, s.data(), l1);
        memory.push_back(static_cast<const std::int16_t*>(p1));
        const std::int32_t volume = -(v * 37) % 3000, pan = (v * 613) % 20001 - 10000;
        b->setVolume(volume);
        b->setPan(pan);
        ds::Notify* n = nullptr;
        kern::queryAs(b, &n);
        ds::PositionNotify set[8];
        for (std::uint32_t c = 0; c < 8; c++) {
            events.push_back(kern::createEvent(false, false));
            set[c] = {kChunkBytes * (c + 1) - 1, events.back()};
        }
        n->setNotificationPositions(8, set);
        n->release();
        const std::uint32_t frame = (v * 4410) % (kBufferBytes / 4);
        b->setCurrentPosition(frame * 4);
        b->play(0, 0, ds::PLAY_LOOPING);
        sameWork.push_back(peerVoice(memory.back(), frame, volume, pan));
        floorVoices.push_back(sameWork.back());
    }

    // Each round's share of the sound, in the real clock's 10 ms steps.
    const std::uint32_t steps =
        std::max<std::uint32_t>(1, static_cast<std::uint32_t>(audioSeconds * 100.0 / rounds));
    const double roundSound = steps / 100.0;
    // The first step, which warms up both, is the check that the peer
    // makes the mixer's samples.
    std::vector<std::int32_t> acc(2 * kStepFrames);
    std::vector<std::int16_t> out(2 * kStepFrames);
    ds::test::recordOutput(true);
    ds::test::advanceFrames(kStepFrames, kRate);
    ds::test::recordOutput(false);
    const ds::test::Output first = ds::test::takeOutput();
    sameWorkStep(sameWork, kStepFrames, acc.data(), out.data());
    const bool same = first.bytes.size() == out.size() * 2 &&
                      std::memcmp(first.bytes.data(), out.data(), first.bytes.size()) == 0;

    // The plain sum: the same samples, voice by voice, block by block.
    std::vector<std::uint32_t> cursor(count);
    for (int v = 0; v < count; v++) cursor[v] = (v * 4410 * 2) % (kBufferBytes / 2);
    std::int64_t check = 0;
    auto plainStep = [&](std::uint32_t s) {
        std::fill(acc.begin(), acc.end(), 0);
        for (int v = 0; v < count; v++) {
            const std::int16_t* src = memory[v];
            std::uint32_t c = cursor[v];
            for (std::uint32_t k = 0; k < 2 * kStepFrames; k++) {
                acc[k] += src[c];
                if (++c == kBufferBytes / 2) c = 0;
            }
            cursor[v] = c;
        }
        check += acc[s % acc.size()];
    };
    // Seconds of work per second of sound of `steps` calls of one side.
    const auto timed = [&](auto step) {
        return [&, step] {
            const bench_rounds::Clock::time_point t = bench_rounds::Clock::now();
            for (std::uint32_t s = 0; s < steps; s++) step(s);
            return bench_rounds::SecondsSince(t) / roundSound;
        };
    };

    bench_rounds::Rounds r;
    const int mixer =
        r.Add("mixer", timed([](std::uint32_t) { ds::test::advanceFrames(kStepFrames, kRate); }));
    const int sse2 = r.Add("same work in SSE2", timed([&](std::uint32_t s) {
                               sameWorkStep(sameWork, kStepFrames, acc.data(), out.data());
                               check += out[s % out.size()];
                           }));
    const int floor = r.Add("contiguous SSE2 sum", timed([&](std::uint32_t s) {
                                floorStep(floorVoices, kStepFrames, acc.data());
                                check += acc[s % acc.size()];
                            }));
    const int plain = r.Add("plain sum", timed(plainStep));
    r.Run(rounds);

    char label[64], note[96];
    std::snprintf(note, sizeof note, "(samples %s; goal 1.25x; %.2f s of sound a round)",
                  same ? "the same" : "DIFFER", roundSound);
    std::snprintf(label, sizeof label, "%d voices: the same work in SSE2", count);
    table.Row(label, r, mixer, sse2, note);
    std::snprintf(label, sizeof label, "%d voices: the floor, contiguous SSE2", count);
    table.Row(label, r, mixer, floor);
    std::snprintf(note, sizeof note, "(mixer %.3f %% of real time; check %lld)",
                  100.0 * r.Figure(mixer).median, static_cast<long long>(check));
    std::snprintf(label, sizeof label, "%d voices: the plain integer sum", count);
    table.Row(label, r, mixer, plain, note);
    *line = {count, r.Ratio(mixer, sse2), same};
    release();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int audioSeconds = 40, rounds = 20;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            audioSeconds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: mix_bench [--seconds S] [--rounds R]\n");
            return 2;
        }
    }

    ds::useManualClock();
    ds::test::mixToNowhere(true);
    kern::coInitialize(nullptr);
    win::WindowClass wc;
    wc.proc = win::defWindowProc;
    wc.name = "MixBench";
    win::registerClass(wc);
    const win::Hwnd window = win::createWindow(0, "MixBench", "", 0, 0, 0, 1, 1, 0, 0, 0, nullptr);

    ds::Device* device = nullptr;
    ds::Buffer* primary = nullptr;
    if (!check(ds::createDevice(&device), "device") ||
        !check(device->initialize(nullptr), "initialize") ||
        !check(device->setCooperativeLevel(window, ds::LEVEL_PRIORITY), "cooperative level"))
        return 1;
    ds::BufferDesc pd{sizeof pd, ds::BUF_PRIMARY, 0, 0, nullptr};
    const ds::WaveFormat format = stereo16();
    if (!check(device->createSoundBuffer(&pd, &primary, nullptr), "primary") ||
        !check(primary->setFormat(&format), "primary format"))
        return 1;

    std::printf(
        "mix_bench: 4 to 256 streaming voices, 44100 Hz 16-bit stereo, in 10 ms steps; "
        "%d s of sound at 64 voices, as many voice seconds at each count\n",
        audioSeconds);
    bench_rounds::PrintLegend(rounds);
    const bench_rounds::Table table("mixer (vol, pan, notify)", "peer", 44);
    table.Header("work per second of sound, against");
    std::vector<Line> lines;
    bool same = true;
    for (int count : kCounts) {
        Line line;
        const double seconds = static_cast<double>(audioSeconds) * kBaseVoices / count;
        if (!Measure(device, count, seconds, rounds, table, &line)) return 1;
        lines.push_back(line);
        same = same && line.same;
    }
    std::printf("mixer / the same work in SSE2 (goal <= 1.25):");
    for (const Line& l : lines) std::printf(" %.2f at %d", l.ratio, l.voices);
    std::printf("\n");

    primary->release();
    device->release();
    return same ? 0 : 1;
}
