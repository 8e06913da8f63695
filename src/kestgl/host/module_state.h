// The machine and the load-time configuration, kept from load to unload.
// Each subsystem keeps its own state in its folder (scene/scene_state.h,
// handles/session_state.h, surface/surface_state.h, collision/box_state.h,
// collision/exact_state.h, sound/sound_state.h, render/soft/soft_state.h, particles/particle_random.h);
// the module makes and frees it in one list of parts (module/module.cpp).
// Two stores stay private to the one file whose routines alone touch them:
// the engine addresses the module wrote into script blocks
// (gScriptAddresses, host/host_object.cpp: storeScriptAddress and
// clearScriptAddress, emptied at unload) and the sessions whose render
// callbacks are running (gRenderCallbackSessions,
// render/natives/render_callbacks.cpp: empty between native calls).
//
// Threading rule, for all of it. Every piece of the module's state, and
// every engine object, belongs to the machine's thread: natives, destroy
// callbacks, the window procedure of the module's windows and the message
// handlers all run on it. The sound subsystem's notification threads are the
// one exception to "one thread": such a thread touches none of that state.
// It refills or reads its own sound buffer (what the two threads share is
// the buffer's BufferShared part, sound/buffer_shared.h), under that
// buffer's busy flag, the one lock the module takes (sound/busy_flag.h:
// waited on with sleeps, not woken), and reports to the machine's thread
// only by posting a window message (numbers obtained from the machine at
// load) to the machine's main window.
//
// Caches and tables that never change what a native answers stay beside
// their code: the software shading tables (render/soft/tables.cpp), the font
// glyph caches of the 2D text natives (render/natives/font_args.cpp) and
// the registered group tables (host/native_table.cpp).
#pragma once

#include <cstdint>

#include "tark/values.h"

namespace tark {
struct HostServiceTable;
}

using RegisterDeviceFn = void (*)(const char*, const char*);

// ---- the machine, kept at load
extern tark::Machine* gMachine;
extern tark::HostServiceTable* gHostTable;

// ---- load-time configuration
extern RegisterDeviceFn gRegisterDevice;  // "MX3registerDevice", or null
extern std::uint8_t gHardwareMode;        // 1: OpenGL, 0: software rasterizer
extern std::uint32_t gHostWindow;         // "htark": the machine's main window, parent of ours
extern std::uint32_t gModuleInstance;     // under which "tarkGL" is registered
extern std::uint8_t gSseAvailable;        // processor features, probed at load
extern std::uint8_t gSse2Available;
