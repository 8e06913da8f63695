// Host strings that carry bytes rather than text (PCM samples, MP3 data):
// their length is their own, and zeros may lie anywhere in them.
#pragma once

#include <cstdint>

#include "host/host.h"

// The longest byte string the natives make (64 MiB, six minutes of CD
// sound): a script asking for more is refused before anything is allocated.
inline constexpr std::uint32_t kMaxByteString = 64u << 20;

// A new host string of n bytes copied from `bytes` (zeros when null): a raw
// block of n / 4 + 2 words, field 0 the length, the bytes, then a NUL. Its
// handle, or -1 when the machine cannot allocate it.
BlockHandle newByteString(Machine* m, const void* bytes, std::uint32_t n);
// The bytes and the length of a string argument; false for nil and for a
// value that is not a string. To be replaced by checkByteString
// (host/native_args.h).
bool byteStringArg(Machine* m, Word value, const std::uint8_t** bytes, std::uint32_t* length);
