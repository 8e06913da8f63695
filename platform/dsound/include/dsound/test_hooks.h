// Test hooks of the sound device: the manual clock's advance, state
// inspection, a call log, injected capture samples and the mixed output.
// Fault injection goes through kern::test::injectFault with the call names
// "Device.initialize", "Device.getCaps", "Device.setCooperativeLevel",
// "Device.createSoundBuffer", "Device.duplicateSoundBuffer",
// "Buffer.<method>" (every method of ds::Buffer, and "Buffer.queryInterface"),
// "Notify.setNotificationPositions", "Buffer3D.<method>",
// "Listener3D.<method>", "CaptureDevice.initialize",
// "CaptureDevice.getCaps", "CaptureDevice.createCaptureBuffer",
// "CaptureBuffer.<method>" and "CaptureBuffer.queryInterface": an injected
// fault makes the call do nothing and answer the fault's code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dsound/dsound.h"

namespace ds::test {

// ---- the manual clock (ds::useManualClock first)
// Moves time forward: every device mixes, cursors move, notifications fire.
void advanceMs(std::uint32_t ms);
// Time for `frames` sample frames at `rate` (exact for the usual rates
// 8000..96000 Hz).
void advanceFrames(std::uint32_t frames, std::uint32_t rate = 44100);
// Advances `ms` in steps of `stepMs`, waiting after each step until the
// kernel's threads are idle (kern::test::waitIdle with idleTimeoutMs).
// False as soon as a wait misses its deadline.
bool run(std::uint32_t ms, std::uint32_t stepMs = 10, std::uint32_t idleTimeoutMs = 2000);
// A writer as slow as the real clock makes it: while `ms` is not 0, every
// unlock of a playing secondary buffer first advances the clock by `ms`, so
// the device plays what the buffer holds at that moment before the writer
// goes on.
void playDuringLocks(std::uint32_t ms);

// ---- capabilities of devices made from now on
void setCaps(std::uint32_t flags);  // CAPS_* (default CAPS_DEFAULT)

// ---- state
struct BufferState {
    std::uint32_t id = 0;  // creation number, also in the call log
    bool primary = false;
    bool duplicate = false;
    std::uint32_t flags = 0;
    WaveFormat format{};
    std::uint32_t bytes = 0;
    std::uint32_t play = 0, write = 0;
    std::uint32_t status = 0;
    std::int32_t volume = 0, pan = 0;
    std::uint32_t frequency = 0;
    int locks = 0;  // locks not yet unlocked
    std::vector<PositionNotify> notifications;
    const std::uint8_t* memory = nullptr;
};
// Live secondary buffers in creation order (no reference is added: the
// pointers are valid while their owners keep the buffers).
std::vector<Buffer*> buffers();
bool bufferState(Buffer* buffer, BufferState* out);

struct Params3D {
    Vector3 position{0, 0, 0}, velocity{0, 0, 0}, coneOrientation{0, 0, 1};
    std::uint32_t insideAngle = DEFAULT_CONE_ANGLE, outsideAngle = DEFAULT_CONE_ANGLE;
    std::int32_t coneOutsideVolume = 0;
    float minDistance = DEFAULT_MIN_DISTANCE, maxDistance = DEFAULT_MAX_DISTANCE;
    std::uint32_t mode = MODE_3D_NORMAL;
};
struct ListenerParams {
    Vector3 position{0, 0, 0}, velocity{0, 0, 0}, front{0, 0, 1}, top{0, 1, 0};
    float distanceFactor = 1, dopplerFactor = 1, rolloffFactor = 1;
};
// Committed values, or (pending true) what they will be after a commit.
bool buffer3D(Buffer* buffer, bool pending, Params3D* out);
std::vector<Device*> devices();
bool listener(Device* device, bool pending, ListenerParams* out);  // false without listener
bool primaryFormat(Device* device, WaveFormat* out);

struct CaptureState {
    std::uint32_t id = 0;
    WaveFormat format{};
    std::uint32_t bytes = 0;
    std::uint32_t position = 0;
    std::uint32_t status = 0;
    std::vector<PositionNotify> notifications;
};
std::vector<CaptureBuffer*> captureBuffers();
bool captureState(CaptureBuffer* buffer, CaptureState* out);

// ---- capture input: raw bytes in the capture buffer's format, taken by
// whatever captures, in order; silence when none are left.
void injectCapture(const void* bytes, std::size_t count);
void clearCapture();
std::size_t pendingCapture();

// ---- the call log (off until enabled; at most 100000 entries kept)
struct Call {
    std::string name;          // "Buffer.lock", ...
    std::uint32_t object = 0;  // the buffer's id; 0 for devices and listeners
    std::string args;          // the arguments as text
    Result result = OK;
};
void enableCallLog(bool on);
std::vector<Call> callLog();
void clearCallLog();
// Calls of that name in the log.
int countCalls(const std::string& name);

// ---- the mixed output
// Mixed blocks are kept in memory (from now until recordOutput(false)),
// as interleaved samples of the primary format.
void recordOutput(bool on);
struct Output {
    WaveFormat format{};
    std::vector<std::uint8_t> bytes;
};
// What was recorded since the last call.
Output takeOutput();
// Mixing without output, for benchmarks: the mixer works as with a sink,
// and drops the samples it makes.
void mixToNowhere(bool on);
// The mixer's scalar loops in place of its SSE2 ones, which make the same
// samples bit for bit: tests mix with both and compare.
void useScalarMixer(bool on);

}  // namespace ds::test
