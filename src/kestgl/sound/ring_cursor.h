// The play cursor of a streaming buffer's ring as its stream ring follows
// it (sound/stream_ring.h): the played count taken on from the cursor's
// moves, and the bytes of a loop's new pass put where passes start, the
// cursor moved with them. Over the buffer's shared state alone, under its
// busy flag.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/buffer_shared.h"

// Reads the play cursor into *c and counts the bytes played since the last
// one (a streaming buffer's count goes on across the ring's wraps; another
// buffer's is the cursor); false when the cursor cannot be read.
bool FollowCursor(BufferShared& b, std::uint32_t* c);

// Puts the bytes of the new pass's positions [from, from + size) at ring
// offset position modulo the ring, where the ring holds them `shift` bytes
// further on now, and moves the play cursor with them. Before a move only
// bytes that the cursor's old place does not play next are written: a
// chunk at the new place first, and, for a move of less than a chunk
// either way round, two moves of about half the ring. Answers the position
// playing after the move, or -1 when a step of it failed.
std::int64_t MoveToPassPlaces(BufferShared& b, const std::vector<std::uint8_t>& bytes,
                              std::int64_t from, std::uint32_t shift);
// Copies the bytes of positions [begin, end) of `bytes` (which start at
// position `from`) to ring offset position + shift; false when the device
// buffer cannot be locked.
bool WritePassBytes(BufferShared& b, const std::vector<std::uint8_t>& bytes, std::int64_t from,
                    std::int64_t begin, std::int64_t end, std::uint32_t shift);
