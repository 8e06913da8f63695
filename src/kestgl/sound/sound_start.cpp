/*
 * Prepares the sound subsystem and later lets go of its device. Registration first fetches the
 * host window and the message numbers, then runs the groups' own registrations. Corrupt-source
 * messages come back through onSoundError, which logs them.
 */
#include "sound/sound_start.h"

#include <cstdint>
#include <initializer_list>

#include "host/log.h"
#include "host/native_table.h"
#include "sound/sound_buffer.h"
#include "sound/sound_device.h"
#include "sound/sound_groups.h"

namespace {

// A refill found its source corrupt: the notification thread left the name
// in the buffer, and the line is written here, on the machine's thread.
int onSoundError(Machine*, Word, Word, Word wParam, Word) {
    const void* address = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(wParam));
    // The message may outlast its buffer, so the bare address is looked up before anything is read
    // through it.
    if (!liveSoundBuffers.count(address)) return 0;
    auto* buffer = static_cast<SoundBuffer*>(const_cast<void*>(address));
    const std::string name = buffer->TakeCorruptReport();
    // Taking the name empties it: of two reports posted close together, the second finds nothing
    // to log.
    if (!name.empty()) Host().HostLog(LOG_ERROR, "Corrupt file %s.\n", name.c_str());
    return 0;
}

}  // namespace

int registerSoundGroups(Machine* m, tark::HostServiceTable*) {
    soundHostWindow =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Host().HostGetEnv("htark")));
    SoundTimeMessage = Host().HostNewMessage();
    SoundNextMessage = Host().HostNewMessage();
    SoundErrorMessage = Host().HostNewMessage();
    Host().HostSetMessageHandler(SoundErrorMessage, onSoundError);
    int result = 0;
    for (auto reg : {register3DSound, registerRecorder, registerWave, registerMp3, registerTDSound,
                     registerEasySound, registerSound}) {
        // A nonzero result does not stop the loop, so later groups still register.
        result += reg(m);
    }
    return result;
}

int releaseDirectSound() {
    if (soundDevice) {
        delete soundDevice;
        // Cleared so that a repeated call deletes nothing.
        soundDevice = nullptr;
    }
    Host().HostLog(LOG_ERROR, "Release DirectSound.\n");
    return 0;
}
