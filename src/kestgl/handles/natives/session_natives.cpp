/*
 * Binds the session calls of scripts to the code that makes, empties and frees sessions, and
 * declares the rows they are registered under. A session is made either with a host object that
 * owns it or as a bare tuple that waits for an explicit release. Freeing goes through
 * destroySession, which drops the session from gScriptSessions, so a repeated call finds nothing
 * there and still answers 0. The two freeing calls test their argument only for nil; reset and the
 * memory figure read it through kSessions and refuse an unregistered one.
 */
#include "handles/handle_table.h"
#include "handles/natives/engine_rows.h"
#include "handles/session_args.h"
#include "handles/session_state.h"
#include "handles/session_values.h"
#include "host/module_state.h"
#include "host/native_table.h"
#include "scene/session.h"

namespace {

int M3create(NativeArgs& a) { return createSession(a, false); }

// The mode is read at each call and goes to the Session's constructor, so software and OpenGL
// sessions can exist side by side.
int MX3create(NativeArgs& a) { return createSession(a, gHardwareMode != 0); }

int MX3createSession(NativeArgs& a) { return createSession(a, gHardwareMode != 0); }

int M3initialize(NativeArgs& a) { return createSessionHandle(a); }

int M3destroy(NativeArgs& a) {
    if (a.isNil(0)) return a.answerNil();
    // Works through the host object, whose type was registered with destroySession. A tuple from
    // M3initialize has no such object.
    deleteHostObject(a.machine(), gObjType3D, a.word(0));
    return a.answerInt(0);
}

int M3desalloc(NativeArgs& a) {
    if (a.isNil(0)) return a.answerNil();
    // Calls the type's callback directly, with 0 for the word it ignores. If a host object still
    // holds this tuple, its later destruction finds no registry entry and changes nothing.
    destroySession(a.machine(), 0, a.word(0));
    return a.answerInt(0);
}

int M3freeMemory(NativeArgs& a) {
    if (!a.object(0, kSessions)) return a.refuse();
    return a.answerInt(16777216);
}

int M3reset(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    if (!s) return a.refuse();
    s.session->Reset();
    // Clearing sets field 0 of each handle to 0, which sessionHandle refuses. The table blocks
    // themselves stay, so the S3d still matches its registry entry.
    for (BlockHandle table : {s.nodes, s.materials, s.textures})
        unbindAllHandles(a.machine(), table);
    return a.answerInt(0);
}

const NativeRow kSessionNativeRows[] = {
    typeName("S3d",
             "A session: one scene, with its nodes, topologies, materials and textures and the "
             "handles of each, made by M3create, MX3create, MX3createSession or M3initialize."),
    typeName("H3d", "A handle of a session's node (mesh, camera, light...) or topology."),
    native<M3initialize, 6, AnswerForm::Pushed>(
        "M3initialize", "fun [I I I I I I] S3d",
        "Makes a software session that no channel owns and answers it; the six integers are "
        "not used. Only M3desalloc releases it."),
    native<M3desalloc, 1>("M3desalloc", "fun [S3d] I",
                          "Releases a session of any kind (made by M3initialize, or M3create "
                          "and the others): every object of it goes and its handles read as "
                          "released. Answers 0, also for a session released already."),
    typeName("HMat3d", "A handle of a session's material."),
    typeName("HTx3d", "A handle of a session's texture."),
    native<M3create, 6>(
        "M3create", "fun [Chn I I I I I] S3d",
        "Makes a software session owned by the channel (it goes when the channel goes) and "
        "answers it; the five integers are not used. It draws with the module's own "
        "rasterizer even when the module runs in hardware mode."),
    native<MX3create, 6>(
        "MX3create", "fun [Chn I I I I I] S3d",
        "Makes a session owned by the channel and answers it: an OpenGL session when the "
        "module runs in hardware mode (MX3hardware), else a software one. The five integers "
        "are not used."),
    native<MX3createSession, 1>("MX3createSession", "fun [Chn] S3d",
                                "Makes a session owned by the channel, as MX3create does, and "
                                "answers it."),
    native<M3destroy, 1>("M3destroy", "fun [S3d] I",
                         "Destroys a session made by M3create, MX3create or MX3createSession "
                         "with all its objects; its handles read as released. Answers 0 (also "
                         "for a session destroyed already)."),
    native<M3freeMemory, 1>("M3freeMemory", "fun [S3d] I",
                            "Answers 16777216 for any live session: a fixed figure, not a "
                            "measure of free memory."),
    native<M3reset, 1>("M3reset", "fun [S3d] I",
                       "Empties the session: every node, topology, material and texture is "
                       "deleted and every handle of it reads as released; the session stays "
                       "usable and new objects get new handles. Answers 0."),
};

}  // namespace

NativeRows sessionNativeRows() { return kSessionNativeRows; }
