// Script render callbacks: topologies whose geometry a script function
// returns anew at every render call.
#include <algorithm>
#include <new>
#include <vector>

#include "handles/handle_table.h"
#include "host/native_table.h"
#include "host/script_calls.h"
#include "host/script_lists.h"
#include "render/natives/engine_rows.h"
#include "render/natives/render_steps.h"
#include "scene/face.h"
#include "scene/material.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/topology.h"

using tark::BlockRef;
using tark::IsRef;

namespace {

// Sessions whose render callbacks are running, innermost last: empty
// between native calls (host/module_state.h lists it with the module's
// state).
std::vector<const Session*> gRenderCallbackSessions;

// Marks a session as running its callbacks for the length of a scope, so each return path of
// runRenderCallbacks takes the mark off again. Pops must mirror pushes, which is why copying is
// barred: a copy's destructor would pop an entry that it never pushed.
class RunningGuard {
public:
    explicit RunningGuard(const Session* s) { gRenderCallbackSessions.push_back(s); }
    ~RunningGuard() { gRenderCallbackSessions.pop_back(); }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;
};

// Takes 8 bits of a packed colour and scales them. For 0xFF8000, shift 16 picks 255, shift 8 picks
// 128 and shift 0 picks 0. The mask also drops the sign bits that shifting a negative word brings
// in.
float channel(std::int32_t colour, int shift) {
    return static_cast<float>((colour >> shift) & 0xFF) * units::kByteToUnit;
}

// [[x y z] colour1 colour2] into a vertex; false for an entry of another shape.
bool readVertex(Machine* m, Word entry, Vertex* out) {
    Word e[3];
    ScriptVectorF p;
    if (!checkTuple(m, entry, 3, e) || !checkVector(m, e[0], &p)) return false;
    // Script coordinates are hundredths with z the other way round: [100 200 300] becomes (1, 2,
    // -3).
    out->position.SetCoord(p.x * 0.01f, p.y * 0.01f, p.z * -0.01f);
    out->normal.SetNull();
    const std::int32_t c1 = rawInt(e[1]);
    const std::int32_t c2 = rawInt(e[2]);
    out->colour1.SetCoord(channel(c1, 16), channel(c1, 8), channel(c1, 0));
    out->colour2.SetCoord(channel(c2, 16), channel(c2, 8), channel(c2, 0));
    return true;
}

// One material and five fields for each of three corners: 1 + 3 * 5 = 16.
constexpr int kFaceFields = 16;

void emptyTopology(Topology* t) {
    // The render groups point into the faces; they are rebuilt by the frame.
    t->ClearRenderGroups();
    t->vertices.clear();
    // The count is taken and the materials are released while the faces still exist; clearing the
    // array first would leave nothing to release them from.
    const int n = t->UsableFaceCount();
    for (int i = 0; i < n; i++) t->faces[i].ReleaseMaterial();
    t->faces.clear();
    t->vertexCount = 0;
    t->faceCount = 0;
}

// Appends vertices until the list ends or an entry has another shape; those read before the bad
// entry stay. The count goes up only after push_back succeeds, so running out of memory leaves it
// matching the array.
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

// Appends faces until the list ends, or until an entry has the wrong size or its material does not
// resolve. It relies on vertexCount being final, so the vertices must be read first.
void readFaces(Machine* m, const SessionArg& s, Word list, Topology* t) {
    ScriptListWalk walk(m, list);
    Word entry;
    while (walk.Next(&entry)) {
        Word f[kFaceFields];
        if (!checkTuple(m, entry, kFaceFields, f)) return;
        Material* material = materialsOf(s).Of(m, f[0]);
        if (!material) return;
        const int indices[3] = {rawInt(f[1]), rawInt(f[6]), rawInt(f[11])};
        // A corner before the first vertex names none: the face is left out.
        if (indices[0] < 0 || indices[1] < 0 || indices[2] < 0) continue;
        t->faces.emplace_back();
        // This reference holds only until the next emplace_back, which may move the array.
        Face& face = t->faces.back();
        face.Reset();
        // The face takes a counted reference to the material, which emptyTopology gives back
        // through ReleaseMaterial.
        SetCountedRef(&face.material, material);
        face.SetIndices(indices[0], indices[1], indices[2]);
        // A corner past the last vertex keeps its face but marks both face and topology as linked.
        // With 4 vertices, index 3 is an own vertex and index 4 sets the marks.
        if (indices[0] >= t->vertexCount || indices[1] >= t->vertexCount ||
            indices[2] >= t->vertexCount) {
            face.linked = 1;
            t->parentLinked = 1;
        }
        for (int k = 0; k < 3; k++) {
            // Corner k starts at field 1, 6 or 11 with its vertex index, followed by u1 v1 u2 v2.
            // For k = 1 the index is f[6], uv1 is f[7] and f[8], and uv2 is f[9] and f[10].
            const int at = 1 + 5 * k;
            face.uv1[k] = KUV(rawFloat(f[at + 1]), rawFloat(f[at + 2]));
            face.uv2[k] = KUV(rawFloat(f[at + 3]), rawFloat(f[at + 4]));
        }
        // Grouped like faces given coordinates by the other setters.
        face.UpdateInside1();
        face.UpdateInside2();
        face.index = t->faceCount++;
        t->groupingDirty = 1;
        t->geometryDirty = 1;
    }
}

// Rebuilds the topology from a callback's value; nil, or a value that is no
// [vertices faces] pair, leaves the topology as it was.
void applyRenderCallbackResult(Machine* m, const SessionArg& s, Topology* t, Word result) {
    Word pair[2];
    // Tested before anything is emptied, so a nil answer costs the topology nothing.
    if (!checkTuple(m, result, 2, pair)) return;
    emptyTopology(t);
    try {
        readVertices(m, pair[0], t);
        readFaces(m, s, pair[1], t);
    } catch (const std::bad_alloc&) {
        // What was read so far stays.
    }
    // Set even when both lists were empty or reading stopped early, since the old geometry is gone
    // in either case.
    s.session->topologiesChanged = 1;
    t->groupingDirty = 1;
    t->geometryDirty = 1;
}

}  // namespace

// Searches the whole stack and not just its top, because a callback of one session may start the
// callbacks of another.
bool RenderCallbacksRunning(const Session* session) {
    const auto& running = gRenderCallbackSessions;
    return std::find(running.begin(), running.end(), session) != running.end();
}

// Calls the function of each listed topology and rebuilds the topology from the answer. Returns 0,
// or the first non-zero status of a script call, which leaves the remaining topologies uncalled.
int runRenderCallbacks(Machine* m, Word s3d) {
    const SessionArg s = kSessions.Of(m, s3d);
    if (!s) return 0;
    Session* session = s.session;
    // A callback that renders its own session gets here again; returning at once stops endless
    // recursion.
    if (RenderCallbacksRunning(session)) return 0;
    RunningGuard guard(session);
    // The count is read anew each round, because a callback can change the list.
    for (int i = 0; i < session->renderCallbackTopologies.count; i++) {
        Topology* t = session->renderCallbackTopologies.items[i];
        const BlockHandle handle = findHandle(m, s.nodes, t);
        if (handle == -1) continue;
        const Word fn = handleRenderCallback(m, handle);
        if (!IsRef(fn)) continue;
        Word result = NIL_VALUE;
        if (const int status = callScriptFunction(m, fn, BlockRef(handle), &result)) return status;
        // The callback may have destroyed or reset the session, or dropped
        // this topology from the list.
        if (kSessions.Of(m, s.value).session != session) return 0;
        // Only the pointer is compared here, so t is not read before the list is known to hold it
        // still.
        if (session->renderCallbackTopologies.IndexOf(t) < 0) continue;
        applyRenderCallbackResult(m, s, t, result);
    }
    return 0;
}

namespace {

int M3setRenderCallback(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    BlockHandle handle = -1;
    NamedObject* object = a.object(1, nodesOrTopologiesOf(s, &handle));
    if (!object || object->type != kObjTopology) return a.refuse();
    Topology* t = static_cast<Topology*>(object);
    // A topology of another session is refused, since it would be listed in a session it does not
    // belong to.
    if (t->session != s.session) return a.refuse();
    const Word fn = a.word(2);
    // The function is kept with the handle and the topology in the session's list;
    // runRenderCallbacks needs both. Giving a listed topology another function replaces the first
    // without listing it twice.
    setHandleRenderCallback(a.machine(), handle, fn);
    PtrArray<Topology>& listed = s.session->renderCallbackTopologies;
    if (fn == NIL_VALUE) {
        listed.Remove(t);
    } else if (listed.IndexOf(t) < 0 && listed.Append(t)) {
        // Cleared only when the topology newly joins the list, as its geometry can now change at
        // every render call.
        t->isStatic = 0;
    }
    return a.answer(BlockRef(handle));
}

// The face part, HMat3d and three runs of I F F F F, has the 16 fields that readFaces expects. The
// same text is repeated as the callback's result type in kSetRenderCallbackType, so the two must
// change together.
constexpr const char* kRenderCallbackAnswer =
    "[[[[F F F] I I] r1] [[HMat3d I F F F F I F F F F I F F F F] r1]]";
constexpr const char* kSetRenderCallbackType =
    "fun [S3d H3d fun [H3d] [[[[F F F] I I] r1] [[HMat3d I F F F F I F F F F I F F F F] r1]]] H3d";

// The constant's value is NIL_VALUE, which applyRenderCallbackResult turns away as no pair; that
// is how it keeps the topology.
const NativeRow kRenderCallbackNativeRows[] = {
    constant("CB_NOCHANGE", NIL_VALUE, kRenderCallbackAnswer,
             "What a render callback (M3setRenderCallback) answers to keep its topology as it "
             "is: nil."),
    native<M3setRenderCallback, 3>(
        "M3setRenderCallback", kSetRenderCallbackType,
        "Gives a topology a render callback (nil takes it away) and answers the topology. "
        "Each render native of the MX3render family first calls it with the topology and rebuilds "
        "the "
        "topology from its answer [vertices faces]: vertices a list of [[x y z] colour1 "
        "colour2], floats in hundredths and colours 0xRRGGBB; faces a list of [material, then "
        "for each of 3 corners its vertex index from 0 and u1 v1 u2 v2 as floats, 1.0 a "
        "texture width]. A face whose material is not live ends the faces. CB_NOCHANGE keeps "
        "the topology."),
};

}  // namespace

NativeRows renderCallbackNativeRows() { return kRenderCallbackNativeRows; }
