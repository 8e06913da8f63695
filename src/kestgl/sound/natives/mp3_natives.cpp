#include "sound/natives/mp3_natives.h"

#include <cstdint>
#include <memory>

#include "host/args.h"
#include "host/byte_strings.h"
#include "host/log.h"
#include "host/native_table.h"
#include "host/tuple_args.h"
#include "sound/mp3_file_buffer.h"
#include "sound/natives/sound_args.h"
#include "sound/sound_state.h"

using tark::IntValue;

namespace {

const NativeRow kMp3Rows[] = {
    typeName("AsMp3"),
    native("asMp3Create", asMp3Create, 1, "fun [Chn] AsMp3"),
    native("asMp3Destroy", asMp3Destroy, 1, "fun [AsMp3] I"),
    native("asMp3GetFrameInfo", asMp3GetFrameInfo, 1, "fun [S] [I I I I]"),
    native("asMp3Decode", asMp3Decode, 2, "fun [AsMp3 S] S"),
};
static_assert(sizeof kMp3Rows / sizeof kMp3Rows[0] == 5);

}  // namespace

int asMp3Create(Machine* m) {
    if (Host().HostGetStack(m, 0) == NIL_VALUE) return answerNil(m);
    auto stream = std::make_unique<Mp3FileBuffer>(false);
    return kAsMp3Objects.AnswerNew(m, stream, -1, 0);
}

int asMp3Destroy(Machine* m) {
    const Word value = Host().HostGetStack(m, 0);
    if (!kAsMp3Objects.Of(m, value)) return answerNil(m);
    Host().HostDeleteObject(m, gAsMp3Type, value);
    return answerInt(m, 0);
}

int asMp3GetFrameInfo(Machine* m) {
    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    if (!byteStringArg(m, Host().HostGetStack(m, 0), &bytes, &length)) return answerNil(m);
    Mp3FrameInfo info;
    if (ParseMp3FrameInfo(bytes, length, &info) == 0) {
        Host().HostLog(kLogError, "Not a Mp3 frame");
        return answerNil(m);
    }
    return answerTuple(
        m, {IntValue(info.channels), IntValue(info.rate), IntValue(16), IntValue(info.bitrate)});
}

int asMp3Decode(Machine* m) {
    Word args[2];
    takeArgs(m, args, 2);
    Mp3FileBuffer* stream = kAsMp3Objects.Of(m, args[0]);
    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    if (!stream || !byteStringArg(m, args[1], &bytes, &length)) return answerNil(m);
    Mp3Decoder* decoder = stream->Decoder();
    if (!decoder || !decoder->Ready()) return answerNil(m);
    std::uint8_t pcm[Mp3Decoder::kFrameBytes];
    std::size_t done = 0;
    switch (decoder->Decode(bytes, length, pcm, sizeof pcm, &done)) {
        case Mp3Decoder::kNeedMore: return answerNil(m);
        case Mp3Decoder::kDecodeError:
            Host().HostLog(kLogError, "Error in MP3 file.");
            decoder->Init();
            return answerNil(m);
        case Mp3Decoder::kFrame: break;
    }
    const BlockHandle s = newByteString(m, pcm, static_cast<std::uint32_t>(done));
    if (s == -1) {
        answerNil(m);
        return -1;
    }
    return answerWord(m, tark::BlockRef(s));
}

int destroyAsMp3(Machine* m, Word, Word value) {
    if (Mp3FileBuffer* stream = kAsMp3Objects.Take(m, value)) {
        delete stream;
        Host().HostLog(kLogError, "AsMp3 destroyed\n");
    }
    return 0;
}

int registerMp3(Machine* m) {
    gAsMp3Type = Host().HostRegisterType(0, 1, destroyAsMp3, "AsMp3");
    return registerNativeGroup(m, "Mp3", kMp3Rows);
}
