/*
 * Turns script strings of MPEG audio into PCM through a decoder that keeps its leftover input
 * between calls. Each AsMp3 object stands for one Mp3FileSource, and asMp3Decode feeds that
 * source's decoder and takes at most one frame out of it per call. Reading frame information needs
 * no object and leaves no state behind. Deletion goes through the host, which comes back to
 * destroyAsMp3 to free the source.
 */
#include "sound/natives/mp3_natives.h"

#include <cstdint>
#include <memory>

#include "host/log.h"
#include "host/native_args.h"
#include "sound/mp3_file_source.h"
#include "sound/mp3_frame_info.h"
#include "sound/natives/sound_args.h"
#include "sound/natives/sound_host.h"
#include "sound/sound_state.h"

using tark::IntValue;

namespace {

int asMp3Create(NativeArgs& a) {
    if (a.isNil(0)) return a.refuse();
    auto stream = std::make_unique<Mp3FileSource>();
    return a.answerNew(kAsMp3Objects, stream, -1, 0);
}

int asMp3Destroy(NativeArgs& a) {
    // A value that resolves to no AsMp3 is refused before the host is asked to delete anything.
    if (!a.object(0, kAsMp3Objects)) return a.refuse();
    deleteHostObject(a.machine(), gAsMp3Type, a.word(0));
    return a.answerInt(0);
}

int asMp3GetFrameInfo(NativeArgs& a) {
    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    if (!a.checkByteString(0, &bytes, &length)) return a.refuse();
    Mp3FrameInfo info;
    if (ParseMp3FrameInfo(bytes, length, &info) == 0) {
        hostLog(kLogError, "Not a Mp3 frame");
        return a.answerNil();
    }
    // The 16 is fixed and matches the sample size asMp3Decode gives out. A stereo frame at 44100
    // Hz and 128 kbit/s answers [2, 44100, 16, 128000].
    return a.answerTuple(
        {IntValue(info.channels), IntValue(info.rate), IntValue(16), IntValue(info.bitrate)});
}

int asMp3Decode(NativeArgs& a) {
    Mp3FileSource* stream = a.object(0, kAsMp3Objects);
    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    if (!stream || !a.checkByteString(1, &bytes, &length)) return a.refuse();
    Mp3Decoder* decoder = stream->Decoder();
    if (!decoder || !decoder->Ready()) return a.answerNil();
    // Room for one decoded frame; done tells how much of it was filled. An MPEG-1 stereo frame,
    // for instance, gives 1152 samples * 2 channels * 2 bytes = 4608 bytes.
    std::uint8_t pcm[Mp3Decoder::kFrameBytes];
    std::size_t done = 0;
    switch (decoder->Decode(bytes, length, pcm, sizeof pcm, &done)) {
        case Mp3Decoder::kNeedMore: return a.answerNil();
        case Mp3Decoder::kDecodeError:
            hostLog(kLogError, "Error in MP3 file.");
            // Without the restart the bad bytes would still be in the decoder's input at the next
            // call.
            decoder->Init();
            return a.answerNil();
        case Mp3Decoder::kFrame: break;
    }
    return answerByteString(a, pcm, static_cast<std::uint32_t>(done));
}

int destroyAsMp3(Machine* m, Word, Word value) {
    if (Mp3FileSource* stream = kAsMp3Objects.Take(m, value)) {
        delete stream;
        hostLog(kLogError, "AsMp3 destroyed\n");
    }
    return 0;
}

const NativeRow kMp3Rows[] = {
    typeName("AsMp3",
             "An MP3 decoder made by asMp3Create: it turns MPEG audio Layer III data that the "
             "script hands over in strings into PCM, frame by frame."),
    native<asMp3Create, 1>("asMp3Create", "fun [Chn] AsMp3",
                           "Makes a decoder on the channel and answers it."),
    native<asMp3Destroy, 1>(
        "asMp3Destroy", "fun [AsMp3] I",
        "Destroys the decoder and the input it holds (logs \"AsMp3 destroyed\"); answers 0."),
    native<asMp3GetFrameInfo, 1>(
        "asMp3GetFrameInfo", "fun [S] [I I I I]",
        "Finds the first Layer III frame in the string (past an ID3v2 tag) and answers [channels, "
        "sample rate in Hz, 16, bitrate in bits per second]; nil, logging \"Not a Mp3 frame\", "
        "when there is none or it is a free-format frame."),
    native<asMp3Decode, 2>(
        "asMp3Decode", "fun [AsMp3 S] S",
        "Adds the string's bytes to the decoder's input and answers the next decoded frame: 16-bit "
        "little-endian PCM, channels interleaved, at the frame's own rate and channels. One frame "
        "a call: call again (with \"\" once all is handed over) for the frames still held. Nil "
        "while the input makes no whole frame (it is kept for the next call); on bad data nil, "
        "logging \"Error in MP3 file.\", and the decoder starts afresh without its input."),
};
// Adding or dropping a row stops the build until this count follows. The rows also leave through
// mp3NativeRows, so a change reaches beyond this group.
static_assert(sizeof kMp3Rows / sizeof kMp3Rows[0] == 5);

}  // namespace

NativeRows mp3NativeRows() { return kMp3Rows; }

int registerMp3(Machine* m) {
    // The type comes before the natives, because asMp3Destroy passes gAsMp3Type to the host.
    gAsMp3Type = registerSoundType(0, 1, destroyAsMp3, "AsMp3");
    return registerNativeGroup(m, "Mp3", kMp3Rows);
}
