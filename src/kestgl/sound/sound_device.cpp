/*
 * Sets up the one DirectSound device the sounds share and takes it down again. EnsureSoundDevice
 * makes it on first use and Init brings it up step by step; `ready` is set only after the last
 * step, so it tells a usable device from one that failed halfway.
 */
#include "sound/sound_device.h"

#include "host/host.h"
#include "host/log.h"
#include "kernel/com.h"
#include "sound/pcm.h"
#include "sound/sound_state.h"

SoundDevice::~SoundDevice() {
    // The listener interface goes before the device it came from. The list of buffers is only
    // emptied; each buffer releases its own device buffer.
    if (gListener3D) gListener3D->release();
    gListener3D = nullptr;
    if (directSound) directSound->release();
    directSound = nullptr;
    buffers.clear();
}

bool SoundDevice::Init(std::uint32_t window) {
    kern::coInitialize(nullptr);
    void* made = nullptr;
    if (kern::failed(kern::coCreateInstance(
            ds::CLASS_DEVICE, nullptr, kern::CONTEXT_INPROC_SERVER | kern::CONTEXT_INPROC_HANDLER,
            ds::Device::IID, &made))) {
        hostLog(kLogError, "DirectX is not properly installed.\n");
        directSound = nullptr;
        return false;
    }
    directSound = static_cast<ds::Device*>(made);
    if (kern::failed(directSound->initialize(nullptr))) {
        directSound->release();
        directSound = nullptr;
        return false;
    }
    ds::Caps caps{};
    // DirectSound needs the structure's size filled in before the call.
    caps.size = sizeof(ds::Caps);
    if (kern::failed(directSound->getCaps(&caps))) return false;
    if (kern::failed(directSound->setCooperativeLevel(window, ds::LEVEL_PRIORITY))) return false;
    // The primary buffer is needed only to set the mixing format, 16-bit and stereo where the
    // device's flags allow, and is released on success and failure alike.
    const ds::BufferDesc desc{sizeof(ds::BufferDesc), ds::BUF_PRIMARY, 0, 0, nullptr};
    ds::Buffer* primary = nullptr;
    if (kern::failed(directSound->createSoundBuffer(&desc, &primary, nullptr))) return false;
    const int bits = (caps.flags & ds::CAPS_PRIMARY_16BIT) ? 16 : 8;
    const int channels = (caps.flags & ds::CAPS_PRIMARY_STEREO) ? 2 : 1;
    const ds::WaveFormat mix = PcmFormat(channels, bits, 44100);
    const bool set = kern::succeeded(primary->setFormat(&mix));
    primary->release();
    if (!set) return false;
    ready = 1;
    return true;
}

bool EnsureSoundDevice() {
    // A failed device is kept with ready 0, so later calls answer false without another try until
    // ReleaseSoundDevice clears it.
    if (gSoundDevice) return gSoundDevice->ready != 0;
    gSoundDevice = new SoundDevice();
    if (!gSoundDevice->Init(gSoundHostWindow)) {
        hostLog(kLogError, "Error initializing DirectSound.\n");
        return false;
    }
    hostLog(kLogError, "DirectSound initialized.\n");
    return true;
}

void ReleaseSoundDevice() {
    if (gSoundDevice) {
        delete gSoundDevice;
        gSoundDevice = nullptr;
    }
    hostLog(kLogError, "Release DirectSound.\n");
}
