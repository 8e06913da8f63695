#include "handles/session_values.h"

#include <new>
#include <utility>

#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "handles/session_state.h"
#include "host/host_object.h"
#include "host/log.h"
#include "host/module_state.h"
#include "scene/session.h"

using tark::BlockRef;
using tark::HandleOf;

namespace {

enum class Built { Done, NoRoot, NoMemory };

// Builds the session and its S3d tuple into *tuple, which nothing holds:
// the caller answers it before anything is allocated. The engine objects of
// a failed build are released again.
Built buildSession(Machine* m, bool openGL, BlockHandle* tuple) {
    auto& h = Host();
    Session* s = new (std::nothrow) Session(openGL);
    if (!s) return Built::NoMemory;
    s->CreateWorldRoot();
    if (!s->worldRoot) {
        delete s;
        return Built::NoRoot;  // no session without its root
    }
    const BlockHandle t = h.HostAllocBlock(m, 4, tark::BLOCK_TUPLE);
    if (t == -1) {
        delete s;
        return Built::NoMemory;
    }
    // The session's address goes in last, once nothing can fail.
    for (int i = 0; i < 4; i++) h.HostStoreField(m, t, i, NIL_VALUE);
    KeepAlive keep(m);
    if (keep.hold(BlockRef(t)) != 0) {
        delete s;
        return Built::NoMemory;
    }
    S3dBlocks blocks;
    blocks.tuple = t;
    const std::pair<int, BlockHandle*> tables[] = {{kS3DNodes, &blocks.nodes},
                                                   {kS3DMaterials, &blocks.materials},
                                                   {kS3DTextures, &blocks.textures}};
    for (const auto& [field, table] : tables) {
        *table = newHandleTable(m);
        if (*table == -1) {
            delete s;
            return Built::NoMemory;
        }
        // Stored at once: the held tuple keeps it from the collector.
        h.HostStoreField(m, t, field, BlockRef(*table));
    }
    gScriptSessions[s] = blocks;
    storeScriptAddress(m, t, kS3DSession, s);
    *tuple = t;
    return Built::Done;
}

}  // namespace

int createSession(NativeArgs& a, bool openGL) {
    BlockHandle t = -1;
    switch (buildSession(a.machine(), openGL, &t)) {
        case Built::NoRoot: return a.answerNil();
        case Built::NoMemory: return -1;
        case Built::Done: break;
    }
    const int status =
        a.answerNewObject(gObjType3D, static_cast<Word>(gSessionCounter), BlockRef(t));
    gSessionCounter++;
    // No object (the channel is none, say): nothing would ever free the
    // session, so it goes now and the failure stands.
    if (status != 0) destroySession(a.machine(), 0, BlockRef(t));
    return status;
}

int createSessionHandle(NativeArgs& a) {
    BlockHandle t = -1;
    switch (buildSession(a.machine(), false, &t)) {
        case Built::NoRoot: return a.answerNil();
        case Built::NoMemory: return -1;
        case Built::Done: break;
    }
    return a.answer(BlockRef(t));
}

int destroySession(Machine* m, Word, Word value) {
    auto& h = Host();
    hostLog(kLogInfo, "session destroyed !!\n");
    if (!tark::IsRef(value) || h.HostBlockSize(m, HandleOf(value)) != 4) return 0;
    BlockHandle b = HandleOf(value);
    auto* s = reinterpret_cast<Session*>(h.HostFetchField(m, b, kS3DSession));
    // Destroyed already, or a tuple that is not the session's own S3d: a
    // look-alike holding its address destroys nothing.
    const auto it = gScriptSessions.find(s);
    if (it == gScriptSessions.end() || it->second.tuple != b) return 0;
    clearScriptAddress(m, b, kS3DSession);
    // The session's own tables, whatever a script left in the fields.
    const S3dBlocks own = it->second;
    gScriptSessions.erase(it);
    delete s;
    for (BlockHandle table : {own.nodes, own.materials, own.textures}) unbindAllHandles(m, table);
    for (int field = kS3DNodes; field <= kS3DTextures; field++)
        h.HostStoreField(m, b, field, NIL_VALUE);
    return 0;
}

void LoadSessions() {
    gSessionCounter = 0;
    gObjType3D = Host().HostRegisterType(0, 0, destroySession, "OBJTYPE3D");
}

void destroyScriptSessions() {
    std::unordered_map<Session*, S3dBlocks> left;
    left.swap(gScriptSessions);
    // Their S3d tuples may be gone: what they noted goes with every
    // address at unload (releaseScriptAddresses, host/host_object.h).
    for (const auto& entry : left) delete entry.first;
}
