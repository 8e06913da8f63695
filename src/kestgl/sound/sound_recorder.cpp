/*
 * Records from the capture device into a looping buffer and hands finished chunks to a window's
 * thread as posted messages. Init, CreateBuffer and Start must come in that order. The device then
 * signals the event at each chunk's end, the notification thread runs OnChunk, and a chunk that
 * passes the level gate is copied into a free slot whose number travels in the message. The
 * receiver calls ClaimChunk and then ReleaseChunk, and the atomic slot states let the two threads
 * share the copies without a lock.
 */
#include "sound/sound_recorder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "host/host.h"
#include "host/log.h"
#include "kernel/com.h"
#include "sound/pcm.h"
#include "sound/sound_buffer.h"
#include "sound/sound_state.h"
#include "win32/message.h"

namespace {

template <class T>
void releaseInterface(T*& p) {
    if (p) p->release();
    p = nullptr;
}

}  // namespace

// ---- the notification thread

RecorderNotifyThread::RecorderNotifyThread(SoundRecorder* r) : recorder(r) {
    event = kern::createEvent(false, false);
}

RecorderNotifyThread::~RecorderNotifyThread() {
    // The thread waits on event and must have ended before the handle is closed.
    Stop();
    if (event) kern::closeHandle(event);
}

bool RecorderNotifyThread::SetPositions(ds::CaptureBuffer* buffer, std::uint32_t chunk, int count) {
    if (!buffer || !event || count <= 0) return false;
    ds::Notify* notify = nullptr;
    if (kern::failed(kern::queryAs(buffer, &notify))) return false;
    std::vector<ds::PositionNotify> entries(static_cast<std::size_t>(count));
    // With chunk 1000 and count 8 the positions are 999, 1999 and so on up to 7999, all signalling
    // the one event.
    for (int i = 0; i < count; i++) {
        // The last byte of every chunk.
        entries[i] = {chunk * static_cast<std::uint32_t>(i + 1) - 1, event};
    }
    const bool ok = kern::succeeded(
        notify->setNotificationPositions(static_cast<std::uint32_t>(count), entries.data()));
    notify->release();
    return ok;
}

std::uint32_t RecorderNotifyThread::Run() {
    while (running.load()) {
        const std::uint32_t r = kern::waitForObjectsOrMessages(1, &event, false, kern::WAIT_FOREVER,
                                                               kern::QUEUE_ALL_INPUT);
        if (r == kern::WAIT_OBJECT) {
            recorder->OnChunk();
        } else if (r == kern::WAIT_OBJECT + 1) {
            // A result one past the single handle stands for a queued message; once those are
            // taken the loop looks at running again.
            TakeQueuedMessages();
        } else {
            kern::sleep(10);  // a failed wait: try again, without spinning
        }
    }
    return 0;
}

// ---- the recorder

SoundRecorder::~SoundRecorder() { Release(); }

bool SoundRecorder::Init(int channels, int bits_, int rate, int level) {
    Release();
    kern::coInitialize(nullptr);
    void* made = nullptr;
    if (kern::failed(
            kern::coCreateInstance(ds::CLASS_CAPTURE_DEVICE, nullptr,
                                   kern::CONTEXT_INPROC_SERVER | kern::CONTEXT_INPROC_HANDLER,
                                   ds::CaptureDevice::IID, &made))) {
        hostLog(kLogError, "DirectX is not properly installed.\n");
        capture = nullptr;
        return false;
    }
    capture = static_cast<ds::CaptureDevice*>(made);
    if (kern::failed(capture->initialize(nullptr))) {
        releaseInterface(capture);
        return false;
    }
    // Bad parameters leave the device made but hasFormat false, so CreateBuffer refuses until a
    // later Init succeeds.
    if (!ValidPcmParameters(channels, bits_, rate)) {
        hostLog(kLogError, "Error in setting record parameters\n");
        return false;
    }
    format = PcmFormat(channels, bits_, static_cast<std::uint32_t>(rate));
    hasFormat = true;
    bits = bits_;
    const double l = std::clamp(level, 0, 100);
    readOffset = 0;
    // (level / 100)^4 times the square of the full-scale amplitude.
    const double fullScaleSquared = bits == 8 ? 16384.0 : 1073741824.0;
    // Level 50 in 8 bits gives 6250000 x 16384 x 1e-8 = 1024, a deviation of 32 around the mean;
    // level 0 gives 0, which opens the gate.
    levelThreshold = l * l * l * l * fullScaleSquared * 1e-8;
    return true;
}

bool SoundRecorder::CreateBuffer(std::int64_t chunk, int kind) {
    // A failure after the capture buffer is made leaves it in place, so another try needs Init
    // again first.
    if (!capture || !hasFormat || captureBuffer || notifyThread) return false;
    // Eight chunks make the capture buffer, eight more the copies.
    if (chunk < format.blockAlign || chunk * kCaptureChunks > ds::BUFFER_BYTES_MAX) return false;
    messageKind = kind;
    chunkBytes = static_cast<std::uint32_t>(chunk);
    bufferBytes = chunkBytes * kCaptureChunks;
    copies.reset(new (std::nothrow) std::uint8_t[std::size_t{chunkBytes} * kChunkCopies]);
    if (!copies) return false;
    for (auto& s : copyState) s.store(kCopyFree);
    nextCopy = 0;
    postWindow = gSoundHostWindow;
    postMessage = kind == gAsRecorderType ? gRecorderBufferMessage : gRecBufferMessage;
    // Never 0, and unique among the recorders a queued message can name.
    if (++gRecorderGeneration >= (1u << (32 - kChunkSlotBits))) gRecorderGeneration = 1;
    // It shares a 32-bit lParam with the slot number, in the bits above kChunkSlotBits, and lets
    // ClaimChunk tell this buffer's messages from older ones.
    generation = gRecorderGeneration;

    const ds::CaptureBufferDesc desc{sizeof(ds::CaptureBufferDesc), ds::CAPTURE_WAVE_MAPPED,
                                     bufferBytes, 0, &format};
    if (kern::failed(capture->createCaptureBuffer(&desc, &captureBuffer, nullptr))) {
        captureBuffer = nullptr;
        return false;
    }
    notifyThread = new RecorderNotifyThread(this);
    if (!notifyThread->SetPositions(captureBuffer, chunkBytes, kCaptureChunks)) return false;
    return notifyThread->Start();
}

bool SoundRecorder::Start() {
    if (!captureBuffer) return false;
    std::uint32_t status = 0;
    if (kern::succeeded(captureBuffer->getStatus(&status)) &&
        (status & ds::CAPTURE_STATUS_CAPTURING)) {
        return true;
    }
    return kern::succeeded(captureBuffer->start(ds::CAPTURE_START_LOOPING));
}

bool SoundRecorder::Stop() {
    if (!captureBuffer) return false;
    std::uint32_t status = 0;
    if (kern::failed(captureBuffer->getStatus(&status)) ||
        !(status & ds::CAPTURE_STATUS_CAPTURING)) {
        return true;
    }
    return kern::succeeded(captureBuffer->stop());
}

bool SoundRecorder::OnChunk() {
    if (!captureBuffer) return false;
    void* p = nullptr;
    std::uint32_t n = 0;
    // readOffset is a multiple of chunkBytes and bufferBytes is a whole number of chunks, so the
    // locked range never wraps and the second pointer can be null.
    if (kern::failed(captureBuffer->lock(readOffset, chunkBytes, &p, &n, nullptr, nullptr, 0))) {
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(p);
    if (PassesLevelGate(bytes, n)) Publish(bytes, n);
    captureBuffer->unlock(p, n, nullptr, 0);
    // A chunk held back by the gate still advances the offset; with eight chunks of 1000 it goes
    // from 7000 back to 0. A failed lock leaves it.
    readOffset = (readOffset + chunkBytes) % bufferBytes;
    return true;
}

void SoundRecorder::Publish(const std::uint8_t* bytes, std::uint32_t n) {
    for (unsigned i = 0; i < kChunkCopies; i++) {
        const unsigned slot = (nextCopy + i) % kChunkCopies;
        // A plain load is enough: nothing but this function takes a slot out of the free state.
        if (copyState[slot].load() != kCopyFree) continue;
        std::uint8_t* copy = copies.get() + std::size_t{slot} * chunkBytes;
        const std::uint32_t k = std::min(n, chunkBytes);
        std::memcpy(copy, bytes, k);
        std::memset(copy + k, SilenceByte(format), chunkBytes - k);
        // Marked before posting, since the receiver may claim the slot as soon as the message is
        // out.
        copyState[slot].store(kCopyPosted);
        nextCopy = (slot + 1) % kChunkCopies;
        const std::uint32_t lParam = generation << kChunkSlotBits | slot;
        if (!win::postMessage(postWindow, postMessage, PostWord(this),
                              static_cast<std::int32_t>(lParam))) {
            copyState[slot].store(kCopyFree);
        }
        return;
    }
    // Every copy still waits for its handler: this chunk is dropped.
}

// Passes a chunk whose variance, the mean square deviation from its own mean, reaches the
// threshold, so a constant offset does not count as sound.
bool SoundRecorder::PassesLevelGate(const std::uint8_t* bytes, std::uint32_t n) {
    if (levelThreshold == 0) return true;
    const bool eight = bits == 8;
    const std::uint32_t count = eight ? n : n / 2;
    auto sample = [&](std::uint32_t i) -> std::int32_t {
        if (eight) return static_cast<std::int32_t>(bytes[i]) - 128;
        return static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    };
    double variance = 0;
    if (count > 0) {
        // 64-bit sums: a chunk may hold millions of samples.
        std::int64_t sum = 0;
        for (std::uint32_t i = 0; i < count; i++) sum += sample(i);
        const float mean = static_cast<float>(static_cast<double>(sum) / count);
        std::uint64_t squares = 0;
        for (std::uint32_t i = 0; i < count; i++) {
            // Kept whole: a deviation from the mean can exceed 16 bits.
            const auto d = static_cast<std::int64_t>(static_cast<float>(sample(i)) - mean);
            squares += static_cast<std::uint64_t>(d * d);
        }
        variance = static_cast<double>(squares) / count;
    }
    if (variance >= levelThreshold) {
        // The next ten quiet chunks still pass and the eleventh is dropped, which keeps short
        // pauses in.
        hold = 10;
        return true;
    }
    if (hold == 0) return false;
    hold--;
    return true;
}

void SoundRecorder::Release() {
    if (captureBuffer) captureBuffer->stop();
    // Waits for the thread's Run to end before anything it reads goes.
    delete notifyThread;
    notifyThread = nullptr;
    hasFormat = false;
    // From here ClaimChunk refuses messages still queued, so they cannot reach the freed copies.
    generation = 0;
    copies.reset();
    releaseInterface(captureBuffer);
    releaseInterface(capture);
}

// Gives a posted chunk to one caller: a second claim gets null while the first is reading. The
// pointer holds until ReleaseChunk with the same lParam or until Release, and a slot never
// released is lost to Publish.
const std::uint8_t* SoundRecorder::ClaimChunk(std::uint32_t lParam) {
    const std::uint32_t slot = lParam & ((1u << kChunkSlotBits) - 1);
    if (!copies || generation == 0 || lParam >> kChunkSlotBits != generation ||
        slot >= kChunkCopies) {
        return nullptr;
    }
    std::uint8_t posted = kCopyPosted;
    if (!copyState[slot].compare_exchange_strong(posted, kCopyReading)) return nullptr;
    return copies.get() + std::size_t{slot} * chunkBytes;
}

void SoundRecorder::ReleaseChunk(std::uint32_t lParam) {
    const std::uint32_t slot = lParam & ((1u << kChunkSlotBits) - 1);
    if (slot >= kChunkCopies || lParam >> kChunkSlotBits != generation) return;
    std::uint8_t reading = kCopyReading;
    // Frees the slot only from the reading state, so releasing one still posted or already free
    // changes nothing.
    copyState[slot].compare_exchange_strong(reading, kCopyFree);
}
