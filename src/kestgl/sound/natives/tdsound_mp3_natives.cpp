/*
 * Gives the deprecated sound group its MP3 natives. Three are rows taken from mp3NativeRows under
 * older names, so the functions behind those rows do their work; the fourth parses one frame
 * header by itself and needs no decoder object.
 */
#include <cstdint>

#include "host/native_args.h"
#include "sound/mp3_frame_info.h"
#include "sound/natives/mp3_natives.h"
#include "sound/natives/tdsound_args.h"
#include "sound/natives/tdsound_rows.h"

using tark::IntValue;

namespace {

// Works straight on the argument's bytes and keeps nothing between calls. ParseMp3FrameInfo
// returns the frame size and fills `info` with the rest. Slots 1 and 2 of the six-part answer are
// fixed nils, which keeps rate at slot 3, size at 4 and bitrate at 5.
int GetMP3FrameInfo(NativeArgs& a) {
    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    if (!a.checkByteString(0, &bytes, &length)) return a.refuse();
    Mp3FrameInfo info;
    const int size = ParseMp3FrameInfo(bytes, length, &info);
    return a.answerTuple({IntValue(info.channels), NIL_VALUE, NIL_VALUE, IntValue(info.rate),
                          IntValue(size), IntValue(info.bitrate)});
}

}  // namespace

NativeRows tdsoundMp3Rows() {
    // The Mp3 natives under their old names.
    const NativeRows mp3 = mp3NativeRows();
    // Built on the first call; being static, the array outlives the return.
    static const NativeRow rows[] = {
        aliasRow(mp3, "asMp3Create", "_CRmp3", "fun [Chn] MP3",
                 "asMp3Create: makes an MP3 decoder on the channel and answers it."),
        aliasRow(mp3, "asMp3Destroy", "_DSmp3", "fun [MP3] I",
                 "asMp3Destroy for an MP3: destroys the decoder and the input it holds (logs "
                 "\"AsMp3 destroyed\"); answers 0."),
        aliasRow(mp3, "asMp3Decode", "_DecodeMp3", "fun [MP3 S] S",
                 "asMp3Decode for an MP3: adds the string's bytes to the decoder's input and "
                 "answers the next decoded frame as 16-bit little-endian PCM (one frame a call; "
                 "\"\" asks for the next one held); nil while no whole frame is there, and on bad "
                 "data (logging \"Error in MP3 file.\", the decoder starting afresh)."),
        native<GetMP3FrameInfo, 1>(
            "_GetMP3FrameInfo", "fun [S] [I I I I I I]",
            "Finds the first Layer III frame in the string (past an ID3v2 tag) and answers "
            "[channels, nil, nil, sample rate in Hz, frame size in bytes, bitrate in bits per "
            "second]; with no frame found, [0, nil, nil, 0, 0, 0] (and size and bitrate 0 for a "
            "free-format frame)."),
    };
    return rows;
}
