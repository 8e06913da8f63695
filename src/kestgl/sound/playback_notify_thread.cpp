/*
 * Wakes on the position events of one sound buffer, refills the ring of a streaming buffer and
 * posts time messages for the cues reached. Each entry pairs a buffer offset with an event and the
 * data positions that fall on it; a streaming buffer's first kStreamChunks entries are its chunk
 * ends, and their index tells Run which wakes need a refill. Cues are entered first, then
 * ApplyPositions hands the entries to the device, then the thread runs. Run copies the events once
 * at its start, so the entries must stay as they are until it has stopped.
 */
#include "sound/playback_notify_thread.h"

#include <algorithm>

#include "host/host.h"
#include "host/log.h"
#include "win32/message.h"

PlaybackNotifyThread::PlaybackNotifyThread(StreamRing& watched)
    : ring(watched), buffer(&watched.Buffer()) {
    // The chunk size is read here, so the buffer's layout must be set before this object is made.
    // With chunks of 4096 bytes the entries lie at 4095, 8191 and so on to 32767, the last byte of
    // each chunk.
    if (!buffer->streaming) return;
    for (int i = 0; i < kStreamChunks; i++) {
        NotifyEntry e;
        e.position = buffer->chunkBytes * static_cast<std::uint32_t>(i + 1) - 1;
        e.event = kern::createEvent(false, false);
        entries.push_back(std::move(e));
    }
}

// The thread waits on these events, so it must have ended before they are closed.
PlaybackNotifyThread::~PlaybackNotifyThread() {
    Stop();
    for (NotifyEntry& e : entries) kern::closeHandle(e.event);
}

void PlaybackNotifyThread::AddEntry(std::uint32_t position, std::int64_t cue, bool isEnd) {
    NotifyEntry e;
    e.position = position;
    e.cues.push_back(cue);
    e.endIndex = isEnd ? 0 : -1;
    e.event = kern::createEvent(false, false);
    entries.push_back(std::move(e));
}

// Data positions fold onto the ring: in one of 32768 bytes, 40000 lands at offset 7232. Cues of
// the same offset share one entry and so one event, which may be that of a chunk end. An empty
// buffer is refused, as the remainder would divide by zero.
void PlaybackNotifyThread::AddCue(std::int64_t dataPos, bool isEnd) {
    if (buffer->dsBytes == 0) return;
    // A position before the data (the end cue of an empty buffer) wraps as
    // an unsigned offset would.
    const std::uint32_t pos = static_cast<std::uint32_t>(dataPos) % buffer->dsBytes;
    for (NotifyEntry& e : entries) {
        if (e.position != pos) continue;
        e.cues.push_back(dataPos);
        if (isEnd) e.endIndex = static_cast<int>(e.cues.size()) - 1;
        return;
    }
    AddEntry(pos, dataPos, isEnd);
}

// A streaming buffer only notes the word to post, copied now, so timeWParam must be set before
// this call. Otherwise the last data byte becomes an ordinary cue, not marked as the end, so that
// OnCue posts it like the others.
void PlaybackNotifyThread::AddEndCue() {
    if (buffer->streaming) {
        buffer->endWParam = timeWParam;
    } else {
        AddCue(static_cast<std::int64_t>(buffer->dataBytes) - 1, false);
    }
}

bool PlaybackNotifyThread::ApplyPositions() {
    if (!buffer->dsBuffer) return false;
    ds::Notify* notify = nullptr;
    if (kern::failed(kern::queryAs(buffer->dsBuffer, &notify))) return false;
    // The entries at the front are the ones kept, so the chunk ends of a ring are watched even
    // when cues have to be left out.
    const std::size_t watched = std::min<std::size_t>(entries.size(), kMaxWatchedEntries);
    if (watched < entries.size()) {
        hostLog(kLogError, "Too many sound cue positions: %u of %u are watched.\n",
                static_cast<unsigned>(watched), static_cast<unsigned>(entries.size()));
    }
    std::vector<ds::PositionNotify> positions;
    positions.reserve(watched);
    for (std::size_t i = 0; i < watched; i++) {
        positions.push_back({entries[i].position, entries[i].event});
    }
    const kern::Result r = notify->setNotificationPositions(
        static_cast<std::uint32_t>(positions.size()), positions.data());
    notify->release();
    return kern::succeeded(r);
}

// Chunk entries lose their cues but keep their places at the front, where Run and
// SetEndCuePosition expect them. A streaming end cue survives alone in its entry; other entries go
// with their events. The thread must be stopped, since it may be waiting on a handle closed here.
void PlaybackNotifyThread::ClearCues() {
    if (!buffer->dsBuffer) return;
    std::vector<NotifyEntry> kept;
    for (std::size_t i = 0; i < entries.size(); i++) {
        NotifyEntry& e = entries[i];
        const bool chunk = buffer->streaming && i < kStreamChunks;
        const bool holdsEnd = buffer->streaming && e.endIndex >= 0;
        if (chunk || holdsEnd) {
            if (holdsEnd) {
                const std::int64_t endCue = e.cues[static_cast<std::size_t>(e.endIndex)];
                e.cues.assign(1, endCue);
                e.endIndex = 0;
            } else {
                e.cues.clear();
            }
            kept.push_back(std::move(e));
        } else {
            kern::closeHandle(e.event);
        }
    }
    entries = std::move(kept);
    buffer->endWParam = 0;
}

void PlaybackNotifyThread::SetEndCuePosition(std::int64_t dataPos) {
    for (std::size_t i = 0; i < entries.size(); i++) {
        NotifyEntry& e = entries[i];
        if (e.endIndex < 0) continue;
        // The cue leaves its entry for the one of its new buffer position:
        // left where the ring was empty, it would end the data early.
        e.cues.erase(e.cues.begin() + e.endIndex);
        e.endIndex = -1;
        const bool chunk = buffer->streaming && i < kStreamChunks;
        // An entry with no cue left is dropped, but a chunk end stays even when empty: the ring
        // still needs its refill, and removing it would shift the chunk indices.
        if (e.cues.empty() && !chunk) {
            kern::closeHandle(e.event);
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // An end cue moved from 9999 to 39999 in a ring of 32768 bytes goes to offset 7231. The
        // loop cannot go on after this, because the erase and AddCue may have moved the entries
        // that `e` and `i` refer to.
        AddCue(dataPos, true);
        return;
    }
}

void PlaybackNotifyThread::OnCue(unsigned i) {
    if (i >= entries.size()) return;
    const NotifyEntry& e = entries[i];
    const SoundPost& post = buffer->post;
    if (!buffer->streaming) {
        // Cues that share the offset each get their own message.
        for (std::size_t k = 0; k < e.cues.size(); k++) {
            win::postMessage(post.window, post.time, timeWParam, 0);
        }
        return;
    }
    // The played count first follows any end it has reached (the end cue
    // wakes the thread for that alone); then a cue fires when the byte at
    // its ring offset played as its data position, on whichever pass.
    FollowPlayed();
    const std::int64_t played = ring.PlayedPositionAt(e.position);
    // When the ring cannot tell which pass was heard, no cue is posted.
    if (played < 0) return;
    for (std::size_t k = 0; k < e.cues.size(); k++) {
        // If offset 7232 of a 32768-byte ring holds cues 7232 and 40000, the second pass plays
        // 40000 and only that cue is posted. The end cue is left out here because the end handling
        // answers for it.
        if (static_cast<int>(k) != e.endIndex && e.cues[k] == played) {
            win::postMessage(post.window, post.time, timeWParam, 0);
        }
    }
}

void PlaybackNotifyThread::PostCuesBefore(std::int64_t dataPos) const {
    const SoundPost& post = buffer->post;
    // The same cap as in ApplyPositions, so a cue whose event is not watched is not posted from
    // here either.
    const std::size_t watched = std::min<std::size_t>(entries.size(), kMaxWatchedEntries);
    for (std::size_t i = 0; i < watched; i++) {
        const NotifyEntry& e = entries[i];
        for (std::size_t k = 0; k < e.cues.size(); k++) {
            if (static_cast<int>(k) != e.endIndex && e.cues[k] >= 0 && e.cues[k] < dataPos) {
                win::postMessage(post.window, post.time, timeWParam, 0);
            }
        }
    }
}

// movedTo stays at -1 unless the ring reports a move, so the usual call posts no cues.
void PlaybackNotifyThread::FollowPlayed() {
    std::int64_t movedTo = -1;
    ring.GetPlayedBytes(&movedTo);
    if (movedTo >= 0) PostCuesBefore(movedTo);
}

std::uint32_t PlaybackNotifyThread::Run() {
    BusyFlag::OnNotificationThread();
    const unsigned n =
        static_cast<unsigned>(std::min<std::size_t>(entries.size(), kMaxWatchedEntries));
    // Event indices below k are chunk ends; those from k up to n carry cues only.
    const unsigned k = buffer->streaming ? std::min<unsigned>(kStreamChunks, n) : 0;
    std::vector<kern::Handle> events;
    for (unsigned i = 0; i < n; i++) events.push_back(entries[i].event);
    // The wait has no time limit and the flag is read only between waits, so clearing it ends the
    // loop only once something wakes the thread.
    while (running.load()) {
        const std::uint32_t r = kern::waitForObjectsOrMessages(
            n, events.data(), false, kern::WAIT_FOREVER, kern::QUEUE_ALL_INPUT);
        // The subtraction is unsigned, so a failed wait's result comes out far above n and reaches
        // the last branch.
        const std::uint32_t i = r - kern::WAIT_OBJECT;
        if (i < k) {
            // The refill comes before the played count is followed. When it fails, the error is
            // reported first and the data is then ended.
            if (!ring.StreamUpdate()) {
                ring.ReportReadError();
                ring.OnEnd();
            } else {
                // The end cue marks the end of the data the buffer was made
                // with; the end of a follow-on file is found by the played
                // count within a chunk.
                FollowPlayed();
            }
            // A cue on the last byte of a chunk has no event of its own, so it is served here
            // after the refill.
            if (!entries[i].cues.empty()) OnCue(i);
        } else if (i < n) {
            OnCue(i);
        } else if (i == n) {
            TakeQueuedMessages();
        } else {
            kern::sleep(10);  // a failed wait: try again, without spinning
        }
    }
    return 0;
}
