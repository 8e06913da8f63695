// Small WAV and MP3 fixtures made at test time: PCM tones, RIFF images built
// chunk by chunk, MP3 streams encoded with LAME or made of hand-built silent
// frames, and files in a scratch folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/sound_name.h"

namespace media_support {

using Bytes = std::vector<std::uint8_t>;

// Interleaved 16-bit samples of a tone (each channel its own frequency),
// starting off zero so that the sound's first sample is seen in a mix.
std::vector<std::int16_t> Tone16(int rate, int channels, int frames);
// The same as little-endian bytes.
Bytes ToBytes(const std::vector<std::int16_t>& samples);
// The left channel of 16-bit stereo PCM (a mix, a decode made stereo).
std::vector<int> LeftChannel(const Bytes& pcm);

// A chunk: id, size word (the data's size unless given), data, pad byte.
Bytes Chunk(const char* id, const Bytes& data, std::int64_t sizeWord = -1);
// The 16 bytes of a "fmt " block.
Bytes FmtBlock(int tag, int channels, std::uint32_t rate, std::uint32_t byteRate, int blockAlign,
               int bits);
Bytes PcmFmt(int channels, std::uint32_t rate, int bits);
// "RIFF" size "WAVE" followed by the chunks.
Bytes Riff(const std::vector<Bytes>& chunks, const char* form = "WAVE");
// Bytes from..from+n as text.
inline std::string text(const Bytes& b, std::size_t from = 0, std::size_t n = std::string::npos) {
    return std::string(b.begin(), b.end()).substr(from, n);
}
Bytes Wave(int channels, std::uint32_t rate, int bits, const Bytes& pcm);

// LAME encodes the samples: CBR at kbps, or VBR (kbps 0) with a Xing
// header. The first frame carries LAME's tag frame ("Info" in CBR) unless
// tagFrame is false; without the bit reservoir each frame holds its own
// data, so frames of two encodings can be spliced.
Bytes EncodeMp3(const std::vector<std::int16_t>& samples, int rate, int channels, int kbps,
                bool tagFrame = true, bool reservoir = true);
// A Layer III header word.
std::uint32_t HeaderWord(int version /*3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5*/, int bitrateIndex,
                         int rateIndex, int padding, bool mono);
// MPEG-1 Layer III, 128 kbit/s, 44100 Hz, stereo.
inline const std::uint32_t kCd = HeaderWord(3, 9, 0, 0, false);
// A frame of the header's size that decodes to silence (zero side
// information and main data); size is given for free-format headers.
Bytes SilentFrame(std::uint32_t header, int size = 0);
// n silent frames.
Bytes SilentStream(std::uint32_t header, int n);
// A first frame carrying a Xing header with these fields.
Bytes XingFrame(std::uint32_t header, std::uint32_t flags, std::uint32_t frames,
                std::uint32_t bytes, const std::uint8_t* toc = nullptr);
// An ID3v2 tag of that version with a body of `body` zero bytes.
Bytes Id3v2(int version, int body);
// A 128-byte ID3v1 tag.
Bytes Id3v1();
Bytes Concat(const std::vector<Bytes>& parts);

// A fresh scratch folder per test program; files are written into it.
std::string ScratchDir();
std::string ScratchPath(const std::string& name);
// Writes the file; answers its path.
std::string WriteFile(const std::string& name, const Bytes& bytes);
// Writes the file; answers its name, as a script names a file of the package
// that the scratch folder is ("FirstPack" set to ScratchDir()).
std::string WritePackageFile(const std::string& name, const Bytes& bytes);
// The sound file at `path`, opened as the natives open a file of the
// package (not open when there is none), named by its path.
SoundName FileSound(const std::string& path);

// libmpg123 decoding a whole file (a path, or a name in the scratch folder) by itself (16-bit, no gapless trimming):
// each frame in its own channel count, or (outChannels 1 or 2) all in that
// one at the rate of outRate.
Bytes ReferenceDecode(const std::string& path, int* rate = nullptr, int* channels = nullptr,
                      int outChannels = 0, int outRate = 0);

}  // namespace media_support
