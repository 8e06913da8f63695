#include <cstdint>

#include "host/native_args.h"
#include "sound/mp3_frame_info.h"
#include "sound/natives/mp3_natives.h"
#include "sound/natives/tdsound_args.h"
#include "sound/natives/tdsound_rows.h"

using tark::IntValue;

namespace {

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
    static const NativeRow rows[] = {
        aliasRow(mp3, "asMp3Create", "_CRmp3", "fun [Chn] MP3"),
        aliasRow(mp3, "asMp3Destroy", "_DSmp3", "fun [MP3] I"),
        aliasRow(mp3, "asMp3Decode", "_DecodeMp3", "fun [MP3 S] S"),
        native<GetMP3FrameInfo, 1>("_GetMP3FrameInfo", "fun [S] [I I I I I I]"),
    };
    return rows;
}
