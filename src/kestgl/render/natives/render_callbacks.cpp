// Script render callbacks: topologies whose geometry a script function
// returns anew at every render call.
#include "render/natives/render_callbacks.h"

#include <algorithm>
#include <new>
#include <vector>

#include "host/script_lists.h"
#include "host/tuple_args.h"
#include "render/natives/render_natives.h"
#include "render/natives/render_steps.h"
#include "scene/face.h"
#include "scene/material.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "session/handle_table.h"

using tark::BlockRef;
using tark::FloatOf;
using tark::HandleOf;
using tark::IntOf;
using tark::IsRef;

namespace {

// Sessions whose render callbacks are running, innermost last.
std::vector<const Session*> gRenderCallbackSessions;

class RunningGuard {
public:
    explicit RunningGuard(const Session* s) { gRenderCallbackSessions.push_back(s); }
    ~RunningGuard() { gRenderCallbackSessions.pop_back(); }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;
};

float channel(std::int32_t colour, int shift) {
    return static_cast<float>((colour >> shift) & 0xFF) * units::kByteToUnit;
}

// [[x y z] colour1 colour2] into a vertex; false for an entry of another shape.
bool readVertex(Machine* m, Word entry, Vertex* out) {
    auto& h = Host();
    BlockHandle e, p;
    if (!blockOfSize(m, entry, 3, &e) || !blockOfSize(m, h.HostFetchField(m, e, 0), 3, &p))
        return false;
    out->position.SetCoord(FloatOf(h.HostFetchField(m, p, 0)) * 0.01f,
                           FloatOf(h.HostFetchField(m, p, 1)) * 0.01f,
                           FloatOf(h.HostFetchField(m, p, 2)) * -0.01f);
    out->normal.SetNull();
    const std::int32_t c1 = IntOf(h.HostFetchField(m, e, 1));
    const std::int32_t c2 = IntOf(h.HostFetchField(m, e, 2));
    out->colour1.SetCoord(channel(c1, 16), channel(c1, 8), channel(c1, 0));
    out->colour2.SetCoord(channel(c2, 16), channel(c2, 8), channel(c2, 0));
    return true;
}

constexpr int kFaceFields = 16;

void emptyTopology(Topology* t) {
    // The render groups point into the faces; they are rebuilt by the frame.
    t->ClearRenderGroups();
    t->vertices.clear();
    const int n = t->UsableFaceCount();
    for (int i = 0; i < n; i++) t->faces[i].ReleaseMaterial();
    t->faces.clear();
    t->vertexCount = 0;
    t->faceCount = 0;
}

void readVertices(Machine* m, Word list, Topology* t) {
    ScriptListWalk walk(m, list);
    Word entry;
    while (walk.Next(&entry)) {
        Vertex v;
        if (!readVertex(m, entry, &v)) return;
        t->vertices.push_back(v);
        t->vertexCount++;
        t->geometryDirty = 1;
    }
}

void readFaces(Machine* m, const SessionArg& s, Word list, Topology* t) {
    auto& h = Host();
    ScriptListWalk walk(m, list);
    Word entry;
    while (walk.Next(&entry)) {
        BlockHandle e;
        if (!blockOfSize(m, entry, kFaceFields, &e)) return;
        Word f[kFaceFields];
        for (int i = 0; i < kFaceFields; i++) f[i] = h.HostFetchField(m, e, i);
        NamedObject* material = materialArg(m, s, f[0]);
        if (!material) return;
        const int indices[3] = {IntOf(f[1]), IntOf(f[6]), IntOf(f[11])};
        // A corner before the first vertex names none: the face is left out.
        if (indices[0] < 0 || indices[1] < 0 || indices[2] < 0) continue;
        t->faces.emplace_back();
        Face& face = t->faces.back();
        face.Reset();
        SetCountedRef(&face.material, static_cast<Material*>(material));
        face.SetIndices(indices[0], indices[1], indices[2]);
        if (indices[0] >= t->vertexCount || indices[1] >= t->vertexCount ||
            indices[2] >= t->vertexCount) {
            face.linked = 1;
            t->parentLinked = 1;
        }
        for (int k = 0; k < 3; k++) {
            const int at = 1 + 5 * k;
            face.uv1[k] = KUV(FloatOf(f[at + 1]), FloatOf(f[at + 2]));
            face.uv2[k] = KUV(FloatOf(f[at + 3]), FloatOf(f[at + 4]));
        }
        // Grouped like faces given coordinates by the other setters.
        face.UpdateInside1();
        face.UpdateInside2();
        face.index = t->faceCount++;
        t->groupingDirty = 1;
        t->geometryDirty = 1;
    }
}

}  // namespace

bool RenderCallbacksRunning(const Session* session) {
    const auto& running = gRenderCallbackSessions;
    return std::find(running.begin(), running.end(), session) != running.end();
}

void applyRenderCallbackResult(Machine* m, const SessionArg& s, Topology* t) {
    auto& h = Host();
    const Word result = h.HostPop(m);
    BlockHandle pair;
    if (result == NIL_VALUE || !blockOfSize(m, result, 2, &pair)) return;
    const Word vertices = h.HostFetchField(m, pair, 0);
    const Word faces = h.HostFetchField(m, pair, 1);
    emptyTopology(t);
    try {
        readVertices(m, vertices, t);
        readFaces(m, s, faces, t);
    } catch (const std::bad_alloc&) {
        // What was read so far stays.
    }
    s.session->topologiesChanged = 1;
    t->groupingDirty = 1;
    t->geometryDirty = 1;
}

int runRenderCallbacks(Machine* m) {
    auto& h = Host();
    SessionArg s;
    if (!sessionArg(m, h.HostGetStack(m, 5), &s)) return 0;
    Session* session = s.session;
    if (RenderCallbacksRunning(session)) return 0;
    RunningGuard guard(session);
    for (int i = 0; i < session->renderCallbackTopologies.count; i++) {
        Topology* t = session->renderCallbackTopologies.items[i];
        const BlockHandle handle = findHandle(m, s.nodes, t);
        if (handle == -1) continue;
        const Word fn = h.HostFetchField(m, handle, 2);
        if (!IsRef(fn)) continue;
        if (h.HostPush(m, BlockRef(handle)) != 0) return -1;
        if (h.HostPush(m, fn) != 0) return -1;
        const int status = h.HostCallFunction(m);
        if (status < 0) return status;
        // The callback may have destroyed or reset the session, or dropped
        // this topology from the list.
        SessionArg now;
        if (!sessionArg(m, s.value, &now) || now.session != session) {
            h.HostPop(m);
            return 0;
        }
        if (session->renderCallbackTopologies.IndexOf(t) < 0) {
            h.HostPop(m);
            continue;
        }
        applyRenderCallbackResult(m, s, t);
    }
    return 0;
}

int M3setRenderCallback(Machine* m) {
    Word args[3];
    takeArgs(m, args, 3);
    SessionArg s;
    BlockHandle handle = -1;
    if (!sessionArg(m, args[0], &s)) return answerNil(m);
    NamedObject* object = nodeArg(m, s, args[1], NodeKind::NodeOrTopology, &handle);
    if (!object || object->type != kObjTopology) return answerNil(m);
    Topology* t = static_cast<Topology*>(object);
    if (t->session != s.session) return answerNil(m);
    const Word fn = args[2];
    Host().HostStoreField(m, handle, 2, fn);
    PtrArray<Topology>& listed = s.session->renderCallbackTopologies;
    if (fn == NIL_VALUE) {
        listed.Remove(t);
    } else if (listed.IndexOf(t) < 0 && listed.Append(t)) {
        t->isStatic = 0;
    }
    return answerWord(m, BlockRef(handle));
}

namespace {

constexpr const char* kRenderCallbackAnswer =
    "[[[[F F F] I I] r1] [[HMat3d I F F F F I F F F F I F F F F] r1]]";
constexpr const char* kSetRenderCallbackType =
    "fun [S3d H3d fun [H3d] [[[[F F F] I I] r1] [[HMat3d I F F F F I F F F F I F F F F] r1]]] H3d";

const NativeRow kRenderCallbackNativeRows[] = {
    constant("CB_NOCHANGE", NIL_VALUE, kRenderCallbackAnswer),
    native("M3setRenderCallback", M3setRenderCallback, 3, kSetRenderCallbackType),
};

}  // namespace

NativeRows renderCallbackNativeRows() { return kRenderCallbackNativeRows; }
