#include "sound/natives/sound_groups.h"

#include <cstdint>
#include <initializer_list>

#include "host/native_args.h"
#include "sound/natives/easysound_natives.h"
#include "sound/natives/mp3_natives.h"
#include "sound/natives/recorder_natives.h"
#include "sound/natives/sound3d_natives.h"
#include "sound/natives/sound_group.h"
#include "sound/natives/sound_host.h"
#include "sound/natives/sound_rows.h"
#include "sound/natives/tdsound_group.h"
#include "sound/natives/wave_natives.h"
#include "sound/sound_buffer.h"
#include "sound/sound_state.h"

namespace {

// A refill found its source corrupt: the notification thread left the name
// in the buffer, and the line is written here, on the machine's thread.
int onSoundError(Machine*, Word, Word, Word wParam, Word) {
    LogCorruptReport(wParam);
    return 0;
}

// Calls reflex i of the AsSnd whose SoundObject the message names; nonzero
// when that sound is gone or has no such reflex.
int callSoundReflex(Machine* m, Word wParam, int i) {
    const int begun = beginReflex(m, gAsSndType, wParam, i);
    if (begun != 0) return begun;
    int status = 0;
    callReflex(m, {}, &status);
    return status;
}

// The time event (or end) and the switch to a follow-on file call reflex 0
// and 1 of the AsSnd whose SoundObject is wParam.
int onSoundTimeMessage(Machine* m, Word, Word, Word wParam, Word) {
    return callSoundReflex(m, wParam, 0);
}

int onSoundNextMessage(Machine* m, Word, Word, Word wParam, Word) {
    return callSoundReflex(m, wParam, 1);
}

}  // namespace

int registerSoundGroups(Machine* m, tark::HostServiceTable*) {
    gSoundHostWindow = machineWindow();
    gAsSndType = registerSoundType(2, 1, destroyAsSnd, "AsSnd");
    gSoundTimeMessage = newSoundMessage(onSoundTimeMessage);
    gSoundNextMessage = newSoundMessage(onSoundNextMessage);
    gSoundErrorMessage = newSoundMessage(onSoundError);
    int result = 0;
    for (auto reg : {register3DSound, registerRecorder, registerWave, registerMp3, registerTDSound,
                     registerEasySound, registerSound}) {
        result += reg(m);
    }
    return result;
}
