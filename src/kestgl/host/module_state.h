// Every piece of state the module keeps from load to unload, in one place.
//
// Threading rule. Everything here, and every engine object, belongs to the
// machine's thread: natives, destroy callbacks, the window procedure of the
// module's windows and the message handlers all run on it. The sound
// subsystem's notification threads are the one exception to "one thread":
// such a thread touches none of this state. It refills or reads its own
// sound buffer (what the two threads share is the buffer's BufferShared
// part, sound/notified_buffer.h), under that buffer's busy flag, the one
// lock the module takes (sound/busy_flag.h: waited on with sleeps, not
// woken), and reports to the machine's thread only by posting a window
// message (numbers obtained from the machine at load) to the machine's main
// window.
//
// Caches and tables that never change what a native answers stay beside
// their code: the software shading tables (render/soft/tables.cpp), the font
// glyph caches of the 2D text natives (render/natives/draw2d_natives.cpp) and
// the registered group tables (host/native_table.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tark/values.h"

namespace tark {
struct HostServiceTable;
}
class Session;
class ScriptStreamBuffer;
class SoundDevice;
class SoundRecorder;
namespace ds {
class Listener3D;
}

using RegisterDeviceFn = void (*)(const char*, const char*);

inline constexpr int kSoftwareDepthRowLength = 1600;

// ---- the machine, kept at load
extern tark::Machine* gMachine;
extern tark::HostServiceTable* gHostTable;

// ---- load-time configuration
extern RegisterDeviceFn gRegisterDevice;  // "MX3registerDevice", or null
extern std::uint8_t gHardwareMode;        // 1: OpenGL, 0: software rasterizer
extern std::uint32_t gHostWindow;         // "htark": the machine's main window, parent of ours
extern std::uint32_t gModuleInstance;     // under which "tarkGL" is registered
extern std::uint8_t gSseAvailable;        // processor features, probed at load
extern std::uint8_t gSse2Available;

// ---- sessions and engine objects
// Sessions whose render callbacks are running, innermost last.
extern std::vector<const Session*> gRenderCallbackSessions;

// ---- sound (every field read and written on the machine's thread only; a
// sound buffer copies the window and the message numbers it posts with when
// it is made, so its notification thread never reads these)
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

// ---- software renderer
extern float* gSoftwareDepthRow;  // 1600 floats, allocated at load, never freed

// ---- particle system
// State of the particles' random generator: 1 at process start and never
// seeded by the module, so every run draws the same sequence.
extern std::uint32_t gParticleRandomState;
