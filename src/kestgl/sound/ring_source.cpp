/*
 * Reads a sound's data for the ring while keeping count of the position reached. Carried bytes go
 * out before the source is asked for more, and a successful move of the source goes through Moved,
 * so that no carried byte or drained state outlives the data it belonged to.
 */
#include "sound/ring_source.h"

#include <algorithm>
#include <cstring>

int RingSource::Read(std::uint8_t* dest, std::uint32_t n) {
    if (drained_) return 0;
    const auto kept = static_cast<std::uint32_t>(std::min<std::size_t>(n, carry_.size()));
    if (kept > 0) {
        std::memcpy(dest, carry_.data(), kept);
        carry_.erase(carry_.begin(), carry_.begin() + kept);
        position_ += kept;
        if (kept == n) return static_cast<int>(kept);
    }
    // The source fills only what the carry left open: 300 carried bytes and n = 1000 ask it for
    // 700. On an error the carried bytes are already used up and counted.
    const int got = source_->Read(dest + kept, n - kept);
    if (got < 0) return got;
    position_ += got;
    return static_cast<int>(kept) + got;
}

std::int64_t RingSource::ReadInto(const PcmRun& run, std::uint32_t from) {
    std::int64_t total = 0;
    for (int i = 0; i < run.count; i++) {
        // `from` is used up across the pieces: with lengths 200 and 800 and from = 300, the first
        // is skipped and the second is read from byte 100.
        if (from >= run.length[i]) {
            from -= run.length[i];
            continue;
        }
        const std::uint32_t want = run.length[i] - from;
        const int got = Read(run.piece[i] + from, want);
        if (got < 0) return -1;
        const std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(got), want);
        total += n;
        if (n < want) break;
        from = 0;
    }
    return total;
}

void RingSource::Moved(std::int64_t at) {
    position_ = at;
    carry_.clear();
    drained_ = false;
}

bool RingSource::Rewind() {
    if (!source_->Rewind()) return false;
    Moved(0);
    return true;
}

bool RingSource::Seek(std::int64_t offset) {
    if (!source_->Seek(offset)) return false;
    Moved(offset);
    return true;
}

bool RingSource::OpenNext(const SoundName& name, BufferShared& buffer) {
    if (!file_ || !file_->OpenNext(name, buffer.hasFormat ? &buffer.format : nullptr)) return false;
    // The device buffer keeps its format (and any frequency set on it).
    if (!buffer.hasFormat && file_->HasFormat()) buffer.SetPcmFormat(file_->Format());
    Moved(0);
    return true;
}

void RingSource::Unread(const std::uint8_t* first, const std::uint8_t* last) {
    carry_.assign(first, last);
    position_ -= last - first;
}
