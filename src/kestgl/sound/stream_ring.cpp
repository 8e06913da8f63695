#include "sound/stream_ring.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sound/ring_cursor.h"
#include "win32/message.h"

void StreamRing::SetSource(PcmSource* source, FileSource* file) { source_.Set(source, file); }

SoundName StreamRing::Name() {
    BusyGuard guard(buffer_.busy);
    return SwitchesAhead() > 0 ? played_.name : SourceFile().name;
}

std::uint32_t StreamRing::PlayedDurationMs() {
    BusyGuard guard(buffer_.busy);
    return SwitchesAhead() > 0 ? played_.durationMs : SourceFile().durationMs;
}

StreamRing::RingFile StreamRing::SourceFile() const {
    const FileSource* file = source_.File();
    if (!file) return {};
    return {file->Name(), file->DataBytes(), file->DurationMs(), file->Mark()};
}

void StreamRing::ReportReadError() {
    BusyGuard guard(buffer_.busy);
    // What follows the lost bytes is not played in their place: the sound
    // ends there, as at the end of its data.
    nextName_.reset();
    replay_.clear();
    buffer_.stopAtEnd = 1;
    const FileSource* file = source_.File();
    PostCorrupt(file ? file->Name().given : std::string());
}

void StreamRing::ReportCorrupt(const std::string& sourceName) {
    BusyGuard guard(buffer_.busy);
    PostCorrupt(sourceName);
}

void StreamRing::PostCorrupt(const std::string& sourceName) {
    // Reports posted before the handler takes the name are one line.
    corruptReport_ = sourceName;
    win::postMessage(buffer_.post.window, buffer_.post.error, word_, 0);
}

std::string StreamRing::TakeCorruptReport() {
    BusyGuard guard(buffer_.busy);
    std::string report;
    report.swap(corruptReport_);
    return report;
}

// ---- the played count

std::uint32_t StreamRing::GetPlayedBytes(std::int64_t* movedTo) {
    BufferShared& b = buffer_;
    *movedTo = -1;
    // A LINEAR buffer's played part is gone.
    if (b.kind == SourceKind::MemoryLinear || !b.dsBuffer) return 0;
    bool ended = false;
    {
        BusyGuard guard(b.busy);
        std::uint32_t c = 0;
        FollowCursor(b, &c);
        ended = FollowPassEnds(movedTo);
    }
    if (ended) OnEnd();
    return std::min(b.playedBytes.load(), b.dataBytes.load());
}

bool StreamRing::FollowPassEnds(std::int64_t* movedTo) {
    BufferShared& b = buffer_;
    if (!b.streaming || !HasDataEnd()) return false;
    while (endCount_ > 0 && static_cast<std::int64_t>(b.playedBytes) >= ends_[0].position) {
        const DataEnd e = ends_[0];
        if (e.follow == EndFollow::Silence || (e.follow == EndFollow::Loop && !b.loop)) {
            // An empty sound that loops has no end to reach; one sought to
            // its very end, and not playing, stays there until it plays.
            if (e.position == 0 && b.loop) return false;
            if (b.playedBytes == e.position && !b.IsPlaying()) return false;
            b.stopAtEnd = 1;
            return true;
        }
        // The ring goes on: count on in the follow-on file or the next pass.
        ends_[0] = ends_[1];
        endCount_--;
        b.playedBytes = static_cast<std::uint32_t>(b.playedBytes - e.position);
        if (jump_.valid) jump_.at -= e.position;
        lastPassBytes_ = e.position;
        if (e.follow == EndFollow::Next) {
            played_ = e.next;
            b.dataBytes = e.next.bytes;
            continue;
        }
        // Once, however many passes of a very short loop went by.
        if (b.endWParam) win::postMessage(b.post.window, b.post.time, b.endWParam, 0);
        AlignNewPass(e, movedTo);
        return false;
    }
    return false;
}

std::int64_t StreamRing::PlayedPositionAt(std::uint32_t offset) {
    BufferShared& b = buffer_;
    if (!b.dsBuffer || !b.streaming || b.dsBytes == 0) return -1;
    BusyGuard guard(b.busy);
    const std::int64_t ring = b.dsBytes;
    // How many bytes before the cursor `from` the byte at `offset` played:
    // 1 to a whole ring.
    const auto back = [&](std::uint32_t from) {
        return ((static_cast<std::int64_t>(from) - offset - 1) % ring + ring) % ring + 1;
    };
    const std::int64_t p = b.playedBytes;
    const std::int64_t dist = back(b.lastCursor);
    std::int64_t at = 0;
    if (!jump_.valid || dist <= p - jump_.at) {
        at = p - dist;
    } else if (jump_.history) {
        at = jump_.at - back(jump_.from);
    } else {
        return -1;
    }
    if (at < 0) at = lastPassBytes_ >= 0 ? at + lastPassBytes_ : -1;
    return at;
}

void StreamRing::ForgetPlayed(std::int64_t at) {
    jump_ = {true, false, at, 0};
    lastPassBytes_ = -1;
}

// ---- refills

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
        const std::int64_t end = source_.Position();
        if (HasFollowOn()) {
            FadeOut(run, at, std::min(fade, at), b.format);
            bool announce = false;
            const SoundName next = TakeFollowOn(&announce);
            // The first switch ahead of the played count leaves the file
            // it is in.
            if (SwitchesAhead() == 0) played_ = SourceFile();
            if (!source_.OpenNext(next, b)) {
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
            const std::int64_t got = source_.ReadInto(run, at);
            at += got < 0 ? 0 : static_cast<std::uint32_t>(got);
            continue;
        }
        // A loop reads its data again right after its end: no silence
        // between the passes.
        if (b.streaming && b.loop && HasDataEnd() && end > 0 && source_.Rewind()) {
            const std::int64_t got = source_.ReadInto(run, at);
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
        if (HasDataEnd()) source_.Drain();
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
    b.NoteLock(run, offset);
    const std::int64_t got = source_.ReadInto(run, 0);
    if (got >= 0 && got < run.Total()) EndInRun(run, static_cast<std::uint32_t>(got));
    b.ForgetLock();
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
    if (!FollowCursor(b, &c)) c = 1;
    const std::uint32_t at = b.writeOffset;
    // The chunk to refill is the one playing: not yet.
    if (at < c && c < at + b.chunkBytes) return true;
    void* p = nullptr;
    std::uint32_t n = 0;
    if (kern::failed(b.dsBuffer->lock(at, b.chunkBytes, &p, &n, nullptr, nullptr, 0))) return false;
    auto* chunk = static_cast<std::uint8_t*>(p);
    PcmRun chunkRun;
    chunkRun.Add(chunk, n);
    b.NoteLock(chunkRun, at);
    const int got = source_.Read(chunk, n);
    if (got < 0) {
        b.ForgetLock();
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
    b.ForgetLock();
    b.dsBuffer->unlock(p, n, nullptr, 0);
    b.writeOffset = b.dsBytes ? (at + n) % b.dsBytes : 0;
    return true;
}

// ---- loops: the next pass in its places

void StreamRing::AlignNewPass(const DataEnd& e, std::int64_t* movedTo) {
    BufferShared& b = buffer_;
    std::uint32_t c = 0;
    if (!b.dsBuffer || b.dsBytes == 0 || b.chunkBytes == 0 || !FollowCursor(b, &c)) return;
    const std::int64_t pass = e.position;
    if (pass <= 0) return;
    const std::int64_t ring = b.dsBytes, chunk = b.chunkBytes;
    // What the refills wrote after the end, in the order it plays (a whole
    // ring of it when the next chunk to refill is the end's).
    std::int64_t written = (static_cast<std::int64_t>(b.writeOffset) - e.offset + ring) % ring;
    std::int64_t at = b.playedBytes;
    if (written < at) written += ring;
    std::vector<std::uint8_t> bytes;
    std::int64_t from = 0, sourceAt = 0;
    if (at + 2 * chunk <= written && written <= pass && source_.Position() == written) {
        // The ring holds the pass from `at` on: copied, nothing read again.
        bytes.resize(static_cast<std::size_t>(written - at));
        void* p1 = nullptr;
        void* p2 = nullptr;
        std::uint32_t l1 = 0, l2 = 0;
        const auto first = static_cast<std::uint32_t>((e.offset + at) % ring);
        if (kern::failed(b.dsBuffer->lock(first, static_cast<std::uint32_t>(bytes.size()), &p1, &l1,
                                          &p2, &l2, 0))) {
            return;
        }
        if (l1) std::memcpy(bytes.data(), p1, l1);
        if (l2) std::memcpy(bytes.data() + l1, p2, std::min<std::size_t>(l2, bytes.size() - l1));
        b.dsBuffer->unlock(p1, l1, p2, l2);
        from = at;
        sourceAt = written;
    } else {
        // A pass shorter than the ring (or a ring all but played): the pass
        // is read again from its start, up to a ring after the chunk that
        // plays, noting its end where the bytes will lie.
        at %= pass;
        b.playedBytes = static_cast<std::uint32_t>(at);
        if (!source_.Rewind()) return;
        endCount_ = 0;
        sourceAt = at / chunk * chunk + ring;
        bytes.resize(static_cast<std::size_t>(sourceAt));
        PcmRun run;
        run.Add(bytes.data(), static_cast<std::uint32_t>(ring));
        run.Add(bytes.data() + ring, static_cast<std::uint32_t>(sourceAt - ring));
        b.NoteLock(run, 0);
        const std::int64_t got = source_.ReadInto(run, 0);
        if (got >= 0 && got < run.Total()) EndInRun(run, static_cast<std::uint32_t>(got));
        b.ForgetLock();
        if (got < 0) return;
    }
    const auto shift = static_cast<std::uint32_t>(((c - at) % ring + ring) % ring);
    const std::int64_t now = MoveToPassPlaces(b, bytes, from, shift);
    if (now < 0) return;
    // The rest of what the ring holds, in its places.
    const std::int64_t held = from + static_cast<std::int64_t>(bytes.size());
    WritePassBytes(b, bytes, from, now, held, 0);
    // The ring ends a chunk before the one that plays, as after a refill;
    // what was read past a chunk's start is read again from the carry.
    const std::int64_t top = now / chunk * chunk + ring;
    const std::int64_t cut = std::max(now, sourceAt / chunk * chunk);
    if (cut < sourceAt) source_.Unread(bytes.data() + (cut - from), bytes.data() + bytes.size());
    b.writeOffset = static_cast<std::uint32_t>(cut % ring);
    if (cut < top) {
        FillRange(static_cast<std::uint32_t>(cut % ring), static_cast<std::uint32_t>(top - cut));
        b.writeOffset = static_cast<std::uint32_t>(top % ring);
    }
    std::uint32_t cursor = 0;
    FollowCursor(b, &cursor);
    // Bytes played before the move played where the ring held the pass
    // before (the cursor's old place, `shift` further on): no cue met them.
    jump_ = {true, true, now, static_cast<std::uint32_t>((now + shift) % ring)};
    if (shift != 0) *movedTo = now;
}

// ---- the start, the end and seeks

bool StreamRing::FillFromStart() {
    BufferShared& b = buffer_;
    BusyGuard guard(b.busy);
    if (!ReturnToPlayedFile(true)) return false;
    b.lastCursor = 0;
    b.writeOffset = 0;
    b.playedBytes = 0;
    ForgetPlayed(0);
    if (!source_.Rewind()) return false;
    return Fill(0, b.dsBytes);
}

bool StreamRing::RewindAndRefill() { return Rewind(true); }

bool StreamRing::Rewind(bool report) {
    BufferShared& b = buffer_;
    if (!b.dsBuffer || !b.streaming) return false;
    BusyGuard guard(b.busy);
    // Before the cursor moves: the ring plays on when the file cannot be
    // read again.
    if (!PlayedFileHolds(report) || !ReturnToPlayedFile(report)) return false;
    if (kern::failed(b.dsBuffer->setCurrentPosition(0))) return false;
    return FillFromStart();
}

void StreamRing::OnEnd() {
    BufferShared& b = buffer_;
    if (!b.loop && b.stopAtEnd) {
        b.shouldPlay = 0;
        if (b.IsPlaying()) b.dsBuffer->stop();
    }
    if (b.endWParam) win::postMessage(b.post.window, b.post.time, b.endWParam, 0);
    if (b.stopAtEnd && !Rewind(false)) {
        // Nothing to play again from the start: a looping sound ends too.
        b.shouldPlay = 0;
        if (b.IsPlaying()) b.dsBuffer->stop();
    }
}

bool StreamRing::SeekTo(std::int64_t at, std::int64_t data) {
    BufferShared& b = buffer_;
    BusyGuard guard(b.busy);
    const auto d = static_cast<std::uint32_t>(at % b.dsBytes);
    const std::uint32_t f = d % b.chunkBytes;
    if (!PlayedFileHolds(true) || !ReturnToPlayedFile(true)) return false;
    if (!source_.Seek(at - at % b.chunkBytes)) {
        RewindAndRefill();
        return false;
    }
    b.playedBytes = static_cast<std::uint32_t>(at);
    ForgetPlayed(at);
    b.lastCursor = d;
    b.writeOffset = d - f;
    if (!Fill(d - f, b.dsBytes)) return false;
    // An MP3 seek lands on a frame, so the source's end can be a little off
    // the count the seek gave: the data ends neither before the place sought
    // nor after its length.
    if (endCount_ > 0) ends_[0].position = std::clamp<std::int64_t>(ends_[0].position, at, data);
    return true;
}

// ---- follow-on files

void StreamRing::QueueNext(const SoundName& nextFile) {
    BufferShared& b = buffer_;
    if (nextFile.Empty()) return;
    BusyGuard guard(b.busy);
    nextName_ = nextFile;
    b.stopAtEnd = 0;
    // No refill would read the current data's end again: a seek, a short
    // rest or a loop put it in the ring already, with silence or the next
    // pass after it.
    ContinueAtDataEnd();
}

void StreamRing::CancelNext() {
    BufferShared& b = buffer_;
    BusyGuard guard(b.busy);
    if (!nextName_) return;  // reached already: the switch stands
    nextName_.reset();
    // Switches written before stand, and are written again after a seek.
    if (!replay_.empty()) return;
    b.stopAtEnd = 1;
}

void StreamRing::ContinueAtDataEnd() {
    BufferShared& b = buffer_;
    if (!b.dsBuffer || !b.streaming || b.dsBytes == 0) return;
    // A switch written stays; the end after it is the follow-on's.
    const int i = SwitchesAhead();
    if (i == endCount_) return;
    const DataEnd e = ends_[i];
    // Silence gives way to a queued file or the next pass of a loop, the
    // next pass to a queued file, or, when the loop is left, to silence.
    const bool switching = HasFollowOn();
    const bool joining = b.loop && HasDataEnd() && e.follow == EndFollow::Silence && e.position > 0;
    const bool leaving = !b.loop && e.follow == EndFollow::Loop;
    if (!switching && !joining && !leaving) return;
    std::uint32_t cursor = 0;
    if (kern::failed(b.dsBuffer->getCurrentPosition(&cursor, nullptr))) return;
    const auto ahead = [&](std::uint32_t p) {
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(p) + b.dsBytes - cursor) %
                                          b.dsBytes);
    };
    // The ring holds unplayed bytes from the cursor up to the next chunk to
    // refill; all of it when the two meet.
    std::uint32_t written = ahead(b.writeOffset);
    if (written == 0) written = b.dsBytes;
    const std::uint32_t end = e.offset;
    const std::uint32_t toEnd = ahead(end);
    // Played already, or not written yet (the next refill switches there).
    if (toEnd >= written) return;
    const std::uint32_t fade = static_cast<std::uint32_t>(std::max<std::int64_t>(b.FadeBytes(), 0));
    const std::uint32_t lead = std::min(fade, toEnd);
    void* p1 = nullptr;
    void* p2 = nullptr;
    std::uint32_t l1 = 0;
    std::uint32_t l2 = 0;
    const std::uint32_t from = (end + b.dsBytes - lead) % b.dsBytes;
    if (kern::failed(b.dsBuffer->lock(from, lead + written - toEnd, &p1, &l1, &p2, &l2, 0))) return;
    PcmRun run;
    run.Add(static_cast<std::uint8_t*>(p1), l1);
    run.Add(static_cast<std::uint8_t*>(p2), l2);
    b.NoteLock(run, from);
    // What the ring held after the end is written again from there.
    endCount_ = i;
    source_.SetPosition(e.position);
    EndInRun(run, lead);
    b.ForgetLock();
    b.dsBuffer->unlock(p1, l1, p2, l2);
}

bool StreamRing::HasFollowOn() const {
    return !replay_.empty() || nextName_.has_value();
}

bool StreamRing::FollowOnPending() {
    BusyGuard guard(buffer_.busy);
    return HasFollowOn() || SwitchesAhead() > 0;
}

SoundName StreamRing::TakeFollowOn(bool* announce) {
    *announce = replay_.empty();
    SoundName next;
    if (!replay_.empty()) {
        next = std::move(replay_.front());
        replay_.erase(replay_.begin());
    } else if (nextName_) {
        next = std::move(*nextName_);
        nextName_.reset();
    }
    return next;
}

int StreamRing::SwitchesAhead() const {
    int n = 0;
    while (n < endCount_ && ends_[n].follow == EndFollow::Next) n++;
    return n;
}

bool StreamRing::PlayedFileHolds(bool report) {
    FileSource* file = source_.File();
    if (!file) return true;
    const RingFile played = SwitchesAhead() > 0 ? played_ : SourceFile();
    if (played.name.Empty() || file->StillHolds(played.name, played.mark)) return true;
    // Cut short or rewritten in place (the sound holds it open, so it is
    // not gone): the ring and its cursor stay as they were.
    if (report) PostCorrupt(played.name.given);
    return false;
}

bool StreamRing::ReturnToPlayedFile(bool report) {
    BufferShared& b = buffer_;
    const int switches = SwitchesAhead();
    if (switches == 0) return true;
    FileSource* file = source_.File();
    if (!file || !file->OpenNext(played_.name, b.hasFormat ? &b.format : nullptr)) {
        if (report) PostCorrupt(played_.name.given);
        return false;
    }
    std::vector<SoundName> again;
    for (int i = 0; i < switches; i++) again.push_back(ends_[i].next.name);
    replay_.insert(replay_.begin(), again.begin(), again.end());
    endCount_ = 0;
    b.stopAtEnd = 0;
    source_.Moved(0);
    return true;
}
