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
// The same string with its length, NUL and padding set and its n bytes left
// for the caller to write, from *bytes; -1 (and *bytes untouched) when it
// cannot be had.
BlockHandle newByteStringRoom(Machine* m, std::uint32_t n, char** bytes);
