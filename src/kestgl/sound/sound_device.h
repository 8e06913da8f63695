// The one sound device of the module: the device interface, its state, and
// the list of registered buffers that the global operations (master volume,
// pause and resume of every sound, the 3D switch of the active listener)
// reach. Everything here runs on the machine's thread.
#pragma once

#include <cstdint>
#include <list>

#include "dsound/dsound.h"

class Session;

// A sound the device's global operations reach: a registered SoundBuffer.
class DeviceSound {
public:
    // Stops a sound that should play, keeping the wish for the resume.
    virtual void PauseForDevice() = 0;
    // Starts a sound that should play again, with its loop flag.
    virtual void ResumeForDevice() = 0;
    // The master volume has changed.
    virtual void FollowMasterVolume() = 0;
    // The active listener's session has changed.
    virtual void FollowListener(const Session* listenerSession) = 0;

protected:
    ~DeviceSound() = default;
};

class SoundDevice {
public:
    SoundDevice() = default;
    // Releases the listener and the device; the buffers are left alone.
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // False on an error (every failing step answers at once).
    bool Init(std::uint32_t window);
    void SetMasterVolume(int volume);
    void PauseAll();
    void ResumeAll();
    void Update3DModes(const Session* listenerSession);

    void Register(DeviceSound* b) { buffers.push_back(b); }
    void Unregister(DeviceSound* b) { buffers.remove(b); }

    ds::Device* directSound = nullptr;
    std::uint8_t ready = 0;
    std::uint8_t enabled = 1;
    int masterVolume = 100;
    std::list<DeviceSound*> buffers;
};

// True when the device is usable; makes it on first use.
bool EnsureSoundDevice();
// Deletes the module's sound device, if any (the module's unload).
void ReleaseSoundDevice();
