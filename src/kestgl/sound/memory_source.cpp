/*
 * Feeds PCM to a sound buffer from a list of blocks, with a cursor on the block being read and a
 * read index in each. Append adds at the tail and Read copies from the cursor on, while Seek,
 * Rewind and Cut move the cursor or drop blocks. The buffer's dataBytes is kept in step: unread
 * bytes in linear mode, the whole list in circular mode. Append and Cut rely on the caller's hold
 * on busy; Rewind takes it and then calls Close, which takes it again.
 */
#include "sound/memory_source.h"

#include <algorithm>
#include <cstring>

#include "sound/pcm.h"

void MemorySource::CopyBlocksOf(const MemorySource& source) {
    // The mode comes from this object's own buffer, so its kind must be set before the blocks are
    // copied.
    const bool circular = Circular();
    for (const PcmBlock& b : source.blocks_) {
        PcmBlock copy;
        const std::uint32_t from =
            circular ? 0 : std::min<std::uint32_t>(b.readIndex, b.data.size());
        copy.data.assign(b.data.begin() + from, b.data.end());
        blocks_.push_back(std::move(copy));
    }
    cursor_ = blocks_.begin();
}

// Linear blocks of 100 and 50 bytes with n = 120: 100 are copied, the first block is erased, 20
// more are copied, and dataBytes falls from 150 to 30. A circular list does not wrap here: past
// its last block the count comes back short, and later reads give 0 until Rewind or Seek moves the
// cursor.
int MemorySource::Read(std::uint8_t* dest, std::uint32_t n) {
    std::uint32_t copied = 0;
    while (n > 0 && cursor_ != blocks_.end()) {
        PcmBlock& b = *cursor_;
        const auto length = static_cast<std::uint32_t>(b.data.size());
        if (b.readIndex < length) {
            const std::uint32_t k = std::min(length - b.readIndex, n);
            std::memcpy(dest, b.data.data() + b.readIndex, k);
            b.readIndex += k;
            if (!Circular()) buffer_.dataBytes -= std::min(k, buffer_.dataBytes.load());
            dest += k;
            n -= k;
            copied += k;
        } else if (Circular()) {
            b.readIndex = 0;
            ++cursor_;
        } else {
            cursor_ = blocks_.erase(cursor_);
        }
    }
    return static_cast<int>(copied);
}

void MemorySource::Close() {
    BusyGuard guard(buffer_.busy);
    blocks_.clear();
    cursor_ = blocks_.end();
    buffer_.dataBytes = 0;
}

bool MemorySource::Rewind() {
    BusyGuard guard(buffer_.busy);
    if (!Circular()) {
        Close();
        return true;
    }
    for (PcmBlock& b : blocks_) b.readIndex = 0;
    cursor_ = blocks_.begin();
    return true;
}

// With blocks of 100 and 50, offset 120 lands at index 20 of the second; linear mode erases the
// first and sets dataBytes to 30. Offset 150 lands at index 50, with nothing left to read.
bool MemorySource::Seek(std::int64_t offset) {
    BusyGuard guard(buffer_.busy);
    if (offset < 0 || blocks_.empty() || offset > static_cast<std::int64_t>(buffer_.dataBytes)) {
        return false;
    }
    for (PcmBlock& b : blocks_) b.readIndex = 0;
    std::int64_t rest = offset;
    auto it = blocks_.begin();
    while (it != blocks_.end() && rest >= static_cast<std::int64_t>(it->data.size())) {
        // The very end of the data lands at the end of the last block.
        if (std::next(it) == blocks_.end() && rest == static_cast<std::int64_t>(it->data.size())) {
            break;
        }
        rest -= static_cast<std::int64_t>(it->data.size());
        it = Circular() ? std::next(it) : blocks_.erase(it);
    }
    if (it == blocks_.end()) {
        cursor_ = Circular() ? blocks_.end() : blocks_.begin();
        return false;
    }
    it->readIndex = static_cast<std::uint32_t>(rest);
    cursor_ = it;
    if (!Circular()) {
        // What is left to play: the landing block's rest and what follows.
        std::int64_t left = 0;
        for (const PcmBlock& b : blocks_)
            left += static_cast<std::int64_t>(b.data.size()) - b.readIndex;
        buffer_.dataBytes = static_cast<std::uint32_t>(left);
    }
    return true;
}

// Linear example: blocks of 100 (30 read) and 50, cutting 60. dataBytes goes from 120 to 60, the
// second block is dropped whole, and the first loses its last 10 bytes.
void MemorySource::Cut(std::int64_t bytes) {
    if (static_cast<std::int64_t>(buffer_.dataBytes) <= bytes) {
        blocks_.clear();
        cursor_ = blocks_.end();
        buffer_.dataBytes = 0;
        return;
    }
    buffer_.dataBytes -= static_cast<std::uint32_t>(bytes);
    std::int64_t rest = bytes;
    const bool circular = Circular();
    // What a block counts in dataBytes: its unread bytes (LINEAR) or all of
    // them (CIRCULAR).
    auto counted = [circular](const PcmBlock& b) {
        return static_cast<std::int64_t>(b.data.size()) - (circular ? 0 : b.readIndex);
    };
    while (rest > 0 && !blocks_.empty() && rest >= counted(blocks_.back())) {
        rest -= counted(blocks_.back());
        auto last = std::prev(blocks_.end());
        // Erasing a list node invalidates iterators to it, so the cursor has to leave first.
        if (cursor_ == last) cursor_ = blocks_.end();
        blocks_.erase(last);
    }
    if (!circular) cursor_ = blocks_.begin();
    if (rest > 0 && !blocks_.empty()) {
        PcmBlock& b = blocks_.back();
        // Less than the block counts: its last `rest` bytes go.
        b.data.erase(b.data.end() - static_cast<std::ptrdiff_t>(rest), b.data.end());
        // A circular block may have been read beyond the cut: size 100, index 90, cut 30 gives
        // size and index 70.
        b.readIndex = std::min<std::uint32_t>(b.readIndex, b.data.size());
    }
}

bool MemorySource::Append(const std::uint8_t* bytes, std::uint32_t count, std::int64_t pad) {
    const bool cut = pad < 0;
    if (cut) {
        // INT64_MIN has no positive counterpart, so INT64_MAX stands in and empties the list.
        Cut(pad == INT64_MIN ? INT64_MAX : -pad);
        pad = 0;
    }
    if (cut && count == 0) return true;
    const std::int64_t total = static_cast<std::int64_t>(count) + pad;
    if (total > kMaxSoundBytes - static_cast<std::int64_t>(buffer_.dataBytes)) return false;
    PcmBlock block;
    block.data.assign(static_cast<std::size_t>(total), SilenceByte(buffer_.format));
    // With null bytes, the count bytes stay silence.
    if (bytes && count > 0) std::memcpy(block.data.data() + pad, bytes, count);
    const bool wasEmpty = blocks_.empty();
    blocks_.push_back(std::move(block));
    // An empty list had its cursor at the end, where Read would find no data.
    if (wasEmpty) cursor_ = blocks_.begin();
    buffer_.dataBytes += static_cast<std::uint32_t>(total);
    return true;
}

std::vector<std::uint32_t> MemorySource::BlockLengths() {
    BusyGuard guard(buffer_.busy);
    std::vector<std::uint32_t> lengths;
    for (const PcmBlock& b : blocks_) lengths.push_back(static_cast<std::uint32_t>(b.data.size()));
    return lengths;
}
