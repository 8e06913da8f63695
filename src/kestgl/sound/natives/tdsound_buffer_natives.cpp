/*
 * Natives that control a DSBuffer directly: its bytes and its play and write positions. Each finds
 * the sound through kDeviceSoundBuffers, which gives null unless there is a device buffer, and
 * then calls that buffer. Volume, pan, frequency, play and stop have no code here; their rows are
 * made from those of the Sound group under the old names. Positions and offsets are counted in
 * bytes, not in milliseconds or samples.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/native_args.h"
#include "sound/natives/sound_rows.h"
#include "sound/natives/tdsound_args.h"
#include "sound/natives/tdsound_rows.h"
#include "sound/sound_buffer.h"

namespace {

// An offset argument: nil is 0; false for a negative one or no integer.
bool offsetArg(const NativeArgs& a, int i, std::uint32_t* out) {
    std::int32_t v = 0;
    // A nil offset takes the default 0 and passes. The sign is tested before the cast, as -4 would
    // otherwise become an offset of almost 4 GB.
    if (!a.optInt(i, 0, &v) || v < 0) return false;
    *out = static_cast<std::uint32_t>(v);
    return true;
}

int SETSoundBuffer(NativeArgs& a) {
    SoundBuffer* b = a.object(0, kDeviceSoundBuffers);
    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    std::uint32_t offset = 0;
    if (!b || !a.checkByteString(1, &bytes, &length) || !offsetArg(a, 2, &offset)) {
        return a.refuse();
    }
    // Lives until the function returns, so it spans the lock, the copy and the unlock, and the
    // early returns as well.
    BusyGuard guard(b->busy);
    void* p1 = nullptr;
    void* p2 = nullptr;
    std::uint32_t l1 = 0, l2 = 0;
    // The device may answer with two regions. For a buffer of 1000 bytes, offset 900 and 300 bytes
    // of data, p1 covers the 100 bytes up to the end and p2 the 200 bytes from the start. If the
    // lock fails, nothing has been written.
    if (kern::failed(b->dsBuffer->lock(offset, length, &p1, &l1, &p2, &l2, 0))) {
        return a.answerNil();
    }
    // Past the end of the device buffer the bytes go on at its start.
    const std::uint32_t first = std::min(l1, length);
    // In that example first is 100. The minimum with length keeps the copy from reading beyond the
    // string.
    std::memcpy(p1, bytes, first);
    // p2 is null when the data does not wrap. Otherwise the copy goes on in the string where the
    // first part ended: 200 bytes from bytes + 100.
    if (p2) std::memcpy(p2, bytes + first, std::min(l2, length - first));
    // The device needs the same pointers and sizes that lock gave out, and each successful lock
    // must be closed by an unlock.
    if (kern::failed(b->dsBuffer->unlock(p1, l1, p2, l2))) return a.answerNil();
    return a.answerFirst();
}

int GETPlayPosition(NativeArgs& a) {
    SoundBuffer* b = a.object(0, kDeviceSoundBuffers);
    std::uint32_t play = 0;
    // The null pointer tells the device that the write position is not wanted.
    if (!b || kern::failed(b->dsBuffer->getCurrentPosition(&play, nullptr))) return a.refuse();
    return a.answerInt(static_cast<std::int32_t>(play));
}

int GETWritePosition(NativeArgs& a) {
    SoundBuffer* b = a.object(0, kDeviceSoundBuffers);
    std::uint32_t write = 0;
    // Here the play position is the one left out.
    if (!b || kern::failed(b->dsBuffer->getCurrentPosition(nullptr, &write))) return a.refuse();
    return a.answerInt(static_cast<std::int32_t>(write));
}

int SETPlayPosition(NativeArgs& a) {
    SoundBuffer* b = a.object(0, kDeviceSoundBuffers);
    std::int32_t position = 0;
    // The tests run from left to right, so a negative position is refused before the cast could
    // make it a huge unsigned one.
    if (!b || !a.checkInt(1, &position) || position < 0 ||
        kern::failed(b->dsBuffer->setCurrentPosition(static_cast<std::uint32_t>(position)))) {
        return a.refuse();
    }
    return a.answerFirst();
}

}  // namespace

NativeRows tdsoundBufferRows() {
    // The Sound natives, which take a DSBuffer as they take an AsSnd, under
    // their old names.
    const NativeRows sound = soundPlayNativeRows();
    // Built on the first call, because the aliases are copied from the Sound rows at run time;
    // later calls reuse the same array. aliasRow takes the function and the argument count from
    // the Sound row, so a change to asSndPlay also changes _PLAYSoundBuffer, while the type and
    // summary given here stay as they are.
    static const NativeRow rows[] = {
        aliasRow(sound, "asSndPlay", "_PLAYSoundBuffer", "fun [DSBuffer I] DSBuffer",
                 "asSndPlay for a DSBuffer: plays it from its play position, looping for a nonzero "
                 "flag (AS_SND_LOOP), once for 0 or nil. Answers the buffer; nil while all sound "
                 "is paused by asDisableAllSnd."),
        aliasRow(sound, "asSndStop", "_STOPSoundBuffer", "fun [DSBuffer] DSBuffer",
                 "asSndStop for a DSBuffer: stops it where it is (_PLAYSoundBuffer goes on from "
                 "there) and answers it."),
        aliasRow(sound, "asSndSetVolume", "_SETVolume", "fun [DSBuffer I] DSBuffer",
                 "asSndSetVolume for a DSBuffer: sets its volume, 0 (silent) to 100, clamped, "
                 "under the master volume of asSetVolume. Answers the buffer."),
        aliasRow(sound, "asSndSetFrequency", "_SETFrequency", "fun [DSBuffer I] DSBuffer",
                 "asSndSetFrequency for a DSBuffer: plays it at that sample rate in Hz, clamped to "
                 "100..100000 (faster and higher, or slower and lower). Answers the buffer; nil, "
                 "logging \"Setting AsSnd frequency error\", when the device refuses."),
        aliasRow(sound, "asSndSetPan", "_SETPan", "fun [DSBuffer I] DSBuffer",
                 "asSndSetPan for a DSBuffer: from -100 (full left) through 0 (centre) to 100 "
                 "(full right), clamped. Answers the buffer."),
        aliasRow(sound, "asSndGetVolume", "_GETVolume", "fun [DSBuffer] I",
                 "Answers the buffer's volume, 0..100 (75 for a new buffer)."),
        aliasRow(sound, "asSndGetFrequency", "_GETFrequency", "fun [DSBuffer] I",
                 "Answers the sample rate in Hz the buffer plays at."),
        aliasRow(sound, "asSndGetPan", "_GETPan", "fun [DSBuffer] I",
                 "Answers the buffer's pan, -100 (left) to 100 (right)."),
        native<SETSoundBuffer, 3>(
            "_SETSoundBuffer", "fun [DSBuffer S I] DSBuffer",
            "Writes the string's bytes into the buffer from the offset in bytes (nil: 0); past the "
            "buffer's end they go on at its start. Answers the buffer; nil for an empty string or "
            "one longer than the buffer, or an offset that is negative or past its end."),
        native<GETPlayPosition, 1>(
            "_GETPlayPosition", "fun [DSBuffer] I",
            "Answers the play position: the byte of the buffer being played."),
        native<GETWritePosition, 1>(
            "_GETWritePosition", "fun [DSBuffer] I",
            "Answers the write position in bytes: where writing is safe again, a little ahead of "
            "the play position while the buffer plays."),
        native<SETPlayPosition, 2>(
            "_SETPlayPosition", "fun [DSBuffer I] DSBuffer",
            "Moves the play position to the byte offset (down to a whole sample frame) and answers "
            "the buffer; nil for a negative offset or one past the buffer's end."),
    };
    return rows;
}
