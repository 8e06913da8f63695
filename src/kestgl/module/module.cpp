// Module entry and exit: one list of parts, each making its state at load
// and freeing it at unload, walked forward at load and backward at unload.
#include "module/module.h"

#include <cstring>
#include <iterator>

#include "collision/exact_scene.h"
#include "collision/natives/box_natives.h"
#include "handles/session_values.h"
#include "host/cpu_features.h"
#include "host/host_object.h"
#include "host/log.h"
#include "host/module_state.h"
#include "host/native_table.h"
#include "module/engine_group.h"
#include "particles/natives/particle_natives.h"
#include "particles/particle_session.h"
#include "render/gl/install_gl_objects.h"
#include "render/natives/upload_natives.h"
#include "render/soft/soft_state.h"
#include "scene_natives/callback_natives.h"
#include "sound/natives/sound_groups.h"
#include "sound/sound_device.h"
#include "surface/gl_context.h"
#include "surface/surface.h"
#include "win32/window.h"

namespace {

// The machine and the load-time configuration it gives; the native groups
// registered with it are released last.
void keepMachine(Machine* m, tark::HostServiceTable* table) {
    gHostTable = table;
    gMachine = m;
    gRegisterDevice = reinterpret_cast<RegisterDeviceFn>(Host().HostGetEnv("MX3registerDevice"));
    gHostWindow =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Host().HostGetEnv("htark")));
    gModuleInstance = win::moduleInstance();
}

void prepareRenderers(Machine*, tark::HostServiceTable* table) {
    InstallGLObjects();
    table->TextureUpdateService = updateTextureFromRgb;
    PrepareSoftwareRenderer();
}

// The tables through which scene objects have the layers above them delete
// what only those layers know, and the OpenGL frame has the particle layer
// take its step (scene/scene_hooks.h).
void installParticleHooks(Machine*, tark::HostServiceTable*) { InstallParticleHooks(); }
void installCollisionHooks(Machine*, tark::HostServiceTable*) { InstallCollisionHooks(); }

void releaseSoundDevice() { ReleaseSoundDevice(); }

// The module's first line at load; at unload, its last before the sound
// device goes.
void logLoading(Machine*, tark::HostServiceTable*) {
    hostLog(kLogModule, "TARKloadKestGL trying loading OpenGL DLL ...\n");
}
void logClosed() { hostLog(kLogError, "------ ..KESTGL DLL CLOSED\n\n"); }

void logSseLine(bool on, const char* yes, const char* no) {
    hostLog(kLogInfo, "%s", on ? yes : no);
}

// "KestEngine" and the processor features, inside the banner.
void registerEngineNatives(Machine* m, tark::HostServiceTable*) {
    hostLog(kLogInfo, "\n");
    hostLog(kLogInfo, "*************************    Kest Engine   *************************\n");
    registerEngineGroup(m);
    gSseAvailable = IsSseUsable();
    logSseLine(gSseAvailable,
               "*****  SSE1 supported !                                       *****\n",
               "*****  SSE1 not supported                                     *****\n");
    gSse2Available = IsSse2Usable();
    logSseLine(gSse2Available,
               "*****  SSE2 supported !                                       *****\n",
               "*****  SSE2 not supported                                     *****\n");
    hostLog(kLogInfo, "**********************  Successfully Loaded  **********************\n");
    hostLog(kLogInfo, "\n");
}

// The main OpenGL context, and the mode: hardware when the context is
// accelerated and the machine takes a device, unless "3dhardware" says
// otherwise.
void chooseMode(Machine*, tark::HostServiceTable*) {
    gHardwareMode = 0;
    bool haveContext = CreateMainGLContext() != 0;
    if (haveContext && gRegisterDevice) {
        gRegisterDevice("OpenGL", "OpenGL");
        gHardwareMode = 1;
    }

    const char* mode = static_cast<const char*>(Host().HostGetEnv("3dhardware"));
    if (mode && std::strcmp(mode, "Tark Software 3D Engine") == 0) {
        gHardwareMode = 0;
        hostLog(kLogModule, "... DLL loaded in SOFTWARE mode\n");
    } else if (mode && std::strcmp(mode, "OpenGL") == 0 && gHardwareMode == 1) {
        hostLog(kLogModule, "... DLL loaded in HARDWARE mode\n");
    } else if (mode && mode[0] != '\0') {
        gHardwareMode = 0;
        hostLog(kLogModule, "... Mode unknown\n");
    } else {
        hostLog(kLogModule, gHardwareMode ? "... Automatic ACCELERATED mode\n"
                                          : "... Automatic SOFTWARE mode\n");
    }
}

void loadSurfaces(Machine*, tark::HostServiceTable*) { LoadSurfaces(); }
void loadSessions(Machine*, tark::HostServiceTable*) { LoadSessions(); }
void registerSound(Machine* m, tark::HostServiceTable* table) { registerSoundGroups(m, table); }
void registerParticles(Machine* m, tark::HostServiceTable* table) {
    RegisterParticleNatives(m, table);
}
void registerCallbacks(Machine* m, tark::HostServiceTable* table) { registerCallback3D(m, table); }
void registerBoxWorlds(Machine* m, tark::HostServiceTable*) { RegisterBoxNatives(m); }

struct ModulePart {
    const char* name;
    void (*load)(Machine* m, tark::HostServiceTable* table);  // null: nothing made at load
    void (*unload)();                                         // null: nothing freed at unload
};

// In load order. The order fixes what the machine sees: the log lines, the
// host types' ids (surface, session, the sound kinds, box world) and the
// groups' order. Unloading backward, the sessions' display lists and sound
// buffers go while the main context and the sound device are still there.
const ModulePart kParts[] = {
    {"machine", keepMachine, releaseNativeGroups},
    {"script addresses", nullptr, releaseScriptAddresses},
    {"renderers", prepareRenderers, nullptr},
    {"particle hooks", installParticleHooks, nullptr},
    {"collision hooks", installCollisionHooks, nullptr},
    {"sound device", nullptr, releaseSoundDevice},  // made on first use
    {"module lines", logLoading, logClosed},
    {"surfaces", loadSurfaces, UnloadSurfaces},
    {"engine group", registerEngineNatives, nullptr},
    {"main context", chooseMode, ReleaseMainGLContext},
    {"sessions", loadSessions, destroyScriptSessions},
    {"sound groups", registerSound, nullptr},
    {"particle group", registerParticles, nullptr},
    {"callback group", registerCallbacks, nullptr},
    {"box worlds", registerBoxWorlds, nullptr},
};

}  // namespace

extern "C" int TARKloadKestGL(Machine* m, tark::HostServiceTable* table) {
    for (const ModulePart& part : kParts) {
        if (part.load) part.load(m, table);
    }
    return 0;
}

extern "C" const char* TARKdescribeKestGL(const char* group, const char* name) {
    return registeredSummary(group, name);
}

extern "C" int TARKfreeKestGL() {
    hostLog(kLogModule, "Release OpenGL DLL\n");
    hostLog(kLogError, "\n------ CLOSING KESTGL DLL..\n");
    for (auto part = std::rbegin(kParts); part != std::rend(kParts); ++part) {
        if (part->unload) part->unload();
    }
    return 0;
}
