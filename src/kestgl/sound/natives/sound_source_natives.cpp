/*
 * These natives give an AsSnd its sound data. Each one checks its script arguments, refuses what
 * does not fit, and passes the work to InitMemorySound, LoadSoundFile or a method of the sound's
 * current buffer. That buffer, the soundBuffer of the SoundObject, is the state they share, and it
 * sets the order of calls: asSndFeed needs the memory buffer with a format that asSndInit makes,
 * and asSndNext needs a file that asSndLoad opened for streaming. The row table at the end binds
 * each function to its script name, type and help text.
 */
#include "host/log.h"
#include "host/native_args.h"
#include "sound/file_sound_buffer.h"
#include "sound/memory_sound_buffer.h"
#include "sound/natives/sound_args.h"
#include "sound/natives/sound_rows.h"
#include "sound/sound_buffer.h"
#include "sound/sound_loading.h"
#include "sound/sound_object.h"
#include "sound/sound_state.h"

namespace {

int asSndInit(NativeArgs& a) {
    SoundObject* o = a.object(0, kAsSndObjects);
    std::int32_t channels = 0, rate = 0, bits = 0, mode = 0;
    if (!o || !a.checkInt(1, &channels) || !a.checkInt(2, &rate) || !a.checkInt(3, &bits) ||
        !a.checkInt(4, &mode)) {
        return a.refuse();
    }
    // Only the two modes a memory sound has: any other would make a sound
    // that can be neither fed nor told from a file.
    if (mode != kAsSndLinear && mode != kAsSndCircular) return a.refuse();
    // Bits goes before rate here, the reverse of the order in which the script gives them.
    if (!InitMemorySound(o, channels, bits, rate, mode)) return a.answerNil();
    return a.answerFirst();
}

int asSndFeed(NativeArgs& a) {
    SoundObject* o = a.object(0, kAsSndObjects);
    if (!o) return a.refuse();
    SoundBuffer* b = o->soundBuffer;
    // The IsMemory test is what makes the cast to MemorySoundBuffer below valid.
    if (!b || !b->IsMemory() || !b->HasFormat()) return a.refuse();
    const std::uint8_t* bytes = nullptr;
    std::uint32_t count = 0;
    // A missing string is not refused yet: a call with a pause alone is valid, so the answer is
    // weighed together with ms below.
    const bool given = a.checkByteString(1, &bytes, &count);
    std::int32_t ms = 0;
    if (!a.optInt(2, 0, &ms)) return a.refuse();
    if (!given && ms == 0) return a.refuse();
    // Only the upper end is bounded: 600000 is taken and 600001 refused, while a negative ms goes
    // on as a cut.
    if (ms > kMaxFeedPauseMs) return a.refuse();
    // Signed, so that it can stand for a cut as well as a pause. At 48000 Hz, 16 bits and two
    // channels the longest pause is 48000 * 4 * 600 = 115200000 bytes.
    const std::int64_t pad = b->BytesFromMs(ms);
    if (!static_cast<MemorySoundBuffer*>(b)->AppendData(bytes, count, pad)) return a.answerNil();
    return a.answerFirst();
}

int asSndLoad(NativeArgs& a) {
    SoundObject* o = a.object(0, kAsSndObjects);
    const char* file = a.checkString(1);
    std::int32_t mode = kAsSndStatic;
    if (!o || !file || !a.optInt(2, kAsSndStatic, &mode)) return a.refuse();
    SoundName path;
    // The name is resolved before the sound is touched, so a failure here leaves the old data in
    // place.
    if (!soundFileName(file, &path)) {
        hostLog(kLogError, "File %s not supported.\n", file);
        return a.answerNil();
    }
    // Any nonzero mode asks for streaming, not just 1.
    if (!LoadSoundFile(o, path, mode != kAsSndStatic)) return a.answerNil();
    return a.answerFirst();
}

int asSndNext(NativeArgs& a) {
    SoundObject* o = a.object(0, kAsSndObjects);
    if (!o) return a.refuse();
    SoundBuffer* b = o->soundBuffer;
    const char* file = a.checkString(3);
    if (!file) {
        // The stop at the end comes back with the cancel.
        if (b) b->CancelNext();
        return a.refuse();
    }
    // Only a streamed file is refilled, and so reaches the follow-on file.
    SoundName path;
    // The order of the tests matters: IsFile must hold before the cast, and soundFileName must
    // fill path before CheckCompatible reads it.
    if (!b || !b->IsFile() || !b->streaming || !soundFileName(file, &path) ||
        !static_cast<FileSoundBuffer*>(b)->CheckCompatible(path)) {
        hostLog(kLogInfo, "asSndNext error, bad AsSnd type.");
        return a.refuse();
    }
    b->QueueNext(path);
    // Words 1 and 2 are the reflex and its user value; they are attached only once the file is
    // queued.
    return a.attachReflex(gAsSndType, 1, a.word(1), a.word(2));
}

const NativeRow kSoundSourceNativeRows[] = {
    native<asSndInit, 5>(
        "asSndInit", "fun [AsSnd I I I I] AsSnd",
        "Gives the sound an empty stream of PCM for asSndFeed to fill, in place of any data it "
        "had: (sound, channels 1 or 2, rate 5000..48000 Hz, bits 8 or 16, mode AS_SND_LINEAR or "
        "AS_SND_CIRCULAR). Answers the sound; nil for another mode, or a bad format (logging "
        "\"Error in setting sound parameters\", the sound then having no data)."),
    native<asSndFeed, 3>(
        "asSndFeed", "fun [AsSnd S I] AsSnd",
        "Adds a block to a sound of asSndInit: ms milliseconds of silence, then the string's PCM "
        "bytes in the sound's format (nil: none). A negative ms first cuts that much off the end "
        "of what was fed. Answers the sound; nil for a sound without asSndInit, no bytes with 0 "
        "ms, more than 600000 ms, or an AS_SND_CIRCULAR sound that is playing."),
    native<asSndLoad, 3>(
        "asSndLoad", "fun [AsSnd P I] AsSnd",
        "Gives the sound a PCM WAV or an MP3 (Layer III) file of the package (or a WAVE resource "
        "of the host program), known by its content, in place of any data it had: (sound, file, "
        "mode AS_SND_STATIC (nil) or AS_SND_STREAMING). The sound keeps its volume and pan. "
        "Answers the sound; nil, logging \"File NAME not supported.\" for a file of another kind "
        "or none, \"Bad file: NAME\" for one that cannot be opened, or \"Corrupt file NAME.\" for "
        "one that cannot be read, the sound then having no data (the old data, for a file of "
        "another kind)."),
    native<asSndNext, 4>(
        "asSndNext", "fun [AsSnd fun [AsSnd u0] u1 u0 P] AsSnd",
        "Queues a follow-on file that plays on, without a gap, when the current file ends: (sound, "
        "reflex, user value, file). The reflex is called as (sound, user value) at the switch; the "
        "file is used once. The sound must stream a file (asSndLoad with AS_SND_STREAMING, of a "
        "file long enough to stream) and the new file have the same PCM format (rate, channels, "
        "bits); otherwise \"asSndNext error, bad AsSnd type.\" is logged and nil answered. Answers "
        "the sound; a nil file cancels the queued one and answers nil."),
};

}  // namespace

NativeRows soundSourceNativeRows() { return kSoundSourceNativeRows; }
