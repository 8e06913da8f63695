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

int MX3create(NativeArgs& a) { return createSession(a, gHardwareMode != 0); }

int MX3createSession(NativeArgs& a) { return createSession(a, gHardwareMode != 0); }

int M3initialize(NativeArgs& a) { return createSessionHandle(a); }

int M3destroy(NativeArgs& a) {
    if (a.isNil(0)) return a.answerNil();
    deleteHostObject(a.machine(), gObjType3D, a.word(0));
    return a.answerInt(0);
}

int M3desalloc(NativeArgs& a) {
    if (a.isNil(0)) return a.answerNil();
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
    for (BlockHandle table : {s.nodes, s.materials, s.textures})
        unbindAllHandles(a.machine(), table);
    return a.answerInt(0);
}

const NativeRow kSessionNativeRows[] = {
    typeName("S3d"),
    typeName("H3d"),
    native<M3initialize, 6, AnswerForm::Pushed>("M3initialize", "fun [I I I I I I] S3d"),
    native<M3desalloc, 1>("M3desalloc", "fun [S3d] I"),
    typeName("HMat3d"),
    typeName("HTx3d"),
    native<M3create, 6>("M3create", "fun [Chn I I I I I] S3d"),
    native<MX3create, 6>("MX3create", "fun [Chn I I I I I] S3d"),
    native<MX3createSession, 1>("MX3createSession", "fun [Chn] S3d"),
    native<M3destroy, 1>("M3destroy", "fun [S3d] I"),
    native<M3freeMemory, 1>("M3freeMemory", "fun [S3d] I"),
    native<M3reset, 1>("M3reset", "fun [S3d] I"),
};

}  // namespace

NativeRows sessionNativeRows() { return kSessionNativeRows; }
