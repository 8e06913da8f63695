// The sound device: a software device with the interfaces, numbers and
// result codes of the platform the module was written for, under our own
// names. A mixer moves every playing buffer's cursor by a clock (the real one
// by default, a manual one for tests: dsound/host.h), fires the position
// notifications the cursor passes, and mixes what plays into an output sink
// (none by default; a WAV file when the host asks).
//
// Objects are reference counted (kern::Unknown). Make them with
//   kern::coInitialize(nullptr);
//   kern::coCreateInstance(ds::CLASS_DEVICE, nullptr,
//       kern::CONTEXT_INPROC_SERVER | kern::CONTEXT_INPROC_HANDLER,
//       ds::Device::IID, (void**)&device);
// (or ds::createDevice), then initialize, setCooperativeLevel, and make
// buffers. Other interfaces come from kern::queryAs (queryInterface): a
// buffer made with BUF_CTRL_POSITION_NOTIFY answers Notify, one made with
// BUF_CTRL_3D answers Buffer3D, a primary buffer made with BUF_CTRL_3D
// answers the device's one Listener3D (which stays valid after the primary
// buffer is released).
//
// Threads: every call of every interface is thread-safe; one lock inside the
// layer orders them with the mixer. The module's notification threads may
// call getStatus, getCurrentPosition, lock, unlock, stop and the rest from
// their own threads while the machine's thread plays, stops and sets.
// Buffer memory is one block at a fixed address for the buffer's life and
// may be written outside lock/unlock; the mixer reads it as it stands when
// it plays it (writes it is not told about are not ordered with the mixer).
//
// Where the behaviour is this device's choice:
// - A one-shot buffer that plays to its end stops there and its play cursor
//   goes back to 0, so play() starts it again from the beginning.
// - The write cursor leads the play cursor by 10 ms of the buffer's frequency
//   while it plays, and equals it while stopped.
// - The cursor moves by whole sample frames: floor(output frames x
//   frequency / primary rate) frames, carried exactly from call to call.
// - An advance that plays bytes [a, b) fires every notification offset in
//   [a, b), in two pieces across a wrap; reaching the end of the buffer passes
//   every offset up to its last byte. OFFSET_STOP notifications fire when a
//   playing buffer stops (stop() or its end).
// - 3D getters answer the committed values; deferred values wait for
//   Listener3D::commitDeferredSettings (test hooks read both).
// - 3D processing (modes NORMAL and HEAD_RELATIVE) mixes the buffer down to
//   mono, attenuates it by distance (min / (min + rolloff x (d - min)),
//   beyond the maximum distance held there, or muted with
//   BUF_MUTE_3D_AT_MAX_DISTANCE) and cone, and pans it by the angle to the
//   listener's right. Velocities and Doppler are stored, not heard.
#pragma once

#include <cstdint>

#include "kernel/com.h"
#include "kernel/sync.h"
#include "win32/handles.h"

namespace ds {

using kern::Result;

// ---- results
inline constexpr Result OK = 0;
inline constexpr Result ERR_GENERIC = static_cast<Result>(0x80004005u);
inline constexpr Result ERR_UNSUPPORTED = static_cast<Result>(0x80004001u);
inline constexpr Result ERR_NO_INTERFACE = static_cast<Result>(0x80004002u);
inline constexpr Result ERR_NO_AGGREGATION = static_cast<Result>(0x80040110u);
inline constexpr Result ERR_OUT_OF_MEMORY = static_cast<Result>(0x8007000Eu);
inline constexpr Result ERR_INVALID_PARAM = static_cast<Result>(0x80070057u);
inline constexpr Result ERR_ALLOCATED = static_cast<Result>(0x8878000Au);
inline constexpr Result ERR_CONTROL_UNAVAILABLE = static_cast<Result>(0x8878001Eu);
inline constexpr Result ERR_INVALID_CALL = static_cast<Result>(0x88780032u);
inline constexpr Result ERR_PRIORITY_NEEDED = static_cast<Result>(0x88780046u);
inline constexpr Result ERR_BAD_FORMAT = static_cast<Result>(0x88780064u);
inline constexpr Result ERR_NO_DRIVER = static_cast<Result>(0x88780078u);
inline constexpr Result ERR_ALREADY_INITIALIZED = static_cast<Result>(0x88780082u);
inline constexpr Result ERR_UNINITIALIZED = static_cast<Result>(0x887800AAu);

// ---- classes and interfaces
inline constexpr kern::ClassId CLASS_DEVICE = 0x44530001u;
inline constexpr kern::ClassId CLASS_CAPTURE_DEVICE = 0x44530002u;
inline constexpr kern::InterfaceId IFACE_DEVICE = 0x44531001u;
inline constexpr kern::InterfaceId IFACE_BUFFER = 0x44531002u;
inline constexpr kern::InterfaceId IFACE_NOTIFY = 0x44531003u;
inline constexpr kern::InterfaceId IFACE_BUFFER_3D = 0x44531004u;
inline constexpr kern::InterfaceId IFACE_LISTENER_3D = 0x44531005u;
inline constexpr kern::InterfaceId IFACE_CAPTURE_DEVICE = 0x44531006u;
inline constexpr kern::InterfaceId IFACE_CAPTURE_BUFFER = 0x44531007u;

// ---- device capabilities (Caps::flags)
inline constexpr std::uint32_t CAPS_PRIMARY_MONO = 0x1;
inline constexpr std::uint32_t CAPS_PRIMARY_STEREO = 0x2;
inline constexpr std::uint32_t CAPS_PRIMARY_8BIT = 0x4;
inline constexpr std::uint32_t CAPS_PRIMARY_16BIT = 0x8;
inline constexpr std::uint32_t CAPS_CONTINUOUS_RATE = 0x10;
inline constexpr std::uint32_t CAPS_EMULATED = 0x20;
inline constexpr std::uint32_t CAPS_SECONDARY_MONO = 0x100;
inline constexpr std::uint32_t CAPS_SECONDARY_STEREO = 0x200;
inline constexpr std::uint32_t CAPS_SECONDARY_8BIT = 0x400;
inline constexpr std::uint32_t CAPS_SECONDARY_16BIT = 0x800;
// What a device reports unless a test says otherwise.
inline constexpr std::uint32_t CAPS_DEFAULT = 0xF1F;

// ---- cooperative levels
inline constexpr std::uint32_t LEVEL_NORMAL = 1;
inline constexpr std::uint32_t LEVEL_PRIORITY = 2;
inline constexpr std::uint32_t LEVEL_EXCLUSIVE = 3;
inline constexpr std::uint32_t LEVEL_WRITE_PRIMARY = 4;

// ---- buffer creation flags (BufferDesc::flags)
inline constexpr std::uint32_t BUF_PRIMARY = 0x1;
inline constexpr std::uint32_t BUF_STATIC = 0x2;
inline constexpr std::uint32_t BUF_LOC_HARDWARE = 0x4;
inline constexpr std::uint32_t BUF_LOC_SOFTWARE = 0x8;
inline constexpr std::uint32_t BUF_CTRL_3D = 0x10;
inline constexpr std::uint32_t BUF_CTRL_FREQUENCY = 0x20;
inline constexpr std::uint32_t BUF_CTRL_PAN = 0x40;
inline constexpr std::uint32_t BUF_CTRL_VOLUME = 0x80;
inline constexpr std::uint32_t BUF_CTRL_POSITION_NOTIFY = 0x100;
inline constexpr std::uint32_t BUF_STICKY_FOCUS = 0x4000;
inline constexpr std::uint32_t BUF_GLOBAL_FOCUS = 0x8000;
inline constexpr std::uint32_t BUF_GET_CURRENT_POSITION2 = 0x10000;
inline constexpr std::uint32_t BUF_MUTE_3D_AT_MAX_DISTANCE = 0x20000;

// ---- play, status, lock
inline constexpr std::uint32_t PLAY_LOOPING = 0x1;
inline constexpr std::uint32_t STATUS_PLAYING = 0x1;
inline constexpr std::uint32_t STATUS_BUFFER_LOST = 0x2;
inline constexpr std::uint32_t STATUS_LOOPING = 0x4;
inline constexpr std::uint32_t LOCK_FROM_WRITE_CURSOR = 0x1;
inline constexpr std::uint32_t LOCK_ENTIRE_BUFFER = 0x2;

// ---- ranges: volume and pan in hundredths of a decibel
inline constexpr std::int32_t VOLUME_MIN = -10000;  // silence
inline constexpr std::int32_t VOLUME_MAX = 0;
inline constexpr std::int32_t PAN_LEFT = -10000;  // the right side silent
inline constexpr std::int32_t PAN_CENTER = 0;
inline constexpr std::int32_t PAN_RIGHT = 10000;
inline constexpr std::uint32_t FREQUENCY_MIN = 100;
inline constexpr std::uint32_t FREQUENCY_MAX = 100000;
inline constexpr std::uint32_t FREQUENCY_ORIGINAL = 0;  // setFrequency: the format's rate
inline constexpr std::uint32_t BUFFER_BYTES_MIN = 4;
inline constexpr std::uint32_t BUFFER_BYTES_MAX = 0x0FFFFFFF;

// ---- notifications
inline constexpr std::uint32_t OFFSET_STOP = 0xFFFFFFFFu;  // fires when the buffer stops

// ---- 3D
inline constexpr std::uint32_t APPLY_IMMEDIATE = 0;
inline constexpr std::uint32_t APPLY_DEFERRED = 1;
inline constexpr std::uint32_t MODE_3D_NORMAL = 0;
inline constexpr std::uint32_t MODE_3D_HEAD_RELATIVE = 1;
inline constexpr std::uint32_t MODE_3D_DISABLE = 2;
inline constexpr float DEFAULT_MIN_DISTANCE = 1.0f;
inline constexpr float DEFAULT_MAX_DISTANCE = 1e9f;
inline constexpr std::uint32_t DEFAULT_CONE_ANGLE = 360;
inline constexpr float MAX_ROLLOFF_FACTOR = 10.0f;
inline constexpr float MAX_DOPPLER_FACTOR = 10.0f;

// ---- capture
inline constexpr std::uint32_t CAPTURE_WAVE_MAPPED = 0x80000000u;
inline constexpr std::uint32_t CAPTURE_STATUS_CAPTURING = 0x1;
inline constexpr std::uint32_t CAPTURE_STATUS_LOOPING = 0x2;
inline constexpr std::uint32_t CAPTURE_START_LOOPING = 0x1;
inline constexpr std::uint32_t CAPTURE_LOCK_ENTIRE_BUFFER = 0x1;

// ---- structures, sized as the module fills them
inline constexpr std::uint16_t FORMAT_PCM = 1;

#pragma pack(push, 2)
struct WaveFormat {  // 18 bytes; the first 16 are a RIFF "fmt " PCM block
    std::uint16_t formatTag;
    std::uint16_t channels;
    std::uint32_t samplesPerSec;
    std::uint32_t avgBytesPerSec;
    std::uint16_t blockAlign;
    std::uint16_t bitsPerSample;
    std::uint16_t extraSize;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormat) == 18);

struct Caps {  // size 96
    std::uint32_t size;
    std::uint32_t flags;
    std::uint32_t minSecondaryRate;
    std::uint32_t maxSecondaryRate;
    std::uint32_t primaryBuffers;
    std::uint32_t hardware[15];  // hardware mixing and memory figures: none here
    std::uint32_t unlockTransferRate;
    std::uint32_t softwareCpuPercent;
    std::uint32_t reserved[2];
};
static_assert(sizeof(Caps) == 96);

struct BufferDesc {  // size 20
    std::uint32_t size;
    std::uint32_t flags;
    std::uint32_t bufferBytes;
    std::uint32_t reserved;
    const WaveFormat* format;
};

struct BufferCaps {  // size 20
    std::uint32_t size;
    std::uint32_t flags;
    std::uint32_t bufferBytes;
    std::uint32_t unlockTransferRate;
    std::uint32_t playCpuPercent;
};

struct PositionNotify {    // 8 bytes
    std::uint32_t offset;  // < buffer size, or OFFSET_STOP
    kern::Handle event;
};

struct Vector3 {
    float x, y, z;
};

struct CaptureBufferDesc {  // size 20
    std::uint32_t size;
    std::uint32_t flags;
    std::uint32_t bufferBytes;
    std::uint32_t reserved;
    const WaveFormat* format;
};

struct CaptureCaps {  // size 16
    std::uint32_t size;
    std::uint32_t flags;
    std::uint32_t formats;
    std::uint32_t channels;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(BufferDesc) == 20 && sizeof(CaptureBufferDesc) == 20);
static_assert(sizeof(PositionNotify) == 8);
#endif

class Buffer;
class CaptureBuffer;

// ---- the device
class Device : public kern::Unknown {
public:
    static constexpr kern::InterfaceId IID = IFACE_DEVICE;
    // deviceId null: the default device. A second call answers
    // ERR_ALREADY_INITIALIZED; every other call before it ERR_UNINITIALIZED.
    virtual Result initialize(const void* deviceId) = 0;
    // caps->size must be 96.
    virtual Result getCaps(Caps* caps) = 0;
    // A live window and a level of 1..4; buffers need a level, the primary
    // format needs LEVEL_PRIORITY or more.
    virtual Result setCooperativeLevel(win::Hwnd window, std::uint32_t level) = 0;
    // Primary: BUF_PRIMARY, 0 bytes, no format (may be made several times;
    // its setFormat sets the device's mix format). Secondary: a PCM format of
    // 1 or 2 channels, 8 or 16 bits, FREQUENCY_MIN..FREQUENCY_MAX Hz with
    // consistent block align and byte rate, BUFFER_BYTES_MIN..BUFFER_BYTES_MAX
    // bytes; the memory starts silent.
    virtual Result createSoundBuffer(const BufferDesc* desc, Buffer** out,
                                     kern::Unknown* outer) = 0;
    // A buffer sharing the original's memory, with its own cursor, status,
    // notifications and 3D settings, starting stopped at 0 with the
    // original's format, volume, pan and frequency.
    virtual Result duplicateSoundBuffer(Buffer* original, Buffer** out) = 0;
};

// ---- a buffer (primary or secondary)
class Buffer : public kern::Unknown {
public:
    static constexpr kern::InterfaceId IID = IFACE_BUFFER;
    virtual Result getCaps(BufferCaps* caps) = 0;
    // Either pointer may be null. Cursors are byte offsets of sample frames.
    virtual Result getCurrentPosition(std::uint32_t* play, std::uint32_t* write) = 0;
    // out null: *written = the size needed. Otherwise copies min(bytes, 18).
    virtual Result getFormat(WaveFormat* out, std::uint32_t bytes, std::uint32_t* written) = 0;
    virtual Result getVolume(std::int32_t* volume) = 0;
    virtual Result getPan(std::int32_t* pan) = 0;
    virtual Result getFrequency(std::uint32_t* hz) = 0;
    virtual Result getStatus(std::uint32_t* status) = 0;
    // offset < size and 1 <= bytes <= size (LOCK_FROM_WRITE_CURSOR: from
    // the write cursor; LOCK_ENTIRE_BUFFER: all of it). Answers the part up
    // to the end in (p1, l1) and the rest from the start in (p2, l2), or
    // p2 null and l2 0; with p2/l2 null only the first part is locked.
    // Allowed while the buffer plays; several locks may be held at once.
    virtual Result lock(std::uint32_t offset, std::uint32_t bytes, void** p1, std::uint32_t* l1,
                        void** p2, std::uint32_t* l2, std::uint32_t flags) = 0;
    // reserved and priority 0; flags PLAY_LOOPING or 0. Playing again
    // changes only the looping flag.
    virtual Result play(std::uint32_t reserved, std::uint32_t priority, std::uint32_t flags) = 0;
    // position < size; rounded down to a sample frame.
    virtual Result setCurrentPosition(std::uint32_t position) = 0;
    // Primary only (ERR_INVALID_CALL otherwise); needs LEVEL_PRIORITY.
    virtual Result setFormat(const WaveFormat* format) = 0;
    // VOLUME_MIN..VOLUME_MAX; needs BUF_CTRL_VOLUME.
    virtual Result setVolume(std::int32_t volume) = 0;
    // PAN_LEFT..PAN_RIGHT; needs BUF_CTRL_PAN.
    virtual Result setPan(std::int32_t pan) = 0;
    // FREQUENCY_MIN..FREQUENCY_MAX or FREQUENCY_ORIGINAL; needs
    // BUF_CTRL_FREQUENCY. Changes the cursor's speed from now on.
    virtual Result setFrequency(std::uint32_t hz) = 0;
    // Keeps the position. OK when already stopped.
    virtual Result stop() = 0;
    // p1 must start a region a lock answered, l1 at most its length; p2
    // likewise or null.
    virtual Result unlock(void* p1, std::uint32_t l1, void* p2, std::uint32_t l2) = 0;
    virtual Result restore() = 0;
};

// Position notifications of a buffer (or capture buffer).
class Notify : public kern::Unknown {
public:
    static constexpr kern::InterfaceId IID = IFACE_NOTIFY;
    // Replaces the set. Refused (ERR_INVALID_CALL) while the buffer plays or
    // captures. Offsets < size or OFFSET_STOP; one event may serve several.
    virtual Result setNotificationPositions(std::uint32_t count,
                                            const PositionNotify* positions) = 0;
};

// The 3D settings of a buffer made with BUF_CTRL_3D. apply is
// APPLY_IMMEDIATE or APPLY_DEFERRED.
class Buffer3D : public kern::Unknown {
public:
    static constexpr kern::InterfaceId IID = IFACE_BUFFER_3D;
    virtual Result getPosition(Vector3* out) = 0;
    virtual Result setPosition(float x, float y, float z, std::uint32_t apply) = 0;
    virtual Result getVelocity(Vector3* out) = 0;
    virtual Result setVelocity(float x, float y, float z, std::uint32_t apply) = 0;
    virtual Result getConeOrientation(Vector3* out) = 0;
    virtual Result setConeOrientation(float x, float y, float z, std::uint32_t apply) = 0;
    // Each 0..360 degrees; an inside angle larger than the outside one is kept.
    virtual Result getConeAngles(std::uint32_t* inside, std::uint32_t* outside) = 0;
    virtual Result setConeAngles(std::uint32_t inside, std::uint32_t outside,
                                 std::uint32_t apply) = 0;
    // VOLUME_MIN..VOLUME_MAX.
    virtual Result getConeOutsideVolume(std::int32_t* volume) = 0;
    virtual Result setConeOutsideVolume(std::int32_t volume, std::uint32_t apply) = 0;
    // Greater than 0.
    virtual Result getMinDistance(float* out) = 0;
    virtual Result setMinDistance(float d, std::uint32_t apply) = 0;
    virtual Result getMaxDistance(float* out) = 0;
    virtual Result setMaxDistance(float d, std::uint32_t apply) = 0;
    // MODE_3D_NORMAL, MODE_3D_HEAD_RELATIVE, MODE_3D_DISABLE.
    virtual Result getMode(std::uint32_t* mode) = 0;
    virtual Result setMode(std::uint32_t mode, std::uint32_t apply) = 0;
};

// The device's listener (from a primary buffer made with BUF_CTRL_3D).
class Listener3D : public kern::Unknown {
public:
    static constexpr kern::InterfaceId IID = IFACE_LISTENER_3D;
    virtual Result getPosition(Vector3* out) = 0;
    virtual Result setPosition(float x, float y, float z, std::uint32_t apply) = 0;
    virtual Result getVelocity(Vector3* out) = 0;
    virtual Result setVelocity(float x, float y, float z, std::uint32_t apply) = 0;
    // Front (default 0, 0, 1) and top (default 0, 1, 0); neither may be zero.
    virtual Result getOrientation(Vector3* front, Vector3* top) = 0;
    virtual Result setOrientation(float fx, float fy, float fz, float tx, float ty, float tz,
                                  std::uint32_t apply) = 0;
    // Greater than 0 (default 1).
    virtual Result getDistanceFactor(float* out) = 0;
    virtual Result setDistanceFactor(float f, std::uint32_t apply) = 0;
    // 0..MAX_DOPPLER_FACTOR (default 1).
    virtual Result getDopplerFactor(float* out) = 0;
    virtual Result setDopplerFactor(float f, std::uint32_t apply) = 0;
    // 0..MAX_ROLLOFF_FACTOR (default 1).
    virtual Result getRolloffFactor(float* out) = 0;
    virtual Result setRolloffFactor(float f, std::uint32_t apply) = 0;
    // Applies every deferred setting of the listener and of the device's
    // 3D buffers.
    virtual Result commitDeferredSettings() = 0;
};

// ---- capture
class CaptureDevice : public kern::Unknown {
public:
    static constexpr kern::InterfaceId IID = IFACE_CAPTURE_DEVICE;
    virtual Result initialize(const void* deviceId) = 0;
    // caps->size must be 16.
    virtual Result getCaps(CaptureCaps* caps) = 0;
    // desc->size 20, flags 0 or CAPTURE_WAVE_MAPPED, a PCM format as for
    // playback, at least one sample frame of bytes. The memory starts silent.
    virtual Result createCaptureBuffer(const CaptureBufferDesc* desc, CaptureBuffer** out,
                                       kern::Unknown* outer) = 0;
};

// A capture buffer answers Notify too. While it captures, the capture
// cursor moves with the clock and writes the injected samples (silence when
// none are left) into the ring, firing the offsets it passes.
class CaptureBuffer : public kern::Unknown {
public:
    static constexpr kern::InterfaceId IID = IFACE_CAPTURE_BUFFER;
    // Both cursors are the capture cursor: everything before it is readable.
    virtual Result getCurrentPosition(std::uint32_t* capture, std::uint32_t* read) = 0;
    virtual Result getFormat(WaveFormat* out, std::uint32_t bytes, std::uint32_t* written) = 0;
    virtual Result getStatus(std::uint32_t* status) = 0;
    virtual Result lock(std::uint32_t offset, std::uint32_t bytes, void** p1, std::uint32_t* l1,
                        void** p2, std::uint32_t* l2, std::uint32_t flags) = 0;
    // CAPTURE_START_LOOPING: without end; without it capture stops at the
    // buffer's end. Starting again while capturing changes nothing else.
    virtual Result start(std::uint32_t flags) = 0;
    virtual Result stop() = 0;
    virtual Result unlock(void* p1, std::uint32_t l1, void* p2, std::uint32_t l2) = 0;
};

// Direct creation, as coCreateInstance with the classes above does.
Result createDevice(Device** out);
Result createCaptureDevice(CaptureDevice** out);

namespace detail {
// Registers CLASS_DEVICE and CLASS_CAPTURE_DEVICE with the kernel layer,
// once. Every file including this header calls it at start-up, which also
// keeps the layer linked to a program that reaches it only through
// coCreateInstance and the interfaces.
bool registerClasses();
namespace {
[[maybe_unused]] const bool classesRegistered = registerClasses();
}
}  // namespace detail

}  // namespace ds
