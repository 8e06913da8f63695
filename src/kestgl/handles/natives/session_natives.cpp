#include "handles/natives/session_natives.h"

#include "handles/handle_table.h"
#include "handles/session_state.h"
#include "host/module_state.h"
#include "host/native_table.h"
#include "scene/session.h"

namespace {

int M3create(Machine* m) {
    NativeArgs a(m, 6);
    return createSession(a, false);
}

int MX3create(Machine* m) {
    NativeArgs a(m, 6);
    return createSession(a, gHardwareMode != 0);
}

int MX3createSession(Machine* m) {
    NativeArgs a(m, 1);
    return createSession(a, gHardwareMode != 0);
}

int M3initialize(Machine* m) {
    NativeArgs a(m, 6, AnswerForm::Pushed);
    return createSessionHandle(a);
}

int M3destroy(Machine* m) {
    NativeArgs a(m, 1);
    if (a.isNil(0)) return a.answerNil();
    deleteHostObject(m, gObjType3D, a.word(0));
    return a.answerInt(0);
}

int M3desalloc(Machine* m) {
    NativeArgs a(m, 1);
    if (a.isNil(0)) return a.answerNil();
    destroySession(m, 0, a.word(0));
    return a.answerInt(0);
}

int M3freeMemory(Machine* m) {
    NativeArgs a(m, 1);
    if (!a.object(0, kSessions)) return a.refuse();
    return a.answerInt(16777216);
}

int M3reset(Machine* m) {
    NativeArgs a(m, 1);
    const SessionArg s = a.object(0, kSessions);
    if (!s) return a.refuse();
    s.session->Reset();
    for (BlockHandle table : {s.nodes, s.materials, s.textures}) unbindAllHandles(m, table);
    return a.answerInt(0);
}

const NativeRow kSessionNativeRows[] = {
    typeName("S3d"),
    typeName("H3d"),
    native("M3initialize", M3initialize, 6, "fun [I I I I I I] S3d"),
    native("M3desalloc", M3desalloc, 1, "fun [S3d] I"),
    typeName("HMat3d"),
    typeName("HTx3d"),
    native("M3create", M3create, 6, "fun [Chn I I I I I] S3d"),
    native("MX3create", MX3create, 6, "fun [Chn I I I I I] S3d"),
    native("MX3createSession", MX3createSession, 1, "fun [Chn] S3d"),
    native("M3destroy", M3destroy, 1, "fun [S3d] I"),
    native("M3freeMemory", M3freeMemory, 1, "fun [S3d] I"),
    native("M3reset", M3reset, 1, "fun [S3d] I"),
};

}  // namespace

NativeRows sessionNativeRows() { return kSessionNativeRows; }
