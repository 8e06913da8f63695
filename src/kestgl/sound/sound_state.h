// The sound subsystem's state: the device, the host types and message
// numbers registered at load, the listener, the live buffers, and the
// recorder and the single player and recorder of the older interface.
// Machine's thread only (the module's threading rule: host/module_state.h):
// a sound buffer copies the window and the message numbers it posts with
// when it is made (SoundPost, sound/buffer_shared.h), so its notification
// thread never reads these.
#pragma once

#include <cstdint>
#include <unordered_set>

class Session;
class ScriptStreamBuffer;
class SoundDevice;
class SoundRecorder;
namespace ds {
class Listener3D;
}

extern SoundDevice* gSoundDevice;         // made on first use, deleted at unload
extern int gAsSndType;                    // host type "AsSnd"
extern int gDsBufferObjType;              // host type "DSBufferObj" (a SoundObject too)
extern int gAsWaveType;                   // host type "AsWave" (a WAV reader)
extern int gAsMp3Type;                    // host type "AsMp3" (an MP3 decoder)
extern int gDsObjType;                    // host type "DSobj" (stands for the device)
extern int gDsListenerObjType;            // host type "DSListenerObj" (a listener marker)
extern std::uint32_t gSoundHostWindow;    // "htark": where the sound threads post
extern std::uint32_t gSoundTimeMessage;   // a time event or the end of a sound
extern std::uint32_t gSoundNextMessage;   // the switch to a queued follow-on file
extern std::uint32_t gPlayBufferMessage;  // a script-fed stream asks for bytes
extern std::uint32_t gSoundErrorMessage;  // a refill found its source corrupt
extern ds::Listener3D* gListener3D;       // the one 3D listener, made by the first listener
extern const Session* gActiveListenerSession;
// Addresses of the live sound buffers: a message naming a buffer is acted on
// only while its buffer is here.
extern std::unordered_set<const void*> gLiveSoundBuffers;

// ---- recording and the single player and recorder of the older interface
extern int gAsRecorderType;                   // host type "AsRecorder"
extern int gSoundPlayType;                    // host type "SoundPlay"
extern int gSoundRecType;                     // host type "SoundRec"
extern std::uint32_t gRecorderBufferMessage;  // a chunk of an AsRecorder's recorder
extern std::uint32_t gRecBufferMessage;       // a chunk of any other recorder
extern std::uint8_t gRecorderExists;          // an AsRecorder exists (one at a time)
// The generation last given to a recorder's buffers: a chunk message carries
// its recorder's, so one of buffers released since is known and dropped.
extern std::uint32_t gRecorderGeneration;
extern ScriptStreamBuffer* gEasyPlayer;  // owned by the SoundPlay object
extern SoundRecorder* gEasyRecorder;     // owned by the SoundRec object
extern std::uint32_t gEasyPlayerSerial;  // counts the players made
