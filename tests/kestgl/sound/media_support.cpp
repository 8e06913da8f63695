/*
 * Builds sound fixtures in memory and gives tests a second decoder to compare against. Byte
 * writers at the bottom feed the RIFF builders, where chunks are nested by concatenation, and the
 * MP3 builders, where a header word fixes the frame size and the place of the fields after it.
 * Results are plain byte vectors, so a test can splice or damage them before WriteFile puts them
 * in the scratch folder. That folder is the one state shared between calls: it is made on first
 * use and then stays the same for the process.
 */
#include "kestgl/sound/media_support.h"

#include <lame.h>
#include <mpg123.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "sound/mp3_header.h"
#include "support/opened_file_support.h"

namespace media_support {

namespace {

// Keeps the low 16 bits, least significant byte first, as RIFF stores its numbers; higher bits are
// dropped silently.
void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, so 0x12345678 comes out as 78 56 34 12.
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// Overwrites four bytes in place, most significant first, the order of MPEG headers and Xing
// fields. The caller must have the room.
void putBig32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

}  // namespace

std::vector<std::int16_t> Tone16(int rate, int channels, int frames) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(frames) * channels);
    for (int i = 0; i < frames; i++)
        for (int c = 0; c < channels; c++) {
            // Channel 0 gets 440 Hz and channel 1 gets 880 Hz, so swapped or mixed channels show
            // up. The phase of 0.5 makes the first sample 5753 instead of 0.
            const double f = 440.0 * (c + 1);
            s[static_cast<std::size_t>(i) * channels + c] =
                static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * f * i / rate + 0.5));
        }
    return s;
}

Bytes ToBytes(const std::vector<std::int16_t>& samples) {
    Bytes b;
    b.reserve(samples.size() * 2);
    for (std::int16_t s : samples) put16(b, static_cast<std::uint16_t>(s));
    return b;
}

std::vector<int> LeftChannel(const Bytes& pcm) {
    std::vector<int> s;
    s.reserve(pcm.size() / 4);
    // Steps over whole stereo frames of four bytes; a cut-off frame at the end is ignored. The
    // cast to 16 bits brings the sign back: FF FF is 65535 before it and -1 after.
    for (std::size_t i = 0; i + 3 < pcm.size(); i += 4)
        s.push_back(static_cast<std::int16_t>(pcm[i] | pcm[i + 1] << 8));
    return s;
}

Bytes Chunk(const char* id, const Bytes& data, std::int64_t sizeWord) {
    Bytes b(id, id + 4);
    // Negative means "use the real size", so an explicit 0 is written as 0. The word can thus
    // disagree with the data on purpose.
    put32(b, static_cast<std::uint32_t>(sizeWord < 0 ? data.size() : sizeWord));
    b.insert(b.end(), data.begin(), data.end());
    // RIFF chunks start at even offsets. The pad byte is not counted in the size word: 3 bytes of
    // data give size 3 and a chunk of 12 bytes.
    if (data.size() & 1) b.push_back(0);
    return b;
}

Bytes FmtBlock(int tag, int channels, std::uint32_t rate, std::uint32_t byteRate, int blockAlign,
               int bits) {
    Bytes b;
    put16(b, tag);
    put16(b, channels);
    put32(b, rate);
    put32(b, byteRate);
    put16(b, blockAlign);
    put16(b, bits);
    return b;
}

// Derives the dependent fields: 2 channels of 16 bits at 44100 Hz give a block of 4 bytes and
// 176400 bytes per second. Use FmtBlock directly for fields that contradict each other.
Bytes PcmFmt(int channels, std::uint32_t rate, int bits) {
    const int align = channels * bits / 8;
    return FmtBlock(1, channels, rate, rate * align, align, bits);
}

Bytes Riff(const std::vector<Bytes>& chunks, const char* form) {
    // The form type belongs to the RIFF chunk's data, so the outer size counts it. With 4 bytes of
    // PCM, Wave has 4 + 24 + 12 = 40 there, in an image of 48 bytes.
    Bytes body(form, form + 4);
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    return Chunk("RIFF", body);
}

Bytes Wave(int channels, std::uint32_t rate, int bits, const Bytes& pcm) {
    return Riff({Chunk("fmt ", PcmFmt(channels, rate, bits)), Chunk("data", pcm)});
}

Bytes EncodeMp3(const std::vector<std::int16_t>& samples, int rate, int channels, int kbps,
                bool tagFrame, bool reservoir) {
    lame_global_flags* g = lame_init();
    if (!g) throw std::runtime_error("lame_init");
    lame_set_in_samplerate(g, rate);
    lame_set_out_samplerate(g, rate);
    lame_set_num_channels(g, channels);
    lame_set_mode(g, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_quality(g, 7);
    lame_set_bWriteVbrTag(g, tagFrame ? 1 : 0);
    // The reservoir lets a frame's data begin in earlier frames; such a frame can't be decoded
    // properly once it is moved elsewhere.
    if (!reservoir) lame_set_disable_reservoir(g, 1);
    if (kbps > 0) {
        lame_set_VBR(g, vbr_off);
        lame_set_brate(g, kbps);
    } else {
        lame_set_VBR(g, vbr_default);
        lame_set_VBR_q(g, 4);
    }
    if (lame_init_params(g) < 0) throw std::runtime_error("lame_init_params");
    // Samples per channel, which is what LAME counts in, not the length of the vector.
    const int frames = static_cast<int>(samples.size()) / channels;
    // LAME's worst case is 1.25 * samples + 7200 bytes; this is twice that and more, leaving room
    // for the flush too. 30000 frames give 105784 bytes.
    Bytes out(static_cast<std::size_t>(1.25 * frames + 7200) * 2 + 16384);
    int n = 0;
    std::vector<std::int16_t> copy(samples);
    if (channels == 2) {
        n = lame_encode_buffer_interleaved(g, copy.data(), frames, out.data(),
                                           static_cast<int>(out.size()));
    } else {
        n = lame_encode_buffer(g, copy.data(), copy.data(), frames, out.data(),
                               static_cast<int>(out.size()));
    }
    if (n < 0) throw std::runtime_error("lame_encode_buffer");
    // The flush writes the last buffered frames, so it must go behind the n bytes already there.
    const int m = lame_encode_flush(g, out.data() + n, static_cast<int>(out.size()) - n);
    if (m < 0) throw std::runtime_error("lame_encode_flush");
    out.resize(static_cast<std::size_t>(n + m));
    // The tag frame LAME left room for at the start.
    std::uint8_t tag[4096];
    // The tag describes the finished stream, so it is fetched after the flush and before
    // lame_close frees the encoder.
    const std::size_t t = tagFrame ? lame_get_lametag_frame(g, tag, sizeof tag) : 0;
    if (t > 0 && t <= out.size()) std::memcpy(out.data(), tag, t);
    lame_close(g);
    return out;
}

std::uint32_t HeaderWord(int version, int bitrateIndex, int rateIndex, int padding, bool mono) {
    // The eleven set bits at the top are the frame sync. Each field is masked to its width so that
    // a large argument can't spill into its neighbour. The arguments of kCd give 0xFFFB9000.
    std::uint32_t w = 0xFFE00000u;
    w |= static_cast<std::uint32_t>(version & 3) << 19;
    w |= 1u << 17;  // Layer III
    w |= 1u << 16;  // no CRC
    w |= static_cast<std::uint32_t>(bitrateIndex & 15) << 12;
    w |= static_cast<std::uint32_t>(rateIndex & 3) << 10;
    w |= static_cast<std::uint32_t>(padding & 1) << 9;
    // Channel mode 3 is mono and 0 is plain stereo; the joint modes are not offered.
    w |= (mono ? 3u : 0u) << 6;
    return w;
}

Bytes SilentFrame(std::uint32_t header, int size) {
    // A free-format header doesn't tell its frame's length, so the caller passes it. The result
    // must be at least 4 bytes, since the header is written over the start.
    const int bytes = size > 0 ? size : Mp3FrameBytes(DecodeMp3Header(header));
    Bytes f(static_cast<std::size_t>(bytes), 0);
    putBig32(f.data(), header);
    return f;
}

Bytes SilentStream(std::uint32_t header, int n) {
    const Bytes one = SilentFrame(header);
    Bytes s;
    for (int i = 0; i < n; i++) s.insert(s.end(), one.begin(), one.end());
    return s;
}

Bytes XingFrame(std::uint32_t header, std::uint32_t flags, std::uint32_t frames,
                std::uint32_t bytes, const std::uint8_t* toc) {
    Bytes f = SilentFrame(header);
    const Mp3Header h = DecodeMp3Header(header);
    // The Xing header sits right behind the side information, whose length depends on version and
    // channel mode: 32 bytes for MPEG-1 stereo, so offset 36.
    std::size_t at = 4 + static_cast<std::size_t>(h.sideInfoBytes);
    std::memcpy(f.data() + at, "Xing", 4);
    putBig32(f.data() + at + 4, flags);
    at += 8;
    // A field is present just when its flag is set, and the later ones move up: flags 5 puts the
    // table directly behind the flags word.
    if (flags & 1) putBig32(f.data() + at, frames), at += 4;
    if (flags & 2) putBig32(f.data() + at, bytes), at += 4;
    if (flags & 4) {
        // Without a table the entries rise evenly, as for a constant bitrate: entry 50 is 128,
        // halfway through the file on the 256 scale.
        for (int i = 0; i < 100; i++)
            f[at + i] = toc ? toc[i] : static_cast<std::uint8_t>(i * 256 / 100);
        at += 100;
    }
    if (flags & 8) putBig32(f.data() + at, 50);
    return f;
}

Bytes Id3v2(int version, int body) {
    Bytes t = {'I', 'D', '3', static_cast<std::uint8_t>(version), 0, 0};
    // The size is stored as four groups of 7 bits, keeping the top bit of each byte clear so it
    // can't look like a frame sync. A body of 300 becomes 0, 0, 2, 44. The 10 header bytes aren't
    // counted.
    for (int shift = 21; shift >= 0; shift -= 7)
        t.push_back(static_cast<std::uint8_t>((body >> shift) & 0x7F));
    t.resize(t.size() + static_cast<std::size_t>(body), 0);
    return t;
}

Bytes Id3v1() {
    Bytes t(128, ' ');
    std::memcpy(t.data(), "TAG", 3);
    return t;
}

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::string ScratchDir() {
    // The static runs the lambda once, on the first call. mkdtemp replaces the X's in place, hence
    // a writable array instead of a literal.
    static const std::string dir = [] {
        char tmpl[] = "/tmp/kestgl-sound-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (!made) throw std::runtime_error("mkdtemp");
        return std::string(made);
    }();
    return dir;
}

std::string ScratchPath(const std::string& name) { return ScratchDir() + "/" + name; }

std::string WritePackageFile(const std::string& name, const Bytes& bytes) {
    WriteFile(name, bytes);
    return name;
}

SoundName FileSound(const std::string& path) {
    return SoundName::File(std::make_shared<PackageFile>(testing_support::OpenedFile(path)), path);
}

std::string WriteFile(const std::string& name, const Bytes& bytes) {
    const std::string path = ScratchPath(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    // Empty input still leaves an empty file, as fopen has created or truncated it.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

Bytes ReferenceDecode(const std::string& path, int* rate, int* channels, int outChannels,
                      int outRate) {
    mpg123_init();
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    if (!h) throw std::runtime_error("mpg123_new");
    // Gapless trimming would cut encoder delay and padding; without it the output is whole frames.
    mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Clears the accepted formats first, so that just the 16-bit ones added below can be chosen.
    mpg123_format_none(h);
    if (outChannels > 0) {
        mpg123_format(h, outRate, outChannels == 1 ? MPG123_MONO : MPG123_STEREO,
                      MPG123_ENC_SIGNED_16);
    } else {
        const long* rates = nullptr;
        std::size_t count = 0;
        mpg123_rates(&rates, &count);
        for (std::size_t i = 0; i < count; i++)
            mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    // Absolute paths are used as they are; a bare name is looked up in the scratch folder.
    const std::string file = path.empty() || path[0] == '/' ? path : ScratchPath(path);
    if (mpg123_open(h, file.c_str()) != MPG123_OK) throw std::runtime_error("mpg123_open");
    Bytes pcm;
    std::uint8_t buf[16384];
    for (;;) {
        std::size_t done = 0;
        const int r = mpg123_read(h, buf, sizeof buf, &done);
        // Appended before the result is looked at, because the last bytes may arrive together with
        // the end code. A format change goes on reading; other codes than MPG123_OK end the loop,
        // and what was decoded so far is returned.
        pcm.insert(pcm.end(), buf, buf + done);
        if (r == MPG123_NEW_FORMAT || (r == MPG123_OK && done > 0)) continue;
        if (r != MPG123_OK) break;
    }
    long r = 0;
    int c = 0, e = 0;
    // Asked after the loop, so rate and channels are those of the last format in use.
    mpg123_getformat(h, &r, &c, &e);
    if (rate) *rate = static_cast<int>(r);
    if (channels) *channels = c;
    mpg123_close(h);
    mpg123_delete(h);
    return pcm;
}

}  // namespace media_support
