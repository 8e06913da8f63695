#include "host/module_state.h"

tark::Machine* gMachine = nullptr;
tark::HostServiceTable* gHostTable = nullptr;

RegisterDeviceFn registerDevice = nullptr;
std::uint8_t hardwareMode = 0;
std::uint32_t hostWindow = 0;
std::uint32_t moduleInstance = 0;
std::uint8_t sseAvailable = 0;
std::uint8_t sse2Available = 0;

int OBJTYPESURFACE = 0;
int OBJTYPE3D = 0;
int OBJTYPEBOXSW = 0;

MainGLContext mainContext;
const GLObjectHooks* glObjectHooks = nullptr;
bool surfaceWindowsLive = false;
int windowedSurfaceCount = 0;
std::uint8_t fullscreenActive = 0;
std::set<tark::Word> softwareSurfaceWords;

int sessionCounter = 0;
int serialCounter = 0;
std::unordered_set<const void*> liveSessions;
std::unordered_set<const void*> liveObjects;
std::vector<const Session*> renderCallbackSessions;

int boxObjectCounter = 0;
std::unordered_map<const void*, BoxWorldStorage> boxWorldStorage;

int asSndType = 0;
int dsBufferObjType = 0;
int asWaveType = 0;
int asMp3Type = 0;
int dsObjType = 0;
int dsListenerObjType = 0;
SoundDevice* soundDevice = nullptr;
std::uint32_t soundHostWindow = 0;
std::uint32_t SoundTimeMessage = 0;
std::uint32_t SoundNextMessage = 0;
std::uint32_t PlayBufferMessage = 0;
std::uint32_t SoundErrorMessage = 0;
ds::Listener3D* listener3D = nullptr;
const Session* activeListenerSession = nullptr;
std::unordered_set<const void*> liveSoundBuffers;
int asRecorderType = 0;
int soundPlayType = 0;
int soundRecType = 0;
std::uint32_t RecorderBufferMessage = 0;
std::uint32_t RecBufferMessage = 0;
std::uint8_t recorderExists = 0;
std::uint32_t recorderGeneration = 0;
ScriptStreamBuffer* easyPlayer = nullptr;
SoundRecorder* easyRecorder = nullptr;
std::uint32_t easyPlayerSerial = 0;

float* softwareDepthRow = nullptr;

std::uint32_t particleRandomState = 1;
