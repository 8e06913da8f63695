/*
 * Defines the sound subsystem's shared variables once for the program, each starting out zero,
 * null or empty.
 */
#include "sound/sound_state.h"

SoundDevice* gSoundDevice = nullptr;
int gAsSndType = 0;
int gDsBufferObjType = 0;
int gAsWaveType = 0;
int gAsMp3Type = 0;
int gDsObjType = 0;
int gDsListenerObjType = 0;
std::uint32_t gSoundHostWindow = 0;
std::uint32_t gSoundTimeMessage = 0;
std::uint32_t gSoundNextMessage = 0;
std::uint32_t gPlayBufferMessage = 0;
std::uint32_t gSoundErrorMessage = 0;
ds::Listener3D* gListener3D = nullptr;
const Session* gActiveListenerSession = nullptr;
// Holds addresses only and owns no buffer; a lookup never touches the object.
std::unordered_set<const void*> gLiveSoundBuffers;

int gAsRecorderType = 0;
int gSoundPlayType = 0;
int gSoundRecType = 0;
std::uint32_t gRecorderBufferMessage = 0;
std::uint32_t gRecBufferMessage = 0;
std::uint8_t gRecorderExists = 0;
// Zero also marks a recorder without copies.
std::uint32_t gRecorderGeneration = 0;
ScriptStreamBuffer* gEasyPlayer = nullptr;
SoundRecorder* gEasyRecorder = nullptr;
std::uint32_t gEasyPlayerSerial = 0;
