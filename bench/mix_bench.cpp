// Mixing cost of the sound device: 64 streaming voices (looping 16-bit
// stereo buffers of 8 quarter-second chunks at 44100 Hz, each with its own
// volume, pan and chunk notifications) mixed into a 44100 Hz 16-bit stereo
// output in 10 ms steps, as the real clock drives it, as a fraction of real
// time on one core. The peer is a plain loop summing the same samples into
// 32-bit integers. The two take turns in rounds, each mixing its share of
// the sound; figures are seconds of work per second of sound.
//
//   mix_bench [--seconds S] [--rounds R]
//
// S seconds of sound in all (20 by default), in R rounds (10 by default).
#include <algorithm>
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

constexpr int kVoices = 64;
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

}  // namespace

int main(int argc, char** argv) {
    int audioSeconds = 20, rounds = 10;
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

    std::vector<std::vector<std::int16_t>> data;
    std::vector<ds::Buffer*> voices;
    std::vector<kern::Handle> events;
    for (int v = 0; v < kVoices; v++) {
        ds::BufferDesc d{sizeof d, 0x18180 | ds::BUF_CTRL_PAN | ds::BUF_LOC_SOFTWARE, kBufferBytes,
                         0, &format};
        ds::Buffer* b = nullptr;
        if (!check(device->createSoundBuffer(&d, &b, nullptr), "voice")) return 1;
        data.push_back(samples(v));
        void *p1, *p2;
        std::uint32_t l1, l2;
        b->lock(0, kBufferBytes, &p1, &l1, &p2, &l2, 0);
        std::memcpy(p1, data.back().data(), l1);
        b->unlock(p1, l1, p2, l2);
        b->setVolume(-(v * 37) % 3000);
        b->setPan((v * 613) % 20001 - 10000);
        ds::Notify* n = nullptr;
        kern::queryAs(b, &n);
        ds::PositionNotify set[8];
        for (std::uint32_t c = 0; c < 8; c++) {
            events.push_back(kern::createEvent(false, false));
            set[c] = {kChunkBytes * (c + 1) - 1, events.back()};
        }
        n->setNotificationPositions(8, set);
        n->release();
        b->setCurrentPosition((v * 4410 * 4) % kBufferBytes);
        b->play(0, 0, ds::PLAY_LOOPING);
        voices.push_back(b);
    }

    // Each round's share of the sound, in the real clock's 10 ms steps.
    const std::uint32_t steps =
        std::max<std::uint32_t>(1, static_cast<std::uint32_t>(audioSeconds) * 100 / rounds);
    const double roundSound = steps / 100.0;
    ds::test::advanceFrames(kStepFrames, kRate);  // warm up

    // The peer: the same samples summed, voice by voice, block by block.
    std::vector<std::int32_t> acc(2 * kStepFrames);
    std::vector<std::uint32_t> cursor(kVoices);
    for (int v = 0; v < kVoices; v++) cursor[v] = (v * 4410 * 2) % (kBufferBytes / 2);
    std::int64_t check = 0;
    auto peerStep = [&](std::uint32_t s) {
        std::fill(acc.begin(), acc.end(), 0);
        for (int v = 0; v < kVoices; v++) {
            const std::int16_t* src = data[v].data();
            std::uint32_t c = cursor[v];
            for (std::uint32_t k = 0; k < 2 * kStepFrames; k++) {
                acc[k] += src[c];
                if (++c == kBufferBytes / 2) c = 0;
            }
            cursor[v] = c;
        }
        check += acc[s % acc.size()];
    };

    bench_rounds::Rounds r;
    const int mixer = r.Add("mixer", [&] {
        const bench_rounds::Clock::time_point t = bench_rounds::Clock::now();
        for (std::uint32_t s = 0; s < steps; s++) ds::test::advanceFrames(kStepFrames, kRate);
        return bench_rounds::SecondsSince(t) / roundSound;
    });
    const int peer = r.Add("plain sum", [&] {
        const bench_rounds::Clock::time_point t = bench_rounds::Clock::now();
        for (std::uint32_t s = 0; s < steps; s++) peerStep(s);
        return bench_rounds::SecondsSince(t) / roundSound;
    });
    r.Run(rounds);

    std::printf(
        "mix_bench: %d streaming voices, 44100 Hz 16-bit stereo, %.2f s of sound in 10 ms steps "
        "per round\n",
        kVoices, roundSound);
    bench_rounds::PrintLegend(rounds);
    const bench_rounds::Table table("mixer (vol, pan, notify)", "plain integer sum");
    table.Header("work per second of sound");
    char note[96];
    std::snprintf(note, sizeof note, "(mixer %.3f %% of real time; check %lld)",
                  100.0 * r.Figure(mixer).median, static_cast<long long>(check));
    table.Row("64 voices mixed", r, mixer, peer, note);

    for (ds::Buffer* b : voices) b->release();
    for (kern::Handle e : events) kern::closeHandle(e);
    primary->release();
    device->release();
    return 0;
}
