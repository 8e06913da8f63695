#include "sound/sound_start.h"

#include <initializer_list>

#include "frame/native_table.h"

int registerSoundGroups(Machine* m, tark::HostServiceTable*) {
    int result = 0;
    for (const char* group : {"3D Sound", "Recorder", "Wave", "Mp3", "TDSound deprecated",
                              "EasySound deprecated", "Sound"}) {
        result += registerNativeGroup(m, group, nullptr, 0);
    }
    return result;
}

int releaseDirectSound() {
    Host().HostLog(1, "Release DirectSound.\n");
    return 0;
}
