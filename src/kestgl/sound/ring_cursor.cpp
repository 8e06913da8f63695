/*
 * Keeps a buffer's played count in step with its device cursor, and shifts a playing ring so that
 * each position lies at its own value modulo the ring. MoveToPassPlaces copies bytes ahead through
 * WritePassBytes, then jumps the cursor. FollowCursor runs before and after each copy, since the
 * sound plays on meanwhile; playedBytes and lastCursor in the shared state carry the count between
 * calls.
 */
#include "sound/ring_cursor.h"

#include <algorithm>
#include <cstring>

namespace {

// A cursor that falls back by more than half the ring has wrapped: with a ring of 4000, going from
// 3900 to 100 gives -3800 + 4000 = 200 bytes played. A smaller fall lowers the count instead, so
// an advance across the wrap must be shorter than half the ring between two calls.
void countPlayed(BufferShared& b, std::uint32_t c) {
    if (!b.streaming) {
        b.playedBytes = c;
        return;
    }
    const std::int64_t last = b.lastCursor;
    std::int64_t delta = static_cast<std::int64_t>(c) - last;
    if (last - static_cast<std::int64_t>(c) > static_cast<std::int64_t>(b.dsBytes / 2)) {
        delta += b.dsBytes;
    }
    const std::int64_t played = static_cast<std::int64_t>(b.playedBytes) + delta;
    b.playedBytes = static_cast<std::uint32_t>(std::clamp<std::int64_t>(played, 0, UINT32_MAX));
}

}  // namespace

bool FollowCursor(BufferShared& b, std::uint32_t* c) {
    if (kern::failed(b.dsBuffer->getCurrentPosition(c, nullptr))) return false;
    countPlayed(b, *c);
    b.lastCursor = *c;
    return true;
}

std::int64_t MoveToPassPlaces(BufferShared& b, const std::vector<std::uint8_t>& bytes,
                              std::int64_t from, std::uint32_t shift) {
    const std::uint32_t ring = b.dsBytes, chunk = b.chunkBytes;
    const std::int64_t held = from + static_cast<std::int64_t>(bytes.size());
    std::int64_t now = b.playedBytes;
    std::uint32_t targets[2] = {0, 0};
    int moves = 0;
    // With no shift the bytes are in place already, so nothing is written and the last count is
    // the answer.
    if (shift == 0) {
        moves = 0;
    } else if (shift >= chunk && ring - shift >= chunk) {
        moves = 1;
    } else {
        // Too short a move would overwrite what plays next, so it goes by way of the far side:
        // ring 8000, chunk 1000 and shift 200 give 4200 first, then 0.
        targets[0] = (shift + ring / 2) % ring;
        moves = 2;
    }
    for (int m = 0; m < moves; m++) {
        const std::uint32_t target = targets[m];
        for (int tries = 0;; tries++) {
            std::uint32_t c = 0;
            if (!FollowCursor(b, &c)) return -1;
            const std::int64_t at = b.playedBytes;
            if (at < from || at + chunk > held) return -1;
            // A chunk at the new place: the old place is at least a chunk
            // away from it either way round, so it plays on meanwhile.
            if (!WritePassBytes(b, bytes, from, at, at + chunk, target)) return -1;
            if (!FollowCursor(b, &c)) return -1;
            now = b.playedBytes;
            // Moved within the first half of the chunk written, or written
            // again from where the cursor has got to.
            if (now - at >= chunk / 2 && tries < 2) continue;
            const auto cursor = static_cast<std::uint32_t>((now + target) % ring);
            if (kern::failed(b.dsBuffer->setCurrentPosition(cursor))) return -1;
            // The jump is not playback: without this the next FollowCursor would count it as bytes
            // played.
            b.lastCursor = cursor;
            break;
        }
    }
    return now;
}

bool WritePassBytes(BufferShared& b, const std::vector<std::uint8_t>& bytes, std::int64_t from,
                    std::int64_t begin, std::int64_t end, std::uint32_t shift) {
    const std::int64_t held = from + static_cast<std::int64_t>(bytes.size());
    begin = std::max(begin, from);
    end = std::min(end, held);
    if (end <= begin) return true;
    void* p1 = nullptr;
    void* p2 = nullptr;
    std::uint32_t l1 = 0, l2 = 0;
    const auto at = static_cast<std::uint32_t>((begin + shift) % b.dsBytes);
    // The lock gives two pieces when the range crosses the ring's end: 1000 bytes at 7800 in a
    // ring of 8000 come as 200 and 800.
    if (kern::failed(
            b.dsBuffer->lock(at, static_cast<std::uint32_t>(end - begin), &p1, &l1, &p2, &l2, 0))) {
        return false;
    }
    const std::uint8_t* src = bytes.data() + (begin - from);
    if (l1) std::memcpy(p1, src, l1);
    if (l2) std::memcpy(p2, src + l1, l2);
    b.dsBuffer->unlock(p1, l1, p2, l2);
    return true;
}
