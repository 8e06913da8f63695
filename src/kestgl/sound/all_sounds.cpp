/*
 * Applies device-wide volume, pause and 3D changes by walking the device's buffers; volume and 3D
 * mode skip buffers without an owner.
 */
#include "sound/all_sounds.h"

#include <algorithm>

#include "sound/sound_buffer.h"
#include "sound/sound_device.h"
#include "sound/sound_object.h"
#include "sound/sound_state.h"

void ApplyMasterVolume(int volume) {
    gSoundDevice->masterVolume = std::clamp(volume, 0, 100);
    for (SoundBuffer* b : gSoundDevice->buffers) {
        // Setting each sound's own volume again brings in the new master value, clamped so that
        // 130 counts as 100.
        if (SoundObject* o = b->owner) o->SetVolume(o->volume);
    }
}

void PauseAllSounds() {
    for (SoundBuffer* b : gSoundDevice->buffers) b->PauseForDevice();
    gSoundDevice->enabled = 0;
}

void ResumeAllSounds() {
    gSoundDevice->enabled = 1;
    for (SoundBuffer* b : gSoundDevice->buffers) b->ResumeForDevice();
}

void Update3DModes(const Session* listenerSession) {
    for (SoundBuffer* b : gSoundDevice->buffers) {
        if (SoundObject* o = b->owner) o->Apply3DMode(o->session == listenerSession);
    }
}
