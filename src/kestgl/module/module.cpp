// Module entry and exit.
#include "module/module.h"

#include <cstdlib>
#include <cstring>

#include "collision/box_natives.h"
#include "host/cpu_features.h"
#include "host/log.h"
#include "host/module_state.h"
#include "host/native_table.h"
#include "module/engine_group.h"
#include "particles/particle_natives.h"
#include "render/gl/gl_objects.h"
#include "render/natives/upload_natives.h"
#include "render/soft/tables.h"
#include "script/callback_natives.h"
#include "session/session_natives.h"
#include "sound/natives/sound_groups.h"
#include "sound/sound_device.h"
#include "surface/gl_context.h"
#include "surface/surface.h"
#include "win32/window.h"

namespace {

void logSseLine(bool on, const char* yes, const char* no) {
    Host().HostLog(kLogInfo, on ? yes : no);
}

}  // namespace

int registerEngineNatives(Machine* m) {
    Host().HostLog(kLogInfo, "\n");
    Host().HostLog(kLogInfo,
                   "*************************    Kest Engine   *************************\n");
    int result = registerEngineGroup(m);
    OBJTYPESURFACE = Host().HostRegisterType(0, 0, destroySurface, "OBJTYPESURFACE");
    OBJTYPE3D = Host().HostRegisterType(0, 0, destroySession, "OBJTYPE3D");
    hostWindow =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Host().HostGetEnv("htark")));

    moduleInstance = win::moduleInstance();
    win::WindowClass wc;
    wc.style = win::CLASS_DBLCLKS;
    wc.proc = surfaceWindowProc;
    wc.instance = moduleInstance;
    wc.cursor = win::loadCursor(0, win::CURSOR_ARROW);
    wc.name = "tarkGL";
    win::registerClass(wc);
    surfaceWindowsLive = true;

    if (!softwareDepthRow) {
        softwareDepthRow = static_cast<float*>(std::calloc(kSoftwareDepthRowLength, sizeof(float)));
    }
    BuildShadeTables();

    sseAvailable = isSseUsable();
    logSseLine(sseAvailable,
               "*****  SSE1 supported !                                       *****\n",
               "*****  SSE1 not supported                                     *****\n");
    sse2Available = isSse2Usable();
    logSseLine(sse2Available,
               "*****  SSE2 supported !                                       *****\n",
               "*****  SSE2 not supported                                     *****\n");
    Host().HostLog(kLogInfo,
                   "**********************  Successfully Loaded  **********************\n");
    Host().HostLog(kLogInfo, "\n");
    return result;
}

extern "C" int TARKloadKestGL(Machine* m, tark::HostServiceTable* table) {
    gHostTable = table;
    gMachine = m;
    InstallGLObjects();
    sessionCounter = 0;
    table->TextureUpdateService = updateTextureFromRgb;
    Host().HostLog(kLogModule, "TARKloadKestGL trying loading OpenGL DLL ...\n");
    registerDevice = reinterpret_cast<RegisterDeviceFn>(Host().HostGetEnv("MX3registerDevice"));

    resetSurfaceState();
    registerEngineNatives(m);

    hardwareMode = 0;
    bool haveContext = createMainGLContext() != 0;
    if (haveContext && registerDevice) {
        registerDevice("OpenGL", "OpenGL");
        hardwareMode = 1;
    }

    const char* mode = static_cast<const char*>(Host().HostGetEnv("3dhardware"));
    if (mode && std::strcmp(mode, "Tark Software 3D Engine") == 0) {
        hardwareMode = 0;
        Host().HostLog(kLogModule, "... DLL loaded in SOFTWARE mode\n");
    } else if (mode && std::strcmp(mode, "OpenGL") == 0 && hardwareMode == 1) {
        Host().HostLog(kLogModule, "... DLL loaded in HARDWARE mode\n");
    } else if (mode && mode[0] != '\0') {
        hardwareMode = 0;
        Host().HostLog(kLogModule, "... Mode unknown\n");
    } else {
        Host().HostLog(kLogModule, hardwareMode ? "... Automatic ACCELERATED mode\n"
                                                : "... Automatic SOFTWARE mode\n");
    }

    registerSoundGroups(m, table);
    RegisterParticleNatives(m, table);
    registerCallback3D(m, table);
    RegisterBoxNatives(m);
    return 0;
}

extern "C" int TARKfreeKestGL() {
    Host().HostLog(kLogModule, "Release OpenGL DLL\n");
    Host().HostLog(kLogError, "\n------ CLOSING KESTGL DLL..\n");
    releaseMainGLContext();
    if (win::unregisterClass("tarkGL", moduleInstance)) {
        Host().HostLog(kLogError, "--> class tarkGL unregistred : OK\n");
    } else {
        Host().HostLog(kLogError, "----> Could Not Unregister Class !\n");
        moduleInstance = 0;
    }
    surfaceWindowsLive = false;
    Host().HostLog(kLogError, "------ ..KESTGL DLL CLOSED\n\n");
    ReleaseSoundDevice();
    releaseNativeGroups();
    return 0;
}
