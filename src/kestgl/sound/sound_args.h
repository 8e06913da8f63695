// The host objects of the sound groups, and reading sound objects from
// script values.
#pragma once

#include <cstdint>

#include "host/host_object.h"

class ListenerMarker;
class Mp3FileBuffer;
class SoundObject;
class SoundRecorder;
class WaveFileBuffer;

// AsSnd: a 2-field tuple [the SoundObject, 0 or the node table of its sound
// node's session].
inline constexpr HostObjectKind<SoundObject> asSndObjects{asSndType, 2, tark::BLOCK_TUPLE};
// The deprecated group's objects: a DSBuffer's SoundObject, the device
// token of DS, the marker of DSListener3D.
inline constexpr HostObjectKind<SoundObject> dsBufferObjects{dsBufferObjType, 1, tark::BLOCK_RAW};
inline constexpr HostObjectKind<std::uint32_t> dsObjects{dsObjType, 1, tark::BLOCK_RAW};
inline constexpr HostObjectKind<ListenerMarker> dsListenerObjects{dsListenerObjType, 1,
                                                                  tark::BLOCK_RAW};
// A WAV reader, an MP3 decoder (its buffer), a recorder.
inline constexpr HostObjectKind<WaveFileBuffer> asWaveObjects{asWaveType, 1, tark::BLOCK_RAW};
inline constexpr HostObjectKind<Mp3FileBuffer> asMp3Objects{asMp3Type, 1, tark::BLOCK_RAW};
inline constexpr HostObjectKind<SoundRecorder> asRecorderObjects{asRecorderType, 1,
                                                                 tark::BLOCK_TUPLE};

// The SoundObject behind an AsSnd or a DSBuffer value; null for anything
// else. The natives the deprecated group shares with "Sound" take both.
SoundObject* soundObjectOf(Machine* m, Word value);
