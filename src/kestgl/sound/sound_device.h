// The one sound device of the module: the device interface, its state, and
// the list of registered buffers that the global operations (master volume,
// pause and resume of every sound, the 3D switch of the active listener:
// sound/all_sounds.h) reach. Everything here runs on the machine's thread.
#pragma once

#include <cstdint>
#include <list>

#include "dsound/dsound.h"

class SoundBuffer;

class SoundDevice {
public:
    SoundDevice() = default;
    // Releases the listener and the device; the buffers are left alone.
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // False on an error (every failing step answers at once).
    bool Init(std::uint32_t window);

    void Register(SoundBuffer* b) { buffers.push_back(b); }
    void Unregister(SoundBuffer* b) { buffers.remove(b); }

    ds::Device* directSound = nullptr;
    std::uint8_t ready = 0;
    std::uint8_t enabled = 1;
    int masterVolume = 100;
    std::list<SoundBuffer*> buffers;
};

// True when the device is usable; makes it on first use.
bool EnsureSoundDevice();
// Deletes the module's sound device, if any (the module's unload).
void ReleaseSoundDevice();
