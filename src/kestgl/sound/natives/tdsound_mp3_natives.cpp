#include "sound/natives/tdsound_mp3_natives.h"

#include <cstdint>

#include "host/args.h"
#include "host/byte_strings.h"
#include "host/tuple_args.h"
#include "sound/mp3_header.h"
#include "sound/natives/mp3_natives.h"

using tark::IntValue;

int GetMP3FrameInfo(Machine* m) {
    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    if (!byteStringArg(m, Host().HostGetStack(m, 0), &bytes, &length)) return answerNil(m);
    Mp3FrameInfo info;
    const int size = ParseMp3FrameInfo(bytes, length, &info);
    return answerTuple(m, {IntValue(info.channels), NIL_VALUE, NIL_VALUE, IntValue(info.rate),
                           IntValue(size), IntValue(info.bitrate)});
}

namespace {

const NativeRow kTdsoundMp3Rows[] = {
    native("_CRmp3", asMp3Create, 1, "fun [Chn] MP3"),
    native("_DSmp3", asMp3Destroy, 1, "fun [MP3] I"),
    native("_DecodeMp3", asMp3Decode, 2, "fun [MP3 S] S"),
    native("_GetMP3FrameInfo", GetMP3FrameInfo, 1, "fun [S] [I I I I I I]"),
};

}  // namespace

NativeRows tdsoundMp3Rows() { return kTdsoundMp3Rows; }
