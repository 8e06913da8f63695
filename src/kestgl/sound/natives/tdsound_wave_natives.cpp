/*
 * Serves the older wave natives of the deprecated group with the same WaveFileSource reader that
 * the Wave group uses. Two natives open a named file into a reader on the stack, answer from it
 * and drop it on return; the others make or use a Wave object, whose position carries over from
 * one call to the next. Bytes leave a reader either through answerWaveBytes into a script string
 * or through ReadWaveInto straight into the locked memory of a sound buffer.
 */
#include <algorithm>
#include <cstdint>

#include "host/byte_strings.h"
#include "host/log.h"
#include "host/native_args.h"
#include "sound/natives/sound_args.h"
#include "sound/natives/tdsound_args.h"
#include "sound/natives/tdsound_rows.h"
#include "sound/natives/wave_natives.h"
#include "sound/sound_buffer.h"
#include "sound/wave_data.h"
#include "sound/wave_file_source.h"

using tark::IntValue;

namespace {

// Cap for sizes answered as script integers: 1500000000 bytes of data are reported as 1073741823.
constexpr std::int64_t kLargestByteCount = 0x3FFFFFFF;

// A temporary reader of the named file; false (logged) when it is no WAV.
bool openNamedWave(const char* name, WaveFileSource& wave) {
    if (!name) return false;
    SoundName path;
    if (soundFileName(name, &path) && wave.Open(path)) return true;
    hostLog(kLogError, "%s is not a wav file.\n", name);
    return false;
}

// Bytes of the data read so far.
std::int64_t bytesRead(const WaveFileSource& wave) {
    // With 1000 bytes of data and 400 remaining, 600 are read. The min keeps the answer from going
    // below 0 should the remaining count exceed the data.
    const std::int64_t data = wave.DataBytes();
    return data - std::min<std::int64_t>(wave.RemainingBytes(), data);
}

// A count of bytes from a script: not negative, not beyond a string's size.
bool byteCountArg(const NativeArgs& a, int i, std::uint32_t* out) {
    std::int32_t v = 0;
    if (!a.checkInt(i, &v) || v < 0 || static_cast<std::uint32_t>(v) > kMaxByteString) {
        return false;
    }
    *out = static_cast<std::uint32_t>(v);
    return true;
}

int GETwaveInfo(NativeArgs& a) {
    WaveFileSource wave;
    if (!openNamedWave(a.checkString(0), wave)) return a.refuse();
    const ds::WaveFormat& f = wave.Format();
    const std::int64_t bytes = std::min<std::int64_t>(WaveDataBytes(wave), kLargestByteCount);
    return a.answerTuple({IntValue(static_cast<std::int32_t>(bytes)), IntValue(f.channels),
                          IntValue(static_cast<std::int32_t>(f.samplesPerSec)),
                          IntValue(f.bitsPerSample)});
}

int GETwaveData(NativeArgs& a) {
    WaveFileSource wave;
    if (!openNamedWave(a.checkString(0), wave)) return a.refuse();
    // What the file holds, not what its data chunk claims.
    return answerWaveBytes(a, wave, WaveBytesLeft(wave), false);
}

int OPENwave(NativeArgs& a) {
    const char* name = a.checkString(0);
    return answerNewWave(a, a.useCurrentChannel(), name);
}

int READwave(NativeArgs& a) {
    WaveFileSource* wave = a.object(0, kAsWaveObjects);
    if (!wave) return a.refuse();
    std::uint32_t count = 0;
    std::int32_t position = 0, loop = 0;
    // Nil for the count reads what is left, from where the reader is.
    if (!a.isNil(1)) {
        // With a nil count, position and loop are not read and keep their 0, so the call goes back
        // to the start and reads the data once.
        if (!byteCountArg(a, 1, &count) || !a.optInt(2, 0, &position) || !a.optInt(3, 0, &loop)) {
            return a.refuse();
        }
    }
    // No seek is made when the reader already stands there: after 600 bytes read, position 600
    // just reads on.
    if (position != bytesRead(*wave) && !wave->Seek(position)) return a.answerNil();
    // Counted after the seek, because what is left depends on where the reader now stands.
    if (a.isNil(1)) count = WaveBytesLeft(*wave);
    return answerWaveBytes(a, *wave, count, loop != 0);
}

int SETSoundBufferFromWave(NativeArgs& a) {
    SoundBuffer* b = a.object(0, kDeviceSoundBuffers);
    WaveFileSource* wave = a.object(2, kAsWaveObjects);
    std::int32_t offset = 0, count = 0, position = 0, loop = 0;
    if (!b || !wave || !a.optInt(1, 0, &offset) || offset < 0 || !a.checkInt(3, &count) ||
        count < 1 || !a.optInt(5, 0, &loop) || !a.optInt(4, 0, &position)) {
        return a.refuse();
    }
    // A nonzero loop also sets the buffer's own loop field; zero leaves that field as it was.
    if (loop != 0) b->loop = 1;
    // A nil position reads on from where the reader is, so calls in a row can feed a file piece by
    // piece; an explicit 0 starts it over.
    if (!a.isNil(4) && !wave->Seek(position)) return a.answerNil();
    if (std::int64_t{offset} > ds::BUFFER_BYTES_MAX || std::int64_t{count} > ds::BUFFER_BYTES_MAX) {
        return a.answerNil();
    }
    // Lives to the end of the function, so it spans lock, write and unlock on every way out.
    BusyGuard guard(b->busy);
    // The device buffer is circular, so a locked range may come in two parts: in a buffer of 1000
    // bytes, offset 900 and count 300 give 100 bytes at p1 and 200 at p2, the latter from the
    // buffer's start.
    void* p1 = nullptr;
    void* p2 = nullptr;
    std::uint32_t l1 = 0, l2 = 0;
    if (kern::failed(b->dsBuffer->lock(static_cast<std::uint32_t>(offset),
                                       static_cast<std::uint32_t>(count), &p1, &l1, &p2, &l2, 0))) {
        return a.answerNil();
    }
    // Joins both parts, so the wave is read across the seam as if into one block.
    PcmRun run;
    run.Add(static_cast<std::uint8_t*>(p1), l1);
    run.Add(static_cast<std::uint8_t*>(p2), l2);
    // f.bytes is what the wave supplied. If 300 bytes are locked and 120 come, the Fill below
    // covers the 180 from place 120 on. The silent byte depends on the format: 8-bit PCM rests at
    // 128, 16-bit at 0.
    const WaveFill f = ReadWaveInto(*wave, run, loop != 0);
    if (f.failed) {
        // Once the lock has succeeded, each way out has to unlock with the same pointers and
        // lengths, this failure included.
        b->dsBuffer->unlock(p1, l1, p2, l2);
        return a.answerNil();
    }
    // After the wave's data: silence, not the bytes left from before.
    run.Fill(f.bytes, run.Total() - f.bytes, SilenceByte(b->Format()));
    if (kern::failed(b->dsBuffer->unlock(p1, l1, p2, l2))) return a.answerNil();
    return a.answerFirst();
}

}  // namespace

NativeRows tdsoundWaveRows() {
    // Two Wave natives under their old names among the older readers.
    const NativeRows wave = waveNativeRows();
    static const NativeRow rows[] = {
        native<GETwaveInfo, 1>(
            "_GETwaveInfo", "fun [P] [I I I I]",
            "Opens the named PCM WAV file (as asWaveCreate names it) just to answer [data bytes, "
            "channels, sample rate in Hz, bits per sample]; nil, logging \"NAME is not a wav "
            "file.\", when it cannot be opened as one."),
        native<GETwaveData, 1>("_GETwaveData", "fun [P] S",
                               "Answers the whole sample data of the named PCM WAV file as a "
                               "string (what the file really holds); nil, logging \"NAME is not a "
                               "wav file.\", as _GETwaveInfo, or for data over 64 MiB."),
        native<OPENwave, 1>("_OPENwave", "fun [P] Wave",
                            "asWaveCreate on the current channel: opens the named PCM WAV file as "
                            "a reader at the start of its data and answers it; nil, logging \"NAME "
                            "is not a wav file.\", when it cannot be opened as one."),
        aliasRow(wave, "asWaveDestroy", "_CLOSEwave", "fun [Wave] I",
                 "asWaveDestroy for a Wave: closes and destroys the reader (logs \"AsWave "
                 "destroyed.\"); answers 0."),
        aliasRow(wave, "asWaveSeek", "_SEEKwave", "fun [Wave I I] I",
                 "asWaveSeek for a Wave: (reader, offset in bytes, origin AS_WAVE_BEGIN, "
                 "AS_WAVE_CURRENT or AS_WAVE_END); answers 0 when it moved, 1 when the place is "
                 "outside the data."),
        native<READwave, 4>(
            "_READwave", "fun [Wave I I I] S",
            "Answers count bytes of the reader's data as a string: (reader, count, position in "
            "bytes of the data, loop). The position's nil is 0, so a call without one reads from "
            "the start again; a nonzero loop reads the data again from its start until count bytes "
            "are there, else the string stops at the data's end. A nil count reads the whole data "
            "from its start. Nil for a negative count or one over 64 MiB, or a position outside "
            "the data."),
        native<SETSoundBufferFromWave, 6>(
            "_SETSoundBufferFromWave", "fun [DSBuffer I Wave I I I] DSBuffer",
            "Writes count bytes of the reader's data into the buffer: (buffer, offset in the "
            "buffer in bytes (nil: 0), reader, count, position in the data (nil: where the reader "
            "is), loop). Past the buffer's end the bytes go on at its start; when the data ends "
            "first, a nonzero loop reads it again from its start, else the rest is silence. "
            "Answers the buffer; nil for a count under 1 or over the buffer's size, an offset past "
            "its end, or a position outside the data."),
    };
    return rows;
}
