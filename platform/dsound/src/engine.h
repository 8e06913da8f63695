// Inside the sound layer: the objects, the one lock, the clock, the call
// log and the output. Every function here expects the layer lock held,
// unless it says otherwise.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "dsound/dsound.h"
#include "dsound/test_hooks.h"
#include "kernel/faults.h"

namespace ds::detail {

std::mutex& layerLock();
using Guard = std::lock_guard<std::mutex>;

// ---- the clock: ticks of 1/TICK_RATE s, a multiple of the usual rates
inline constexpr std::uint64_t TICK_RATE = 28224000;
std::uint64_t nowTicks();
// Frames at `rate` in `ticks`, exact for large counts.
inline std::uint64_t ticksToFrames(std::uint64_t ticks, std::uint32_t rate) {
    return (ticks / TICK_RATE) * rate + (ticks % TICK_RATE) * rate / TICK_RATE;
}
void advanceLocked(std::uint64_t ticks);
// The time an unlock of a playing buffer lets pass (test::playDuringLocks).
std::uint64_t unlockTicks();
// Without the lock: the real clock's thread follows the devices.
void devicesChanged();

// ---- call log and faults
bool logging();
void logCall(const char* name, std::uint32_t object, std::string args, Result result);

inline void putArg(std::ostringstream& o, const void* p) {
    if (p)
        o << p;
    else
        o << "null";
}
inline void putArg(std::ostringstream& o, std::nullptr_t) { o << "null"; }
template <class T>
void putArg(std::ostringstream& o, const T& v) {
    o << +v;
}
template <class... A>
std::string argText(const A&... a) {
    std::ostringstream o;
    bool first = true;
    ((o << (first ? "" : " "), putArg(o, a), first = false), ...);
    return o.str();
}
// Logs the call (when the log is on) and answers r.
template <class... A>
Result done(const char* name, std::uint32_t object, Result r, const A&... a) {
    if (logging()) logCall(name, object, argText(a...), r);
    return r;
}
inline bool fault(const char* name, Result* code) { return kern::takeFault(name, code); }

std::uint32_t newId();
std::uint32_t defaultCaps();

// ---- formats
bool validPcm(const WaveFormat* f);
Result copyFormat(const WaveFormat& f, WaveFormat* out, std::uint32_t bytes,
                  std::uint32_t* written);
std::uint8_t silenceByte(const WaveFormat& f);

// ---- 3D settings: committed values and the view after the next commit
template <class P>
struct Deferred {
    P committed{}, pending{};
    template <class F>
    void set(std::uint32_t apply, F change) {
        change(pending);
        if (apply == APPLY_IMMEDIATE) change(committed);
    }
    void commit() { committed = pending; }
};

// ---- objects
struct BufferImpl;
struct ListenerImpl;

struct DeviceImpl final : Device {
    DeviceImpl();
    Result queryInterface(kern::InterfaceId iid, void** out) override;
    std::uint32_t addRef() override;
    std::uint32_t release() override;
    Result initialize(const void* deviceId) override;
    Result getCaps(Caps* caps) override;
    Result setCooperativeLevel(win::Hwnd window, std::uint32_t level) override;
    Result createSoundBuffer(const BufferDesc* desc, Buffer** out, kern::Unknown* outer) override;
    Result duplicateSoundBuffer(Buffer* original, Buffer** out) override;

    // Held by the buffers and the listener's references beside the public
    // ones; the device goes when all are gone.
    void hold() { holds++; }
    void unhold();  // may delete the device
    void setPrimaryFormat(const WaveFormat& f);
    void destroyIfUnused();

    std::uint32_t refs = 1;
    int holds = 0;
    bool initialized = false;
    std::uint32_t level = 0;
    win::Hwnd window = 0;
    std::uint32_t caps;
    WaveFormat primary{FORMAT_PCM, 2, 22050, 44100, 2, 8, 0};
    std::int32_t primaryVolume = 0, primaryPan = 0;
    std::vector<BufferImpl*> voices;  // secondary buffers, in creation order
    std::unique_ptr<ListenerImpl> listener;
    // Output frames mixed so far, and the clock point the rate counts from.
    std::uint64_t frames = 0, anchorFrames = 0, anchorTicks = 0;
    std::vector<std::int32_t> mix;  // scratch: stereo sums of one block
};

struct Storage {
    explicit Storage(std::uint32_t bytes);
    // 16-bit words, so the mixer reads samples as what they are; the module
    // writes bytes.
    std::unique_ptr<std::int16_t[]> words;
    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(words.get()); }
};

struct LockRecord {
    void* p1;
    std::uint32_t l1;
    void* p2;
    std::uint32_t l2;
};

// The fixed gains the mixer last worked out from a buffer's volume and pan.
struct GainMemo {
    std::int32_t volume = 0, pan = 0, l = 0, r = 0;
    bool valid = false;
};

struct BufferImpl final : Buffer, Notify, Buffer3D {
    BufferImpl(DeviceImpl* device, std::uint32_t flags, bool primary);
    ~BufferImpl() override;
    Result queryInterface(kern::InterfaceId iid, void** out) override;
    std::uint32_t addRef() override;
    std::uint32_t release() override;

    Result getCaps(BufferCaps* caps) override;
    Result getCurrentPosition(std::uint32_t* play, std::uint32_t* write) override;
    Result getFormat(WaveFormat* out, std::uint32_t bytes, std::uint32_t* written) override;
    Result getVolume(std::int32_t* volume) override;
    Result getPan(std::int32_t* pan) override;
    Result getFrequency(std::uint32_t* hz) override;
    Result getStatus(std::uint32_t* status) override;
    Result lock(std::uint32_t offset, std::uint32_t bytes, void** p1, std::uint32_t* l1, void** p2,
                std::uint32_t* l2, std::uint32_t flags) override;
    Result play(std::uint32_t reserved, std::uint32_t priority, std::uint32_t flags) override;
    Result setCurrentPosition(std::uint32_t position) override;
    Result setFormat(const WaveFormat* format) override;
    Result setVolume(std::int32_t volume) override;
    Result setPan(std::int32_t pan) override;
    Result setFrequency(std::uint32_t hz) override;
    Result stop() override;
    Result unlock(void* p1, std::uint32_t l1, void* p2, std::uint32_t l2) override;
    Result restore() override;

    Result setNotificationPositions(std::uint32_t count, const PositionNotify* positions) override;

    Result getPosition(Vector3* out) override;
    Result setPosition(float x, float y, float z, std::uint32_t apply) override;
    Result getVelocity(Vector3* out) override;
    Result setVelocity(float x, float y, float z, std::uint32_t apply) override;
    Result getConeOrientation(Vector3* out) override;
    Result setConeOrientation(float x, float y, float z, std::uint32_t apply) override;
    Result getConeAngles(std::uint32_t* inside, std::uint32_t* outside) override;
    Result setConeAngles(std::uint32_t inside, std::uint32_t outside, std::uint32_t apply) override;
    Result getConeOutsideVolume(std::int32_t* volume) override;
    Result setConeOutsideVolume(std::int32_t volume, std::uint32_t apply) override;
    Result getMinDistance(float* out) override;
    Result setMinDistance(float d, std::uint32_t apply) override;
    Result getMaxDistance(float* out) override;
    Result setMaxDistance(float d, std::uint32_t apply) override;
    Result getMode(std::uint32_t* mode) override;
    Result setMode(std::uint32_t mode, std::uint32_t apply) override;

    // The mixer's side.
    std::uint32_t frameCount() const { return bytes / format.blockAlign; }
    std::uint32_t playByte() const {
        return static_cast<std::uint32_t>(pos >> 32) * format.blockAlign;
    }
    void updateStep();
    void fireRange(std::uint32_t from, std::uint32_t to) const;  // offsets in [from, to)
    void halt();  // stops, firing the stop notifications

    const std::uint32_t id;
    DeviceImpl* const device;
    const std::uint32_t flags;
    const bool primary;
    bool duplicate = false;
    std::uint32_t refs = 1;
    WaveFormat format{};
    std::uint32_t bytes = 0;
    std::shared_ptr<Storage> memory;
    bool playing = false, looping = false;
    std::uint64_t pos = 0;   // sample frames, 32.32 fixed point
    std::uint64_t step = 0;  // per output frame, 32.32
    std::int32_t volume = 0, pan = 0;
    std::uint32_t frequency = 0;
    std::vector<PositionNotify> notifications;
    std::vector<LockRecord> locks;
    Deferred<test::Params3D> params;
    GainMemo gainMemo;  // the mixer's
};

struct ListenerImpl final : Listener3D {
    explicit ListenerImpl(DeviceImpl* d) : device(d) {}
    Result queryInterface(kern::InterfaceId iid, void** out) override;
    std::uint32_t addRef() override;
    std::uint32_t release() override;
    Result getPosition(Vector3* out) override;
    Result setPosition(float x, float y, float z, std::uint32_t apply) override;
    Result getVelocity(Vector3* out) override;
    Result setVelocity(float x, float y, float z, std::uint32_t apply) override;
    Result getOrientation(Vector3* front, Vector3* top) override;
    Result setOrientation(float fx, float fy, float fz, float tx, float ty, float tz,
                          std::uint32_t apply) override;
    Result getDistanceFactor(float* out) override;
    Result setDistanceFactor(float f, std::uint32_t apply) override;
    Result getDopplerFactor(float* out) override;
    Result setDopplerFactor(float f, std::uint32_t apply) override;
    Result getRolloffFactor(float* out) override;
    Result setRolloffFactor(float f, std::uint32_t apply) override;
    Result commitDeferredSettings() override;

    DeviceImpl* const device;
    std::uint32_t refs = 0;  // public references; the device owns the object
    Deferred<test::ListenerParams> params;
};

struct CaptureBufferImpl;

struct CaptureDeviceImpl final : CaptureDevice {
    CaptureDeviceImpl();
    Result queryInterface(kern::InterfaceId iid, void** out) override;
    std::uint32_t addRef() override;
    std::uint32_t release() override;
    Result initialize(const void* deviceId) override;
    Result getCaps(CaptureCaps* caps) override;
    Result createCaptureBuffer(const CaptureBufferDesc* desc, CaptureBuffer** out,
                               kern::Unknown* outer) override;
    void destroyIfUnused();

    std::uint32_t refs = 1;
    int holds = 0;
    bool initialized = false;
};

struct CaptureBufferImpl final : CaptureBuffer, Notify {
    CaptureBufferImpl(CaptureDeviceImpl* device, const WaveFormat& f, std::uint32_t bytes);
    ~CaptureBufferImpl() override;
    Result queryInterface(kern::InterfaceId iid, void** out) override;
    std::uint32_t addRef() override;
    std::uint32_t release() override;
    Result getCurrentPosition(std::uint32_t* capture, std::uint32_t* read) override;
    Result getFormat(WaveFormat* out, std::uint32_t bytes, std::uint32_t* written) override;
    Result getStatus(std::uint32_t* status) override;
    Result lock(std::uint32_t offset, std::uint32_t bytes, void** p1, std::uint32_t* l1, void** p2,
                std::uint32_t* l2, std::uint32_t flags) override;
    Result start(std::uint32_t flags) override;
    Result stop() override;
    Result unlock(void* p1, std::uint32_t l1, void* p2, std::uint32_t l2) override;
    Result setNotificationPositions(std::uint32_t count, const PositionNotify* positions) override;

    void advance();  // captures up to the clock's now
    void fireRange(std::uint32_t from, std::uint32_t to) const;

    const std::uint32_t id;
    CaptureDeviceImpl* const device;
    std::uint32_t refs = 1;
    WaveFormat format;
    std::uint32_t bytes;
    std::vector<std::uint8_t> memory;
    bool capturing = false, looping = false;
    std::uint32_t position = 0;  // byte of the next frame to capture
    std::uint64_t captured = 0, anchorFrames = 0, anchorTicks = 0;
    std::vector<PositionNotify> notifications;
    std::vector<LockRecord> locks;
};

// ---- registries
std::vector<DeviceImpl*>& devices();
std::vector<BufferImpl*>& allBuffers();  // primary and secondary
std::vector<CaptureDeviceImpl*>& captureDevices();
std::vector<CaptureBufferImpl*>& allCaptures();
BufferImpl* findBuffer(const Buffer* b);
CaptureBufferImpl* findCapture(const CaptureBuffer* b);

// ---- shared by buffers and capture buffers
Result lockRegions(std::uint8_t* base, std::uint32_t size, std::uint32_t offset,
                   std::uint32_t count, void** p1, std::uint32_t* l1, void** p2, std::uint32_t* l2,
                   std::vector<LockRecord>* locks);
Result unlockRegions(void* p1, std::uint32_t l1, void* p2, std::uint32_t l2,
                     std::vector<LockRecord>* locks);
Result checkPositions(std::uint32_t count, const PositionNotify* positions, std::uint32_t size);

// ---- the mixer and its output
void advanceDevice(DeviceImpl& d);
bool mixing();
void emitOutput(const DeviceImpl& d, const std::int32_t* stereo, std::uint32_t frames);
std::size_t takeCaptureInput(std::uint8_t* out, std::size_t count);

}  // namespace ds::detail
