// soundgen: makes the example sounds of examples/sound, a chord as a WAV
// file and a rising arpeggio as an MP3 file (encoded with LAME), both
// 22050 Hz mono, with soft attacks and releases so that they start and end
// without clicks.
//
//   soundgen OUT_DIR     writes OUT_DIR/chord.wav and OUT_DIR/arpeggio.mp3
#include <lame.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// Equal temperament from A4 = 440 Hz.
double noteHz(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// A plucked note: a tone with two overtones under an envelope that rises in
// 10 ms and decays to silence by its end.
void addNote(std::vector<double>& mix, double startS, double lengthS, double hz, double gain) {
    const std::size_t from = static_cast<std::size_t>(startS * kRate);
    const std::size_t n = static_cast<std::size_t>(lengthS * kRate);
    for (std::size_t i = 0; i < n && from + i < mix.size(); i++) {
        const double t = static_cast<double>(i) / kRate;
        const double attack = std::min(1.0, t / 0.010);
        const double release = std::min(1.0, (lengthS - t) / 0.050);
        const double decay = std::exp(-2.5 * t / lengthS);
        const double w = 2 * kPi * hz * t;
        const double tone = std::sin(w) + 0.35 * std::sin(2 * w) + 0.12 * std::sin(3 * w);
        mix[from + i] += gain * attack * release * decay * tone;
    }
}

std::vector<std::int16_t> toPcm(const std::vector<double>& mix) {
    std::vector<std::int16_t> pcm(mix.size());
    for (std::size_t i = 0; i < mix.size(); i++) {
        const double v = std::max(-1.0, std::min(1.0, mix[i]));
        pcm[i] = static_cast<std::int16_t>(std::lround(v * 32000));
    }
    return pcm;
}

void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void putId(std::vector<std::uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }

std::vector<std::uint8_t> waveFile(const std::vector<std::int16_t>& pcm) {
    const std::uint32_t data = static_cast<std::uint32_t>(pcm.size() * 2);
    std::vector<std::uint8_t> b;
    putId(b, "RIFF");
    put32(b, 36 + data);
    putId(b, "WAVE");
    putId(b, "fmt ");
    put32(b, 16);
    put16(b, 1);  // PCM
    put16(b, 1);  // mono
    put32(b, kRate);
    put32(b, kRate * 2);
    put16(b, 2);
    put16(b, 16);
    putId(b, "data");
    put32(b, data);
    for (std::int16_t s : pcm) put16(b, static_cast<std::uint16_t>(s));
    return b;
}

bool mp3File(std::vector<std::int16_t> pcm, std::vector<std::uint8_t>* out) {
    lame_global_flags* g = lame_init();
    if (!g) return false;
    lame_set_in_samplerate(g, kRate);
    lame_set_out_samplerate(g, kRate);
    lame_set_num_channels(g, 1);
    lame_set_mode(g, MONO);
    lame_set_VBR(g, vbr_off);
    lame_set_brate(g, 48);
    lame_set_quality(g, 2);
    lame_set_bWriteVbrTag(g, 0);
    if (lame_init_params(g) < 0) {
        lame_close(g);
        return false;
    }
    const int frames = static_cast<int>(pcm.size());
    out->assign(static_cast<std::size_t>(1.25 * frames + 7200), 0);
    const int n = lame_encode_buffer(g, pcm.data(), pcm.data(), frames, out->data(),
                                     static_cast<int>(out->size()));
    const int m =
        n < 0 ? -1 : lame_encode_flush(g, out->data() + n, static_cast<int>(out->size()) - n);
    lame_close(g);
    if (n < 0 || m < 0) return false;
    out->resize(static_cast<std::size_t>(n + m));
    return true;
}

bool write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: soundgen OUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];

    // C major, struck together: C4, E4, G4, C5 over 1.5 s.
    std::vector<double> chord(static_cast<std::size_t>(1.5 * kRate), 0.0);
    for (int note : {-9, -5, -2, 3}) addNote(chord, 0.0, 1.5, noteHz(note), 0.2);
    // The same notes one after the other, then together, over 2 s.
    std::vector<double> arpeggio(static_cast<std::size_t>(2.0 * kRate), 0.0);
    const int notes[] = {-9, -5, -2, 3};
    for (int i = 0; i < 4; i++) addNote(arpeggio, 0.25 * i, 2.0 - 0.25 * i, noteHz(notes[i]), 0.2);

    std::vector<std::uint8_t> mp3;
    if (!mp3File(toPcm(arpeggio), &mp3)) {
        std::fprintf(stderr, "soundgen: the MP3 encoder failed\n");
        return 1;
    }
    if (!write(dir + "/chord.wav", waveFile(toPcm(chord))) || !write(dir + "/arpeggio.mp3", mp3)) {
        std::fprintf(stderr, "soundgen: cannot write into %s\n", dir.c_str());
        return 1;
    }
    std::printf("soundgen: wrote %s/chord.wav and %s/arpeggio.mp3\n", dir.c_str(), dir.c_str());
    return 0;
}
