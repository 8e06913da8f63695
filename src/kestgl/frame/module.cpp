// Module entry and exit.
#include "frame/module.h"

#include <cstdlib>
#include <cstring>

#include "collision/box_natives.h"
#include "frame/cpu_features.h"
#include "frame/engine_natives.h"
#include "frame/gl_context.h"
#include "frame/module_state.h"
#include "frame/native_table.h"
#include "frame/session_natives.h"
#include "frame/surface.h"
#include "particles/particle_natives.h"
#include "render/soft_tables.h"
#include "script/callback_natives.h"
#include "sound/sound_start.h"
#include "win32/window.h"

Machine* gMachine = nullptr;
tark::HostServiceTable* gHostTable = nullptr;

RegisterDeviceFn registerDevice = nullptr;
std::uint8_t hardwareMode = 0;
std::uint32_t hostWindow = 0;
std::uint32_t moduleInstance = 0;
int OBJTYPESURFACE = 0;
int OBJTYPE3D = 0;
MainGLContext mainContext;
float* softwareDepthRow = nullptr;

namespace {

// Goes through the host's log, so gHostTable must be set before the first call.
void logSseLine(bool on, const char* yes, const char* no) { Host().HostLog(0, on ? yes : no); }

}  // namespace

// Needs gHostTable to be set. The result is that of the native group alone; the object types,
// window class and tables that follow do not alter it.
int registerEngineNatives(Machine* m) {
    Host().HostLog(0, "\n");
    Host().HostLog(0, "*************************    Kest Engine   *************************\n");
    int result = registerEngineGroup(m);
    OBJTYPESURFACE = Host().HostRegisterType(0, 0, destroySurface, "OBJTYPESURFACE");
    OBJTYPE3D = Host().HostRegisterType(0, 0, destroySession, "OBJTYPE3D");
    // The pointer the host answers is not followed: its value is itself the window handle, cut to
    // 32 bits.
    hostWindow = static_cast<std::uint32_t>(
        reinterpret_cast<std::uintptr_t>(Host().HostGetEnv("htark")));

    moduleInstance = win::moduleInstance();
    win::WindowClass wc;
    wc.style = win::CLASS_DBLCLKS;
    wc.proc = surfaceWindowProc;
    wc.instance = moduleInstance;
    wc.cursor = win::loadCursor(0, win::CURSOR_ARROW);
    wc.name = "tarkGL";
    win::registerClass(wc);
    surfaceWindowsLive = true;

    // The row outlives an unload, so a second load in the same process finds the pointer set and
    // keeps the old block. calloc starts it at 0.0.
    if (!softwareDepthRow) {
        softwareDepthRow =
            static_cast<float*>(std::calloc(SOFTWARE_DEPTH_ROW_LENGTH, sizeof(float)));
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
    Host().HostLog(0, "**********************  Successfully Loaded  **********************\n");
    Host().HostLog(0, "\n");
    return result;
}

extern "C" int TARKloadKestGL(Machine* m, tark::HostServiceTable* table) {
    // Must come before any Host() call, since Host() dereferences this pointer.
    gHostTable = table;
    gMachine = m;
    sessionCounter = 0;
    table->TextureUpdateService = textureUpdateService();
    Host().HostLog(0x10, "TARKloadKestGL trying loading OpenGL DLL ...\n");
    registerDevice = reinterpret_cast<RegisterDeviceFn>(Host().HostGetEnv("MX3registerDevice"));

    resetSurfaceState();
    registerEngineNatives(m);

    // Hardware mode needs both a main context and the host's registerDevice; with either absent
    // the mode stays 0.
    hardwareMode = 0;
    bool haveContext = createMainGLContext() != 0;
    if (haveContext && registerDevice) {
        registerDevice("OpenGL", "OpenGL");
        hardwareMode = 1;
    }

    const char* mode = static_cast<const char*>(Host().HostGetEnv("3dhardware"));
    // The host's setting can force software mode but cannot force hardware. "OpenGL" is accepted
    // only if the mode is already 1; otherwise it falls to the branch for unknown modes and
    // software is used. A null or empty setting keeps the mode found above.
    if (mode && std::strcmp(mode, "Tark Software 3D Engine") == 0) {
        hardwareMode = 0;
        Host().HostLog(0x10, "... DLL loaded in SOFTWARE mode\n");
    } else if (mode && std::strcmp(mode, "OpenGL") == 0 && hardwareMode == 1) {
        Host().HostLog(0x10, "... DLL loaded in HARDWARE mode\n");
    } else if (mode && mode[0] != '\0') {
        hardwareMode = 0;
        Host().HostLog(0x10, "... Mode unknown\n");
    } else {
        Host().HostLog(0x10, hardwareMode ? "... Automatic ACCELERATED mode\n"
                                          : "... Automatic SOFTWARE mode\n");
    }

    registerSoundGroups(m, table);
    RegisterParticleNatives(m, table);
    registerCallback3D(m, table);
    RegisterBoxNatives(m);
    return 0;
}

// Still logs through the host, so the host's table must remain valid until this returns.
extern "C" int TARKfreeKestGL() {
    Host().HostLog(0x10, "Release OpenGL DLL\n");
    Host().HostLog(1, "\n------ CLOSING KESTGL DLL..\n");
    releaseMainGLContext();
    // Uses the same name and instance as the registration at load, since a window class is
    // identified by both.
    if (win::unregisterClass("tarkGL", moduleInstance)) {
        Host().HostLog(1, "--> class tarkGL unregistred : OK\n");
    } else {
        Host().HostLog(1, "----> Could Not Unregister Class !\n");
        moduleInstance = 0;
    }
    surfaceWindowsLive = false;
    Host().HostLog(1, "------ ..KESTGL DLL CLOSED\n\n");
    releaseDirectSound();
    // Comes last, so the arrays given to the host at registration stay allocated during the steps
    // above.
    releaseNativeGroups();
    return 0;
}
