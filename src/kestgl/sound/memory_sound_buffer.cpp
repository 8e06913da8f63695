#include "sound/memory_sound_buffer.h"

#include <algorithm>
#include <cstring>

#include "host/host.h"
#include "host/log.h"
#include "sound/playback_notify_thread.h"

MemorySoundBuffer::MemorySoundBuffer(bool registerWithDevice)
    : SoundBuffer(SourceKind::None, registerWithDevice), cursor(blocks.end()) {}

MemorySoundBuffer::MemorySoundBuffer(const MemorySoundBuffer& source)
    : SoundBuffer(source), cursor(blocks.end()) {
    BusyGuard guard(source.busy, source.BusySleep());
    const bool circular = Circular();
    for (const PcmBlock& b : source.blocks) {
        PcmBlock copy;
        const std::uint32_t from =
            circular ? 0 : std::min<std::uint32_t>(b.readIndex, b.data.size());
        copy.data.assign(b.data.begin() + from, b.data.end());
        blocks.push_back(std::move(copy));
    }
    cursor = blocks.begin();
}

MemorySoundBuffer::~MemorySoundBuffer() {
    Shutdown();
    Close();
}

SoundBuffer* MemorySoundBuffer::Copy() const { return new MemorySoundBuffer(*this); }

std::uint32_t MemorySoundBuffer::GetPlayedBytes() {
    // A LINEAR buffer's played part is gone.
    return Circular() ? SoundBuffer::GetPlayedBytes() : 0;
}

bool MemorySoundBuffer::Open(const char*) { return false; }
bool MemorySoundBuffer::OpenNext(const char*) { return false; }
bool MemorySoundBuffer::CheckCompatible(const char*) { return false; }

int MemorySoundBuffer::Read(std::uint8_t* dest, std::uint32_t n) {
    std::uint32_t copied = 0;
    while (n > 0 && cursor != blocks.end()) {
        PcmBlock& b = *cursor;
        const auto length = static_cast<std::uint32_t>(b.data.size());
        if (b.readIndex < length) {
            const std::uint32_t k = std::min(length - b.readIndex, n);
            std::memcpy(dest, b.data.data() + b.readIndex, k);
            b.readIndex += k;
            if (!Circular()) dataBytes -= std::min(k, dataBytes.load());
            dest += k;
            n -= k;
            copied += k;
        } else if (Circular()) {
            b.readIndex = 0;
            ++cursor;
        } else {
            cursor = blocks.erase(cursor);
        }
    }
    return static_cast<int>(copied);
}

bool MemorySoundBuffer::Close() {
    BusyGuard guard(busy, BusySleep());
    blocks.clear();
    cursor = blocks.end();
    dataBytes = 0;
    return true;
}

bool MemorySoundBuffer::Rewind() {
    BusyGuard guard(busy, BusySleep());
    if (!Circular()) return Close();
    for (PcmBlock& b : blocks) b.readIndex = 0;
    cursor = blocks.begin();
    return true;
}

bool MemorySoundBuffer::Seek(std::int64_t offset) {
    BusyGuard guard(busy, BusySleep());
    if (offset < 0 || blocks.empty() || offset > static_cast<std::int64_t>(dataBytes)) {
        return false;
    }
    for (PcmBlock& b : blocks) b.readIndex = 0;
    std::int64_t rest = offset;
    auto it = blocks.begin();
    while (it != blocks.end() && rest >= static_cast<std::int64_t>(it->data.size())) {
        // The very end of the data lands at the end of the last block.
        if (std::next(it) == blocks.end() && rest == static_cast<std::int64_t>(it->data.size())) {
            break;
        }
        rest -= static_cast<std::int64_t>(it->data.size());
        it = Circular() ? std::next(it) : blocks.erase(it);
    }
    if (it == blocks.end()) {
        cursor = Circular() ? blocks.end() : blocks.begin();
        return false;
    }
    it->readIndex = static_cast<std::uint32_t>(rest);
    cursor = it;
    if (!Circular()) {
        // What is left to play: the landing block's rest and what follows.
        std::int64_t left = 0;
        for (const PcmBlock& b : blocks)
            left += static_cast<std::int64_t>(b.data.size()) - b.readIndex;
        dataBytes = static_cast<std::uint32_t>(left);
    }
    return true;
}

bool MemorySoundBuffer::SetFormat(int channels, int bits, int rate, int mode) {
    if (!ValidPcmParameters(channels, bits, rate)) {
        Host().HostLog(kLogError, "Error in setting sound parameters\n");
        return false;
    }
    // Any mode with the circular bit plays again and again; 0 makes no
    // memory sound of it (the natives give only the two modes).
    SetKind((mode & kAsSndCircular) ? SourceKind::MemoryCircular
            : mode != 0             ? SourceKind::MemoryLinear
                                    : SourceKind::None);
    cursor = blocks.begin();
    SetPcmFormat(PcmFormat(channels, bits, static_cast<std::uint32_t>(rate)));
    const std::uint32_t align = format.blockAlign;
    const std::uint32_t perChunk = align * static_cast<std::uint32_t>(rate) / 32;
    chunkBytes = perChunk - perChunk % align;
    return true;
}

void MemorySoundBuffer::Cut(std::int64_t bytes) {
    if (static_cast<std::int64_t>(dataBytes) <= bytes) {
        blocks.clear();
        cursor = blocks.end();
        dataBytes = 0;
        return;
    }
    dataBytes -= static_cast<std::uint32_t>(bytes);
    std::int64_t rest = bytes;
    const bool circular = Circular();
    // What a block counts in dataBytes: its unread bytes (LINEAR) or all of
    // them (CIRCULAR).
    auto counted = [circular](const PcmBlock& b) {
        return static_cast<std::int64_t>(b.data.size()) - (circular ? 0 : b.readIndex);
    };
    while (rest > 0 && !blocks.empty() && rest >= counted(blocks.back())) {
        rest -= counted(blocks.back());
        auto last = std::prev(blocks.end());
        if (cursor == last) cursor = blocks.end();
        blocks.erase(last);
    }
    if (!circular) cursor = blocks.begin();
    if (rest > 0 && !blocks.empty()) {
        PcmBlock& b = blocks.back();
        b.data.resize(b.data.size() - static_cast<std::size_t>(rest));
        b.readIndex = std::min<std::uint32_t>(b.readIndex, b.data.size());
    }
}

bool MemorySoundBuffer::AppendData(const std::uint8_t* bytes, std::uint32_t count,
                                   std::int64_t pad) {
    {
        BusyGuard guard(busy, BusySleep());
        if (Circular() && IsPlaying()) return false;
        const bool cut = pad < 0;
        if (cut) {
            Cut(pad == INT64_MIN ? INT64_MAX : -pad);
            pad = 0;
        }
        if (!cut || count > 0) {
            const std::int64_t total = static_cast<std::int64_t>(count) + pad;
            if (total > kMaxSoundBytes - static_cast<std::int64_t>(dataBytes)) return false;
            PcmBlock block;
            block.data.assign(static_cast<std::size_t>(total), SilenceByte(format));
            if (bytes && count > 0) std::memcpy(block.data.data() + pad, bytes, count);
            const bool wasEmpty = blocks.empty();
            blocks.push_back(std::move(block));
            if (wasEmpty) cursor = blocks.begin();
            dataBytes += static_cast<std::uint32_t>(total);
        }
    }
    if (Circular()) FollowChangedData();
    return true;
}

void MemorySoundBuffer::FollowChangedData() {
    // Outside `busy`: the thread is stopped while its cues change.
    if (!notifyThread || !dsBuffer) return;
    notifyThread->Stop();
    notifyThread->SetEndCuePosition(static_cast<std::int64_t>(dataBytes) - 1);
    notifyThread->ApplyPositions();
    notifyThread->Start();
    // The ring holds what the data was before (silence, for a buffer made
    // empty): it is filled again from the played position.
    SetPosition(GetPlayedBytes(), kAsSndBegin);
}

std::vector<std::uint32_t> MemorySoundBuffer::BlockLengths() {
    BusyGuard guard(busy, BusySleep());
    std::vector<std::uint32_t> lengths;
    for (const PcmBlock& b : blocks) lengths.push_back(static_cast<std::uint32_t>(b.data.size()));
    return lengths;
}
