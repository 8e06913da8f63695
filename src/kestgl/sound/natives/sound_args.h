// What the natives of every sound group share: the host objects they hand
// to scripts (one HostObjectKind each, host/host_object.h), the sound
// objects behind script values, the AsSnd's node table, and answers of
// PCM bytes and milliseconds.
#pragma once

#include <cstdint>

#include "host/host_object.h"
#include "host/native_args.h"
#include "sound/sound_name.h"
#include "sound/sound_state.h"

class ListenerMarker;
class Mp3FileSource;
class SoundObject;
class SoundRecorder;
class WaveFileSource;

// AsSnd ("Sound", "3D Sound"): a 2-field tuple [the SoundObject, field 1].
inline constexpr HostObjectKind<SoundObject> kAsSndObjects{gAsSndType, 2, tark::BLOCK_TUPLE};
// Field 1 of an AsSnd's block: 0, or the node HandleTable of its sound
// node's session.
inline constexpr int kAsSndNodeTable = 1;
// The objects of "TDSound deprecated": a DSBuffer's SoundObject, the device
// token of DS, the marker of DSListener3D.
inline constexpr HostObjectKind<SoundObject> kDsBufferObjects{gDsBufferObjType, 1, tark::BLOCK_RAW};
inline constexpr HostObjectKind<std::uint32_t> kDsObjects{gDsObjType, 1, tark::BLOCK_RAW};
inline constexpr HostObjectKind<ListenerMarker> kDsListenerObjects{gDsListenerObjType, 1,
                                                                   tark::BLOCK_RAW};
// A WAV reader ("Wave"), an MP3 decoder's source ("Mp3"), a recorder
// ("Recorder").
inline constexpr HostObjectKind<WaveFileSource> kAsWaveObjects{gAsWaveType, 1, tark::BLOCK_RAW};
inline constexpr HostObjectKind<Mp3FileSource> kAsMp3Objects{gAsMp3Type, 1, tark::BLOCK_RAW};
inline constexpr HostObjectKind<SoundRecorder> kAsRecorderObjects{gAsRecorderType, 1,
                                                                  tark::BLOCK_TUPLE};

// The SoundObject behind an AsSnd or a DSBuffer value, a kind of
// NativeArgs::object; null for anything else. The natives the deprecated
// group shares with "Sound" take both.
struct SoundObjectKind {
    SoundObject* Of(Machine* m, Word value) const;
};
inline constexpr SoundObjectKind kSoundObjects{};

// The node table an AsSnd's block holds once the sound has a sound node, or
// -1.
BlockHandle asSndNodeTable(Machine* m, Word asSnd);
// Records the node table of the session the sound's node is made in.
void setAsSndNodeTable(Machine* m, Word asSnd, BlockHandle table);

// What a script's sound name stands for, as every sound native opens it: the
// package file it resolves to, opened here once (host/package_file.h), or
// else, when the package opens no such file, the host program's "WAVE" or
// "WAV" resource of that name, and nothing else (no file by the name
// itself). A name that resolves outside the package (an absolute name,
// "..", a link leading out) and names no resource is refused: false, and
// the native answers as for a file that cannot be opened. `given` is the
// name.
bool soundFileName(const char* name, SoundName* out);

// The largest millisecond count an integer answer carries.
std::int32_t msAnswer(std::int64_t ms);
// Answers a new string of the n bytes (host/byte_strings.h); nil and -1
// when the machine cannot allocate it.
int answerByteString(NativeArgs& a, const std::uint8_t* bytes, std::uint32_t n);
