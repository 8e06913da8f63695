// The refills of a stream ring (sound/stream_ring.h): the source read
// into the locked pieces of the device buffer, the ends of the data met on
// the way (a switch to the follow-on file, the next pass of a loop, or
// silence), and the play cursor that the played count follows. The rest
// of the ring, which calls these, is in stream_ring.cpp.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "sound/stream_ring.h"
#include "win32/message.h"

// ---- the play cursor

bool StreamRing::FollowCursor(std::uint32_t* c) {
    if (kern::failed(buffer_.dsBuffer->getCurrentPosition(c, nullptr))) return false;
    CountPlayed(*c);
    buffer_.lastCursor = *c;
    return true;
}

void StreamRing::CountPlayed(std::uint32_t c) {
    BufferShared& b = buffer_;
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

// ---- the source

int StreamRing::ReadSource(std::uint8_t* dest, std::uint32_t n) {
    if (drained_) return 0;
    const auto kept = static_cast<std::uint32_t>(std::min<std::size_t>(n, carry_.size()));
    if (kept > 0) {
        std::memcpy(dest, carry_.data(), kept);
        carry_.erase(carry_.begin(), carry_.begin() + kept);
        readPos_ += kept;
        if (kept == n) return static_cast<int>(kept);
    }
    const int got = source_->Read(dest + kept, n - kept);
    if (got < 0) return got;
    readPos_ += got;
    return static_cast<int>(kept) + got;
}

void StreamRing::SourceMoved(std::int64_t at) {
    readPos_ = at;
    carry_.clear();
    drained_ = false;
}

bool StreamRing::RewindSource() {
    if (!source_->Rewind()) return false;
    SourceMoved(0);
    return true;
}

bool StreamRing::SeekSource(std::int64_t offset) {
    if (!source_->Seek(offset)) return false;
    SourceMoved(offset);
    return true;
}

bool StreamRing::OpenNextSource(const SoundName& file) {
    BufferShared& b = buffer_;
    if (!file_ || !file_->OpenNext(file, b.hasFormat ? &b.format : nullptr)) return false;
    // The device buffer keeps its format (and any frequency set on it).
    if (!b.hasFormat && file_->HasFormat()) b.SetPcmFormat(file_->Format());
    SourceMoved(0);
    return true;
}

std::int64_t StreamRing::ReadInto(const PcmRun& run, std::uint32_t from) {
    std::int64_t total = 0;
    for (int i = 0; i < run.count; i++) {
        if (from >= run.length[i]) {
            from -= run.length[i];
            continue;
        }
        const std::uint32_t want = run.length[i] - from;
        const int got = ReadSource(run.piece[i] + from, want);
        if (got < 0) return -1;
        const std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(got), want);
        total += n;
        if (n < want) break;
        from = 0;
    }
    return total;
}

// ---- refills

void StreamRing::NoteLock(const PcmRun& run, std::uint32_t offset) {
    BufferShared& b = buffer_;
    for (int i = 0; i < 2; i++) {
        b.lockPiece[i] = run.piece[i];
        b.lockLength[i] = run.length[i];
        b.lockOffset[i] = i == 0 ? offset : 0;
    }
}

void StreamRing::ForgetLock() { buffer_.lockPiece[0] = buffer_.lockPiece[1] = nullptr; }

void StreamRing::PostNext() {
    win::postMessage(buffer_.post.window, buffer_.post.next, PostWord(buffer_.owner), 0);
}

void StreamRing::NoteDataEnd(const PcmRun& run, std::uint32_t at, EndFollow follow,
                             std::int64_t position, bool switched) {
    if (!HasDataEnd()) return;
    // The current data's end, and after a switch the follow-on's: further
    // ends are those of passes that the alignment of the next writes again.
    if (endCount_ > 1 || (endCount_ == 1 && ends_[0].follow != EndFollow::Next)) return;
    for (int i = 0; i < run.count; i++) {
        if (at < run.length[i]) {
            std::uint32_t offset = 0;
            if (buffer_.OffsetInLock(run.piece[i] + at, &offset)) {
                ends_[endCount_++] = {offset, position, follow,
                                      switched ? SourceFile() : RingFile{}};
            }
            return;
        }
        at -= run.length[i];
    }
}

void StreamRing::EndInRun(const PcmRun& run, std::uint32_t at) {
    BufferShared& b = buffer_;
    const std::uint32_t total = run.Total();
    const std::uint8_t silence = SilenceByte(b.format);
    const std::uint32_t fade = static_cast<std::uint32_t>(std::max<std::int64_t>(b.FadeBytes(), 0));
    // A switch fades the new file in once what follows it is written.
    std::uint32_t fadeInAt = 0, fadeInBytes = 0;
    while (at < total) {
        const std::int64_t end = readPos_;
        if (HasFollowOn()) {
            FadeOut(run, at, std::min(fade, at), b.format);
            bool announce = false;
            const SoundName next = TakeFollowOn(&announce);
            // The first switch ahead of the played count leaves the file
            // it is in.
            if (SwitchesAhead() == 0) played_ = SourceFile();
            if (!OpenNextSource(next)) {
                // The follow-on file cannot be read: the data ends here.
                replay_.clear();
                nextName_.reset();
                b.stopAtEnd = 1;
                NoteDataEnd(run, at, EndFollow::Silence, end);
                run.Fill(at, total - at, silence);
                PostCorrupt(next.given);
                break;
            }
            NoteDataEnd(run, at, EndFollow::Next, end, true);
            if (announce) PostNext();
            fadeInAt = at;
            fadeInBytes = std::min(fade, total - at);
            const std::int64_t got = ReadInto(run, at);
            at += got < 0 ? 0 : static_cast<std::uint32_t>(got);
            continue;
        }
        // A loop reads its data again right after its end: no silence
        // between the passes.
        if (b.streaming && b.loop && HasDataEnd() && end > 0 && RewindSource()) {
            const std::int64_t got = ReadInto(run, at);
            if (got > 0) {
                NoteDataEnd(run, at, EndFollow::Loop, end);
                at += static_cast<std::uint32_t>(got);
                continue;
            }
        }
        NoteDataEnd(run, at, EndFollow::Silence, end);
        run.Fill(at, total - at, silence);
        // Silence stands for the rest of the data, though a loop left may
        // have read on into its next pass.
        if (HasDataEnd()) drained_ = true;
        break;
    }
    FadeIn(run, fadeInAt, fadeInBytes, b.format);
}

bool StreamRing::Fill(std::uint32_t offset, std::uint32_t count) {
    if (!buffer_.dsBuffer) return false;
    if (count == 0) return true;
    BusyGuard guard(buffer_.busy);
    // Every fill reads from a new place of the source.
    endCount_ = 0;
    return FillRange(offset, count);
}

bool StreamRing::FillRange(std::uint32_t offset, std::uint32_t count) {
    BufferShared& b = buffer_;
    if (count == 0) return true;
    void* p1 = nullptr;
    void* p2 = nullptr;
    std::uint32_t l1 = 0;
    std::uint32_t l2 = 0;
    if (kern::failed(b.dsBuffer->lock(offset, count, &p1, &l1, &p2, &l2, 0))) return false;
    PcmRun run;
    run.Add(static_cast<std::uint8_t*>(p1), l1);
    run.Add(static_cast<std::uint8_t*>(p2), l2);
    NoteLock(run, offset);
    const std::int64_t got = ReadInto(run, 0);
    if (got >= 0 && got < run.Total()) EndInRun(run, static_cast<std::uint32_t>(got));
    ForgetLock();
    b.dsBuffer->unlock(p1, l1, p2, l2);
    return got >= 0;
}

bool StreamRing::StreamUpdate() {
    BufferShared& b = buffer_;
    if (!b.dsBuffer) return false;
    std::uint32_t status = 0;
    if (kern::failed(b.dsBuffer->getStatus(&status)) || !(status & ds::STATUS_PLAYING)) return true;
    BusyGuard guard(b.busy);
    std::uint32_t c = 0;
    if (!FollowCursor(&c)) c = 1;
    const std::uint32_t at = b.writeOffset;
    // The chunk to refill is the one playing: not yet.
    if (at < c && c < at + b.chunkBytes) return true;
    void* p = nullptr;
    std::uint32_t n = 0;
    if (kern::failed(b.dsBuffer->lock(at, b.chunkBytes, &p, &n, nullptr, nullptr, 0))) return false;
    auto* chunk = static_cast<std::uint8_t*>(p);
    PcmRun chunkRun;
    chunkRun.Add(chunk, n);
    NoteLock(chunkRun, at);
    const int got = ReadSource(chunk, n);
    if (got < 0) {
        ForgetLock();
        b.dsBuffer->unlock(p, n, nullptr, 0);
        return false;
    }
    const std::uint32_t read = std::min<std::uint32_t>(static_cast<std::uint32_t>(got), n);
    if (read < n) {
        // The fade-out may reach back into the bytes before the chunk (at the
        // ring's start, the ring's last bytes).
        const std::int64_t fade = std::max<std::int64_t>(b.FadeBytes(), 0);
        std::uint32_t lead = 0;
        if (HasFollowOn() && fade > read) {
            lead = static_cast<std::uint32_t>(
                std::min<std::int64_t>(fade - read, static_cast<std::int64_t>(b.dsBytes) - n));
        }
        void* q1 = nullptr;
        void* q2 = nullptr;
        std::uint32_t m1 = 0;
        std::uint32_t m2 = 0;
        if (lead > 0 && kern::failed(b.dsBuffer->lock((at + b.dsBytes - lead) % b.dsBytes, lead,
                                                      &q1, &m1, &q2, &m2, 0))) {
            lead = 0;
            q1 = q2 = nullptr;
            m1 = m2 = 0;
        }
        PcmRun run;
        run.Add(static_cast<std::uint8_t*>(q1), m1);
        run.Add(static_cast<std::uint8_t*>(q2), m2);
        run.Add(chunk, n);
        EndInRun(run, lead + read);
        if (lead > 0) b.dsBuffer->unlock(q1, m1, q2, m2);
    }
    ForgetLock();
    b.dsBuffer->unlock(p, n, nullptr, 0);
    b.writeOffset = b.dsBytes ? (at + n) % b.dsBytes : 0;
    return true;
}
