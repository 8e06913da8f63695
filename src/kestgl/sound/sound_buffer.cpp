#include "sound/sound_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "sound/playback_notify_thread.h"
#include "sound/sound_device.h"
#include "sound/sound_levels.h"
#include "sound/sound_state.h"
#include "win32/message.h"

namespace {

bool deviceEnabled() { return !gSoundDevice || gSoundDevice->enabled; }

ds::Device* device() { return gSoundDevice ? gSoundDevice->directSound : nullptr; }

void releaseInterface(kern::Unknown* p) {
    if (p) p->release();
}

}  // namespace

SoundBuffer::SoundBuffer(SourceKind k, bool registerWithDevice)
    : NotifiedBuffer(SoundPost::Current()), DeviceSound(), kind(k) {
    registered = registerWithDevice ? 1 : 0;
    gLiveSoundBuffers.insert(this);
    if (registered && gSoundDevice) gSoundDevice->Register(this);
}

SoundBuffer::SoundBuffer(const SoundBuffer& source)
    : NotifiedBuffer(source.post), DeviceSound(), kind(source.kind) {
    BusyGuard guard(source.busy, source.BusySleep());
    if (!source.streaming && source.dsBuffer && device()) {
        ds::Buffer* duplicate = nullptr;
        if (kern::succeeded(device()->duplicateSoundBuffer(source.dsBuffer, &duplicate))) {
            dsBuffer = duplicate;
        }
        if (dsBuffer && source.ds3dBuffer && kern::failed(kern::queryAs(dsBuffer, &ds3dBuffer))) {
            ds3dBuffer = nullptr;
        }
    }
    dsBytes = source.dsBytes;
    format = source.format;
    hasFormat = source.hasFormat;
    name = source.name;
    nextName = source.nextName;
    dataBytes = source.dataBytes.load();
    nextBytes = source.nextBytes.load();
    nextPending = source.nextPending.load();
    stopAtEnd = source.stopAtEnd.load();
    chunkBytes = source.chunkBytes;
    coneOutsideVolume = source.coneOutsideVolume;
    streaming = source.streaming;
    loop = source.loop.load();
    registered = source.registered;
    gLiveSoundBuffers.insert(this);
    if (registered && gSoundDevice) gSoundDevice->Register(this);
}

SoundBuffer::~SoundBuffer() {
    // The kinds have shut down already; this covers a kind that made no
    // thread.
    Shutdown();
    if (gSoundDevice) gSoundDevice->Unregister(this);
    gLiveSoundBuffers.erase(this);
    ReleaseDeviceBuffer();
}

void SoundBuffer::Shutdown() {
    if (dsBuffer) Stop();
    delete notifyThread;
    notifyThread = nullptr;
}

void SoundBuffer::SetPcmFormat(const ds::WaveFormat& f) {
    format = f;
    format.extraSize = 0;
    hasFormat = true;
}

void SoundBuffer::ReleaseDeviceBuffer() {
    releaseInterface(ds3dBuffer);
    ds3dBuffer = nullptr;
    releaseInterface(dsBuffer);
    dsBuffer = nullptr;
}

std::uint32_t SoundBuffer::BusySleep() const {
    return notifyThread && notifyThread->IsCurrentThread() ? BusyFlag::kThreadSleepMs
                                                           : BusyFlag::kMachineSleepMs;
}

std::int64_t SoundBuffer::FadeBytes() const { return hasFormat ? FadeLength(format) : -1; }

std::string SoundBuffer::Name() {
    BusyGuard guard(busy, BusySleep());
    return name;
}

void SoundBuffer::ReportCorrupt(const std::string& sourceName) {
    {
        BusyGuard guard(busy, BusySleep());
        corruptReport = sourceName;
    }
    win::postMessage(post.window, post.error, PostWord(this), 0);
}

std::string SoundBuffer::TakeCorruptReport() {
    BusyGuard guard(busy, BusySleep());
    std::string report;
    report.swap(corruptReport);
    return report;
}

bool SoundBuffer::OffsetInLock(const std::uint8_t* p, std::uint32_t* offset) const {
    for (int i = 0; i < 2; i++) {
        if (lockPiece[i] && p >= lockPiece[i] && p < lockPiece[i] + lockLength[i]) {
            *offset = lockOffset[i] + static_cast<std::uint32_t>(p - lockPiece[i]);
            return true;
        }
    }
    return false;
}

// ---- the common source operations

std::uint32_t SoundBuffer::GetPlayedBytes() {
    if (!dsBuffer) return 0;
    bool ended = false;
    {
        BusyGuard guard(busy, BusySleep());
        std::uint32_t c = 0;
        if (kern::succeeded(dsBuffer->getCurrentPosition(&c, nullptr))) {
            CountPlayed(c);
            lastCursor = c;
        }
        ended = FollowPassEnds();
    }
    if (ended) OnEnd();
    return std::min(playedBytes.load(), dataBytes.load());
}

bool SoundBuffer::FollowPassEnds() {
    if (!streaming || !HasDataEnd()) return false;
    while (endCount_ > 0 && static_cast<std::int64_t>(playedBytes) >= ends_[0].position) {
        const DataEnd e = ends_[0];
        if (e.follow == EndFollow::Silence || (e.follow == EndFollow::Loop && !loop)) {
            // An empty sound that loops has no end to reach; one sought to
            // its very end, and not playing, stays there until it plays.
            if (e.position == 0 && loop) return false;
            if (playedBytes == e.position && !IsPlaying()) return false;
            stopAtEnd = 1;
            return true;
        }
        // The ring goes on: count on in the follow-on file or the next pass.
        ends_[0] = ends_[1];
        endCount_--;
        playedBytes = static_cast<std::uint32_t>(playedBytes - e.position);
        if (jump_.valid) jump_.at -= e.position;
        lastPassBytes_ = e.position;
        if (e.follow == EndFollow::Next) {
            dataBytes = nextBytes.load();
            nextBytes = 0;
            if (!nextName) nextPending = 0;
            continue;
        }
        // Once, however many passes of a very short loop went by.
        if (endWParam) win::postMessage(post.window, post.time, endWParam, 0);
        AlignNewPass(e);
        return false;
    }
    return false;
}

void SoundBuffer::AlignNewPass(const DataEnd& e) {
    std::uint32_t c = 0;
    if (!dsBuffer || dsBytes == 0 || chunkBytes == 0 ||
        kern::failed(dsBuffer->getCurrentPosition(&c, nullptr))) {
        return;
    }
    CountPlayed(c);
    lastCursor = c;
    const std::int64_t pass = e.position;
    if (pass <= 0) return;
    const std::int64_t ring = dsBytes, chunk = chunkBytes;
    // What the refills wrote after the end, in the order it plays (a whole
    // ring of it when the next chunk to refill is the end's).
    std::int64_t written = (static_cast<std::int64_t>(writeOffset) - e.offset + ring) % ring;
    std::int64_t at = playedBytes;
    if (written < at) written += ring;
    std::vector<std::uint8_t> bytes;
    std::int64_t from = 0, sourceAt = 0;
    if (at + 2 * chunk <= written && written <= pass && readPos_ == written) {
        // The ring holds the pass from `at` on: copied, nothing read again.
        bytes.resize(static_cast<std::size_t>(written - at));
        void* p1 = nullptr;
        void* p2 = nullptr;
        std::uint32_t l1 = 0, l2 = 0;
        const auto first = static_cast<std::uint32_t>((e.offset + at) % ring);
        if (kern::failed(dsBuffer->lock(first, static_cast<std::uint32_t>(bytes.size()), &p1, &l1,
                                        &p2, &l2, 0))) {
            return;
        }
        if (l1) std::memcpy(bytes.data(), p1, l1);
        if (l2) std::memcpy(bytes.data() + l1, p2, std::min<std::size_t>(l2, bytes.size() - l1));
        dsBuffer->unlock(p1, l1, p2, l2);
        from = at;
        sourceAt = written;
    } else {
        // A pass shorter than the ring (or a ring all but played): the pass
        // is read again from its start, up to a ring after the chunk that
        // plays, noting its end where the bytes will lie.
        at %= pass;
        playedBytes = static_cast<std::uint32_t>(at);
        if (!RewindSource()) return;
        endCount_ = 0;
        sourceAt = at / chunk * chunk + ring;
        bytes.resize(static_cast<std::size_t>(sourceAt));
        PcmRun run;
        run.Add(bytes.data(), static_cast<std::uint32_t>(ring));
        run.Add(bytes.data() + ring, static_cast<std::uint32_t>(sourceAt - ring));
        for (int i = 0; i < 2; i++) {
            lockPiece[i] = run.piece[i];
            lockLength[i] = run.length[i];
            lockOffset[i] = 0;
        }
        const std::int64_t got = ReadInto(run, 0);
        if (got >= 0 && got < run.Total()) EndInRun(run, static_cast<std::uint32_t>(got));
        lockPiece[0] = lockPiece[1] = nullptr;
        if (got < 0) return;
    }
    const auto shift = static_cast<std::uint32_t>(((c - at) % ring + ring) % ring);
    const std::int64_t now = MoveToPassPlaces(bytes, from, shift);
    if (now < 0) return;
    // The rest of what the ring holds, in its places.
    const std::int64_t held = from + static_cast<std::int64_t>(bytes.size());
    WritePassBytes(bytes, from, now, held, 0);
    // The ring ends a chunk before the one that plays, as after a refill;
    // what was read past a chunk's start is read again from the carry.
    const std::int64_t top = now / chunk * chunk + ring;
    const std::int64_t cut = std::max(now, sourceAt / chunk * chunk);
    if (cut < sourceAt) {
        carry_.assign(bytes.begin() + (cut - from), bytes.end());
        readPos_ -= sourceAt - cut;
    }
    writeOffset = static_cast<std::uint32_t>(cut % ring);
    if (cut < top) {
        FillRange(static_cast<std::uint32_t>(cut % ring), static_cast<std::uint32_t>(top - cut));
        writeOffset = static_cast<std::uint32_t>(top % ring);
    }
    std::uint32_t cursor = 0;
    if (kern::succeeded(dsBuffer->getCurrentPosition(&cursor, nullptr))) {
        CountPlayed(cursor);
        lastCursor = cursor;
    }
    // Bytes played before the move played where the ring held the pass
    // before (the cursor's old place, `shift` further on): no cue met them.
    jump_ = {true, true, now, static_cast<std::uint32_t>((now + shift) % ring)};
    if (notifyThread && shift != 0) notifyThread->PostCuesBefore(now);
}

std::int64_t SoundBuffer::MoveToPassPlaces(const std::vector<std::uint8_t>& bytes,
                                           std::int64_t from, std::uint32_t shift) {
    const std::uint32_t ring = dsBytes, chunk = chunkBytes;
    const std::int64_t held = from + static_cast<std::int64_t>(bytes.size());
    std::int64_t now = playedBytes;
    std::uint32_t targets[2] = {0, 0};
    int moves = 0;
    if (shift == 0) {
        moves = 0;
    } else if (shift >= chunk && ring - shift >= chunk) {
        moves = 1;
    } else {
        targets[0] = (shift + ring / 2) % ring;
        moves = 2;
    }
    for (int m = 0; m < moves; m++) {
        const std::uint32_t target = targets[m];
        for (int tries = 0;; tries++) {
            std::uint32_t c = 0;
            if (kern::failed(dsBuffer->getCurrentPosition(&c, nullptr))) return -1;
            CountPlayed(c);
            lastCursor = c;
            const std::int64_t at = playedBytes;
            if (at < from || at + chunk > held) return -1;
            // A chunk at the new place: the old place is at least a chunk
            // away from it either way round, so it plays on meanwhile.
            if (!WritePassBytes(bytes, from, at, at + chunk, target)) return -1;
            if (kern::failed(dsBuffer->getCurrentPosition(&c, nullptr))) return -1;
            CountPlayed(c);
            lastCursor = c;
            now = playedBytes;
            // Moved within the first half of the chunk written, or written
            // again from where the cursor has got to.
            if (now - at >= chunk / 2 && tries < 2) continue;
            const auto cursor = static_cast<std::uint32_t>((now + target) % ring);
            if (kern::failed(dsBuffer->setCurrentPosition(cursor))) return -1;
            lastCursor = cursor;
            break;
        }
    }
    return now;
}

bool SoundBuffer::WritePassBytes(const std::vector<std::uint8_t>& bytes, std::int64_t from,
                                 std::int64_t begin, std::int64_t end, std::uint32_t shift) {
    const std::int64_t held = from + static_cast<std::int64_t>(bytes.size());
    begin = std::max(begin, from);
    end = std::min(end, held);
    if (end <= begin) return true;
    void* p1 = nullptr;
    void* p2 = nullptr;
    std::uint32_t l1 = 0, l2 = 0;
    const auto at = static_cast<std::uint32_t>((begin + shift) % dsBytes);
    if (kern::failed(
            dsBuffer->lock(at, static_cast<std::uint32_t>(end - begin), &p1, &l1, &p2, &l2, 0))) {
        return false;
    }
    const std::uint8_t* src = bytes.data() + (begin - from);
    if (l1) std::memcpy(p1, src, l1);
    if (l2) std::memcpy(p2, src + l1, l2);
    dsBuffer->unlock(p1, l1, p2, l2);
    return true;
}

std::int64_t SoundBuffer::PlayedPositionAt(std::uint32_t offset) {
    if (!dsBuffer || !streaming || dsBytes == 0) return -1;
    BusyGuard guard(busy, BusySleep());
    const std::int64_t ring = dsBytes;
    // How many bytes before the cursor `from` the byte at `offset` played:
    // 1 to a whole ring.
    const auto back = [&](std::uint32_t from) {
        return ((static_cast<std::int64_t>(from) - offset - 1) % ring + ring) % ring + 1;
    };
    const std::int64_t p = playedBytes;
    const std::int64_t dist = back(lastCursor);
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

void SoundBuffer::ForgetPlayed(std::int64_t at) {
    jump_ = {true, false, at, 0};
    lastPassBytes_ = -1;
}

int SoundBuffer::ReadSource(std::uint8_t* dest, std::uint32_t n) {
    if (drained_) return 0;
    const auto kept = static_cast<std::uint32_t>(std::min<std::size_t>(n, carry_.size()));
    if (kept > 0) {
        std::memcpy(dest, carry_.data(), kept);
        carry_.erase(carry_.begin(), carry_.begin() + kept);
        readPos_ += kept;
        if (kept == n) return static_cast<int>(kept);
    }
    const int got = Read(dest + kept, n - kept);
    if (got < 0) return got;
    readPos_ += got;
    return static_cast<int>(kept) + got;
}

void SoundBuffer::SourceMoved(std::int64_t at) {
    readPos_ = at;
    carry_.clear();
    drained_ = false;
}

bool SoundBuffer::RewindSource() {
    if (!Rewind()) return false;
    SourceMoved(0);
    return true;
}

bool SoundBuffer::SeekSource(std::int64_t offset) {
    if (!Seek(offset)) return false;
    SourceMoved(offset);
    return true;
}

bool SoundBuffer::OpenNextSource(const char* file) {
    if (!OpenNext(file)) return false;
    SourceMoved(0);
    return true;
}

std::uint32_t SoundBuffer::GetLengthMs() {
    if (!hasFormat) return 0;
    const std::int64_t ms = MsFromBytes(dataBytes);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(ms, 0, UINT32_MAX));
}

void SoundBuffer::CountPlayed(std::uint32_t c) {
    if (!streaming) {
        playedBytes = c;
        return;
    }
    const std::int64_t last = lastCursor;
    std::int64_t delta = static_cast<std::int64_t>(c) - last;
    if (last - static_cast<std::int64_t>(c) > static_cast<std::int64_t>(dsBytes / 2)) {
        delta += dsBytes;
    }
    const std::int64_t played = static_cast<std::int64_t>(playedBytes) + delta;
    playedBytes = static_cast<std::uint32_t>(std::clamp<std::int64_t>(played, 0, UINT32_MAX));
}

// ---- the device buffer

bool SoundBuffer::Get3DInterface(std::uint32_t flags) {
    if (!(flags & kSound3DFlags)) return true;
    releaseInterface(ds3dBuffer);
    ds3dBuffer = nullptr;
    if (kern::failed(kern::queryAs(dsBuffer, &ds3dBuffer))) {
        ReleaseDeviceBuffer();
        return false;
    }
    return true;
}

bool SoundBuffer::CreateStatic(std::uint32_t flags) {
    if (!device() || !hasFormat) return false;
    delete notifyThread;
    notifyThread = nullptr;
    ReleaseDeviceBuffer();
    dsBytes = dataBytes;
    streaming = 0;
    const ds::BufferDesc desc{sizeof(ds::BufferDesc), flags | ds::BUF_STATIC, dsBytes, 0, &format};
    if (kern::failed(device()->createSoundBuffer(&desc, &dsBuffer, nullptr))) {
        dsBuffer = nullptr;
        return false;
    }
    return Get3DInterface(flags);
}

bool SoundBuffer::CreateStreaming(std::uint32_t flags) {
    if (!device() || !hasFormat || chunkBytes == 0) return false;
    const std::int64_t bytes = static_cast<std::int64_t>(chunkBytes) * kStreamChunks;
    if (bytes > ds::BUFFER_BYTES_MAX) return false;
    delete notifyThread;
    notifyThread = nullptr;
    ReleaseDeviceBuffer();
    dsBytes = static_cast<std::uint32_t>(bytes);
    streaming = 1;
    const ds::BufferDesc desc{sizeof(ds::BufferDesc), flags | ds::BUF_LOC_SOFTWARE, dsBytes, 0,
                              &format};
    if (kern::failed(device()->createSoundBuffer(&desc, &dsBuffer, nullptr))) {
        dsBuffer = nullptr;
        return false;
    }
    if (!Get3DInterface(flags)) return false;
    notifyThread = new PlaybackNotifyThread(this);
    if (kind != SourceKind::MemoryLinear && kind != SourceKind::Script) {
        notifyThread->AddCue(static_cast<std::int64_t>(dataBytes) - 1, true);
    }
    if (!notifyThread->ApplyPositions()) return false;
    return notifyThread->Start();
}

bool SoundBuffer::Play(bool loopIt) {
    shouldPlay = 1;
    if (!dsBuffer) return false;
    // While the device is paused, the resume starts it with the loop flag
    // it had.
    if (!deviceEnabled()) return false;
    loop = loopIt ? 1 : 0;
    if (streaming) {
        BusyGuard guard(busy, BusySleep());
        ContinueAtDataEnd();
    }
    const std::uint32_t flags = streaming || loopIt ? ds::PLAY_LOOPING : 0;
    return kern::succeeded(dsBuffer->play(0, 0, flags));
}

bool SoundBuffer::Stop() {
    shouldPlay = 0;
    if (!dsBuffer) return false;
    std::uint32_t status = 0;
    if (kern::failed(dsBuffer->getStatus(&status)) || !(status & ds::STATUS_PLAYING)) return true;
    return kern::succeeded(dsBuffer->stop());
}

bool SoundBuffer::Restart() {
    if (!dsBuffer) return false;
    if (kern::failed(dsBuffer->setCurrentPosition(0))) return false;
    if (!streaming) return true;
    BusyGuard guard(busy, BusySleep());
    lastCursor = 0;
    writeOffset = 0;
    playedBytes = 0;
    ForgetPlayed(0);
    if (!RewindSource()) return false;
    return Fill(0, dsBytes);
}

std::int64_t SoundBuffer::ReadInto(const PcmRun& run, std::uint32_t from) {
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

void SoundBuffer::PostNext() { win::postMessage(post.window, post.next, PostWord(owner), 0); }

void SoundBuffer::NoteDataEnd(const PcmRun& run, std::uint32_t at, EndFollow follow,
                              std::int64_t position) {
    if (!HasDataEnd()) return;
    // The current data's end, and after a switch the follow-on's: further
    // ends are those of passes that the alignment of the next writes again.
    if (endCount_ > 1 || (endCount_ == 1 && ends_[0].follow != EndFollow::Next)) return;
    for (int i = 0; i < run.count; i++) {
        if (at < run.length[i]) {
            std::uint32_t offset = 0;
            if (OffsetInLock(run.piece[i] + at, &offset)) {
                ends_[endCount_++] = {offset, position, follow};
            }
            return;
        }
        at -= run.length[i];
    }
}

void SoundBuffer::EndInRun(const PcmRun& run, std::uint32_t at) {
    const std::uint32_t total = run.Total();
    const std::uint8_t silence = SilenceByte(format);
    const std::uint32_t fade = static_cast<std::uint32_t>(std::max<std::int64_t>(FadeBytes(), 0));
    // A switch fades the new file in once what follows it is written.
    std::uint32_t fadeInAt = 0, fadeInBytes = 0;
    while (at < total) {
        const std::int64_t end = readPos_;
        if (nextPending && nextName) {
            FadeOut(run, at, std::min(fade, at), format);
            const std::string next = *nextName;
            nextName.reset();
            if (!OpenNextSource(next.c_str())) {
                // The follow-on file cannot be read: the data ends here.
                nextPending = 0;
                nextBytes = 0;
                stopAtEnd = 1;
                NoteDataEnd(run, at, EndFollow::Silence, end);
                run.Fill(at, total - at, silence);
                corruptReport = next;
                win::postMessage(post.window, post.error, PostWord(this), 0);
                break;
            }
            NoteDataEnd(run, at, EndFollow::Next, end);
            PostNext();
            fadeInAt = at;
            fadeInBytes = std::min(fade, total - at);
            const std::int64_t got = ReadInto(run, at);
            at += got < 0 ? 0 : static_cast<std::uint32_t>(got);
            continue;
        }
        // A loop reads its data again right after its end: no silence
        // between the passes.
        if (streaming && loop && HasDataEnd() && end > 0 && RewindSource()) {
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
    FadeIn(run, fadeInAt, fadeInBytes, format);
}

bool SoundBuffer::Fill(std::uint32_t offset, std::uint32_t count) {
    if (!dsBuffer) return false;
    if (count == 0) return true;
    BusyGuard guard(busy, BusySleep());
    // Every fill reads from a new place of the source.
    endCount_ = 0;
    return FillRange(offset, count);
}

bool SoundBuffer::FillRange(std::uint32_t offset, std::uint32_t count) {
    if (count == 0) return true;
    void* p1 = nullptr;
    void* p2 = nullptr;
    std::uint32_t l1 = 0;
    std::uint32_t l2 = 0;
    if (kern::failed(dsBuffer->lock(offset, count, &p1, &l1, &p2, &l2, 0))) return false;
    PcmRun run;
    run.Add(static_cast<std::uint8_t*>(p1), l1);
    run.Add(static_cast<std::uint8_t*>(p2), l2);
    lockPiece[0] = static_cast<std::uint8_t*>(p1);
    lockLength[0] = l1;
    lockOffset[0] = offset;
    lockPiece[1] = static_cast<std::uint8_t*>(p2);
    lockLength[1] = l2;
    lockOffset[1] = 0;
    const std::int64_t got = ReadInto(run, 0);
    if (got >= 0 && got < run.Total()) EndInRun(run, static_cast<std::uint32_t>(got));
    lockPiece[0] = lockPiece[1] = nullptr;
    dsBuffer->unlock(p1, l1, p2, l2);
    return got >= 0;
}

bool SoundBuffer::StreamUpdate() {
    if (!dsBuffer) return false;
    std::uint32_t status = 0;
    if (kern::failed(dsBuffer->getStatus(&status)) || !(status & ds::STATUS_PLAYING)) return true;
    BusyGuard guard(busy, BusySleep());
    std::uint32_t c = 0;
    if (kern::succeeded(dsBuffer->getCurrentPosition(&c, nullptr))) {
        CountPlayed(c);
        lastCursor = c;
    } else {
        c = 1;
    }
    const std::uint32_t at = writeOffset;
    // The chunk to refill is the one playing: not yet.
    if (at < c && c < at + chunkBytes) return true;
    void* p = nullptr;
    std::uint32_t n = 0;
    if (kern::failed(dsBuffer->lock(at, chunkBytes, &p, &n, nullptr, nullptr, 0))) return false;
    auto* chunk = static_cast<std::uint8_t*>(p);
    lockPiece[0] = chunk;
    lockLength[0] = n;
    lockOffset[0] = at;
    const int got = ReadSource(chunk, n);
    if (got < 0) {
        lockPiece[0] = nullptr;
        dsBuffer->unlock(p, n, nullptr, 0);
        return false;
    }
    const std::uint32_t read = std::min<std::uint32_t>(static_cast<std::uint32_t>(got), n);
    if (read < n) {
        // The fade-out may reach back into the bytes before the chunk (at the
        // ring's start, the ring's last bytes).
        const std::int64_t fade = std::max<std::int64_t>(FadeBytes(), 0);
        std::uint32_t lead = 0;
        if (nextPending && nextName && fade > read) {
            lead = static_cast<std::uint32_t>(
                std::min<std::int64_t>(fade - read, static_cast<std::int64_t>(dsBytes) - n));
        }
        void* q1 = nullptr;
        void* q2 = nullptr;
        std::uint32_t m1 = 0;
        std::uint32_t m2 = 0;
        if (lead > 0 && kern::failed(dsBuffer->lock((at + dsBytes - lead) % dsBytes, lead, &q1, &m1,
                                                    &q2, &m2, 0))) {
            lead = 0;
            q1 = q2 = nullptr;
            m1 = m2 = 0;
        }
        PcmRun run;
        run.Add(static_cast<std::uint8_t*>(q1), m1);
        run.Add(static_cast<std::uint8_t*>(q2), m2);
        run.Add(chunk, n);
        EndInRun(run, lead + read);
        if (lead > 0) dsBuffer->unlock(q1, m1, q2, m2);
    }
    lockPiece[0] = nullptr;
    dsBuffer->unlock(p, n, nullptr, 0);
    writeOffset = dsBytes ? (at + n) % dsBytes : 0;
    return true;
}

void SoundBuffer::RewindAndRefill() {
    if (!dsBuffer || !streaming || kern::failed(dsBuffer->setCurrentPosition(0))) return;
    BusyGuard guard(busy, BusySleep());
    lastCursor = 0;
    writeOffset = 0;
    playedBytes = 0;
    ForgetPlayed(0);
    if (RewindSource()) Fill(0, dsBytes);
}

void SoundBuffer::OnEnd() {
    if (!loop && stopAtEnd) {
        shouldPlay = 0;
        std::uint32_t status = 0;
        if (dsBuffer && kern::succeeded(dsBuffer->getStatus(&status)) &&
            (status & ds::STATUS_PLAYING)) {
            dsBuffer->stop();
        }
    }
    if (endWParam) win::postMessage(post.window, post.time, endWParam, 0);
    if (stopAtEnd) RewindAndRefill();
}

void SoundBuffer::QueueNext(const char* nextFile) {
    if (!nextFile) return;
    BusyGuard guard(busy, BusySleep());
    nextName = nextFile;
    stopAtEnd = 0;
    nextPending = 1;
    // No refill would read the current data's end again: a seek, a short
    // rest or a loop put it in the ring already, with silence or the next
    // pass after it.
    ContinueAtDataEnd();
}

void SoundBuffer::ContinueAtDataEnd() {
    if (!dsBuffer || !streaming || dsBytes == 0) return;
    // A switch written stays; the end after it is the follow-on's.
    int i = 0;
    while (i < endCount_ && ends_[i].follow == EndFollow::Next) i++;
    if (i == endCount_) return;
    const DataEnd e = ends_[i];
    // Silence gives way to a queued file or the next pass of a loop, the
    // next pass to a queued file, or, when the loop is left, to silence.
    const bool switching = nextPending && nextName;
    const bool joining = loop && HasDataEnd() && e.follow == EndFollow::Silence && e.position > 0;
    const bool leaving = !loop && e.follow == EndFollow::Loop;
    if (!switching && !joining && !leaving) return;
    std::uint32_t cursor = 0;
    if (kern::failed(dsBuffer->getCurrentPosition(&cursor, nullptr))) return;
    const auto ahead = [&](std::uint32_t p) {
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(p) + dsBytes - cursor) %
                                          dsBytes);
    };
    // The ring holds unplayed bytes from the cursor up to the next chunk to
    // refill; all of it when the two meet.
    std::uint32_t written = ahead(writeOffset);
    if (written == 0) written = dsBytes;
    const std::uint32_t end = e.offset;
    const std::uint32_t toEnd = ahead(end);
    // Played already, or not written yet (the next refill switches there).
    if (toEnd >= written) return;
    const std::uint32_t fade = static_cast<std::uint32_t>(std::max<std::int64_t>(FadeBytes(), 0));
    const std::uint32_t lead = std::min(fade, toEnd);
    void* p1 = nullptr;
    void* p2 = nullptr;
    std::uint32_t l1 = 0;
    std::uint32_t l2 = 0;
    const std::uint32_t from = (end + dsBytes - lead) % dsBytes;
    if (kern::failed(dsBuffer->lock(from, lead + written - toEnd, &p1, &l1, &p2, &l2, 0))) return;
    PcmRun run;
    run.Add(static_cast<std::uint8_t*>(p1), l1);
    run.Add(static_cast<std::uint8_t*>(p2), l2);
    lockPiece[0] = static_cast<std::uint8_t*>(p1);
    lockLength[0] = l1;
    lockOffset[0] = from;
    lockPiece[1] = static_cast<std::uint8_t*>(p2);
    lockLength[1] = l2;
    lockOffset[1] = 0;
    // What the ring held after the end is written again from there.
    endCount_ = i;
    readPos_ = e.position;
    EndInRun(run, lead);
    lockPiece[0] = lockPiece[1] = nullptr;
    dsBuffer->unlock(p1, l1, p2, l2);
}

void SoundBuffer::CancelNext() {
    BusyGuard guard(busy, BusySleep());
    if (!nextName) return;  // reached already: the switch stands
    nextName.reset();
    nextPending = 0;
    nextBytes = 0;
    stopAtEnd = 1;
}

bool SoundBuffer::SetPosition(std::int64_t x, int origin) {
    if (!dsBuffer || !hasFormat || dsBytes == 0) return false;
    const std::int64_t data = dataBytes;
    const std::int64_t magnitude = x < 0 ? (x == INT64_MIN ? INT64_MAX : -x) : x;
    std::int64_t b = 0;
    switch (origin) {
        case kAsSndBegin: b = std::min(magnitude, data); break;
        case kAsSndCurrent:
            b = std::clamp<std::int64_t>(static_cast<std::int64_t>(GetPlayedBytes()) + x, 0,
                                         dataBytes.load());
            break;
        case kAsSndEnd: b = std::max<std::int64_t>(0, data - magnitude); break;
        default:
            if (x < 0) return false;
            b = std::min(x, data);
            break;
    }
    const bool wasPlaying = IsPlaying();
    if (wasPlaying) {
        shouldPlay = 0;
        dsBuffer->stop();
    }
    const auto d = static_cast<std::uint32_t>(b % dsBytes);
    if (streaming && chunkBytes > 0) {
        BusyGuard guard(busy, BusySleep());
        const std::uint32_t f = d % chunkBytes;
        if (!SeekSource(b - b % chunkBytes)) {
            RewindAndRefill();
            return false;
        }
        playedBytes = static_cast<std::uint32_t>(b);
        ForgetPlayed(b);
        lastCursor = d;
        writeOffset = d - f;
        if (!Fill(d - f, dsBytes)) return false;
        // An MP3 seek lands on a frame, so the source's end can be a little
        // off the count the seek gave: the data ends neither before the
        // place sought nor after its length.
        if (endCount_ > 0) ends_[0].position = std::clamp<std::int64_t>(ends_[0].position, b, data);
    }
    dsBuffer->setCurrentPosition(d);
    if (wasPlaying) {
        shouldPlay = 1;
        if (deviceEnabled()) dsBuffer->play(0, 0, streaming || loop ? ds::PLAY_LOOPING : 0);
    }
    return true;
}

bool SoundBuffer::SetConeOutsideVolume(int v) {
    if (!dsBuffer || !ds3dBuffer) return false;
    coneOutsideVolume = std::clamp(v, 0, 100);
    const int master = gSoundDevice ? gSoundDevice->masterVolume : 100;
    const int value = ConeOutsideAttenuation(master, coneOutsideVolume);
    return kern::succeeded(ds3dBuffer->setConeOutsideVolume(value, ds::APPLY_DEFERRED));
}

bool SoundBuffer::SetFrequency(int hz) {
    if (!dsBuffer) return false;
    const auto rate =
        static_cast<std::uint32_t>(std::clamp<int>(hz, ds::FREQUENCY_MIN, ds::FREQUENCY_MAX));
    if (kern::failed(dsBuffer->setFrequency(rate))) return false;
    BusyGuard guard(busy, BusySleep());
    format.samplesPerSec = rate;
    format.avgBytesPerSec = static_cast<std::uint32_t>(format.blockAlign) * rate;
    return true;
}

int SoundBuffer::GetFrequency() const {
    return dsBuffer ? static_cast<int>(format.samplesPerSec) : 0;
}

bool SoundBuffer::IsPlaying() const {
    std::uint32_t status = 0;
    return dsBuffer && kern::succeeded(dsBuffer->getStatus(&status)) &&
           (status & ds::STATUS_PLAYING);
}

void SoundBuffer::Set3DMode(bool on) {
    if (!ds3dBuffer) return;
    ds3dBuffer->setMode(on ? ds::MODE_3D_NORMAL : ds::MODE_3D_DISABLE, ds::APPLY_IMMEDIATE);
}

void SoundBuffer::PauseForDevice() {
    if (!shouldPlay) return;
    Stop();
    shouldPlay = 1;  // the resume starts it again
}

void SoundBuffer::ResumeForDevice() {
    if (shouldPlay) Play(loop != 0);
}

void SoundBuffer::FollowMasterVolume() {
    if (owner) owner->FollowMasterVolume();
}

void SoundBuffer::FollowListener(const Session* listenerSession) {
    if (owner) owner->FollowListener(listenerSession);
}
