// Script values: the words the machine stores and how they encode nil,
// integers, floats and block references. They are 32-bit words whatever the
// width of the program, so code that only keeps or converts them (the
// module's state, its unit conversions) builds for the host's 64 bits too;
// the service table and the callbacks are tark/abi.h's.
#pragma once

#include <bit>
#include <cstdint>

namespace tark {

class Machine;  // opaque to modules

using Word = std::uint32_t;
using BlockHandle = std::int32_t;

// Script value encoding.
inline constexpr Word NIL_VALUE = 0xFFFFFFFFu;
constexpr Word IntValue(std::int32_t v) { return static_cast<Word>(v) << 1; }
constexpr std::int32_t IntOf(Word w) { return static_cast<std::int32_t>(w) >> 1; }
constexpr Word BlockRef(BlockHandle h) { return (static_cast<Word>(h) << 1) | 1u; }
constexpr BlockHandle HandleOf(Word w) { return static_cast<BlockHandle>(w >> 1); }
constexpr bool IsRef(Word w) { return (w & 1u) != 0 && w != NIL_VALUE; }
// The two nil tests in use: the exact word, and the one that also takes the
// integer -1 for nil.
constexpr bool IsNil(Word w) { return w == NIL_VALUE; }
constexpr bool IsNilOrMinusOne(Word w) { return w >= 0xFFFFFFFEu; }
constexpr Word FloatValue(float f) { return std::bit_cast<Word>(f) & 0xFFFFFFFEu; }
constexpr float FloatOf(Word w) { return std::bit_cast<float>(w); }

// HostAllocBlock kinds.
enum BlockKind : int { BLOCK_RAW = 0, BLOCK_TUPLE = 1 };

// Kind word in field 0 of the machine's own bitmap and window data tuples.
enum MachineObjectKind : int { HOST_OBJECT_WINDOW = 1, HOST_OBJECT_BITMAP = 11 };

}  // namespace tark
