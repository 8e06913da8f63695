/*
 * Creates, resets and destroys engine sessions and the S3d tuples through which scripts hold them.
 * buildSession makes both; createSession then wraps the tuple in a host object tied to a channel,
 * while createSessionHandle leaves it plain. Either way the session ends in destroySession, which
 * clears the tuple so that later uses are refused. gScriptSessions holds the sessions still alive,
 * and destroyScriptSessions frees whatever is left there.
 */
#include "session/session_natives.h"

#include <new>

#include "host/log.h"
#include "host/module_state.h"
#include "host/native_table.h"
#include "scene/session.h"
#include "session/handle_table.h"
#include "session/session_args.h"
#include "session/session_state.h"

using tark::BlockRef;
using tark::HandleOf;
using tark::IntValue;

namespace {

// Builds the session and its S3d and leaves the tuple pushed. The engine
// objects of a failed build are released again.
int buildSession(Machine* m, bool openGL) {
    // Returns 0 with the tuple pushed, 1 when the session has no root, or -1 when an allocation or
    // the push fails; in the last two cases nothing stays pushed.
    auto& h = Host();
    Session* s = new (std::nothrow) Session(openGL);
    if (!s) return -1;
    s->CreateWorldRoot();
    if (!s->worldRoot) {
        delete s;
        return 1;  // no session without its root: answered as nil
    }
    BlockHandle t = h.HostAllocBlock(m, 4, tark::BLOCK_TUPLE);
    if (t == -1) {
        delete s;
        return -1;
    }
    // Every field gets a valid value before the tuple is pushed and the table allocations run.
    for (int i = 0; i < 4; i++) h.HostStoreField(m, t, i, NIL_VALUE);
    h.HostStoreField(m, t, kS3DSession, reinterpret_cast<Word>(s));
    // Pushed before the tables are allocated, so the machine can reach the tuple during those
    // allocations. A failure from here on must pop it again.
    if (h.HostPush(m, BlockRef(t)) != 0) {
        delete s;
        return -1;
    }
    for (int field = kS3DNodes; field <= kS3DTextures; field++) {
        BlockHandle table = newHandleTable(m);
        if (table == -1) {
            h.HostPop(m);
            delete s;
            return -1;
        }
        h.HostStoreField(m, t, field, BlockRef(table));
    }
    // Entered only when complete, so the failure paths above can delete the session without
    // touching the set.
    gScriptSessions.insert(s);
    return 0;
}

// Pops the native's first n-1 arguments and leaves the channel on top.
void popToFirst(Machine* m, int count) {
    // For a count of 6 this pops five words and leaves the first argument.
    for (int i = 1; i < count; i++) Host().HostPop(m);
}

}  // namespace

int createSession(Machine* m, bool openGL) {
    int status = buildSession(m, openGL);
    if (status == 1) {
        // Status 1 means nothing was pushed, so the channel is still on top.
        Host().HostSetStack(m, 0, NIL_VALUE);  // the channel's slot answers nil
        return 0;
    }
    if (status != 0) return status;
    int result = Host().HostCreateObject(m, gObjType3D, static_cast<Word>(gSessionCounter), -1,
                                         static_cast<Word>(-1));
    gSessionCounter++;
    // No object (the channel is none, say): nothing would ever free the
    // session, so it goes now and the failure stands.
    if (result != 0) destroySession(m, 0, Host().HostGetStack(m, 0));
    return result;
}

int createSessionHandle(Machine* m) {
    int status = buildSession(m, false);
    // The arguments are already gone here, so nil is pushed rather than stored over a slot.
    if (status == 1) return Host().HostPush(m, NIL_VALUE) != 0 ? -1 : 0;
    return status;
}

// Also the callback given to the host type in LoadSessions, so it has to cope with a value whose
// session is already gone.
int destroySession(Machine* m, Word, Word value) {
    auto& h = Host();
    h.HostLog(kLogInfo, "session destroyed !!\n");
    if (!tark::IsRef(value) || h.HostBlockSize(m, HandleOf(value)) != 4) return 0;
    BlockHandle b = HandleOf(value);
    auto* s = reinterpret_cast<Session*>(h.HostFetchField(m, b, kS3DSession));
    if (!Session::IsLive(s)) return 0;  // destroyed already, or not a session of ours
    // Cleared before the delete, so the tuple never holds a pointer to a freed session and a
    // second call stops at the test above.
    h.HostStoreField(m, b, kS3DSession, 0);
    gScriptSessions.erase(s);
    delete s;
    for (int field = kS3DNodes; field <= kS3DTextures; field++) {
        Word table = h.HostFetchField(m, b, field);
        if (tark::IsRef(table)) unbindAllHandles(m, HandleOf(table));
        h.HostStoreField(m, b, field, NIL_VALUE);
    }
    return 0;
}

void destroyScriptSessions() {
    std::unordered_set<Session*> left;
    // Swapping first leaves the global set empty before any session is deleted, and a second call
    // finds nothing to do.
    left.swap(gScriptSessions);
    for (Session* s : left) delete s;
}

int M3create(Machine* m) {
    popToFirst(m, 6);
    return createSession(m, false);
}

int MX3create(Machine* m) {
    popToFirst(m, 6);
    return createSession(m, gHardwareMode != 0);
}

int MX3createSession(Machine* m) { return createSession(m, gHardwareMode != 0); }

int M3initialize(Machine* m) {
    for (int i = 0; i < 6; i++) Host().HostPop(m);
    return createSessionHandle(m);
}

int M3destroy(Machine* m) {
    Word s3d = Host().HostGetStack(m, 0);
    if (s3d == NIL_VALUE) return 0;
    // Ends the session through its host object; M3desalloc calls destroySession directly, for
    // plain tuples. In both a nil argument stays in place as the answer.
    Host().HostDeleteObject(m, gObjType3D, s3d);
    Host().HostSetStack(m, 0, IntValue(0));
    return 0;
}

int M3desalloc(Machine* m) {
    Word s3d = Host().HostGetStack(m, 0);
    if (s3d == NIL_VALUE) return 0;
    destroySession(m, 0, s3d);
    Host().HostSetStack(m, 0, IntValue(0));
    return 0;
}

int M3freeMemory(Machine* m) {
    SessionArg s;
    if (!sessionArg(m, Host().HostGetStack(m, 0), &s)) return answerNil(m);
    // A fixed figure, 16 MiB, whatever the session holds; only the argument check can change the
    // answer.
    return answerInt(m, 16777216);
}

int M3reset(Machine* m) {
    SessionArg s;
    if (!sessionArg(m, Host().HostGetStack(m, 0), &s)) return answerNil(m);
    s.session->Reset();
    // The session and its tables stay, so the same S3d remains usable; the handles of its former
    // objects are unbound.
    for (BlockHandle table : {s.nodes, s.materials, s.textures}) unbindAllHandles(m, table);
    return answerInt(m, 0);
}

namespace {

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
