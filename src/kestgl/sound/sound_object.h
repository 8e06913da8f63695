// The engine object behind a script sound and behind a 3D sound or listener
// node: one buffer (or, for a listener, a marker), with the script-level
// volume, pan, creation flags and 3D attachment. Machine's thread only.
#pragma once

#include <cstdint>

#include "dsound/dsound.h"
#include "sound/sound_buffer.h"

class Session;
class SoundObject;

// What carries a sound in the scene tree (SoundNode derives from it): the
// link a sound clears when it goes first.
class SoundCarrier {
public:
    SoundObject* soundObject = nullptr;

protected:
    ~SoundCarrier() = default;
};

// Flags every sound's device buffer is made with: volume, position
// notifications, global focus, the precise play cursor (0x18180).
inline constexpr std::uint32_t kSoundBaseFlags =
    ds::BUF_CTRL_VOLUME | ds::BUF_CTRL_POSITION_NOTIFY | ds::BUF_GLOBAL_FOCUS |
    ds::BUF_GET_CURRENT_POSITION2;

// Makes sure the listener exists; holds nothing itself.
class ListenerMarker {
public:
    ListenerMarker();
};

class SoundObject final {
public:
    explicit SoundObject(std::uint32_t scriptFlags);
    // Copies volume, pan and flags, and the source's buffer when its kind is
    // copied (Copy).
    SoundObject(const SoundObject& source);
    SoundObject& operator=(const SoundObject&) = delete;
    ~SoundObject();

    // Deletes the buffer and the marker.
    void Release();
    SoundBuffer* SetBuffer(SoundBuffer* b);
    void SetData(ListenerMarker* marker);
    // The volume (0..100) and the pan (-100..100), clamped, kept and handed
    // to the device buffer: always true; a device buffer that refuses one
    // keeps its own.
    bool SetVolume(int v);
    bool SetPan(int p);
    // The buffer's 3D processing: on when the sound's 3D flag is set and its
    // session's listener is the active one.
    void Apply3DMode(bool inListenerSession);

    SoundBuffer* soundBuffer = nullptr;
    ListenerMarker* listenerMarker = nullptr;
    SoundCarrier* node = nullptr;  // the SoundNode carrying it (CarryingNode)
    const Session* session = nullptr;
    std::uint32_t creationFlags = kSoundBaseFlags;
    int volume = 75;
    int pan = 0;
    std::uint8_t enable3D = 0;
};

// Makes the one 3D listener when the device is ready and it does not exist.
void CreateListenerInterface();
