#include "sound/natives/sound_groups.h"

#include <cstdint>
#include <initializer_list>

#include "host/log.h"
#include "sound/natives/easysound_natives.h"
#include "sound/natives/mp3_natives.h"
#include "sound/natives/recorder_natives.h"
#include "sound/natives/sound3d_natives.h"
#include "sound/natives/sound_group.h"
#include "sound/natives/sound_object_natives.h"
#include "sound/natives/tdsound_group.h"
#include "sound/natives/wave_natives.h"
#include "sound/sound_buffer.h"
#include "sound/sound_state.h"

namespace {

// A refill found its source corrupt: the notification thread left the name
// in the buffer, and the line is written here, on the machine's thread.
int onSoundError(Machine*, Word, Word, Word wParam, Word) {
    const void* address = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(wParam));
    if (!gLiveSoundBuffers.count(address)) return 0;
    auto* buffer = static_cast<SoundBuffer*>(const_cast<void*>(address));
    const std::string name = buffer->TakeCorruptReport();
    if (!name.empty()) Host().HostLog(kLogError, "Corrupt file %s.\n", name.c_str());
    return 0;
}

// Calls reflex i of the AsSnd whose SoundObject the message names; nonzero
// when that sound is gone or has no such reflex.
int callSoundReflex(Machine* m, Word wParam, int i) {
    const int begun = Host().HostBeginReflex(m, gAsSndType, wParam, i);
    if (begun != 0) return begun;
    return Host().HostCallReflex(m, 0);
}

}  // namespace

int onSoundTimeMessage(Machine* m, Word, Word, Word wParam, Word) {
    return callSoundReflex(m, wParam, 0);
}

int onSoundNextMessage(Machine* m, Word, Word, Word wParam, Word) {
    return callSoundReflex(m, wParam, 1);
}

int registerSoundGroups(Machine* m, tark::HostServiceTable*) {
    auto& h = Host();
    gSoundHostWindow =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h.HostGetEnv("htark")));
    gAsSndType = h.HostRegisterType(2, 1, destroyAsSnd, "AsSnd");
    gSoundTimeMessage = h.HostNewMessage();
    h.HostSetMessageHandler(gSoundTimeMessage, onSoundTimeMessage);
    gSoundNextMessage = h.HostNewMessage();
    h.HostSetMessageHandler(gSoundNextMessage, onSoundNextMessage);
    gSoundErrorMessage = Host().HostNewMessage();
    Host().HostSetMessageHandler(gSoundErrorMessage, onSoundError);
    int result = 0;
    for (auto reg : {register3DSound, registerRecorder, registerWave, registerMp3, registerTDSound,
                     registerEasySound, registerSound}) {
        result += reg(m);
    }
    return result;
}
