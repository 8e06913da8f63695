#include "sound/sound_start.h"

#include <initializer_list>

#include "host/log.h"
#include "host/native_table.h"

int registerSoundGroups(Machine* m, tark::HostServiceTable*) {
    int result = 0;
    for (const char* group : {"3D Sound", "Recorder", "Wave", "Mp3", "TDSound deprecated",
                              "EasySound deprecated", "Sound"}) {
        result += registerNativeGroup(m, group, {});
    }
    return result;
}

int releaseDirectSound() {
    Host().HostLog(LOG_ERROR, "Release DirectSound.\n");
    return 0;
}
