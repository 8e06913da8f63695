/*
 * Holds the state the sound layer shares and moves its time. A tick counter drives playback
 * devices and capture buffers through advanceLocked(), called by a real-time thread or by test
 * hooks. Mixed sums come into emitOutput(), which converts them to the primary format for the
 * recording and the WAV file; injected input leaves through takeCaptureInput(). The layer lock
 * guards this state, and helpers that take no lock expect the caller to hold it. The clock's
 * control mutex comes first in the lock order, and devicesChanged() decides under it whether the
 * thread runs.
 */
#include "engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>

#include "dsound/host.h"
#include "kernel/sync.h"
#include "mix_runs.h"
#include "wav_sink.h"

namespace ds {
namespace detail {
namespace {

// Never destroyed: the clock thread and late releases may still use them.
template <class T>
T& forever() {
    // There is one object per type T, not per call site. Two accessors with the same T would share
    // their data, so each needs a type of its own.
    static auto& t = *new T;
    return t;
}

// Guarded by the layer lock. Nothing here resets it, so anchors taken from it stay valid.
std::uint64_t ticks = 0;
std::uint64_t ticksPerUnlock = 0;
std::uint32_t ids = 0;
std::uint32_t capsFlags = CAPS_DEFAULT;

// ---- call log
std::atomic<bool> logOn{false};
std::vector<test::Call>& calls() { return forever<std::vector<test::Call>>(); }
constexpr std::size_t kMaxCalls = 100000;

// ---- output
bool recording = false, nowhere = false;
test::Output& recorded() { return forever<test::Output>(); }
// False until the first recorded block has fixed the format; takeOutput() clears it again.
bool recordedFormatSet = false;
std::unique_ptr<WavSink>& sink() { return forever<std::unique_ptr<WavSink>>(); }
// The samples of the block mixed last (kept for its capacity).
std::vector<std::uint8_t>& outputBlock() { return forever<std::vector<std::uint8_t>>(); }

// ---- capture input
std::deque<std::uint8_t>& micInput() { return forever<std::deque<std::uint8_t>>(); }

// ---- the real clock
struct RealClock {
    std::mutex control;  // taken before the layer lock, never inside it
    bool manual = false;
    std::thread thread;
    // Guards stopping. It is separate from control because stopClockThread() holds control while
    // joining, when the loop still has to take this mutex.
    std::mutex stopLock;
    std::condition_variable stopSignal;
    bool stopping = false;
};
RealClock& clock() { return forever<RealClock>(); }

void clockLoop() {
    using namespace std::chrono;
    RealClock& c = clock();
    const auto start = steady_clock::now();
    std::uint64_t advanced = 0;
    auto next = start;
    for (;;) {
        // The deadline moves on from the previous deadline, not from the wake-up time, so delays
        // do not add up.
        next += milliseconds(10);
        {
            std::unique_lock<std::mutex> l(c.stopLock);
            // Returns the predicate's value: true means a stop was asked for, false means the 10
            // ms are over.
            if (c.stopSignal.wait_until(l, next, [&] { return c.stopping; })) return;
        }
        // Measures from the start of the loop, so a late wake-up is made good in one larger step.
        // Since 125000 ns are exactly 3528 ticks, 10 ms give 80 x 3528 = 282240 ticks. Multiplying
        // first would overflow 64 bits after about 60 days.
        const auto ns = static_cast<std::uint64_t>(
            duration_cast<nanoseconds>(steady_clock::now() - start).count());
        // ns x 0.028224, without overflow
        const std::uint64_t total = (ns / 125000) * 3528 + (ns % 125000) * 3528 / 125000;
        Guard g(layerLock());
        advanceLocked(total - advanced);
        advanced = total;
    }
}

// Caller holds clock().control.
void stopClockThread() {
    RealClock& c = clock();
    if (!c.thread.joinable()) return;
    {
        // Set under the mutex so that the loop cannot miss the signal between testing the flag and
        // going to sleep.
        std::lock_guard<std::mutex> l(c.stopLock);
        c.stopping = true;
    }
    c.stopSignal.notify_all();
    // The thread may be waiting for the layer lock at this point, so a caller that held it would
    // deadlock.
    c.thread.join();
    // Ready for the next thread; the old one has ended, so no lock is needed.
    c.stopping = false;
}

// Takes the layer lock itself, so it must not be called under it. Devices kept alive just by their
// buffers count too.
bool anyDevice() {
    Guard g(layerLock());
    return !devices().empty() || !captureDevices().empty();
}

// The sink is never destroyed, so an exit handler has to close the file.
void finishOutputAtExit() { closeOutput(); }

}  // namespace

std::mutex& layerLock() { return forever<std::mutex>(); }

std::uint64_t nowTicks() { return ticks; }

std::uint64_t unlockTicks() { return ticksPerUnlock; }

void advanceLocked(std::uint64_t dt) {
    // At most a minute at a time keeps every product in 64 bits.
    while (dt > 0) {
        // Ticks move before the objects do, so they see the new time. Nothing called in these
        // loops may add or remove a device or capture buffer, as that would invalidate the
        // iteration.
        const std::uint64_t step = std::min<std::uint64_t>(dt, 60 * TICK_RATE);
        ticks += step;
        dt -= step;
        for (DeviceImpl* d : devices()) advanceDevice(*d);
        for (CaptureBufferImpl* c : allCaptures()) c->advance();
    }
}

// Brings the clock thread in line with the mode and the devices present; calling it with nothing
// changed is harmless. It must be called without the layer lock. Holding control throughout keeps
// two callers from starting two threads.
void devicesChanged() {
    RealClock& c = clock();
    std::lock_guard<std::mutex> l(c.control);
    const bool want = !c.manual && anyDevice();
    if (want && !c.thread.joinable()) c.thread = std::thread(clockLoop);
    if (!want) stopClockThread();
}

bool logging() { return logOn.load(std::memory_order_relaxed); }

void logCall(const char* name, std::uint32_t object, std::string args, Result result) {
    auto& log = calls();
    // Once the log is full, later calls are dropped and the oldest stay.
    if (log.size() < kMaxCalls) log.push_back({name, object, std::move(args), result});
}

std::uint32_t newId() { return ++ids; }
std::uint32_t defaultCaps() { return capsFlags; }

bool validPcm(const WaveFormat* f) {
    if (!f || f->formatTag != FORMAT_PCM) return false;
    if (f->channels < 1 || f->channels > 2) return false;
    if (f->bitsPerSample != 8 && f->bitsPerSample != 16) return false;
    if (f->samplesPerSec < FREQUENCY_MIN || f->samplesPerSec > FREQUENCY_MAX) return false;
    // The derived fields must agree with the basic ones: 16-bit stereo needs a blockAlign of 2 *
    // 16 / 8 = 4, and at 44100 Hz an avgBytesPerSec of 176400.
    if (f->blockAlign != f->channels * f->bitsPerSample / 8) return false;
    return f->avgBytesPerSec == f->blockAlign * f->samplesPerSec;
}

Result copyFormat(const WaveFormat& f, WaveFormat* out, std::uint32_t bytes,
                  std::uint32_t* written) {
    // With no output pointer the call asks for the size, so written is then required.
    if (!out) {
        if (!written) return ERR_INVALID_PARAM;
        *written = sizeof(WaveFormat);
        return OK;
    }
    // A short buffer gets a truncated copy and still OK; written tells how much was copied.
    const std::uint32_t n = std::min<std::uint32_t>(bytes, sizeof(WaveFormat));
    std::memcpy(out, &f, n);
    if (written) *written = n;
    return OK;
}

// 8-bit PCM is unsigned with its middle at 0x80, while 16-bit PCM is signed around 0.
std::uint8_t silenceByte(const WaveFormat& f) { return f.bitsPerSample == 8 ? 0x80 : 0; }

std::vector<DeviceImpl*>& devices() { return forever<std::vector<DeviceImpl*>>(); }
std::vector<BufferImpl*>& allBuffers() { return forever<std::vector<BufferImpl*>>(); }
std::vector<CaptureDeviceImpl*>& captureDevices() {
    return forever<std::vector<CaptureDeviceImpl*>>();
}
std::vector<CaptureBufferImpl*>& allCaptures() {
    return forever<std::vector<CaptureBufferImpl*>>();
}

BufferImpl* findBuffer(const Buffer* b) {
    for (BufferImpl* x : allBuffers())
        if (static_cast<const Buffer*>(x) == b) return x;
    return nullptr;
}

CaptureBufferImpl* findCapture(const CaptureBuffer* b) {
    for (CaptureBufferImpl* x : allCaptures())
        if (static_cast<const CaptureBuffer*>(x) == b) return x;
    return nullptr;
}

// Splits a range of a ring into at most two pieces. With size 10, offset 8 and count 5, the first
// piece is 2 bytes at offset 8 and the second 3 bytes at the start.
Result lockRegions(std::uint8_t* base, std::uint32_t size, std::uint32_t offset,
                   std::uint32_t count, void** p1, std::uint32_t* l1, void** p2, std::uint32_t* l2,
                   std::vector<LockRecord>* locks) {
    if (!p1 || !l1 || offset >= size || count == 0 || count > size) return ERR_INVALID_PARAM;
    const std::uint32_t first = std::min(count, size - offset);
    LockRecord r{base + offset, first, nullptr, 0};
    // A caller that does not take both second outputs gets just the piece up to the end of the
    // ring, and the record says the same.
    if (p2 && l2 && count > first) {
        r.p2 = base;
        r.l2 = count - first;
    }
    *p1 = r.p1;
    *l1 = r.l1;
    if (p2) *p2 = r.p2;
    if (l2) *l2 = r.l2;
    locks->push_back(r);
    return OK;
}

Result unlockRegions(void* p1, std::uint32_t l1, void* p2, std::uint32_t l2,
                     std::vector<LockRecord>* locks) {
    for (auto it = locks->begin(); it != locks->end(); ++it) {
        // The pointer must be the one handed out, but the length may be smaller, for a client that
        // used less than it locked. A null p2 leaves the second piece unchecked.
        if (it->p1 != p1 || l1 > it->l1) continue;
        if (p2 && (p2 != it->p2 || l2 > it->l2)) continue;
        // Removes one record, so two equal locks need two unlocks. The return matters: erasing
        // invalidates the iterator.
        locks->erase(it);
        return OK;
    }
    return ERR_INVALID_PARAM;
}

Result checkPositions(std::uint32_t count, const PositionNotify* positions, std::uint32_t size) {
    // A null pointer is accepted when count is 0, which callers use to clear their list.
    if (count > 100000 || (count > 0 && !positions)) return ERR_INVALID_PARAM;
    for (std::uint32_t i = 0; i < count; i++)
        if (positions[i].offset != OFFSET_STOP && positions[i].offset >= size)
            return ERR_INVALID_PARAM;
    return OK;
}

namespace {
bool anyVoicePlaying(const DeviceImpl& d) {
    for (const BufferImpl* b : d.voices)
        if (b->playing) return true;
    return false;
}
}  // namespace

bool mixing() { return recording || nowhere || sink() != nullptr; }

void emitOutput(const DeviceImpl& d, const std::int32_t* stereo, std::uint32_t frames) {
    const WaveFormat& f = d.primary;
    float gl = 1, gr = 1;
    // Turns hundredths of a decibel into a linear factor: -600 gives 10^-0.3, about 0.5. At
    // VOLUME_MIN and below the factor is exactly 0.
    auto gain = [](std::int32_t cb) {
        return cb <= VOLUME_MIN ? 0.0f : std::pow(10.0f, cb / 2000.0f);
    };
    const float master = gain(d.primaryVolume);
    // Panning turns down the opposite side and leaves the near one at full: a pan of +600
    // multiplies left by about 0.5 and right by 1.
    if (d.primaryPan > 0) gl = gain(-d.primaryPan);
    if (d.primaryPan < 0) gr = gain(d.primaryPan);
    gl *= master;
    gr *= master;
    std::vector<std::uint8_t>& out = outputBlock();
    out.resize(static_cast<std::size_t>(frames) * f.blockAlign);
    convertSums(f, stereo, frames, gl, gr, out.data());
    if (recording) {
        test::Output& o = recorded();
        // A recording has a single format, that of its first block. Blocks mixed while the primary
        // format differs from it are left out.
        if (!recordedFormatSet) {
            o.format = f;
            recordedFormatSet = true;
        }
        if (std::memcmp(&o.format, &f, sizeof f) == 0)
            o.bytes.insert(o.bytes.end(), out.begin(), out.end());
    }
    // The file starts with the first block in which something plays: the
    // blocks before it are silence in whatever format the device had before
    // its owner set the primary one, and they would fix the file's format.
    if (sink() && (sink()->started() || anyVoicePlaying(d)))
        sink()->write(f, out.data(), out.size());
}

// Removes up to count bytes from the queue and returns how many there were; padding the rest is
// left to the caller.
std::size_t takeCaptureInput(std::uint8_t* out, std::size_t count) {
    auto& in = micInput();
    const std::size_t n = std::min(count, in.size());
    std::copy(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n), out);
    in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

}  // namespace detail

using namespace detail;

// ---- host settings

void useRealClock() {
    {
        // The scope ends before devicesChanged(), which takes control itself.
        std::lock_guard<std::mutex> l(clock().control);
        clock().manual = false;
    }
    devicesChanged();
}

void useManualClock() {
    {
        std::lock_guard<std::mutex> l(clock().control);
        clock().manual = true;
        // Runs under the same hold of control as the flag, so devicesChanged() cannot start a
        // thread in between. On return the clock thread has ended.
        stopClockThread();
    }
}

bool manualClock() {
    std::lock_guard<std::mutex> l(clock().control);
    return clock().manual;
}

bool setOutputWav(const std::string& path) {
    auto s = std::make_unique<WavSink>();
    // Opened before the current sink is touched, so a failed open leaves the old output running.
    if (!s->open(path)) return false;
    // The static initialiser registers the exit handler once, however many files are set. With no
    // sink left, closeOutput() does nothing.
    static const bool registered = [] { return std::atexit(finishOutputAtExit) == 0; }();
    (void)registered;
    Guard g(layerLock());
    if (sink()) sink()->close();
    sink() = std::move(s);
    return true;
}

void closeOutput() {
    Guard g(layerLock());
    if (!sink()) return;
    sink()->close();
    sink().reset();
}

// ---- test hooks

namespace test {

void advanceMs(std::uint32_t ms) {
    Guard g(layerLock());
    advanceLocked(std::uint64_t{ms} * (TICK_RATE / 1000));
}

void advanceFrames(std::uint32_t frames, std::uint32_t rate) {
    // Avoids a division by zero.
    if (rate == 0) return;
    Guard g(layerLock());
    // Multiplies before dividing to keep precision: 441 frames at 44100 Hz are 282240 ticks, or 10
    // ms. A remainder is cut off.
    advanceLocked(std::uint64_t{frames} * TICK_RATE / rate);
}

// Moves time in steps and waits for idleness before the first and after each one, so threads woken
// by a notification can react before time goes on. With ms 25 and stepMs 10 the steps are 10, 10
// and 5. A timeout returns false with the time already advanced kept.
bool run(std::uint32_t ms, std::uint32_t stepMs, std::uint32_t idleTimeoutMs) {
    if (stepMs == 0) stepMs = 1;
    if (!kern::test::waitIdle(idleTimeoutMs)) return false;
    for (std::uint32_t t = 0; t < ms; t += stepMs) {
        advanceMs(std::min(stepMs, ms - t));
        if (!kern::test::waitIdle(idleTimeoutMs)) return false;
    }
    return true;
}

void playDuringLocks(std::uint32_t ms) {
    Guard g(layerLock());
    ticksPerUnlock = std::uint64_t{ms} * (TICK_RATE / 1000);
}

void setCaps(std::uint32_t flags) {
    Guard g(layerLock());
    capsFlags = flags;
}

std::vector<Buffer*> buffers() {
    Guard g(layerLock());
    std::vector<Buffer*> out;
    for (BufferImpl* b : allBuffers())
        if (!b->primary) out.push_back(b);
    return out;
}

bool bufferState(Buffer* buffer, BufferState* out) {
    Guard g(layerLock());
    BufferImpl* b = findBuffer(buffer);
    if (!b || !out) return false;
    *out = {};
    out->id = b->id;
    out->primary = b->primary;
    out->duplicate = b->duplicate;
    out->flags = b->flags;
    out->format = b->primary ? b->device->primary : b->format;
    out->bytes = b->bytes;
    if (!b->primary) {
        out->play = b->playByte();
        std::uint32_t w = out->play;
        // A playing buffer's write position lies about 10 ms ahead of play: at 44100 Hz in 16-bit
        // stereo, 441 frames or 1764 bytes. The remainder wraps it within the whole frames.
        if (b->playing)
            w = (w + (b->frequency / 100) * b->format.blockAlign) %
                (b->frameCount() * b->format.blockAlign);
        out->write = w;
        out->status = b->playing ? STATUS_PLAYING | (b->looping ? STATUS_LOOPING : 0) : 0;
    }
    out->volume = b->primary ? b->device->primaryVolume : b->volume;
    out->pan = b->primary ? b->device->primaryPan : b->pan;
    out->frequency = b->primary ? b->device->primary.samplesPerSec : b->frequency;
    out->locks = static_cast<int>(b->locks.size());
    out->notifications = b->notifications;
    // Points to the live samples, not a copy, so it is good just as long as the storage exists.
    out->memory = b->memory ? b->memory->bytes() : nullptr;
    return true;
}

bool buffer3D(Buffer* buffer, bool pending, Params3D* out) {
    Guard g(layerLock());
    BufferImpl* b = findBuffer(buffer);
    if (!b || !out || !(b->flags & BUF_CTRL_3D) || b->primary) return false;
    *out = pending ? b->params.pending : b->params.committed;
    return true;
}

std::vector<Device*> devices() {
    Guard g(layerLock());
    // Qualified because this function's own name hides the list. The pointers returned carry no
    // reference.
    return {detail::devices().begin(), detail::devices().end()};
}

static DeviceImpl* findDevice(Device* d) {
    for (DeviceImpl* x : detail::devices())
        if (static_cast<Device*>(x) == d) return x;
    return nullptr;
}

bool listener(Device* device, bool pending, ListenerParams* out) {
    Guard g(layerLock());
    DeviceImpl* d = findDevice(device);
    if (!d || !d->listener || !out) return false;
    *out = pending ? d->listener->params.pending : d->listener->params.committed;
    return true;
}

bool primaryFormat(Device* device, WaveFormat* out) {
    Guard g(layerLock());
    DeviceImpl* d = findDevice(device);
    if (!d || !out) return false;
    *out = d->primary;
    return true;
}

std::vector<CaptureBuffer*> captureBuffers() {
    Guard g(layerLock());
    return {allCaptures().begin(), allCaptures().end()};
}

bool captureState(CaptureBuffer* buffer, CaptureState* out) {
    Guard g(layerLock());
    CaptureBufferImpl* c = findCapture(buffer);
    if (!c || !out) return false;
    out->id = c->id;
    out->format = c->format;
    out->bytes = c->bytes;
    out->position = c->position;
    out->status =
        c->capturing ? CAPTURE_STATUS_CAPTURING | (c->looping ? CAPTURE_STATUS_LOOPING : 0) : 0;
    out->notifications = c->notifications;
    return true;
}

void injectCapture(const void* bytes, std::size_t count) {
    Guard g(layerLock());
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // Bytes are queued as they come, with no conversion, so they must already be in the format of
    // the buffer that will capture them.
    if (p) micInput().insert(micInput().end(), p, p + count);
}

void clearCapture() {
    Guard g(layerLock());
    micInput().clear();
}

std::size_t pendingCapture() {
    Guard g(layerLock());
    return micInput().size();
}

void enableCallLog(bool on) { logOn.store(on); }

std::vector<Call> callLog() {
    Guard g(layerLock());
    return calls();
}

void clearCallLog() {
    Guard g(layerLock());
    calls().clear();
}

int countCalls(const std::string& name) {
    Guard g(layerLock());
    return static_cast<int>(std::count_if(calls().begin(), calls().end(),
                                          [&](const Call& c) { return c.name == name; }));
}

void recordOutput(bool on) {
    Guard g(layerLock());
    recording = on;
}

Output takeOutput() {
    Guard g(layerLock());
    Output o = std::move(recorded());
    // Leaves an empty recording behind the move; the next block recorded then fixes the format
    // anew. Recording itself stays on or off as it was.
    recorded() = {};
    recordedFormatSet = false;
    return o;
}

// Makes mixing() true without a recording or a file, so mixing can run with its result going
// nowhere.
void mixToNowhere(bool on) {
    Guard g(layerLock());
    nowhere = on;
}

}  // namespace test
}  // namespace ds
