/*
 * Holds a buffer or a listener marker for a sound, and carries its volume and pan to the device.
 * SetBuffer and SetData both release what was there first, so the object owns at most one of the
 * two. Levels set without a device buffer are only stored; a caller that makes the buffer later
 * must set them again to apply them. The listener is one shared gListener3D, made once the device
 * is ready.
 */
#include "sound/sound_object.h"

#include <algorithm>

#include "sound/sound_device.h"
#include "sound/sound_levels.h"
#include "sound/sound_state.h"

SoundObject::SoundObject(std::uint32_t scriptFlags)
    : creationFlags(scriptFlags | kSoundBaseFlags) {}

SoundObject::SoundObject(const SoundObject& source)
    : creationFlags(source.creationFlags), volume(source.volume), pan(source.pan) {
    if (source.soundBuffer && source.soundBuffer->Kind() != SourceKind::Script) {
        if (SoundBuffer* copy = source.soundBuffer->Copy()) SetBuffer(copy);
    }
}

SoundObject::~SoundObject() {
    // A node that carries this sound (not owning it) stops using it.
    if (node) node->soundObject = nullptr;
    node = nullptr;
    Release();
}

void SoundObject::Release() {
    delete soundBuffer;
    soundBuffer = nullptr;
    delete listenerMarker;
    listenerMarker = nullptr;
}

SoundBuffer* SoundObject::SetBuffer(SoundBuffer* b) {
    // Deletes the old buffer, so b must not be the one already held.
    Release();
    soundBuffer = b;
    if (b) b->owner = this;
    return b;
}

void SoundObject::SetData(ListenerMarker* marker) {
    Release();
    listenerMarker = marker;
}

bool SoundObject::SetVolume(int v) {
    volume = std::clamp(v, 0, 100);
    if (soundBuffer && soundBuffer->dsBuffer) {
        const int master = gSoundDevice ? gSoundDevice->masterVolume : 100;
        // Master 50 and volume 50 give x = 0.25, which is -3010.
        soundBuffer->dsBuffer->setVolume(VolumeAttenuation(master, volume));
    }
    return true;
}

void SoundObject::Apply3DMode(bool inListenerSession) {
    if (soundBuffer) soundBuffer->Set3DMode(enable3D && inListenerSession);
}

bool SoundObject::SetPan(int p) {
    pan = std::clamp(p, -100, 100);
    if (soundBuffer && soundBuffer->dsBuffer) soundBuffer->dsBuffer->setPan(PanValue(pan));
    return true;
}

ListenerMarker::ListenerMarker() { CreateListenerInterface(); }

void CreateListenerInterface() {
    if (!gSoundDevice || !gSoundDevice->ready || !gSoundDevice->directSound || gListener3D) return;
    const ds::BufferDesc desc{sizeof(ds::BufferDesc),
                              ds::BUF_PRIMARY | ds::BUF_CTRL_3D | ds::BUF_MUTE_3D_AT_MAX_DISTANCE,
                              0, 0, nullptr};
    ds::Buffer* primary = nullptr;
    if (kern::failed(gSoundDevice->directSound->createSoundBuffer(&desc, &primary, nullptr))) {
        return;
    }
    if (kern::failed(kern::queryAs(primary, &gListener3D))) gListener3D = nullptr;
    // The listener interface holds its own reference, so the primary buffer's can go.
    primary->release();
}
