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
#include "render/gl/install_gl_objects.h"
#include "render/natives/upload_natives.h"
#include "render/soft/soft_state.h"
#include "render/soft/tables.h"
#include "script/callback_natives.h"
#include "session/session_natives.h"
#include "session/session_state.h"
#include "sound/natives/sound_groups.h"
#include "sound/sound_device.h"
#include "surface/gl_context.h"
#include "surface/surface.h"
#include "surface/surface_state.h"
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
    gObjTypeSurface = Host().HostRegisterType(0, 0, destroySurface, "OBJTYPESURFACE");
    gObjType3D = Host().HostRegisterType(0, 0, destroySession, "OBJTYPE3D");
    gHostWindow =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Host().HostGetEnv("htark")));

    gModuleInstance = win::moduleInstance();
    win::WindowClass wc;
    wc.style = win::CLASS_DBLCLKS;
    wc.proc = SurfaceWindowProcedure;
    wc.instance = gModuleInstance;
    wc.cursor = win::loadCursor(0, win::CURSOR_ARROW);
    wc.name = "tarkGL";
    win::registerClass(wc);
    gSurfaceWindowsLive = true;

    if (!gSoftwareDepthRow) {
        gSoftwareDepthRow =
            static_cast<float*>(std::calloc(kSoftwareDepthRowLength, sizeof(float)));
    }
    BuildShadeTables();

    gSseAvailable = IsSseUsable();
    logSseLine(gSseAvailable,
               "*****  SSE1 supported !                                       *****\n",
               "*****  SSE1 not supported                                     *****\n");
    gSse2Available = IsSse2Usable();
    logSseLine(gSse2Available,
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
    gSessionCounter = 0;
    table->TextureUpdateService = updateTextureFromRgb;
    Host().HostLog(kLogModule, "TARKloadKestGL trying loading OpenGL DLL ...\n");
    gRegisterDevice = reinterpret_cast<RegisterDeviceFn>(Host().HostGetEnv("MX3registerDevice"));

    ResetSurfaceState();
    registerEngineNatives(m);

    gHardwareMode = 0;
    bool haveContext = CreateMainGLContext() != 0;
    if (haveContext && gRegisterDevice) {
        gRegisterDevice("OpenGL", "OpenGL");
        gHardwareMode = 1;
    }

    const char* mode = static_cast<const char*>(Host().HostGetEnv("3dhardware"));
    if (mode && std::strcmp(mode, "Tark Software 3D Engine") == 0) {
        gHardwareMode = 0;
        Host().HostLog(kLogModule, "... DLL loaded in SOFTWARE mode\n");
    } else if (mode && std::strcmp(mode, "OpenGL") == 0 && gHardwareMode == 1) {
        Host().HostLog(kLogModule, "... DLL loaded in HARDWARE mode\n");
    } else if (mode && mode[0] != '\0') {
        gHardwareMode = 0;
        Host().HostLog(kLogModule, "... Mode unknown\n");
    } else {
        Host().HostLog(kLogModule, gHardwareMode ? "... Automatic ACCELERATED mode\n"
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
    // Their display lists and sound buffers go while the context and the
    // device are still there.
    destroyScriptSessions();
    ReleaseMainGLContext();
    if (win::unregisterClass("tarkGL", gModuleInstance)) {
        Host().HostLog(kLogError, "--> class tarkGL unregistred : OK\n");
    } else {
        Host().HostLog(kLogError, "----> Could Not Unregister Class !\n");
        gModuleInstance = 0;
    }
    gSurfaceWindowsLive = false;
    Host().HostLog(kLogError, "------ ..KESTGL DLL CLOSED\n\n");
    ReleaseSoundDevice();
    releaseNativeGroups();
    return 0;
}
