// The engine parts of the host-width build as the module loads and frees
// them: the sound messages numbered (the corrupt-source line logged as the
// natives' handler logs it), the machine's window where the threads post,
// and the device released at the end.
#include "host_stub/stub_host.h"
#include "sound/sound_buffer.h"
#include "sound/sound_device.h"
#include "sound/sound_state.h"

namespace testing_support {
namespace {

int onSoundError(tark::Machine*, tark::Word, tark::Word, tark::Word wParam, tark::Word) {
    LogCorruptReport(wParam);
    return 0;
}

}  // namespace

void LoadStubModule(StubMachine& machine) {
    tark::HostServiceTable& t = machine.Table();
    gSoundHostWindow = machine.mainWindow();
    gSoundTimeMessage = t.HostNewMessage();
    gSoundNextMessage = t.HostNewMessage();
    gSoundErrorMessage = t.HostNewMessage();
    t.HostSetMessageHandler(gSoundErrorMessage, onSoundError);
    // The host types the recorder tells its messages by, as registered.
    gAsSndType = 1;
    gAsRecorderType = 2;
    gRecorderBufferMessage = t.HostNewMessage();
    gRecBufferMessage = t.HostNewMessage();
}

void FreeStubModule() {
    ReleaseSoundDevice();
    gSoundHostWindow = 0;
    gSoundTimeMessage = gSoundNextMessage = gSoundErrorMessage = 0;
    gRecorderBufferMessage = gRecBufferMessage = 0;
    gAsSndType = gAsRecorderType = 0;
}

}  // namespace testing_support
