/*
 * Lets scripts list, find, create, empty and count the topologies of a session. Topologies sit in
 * their own session array, but their handles come from the session's node table, so lookups and
 * new handles here go through s.nodes. The calls that alter something raise topologiesChanged on
 * the session; emptying also marks the topology's geometry and grouping as out of date.
 */
#include "collision/exact_scene.h"
#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "host/native_table.h"
#include "host/script_lists.h"
#include "render/gl/display_lists.h"
#include "scene/name_lookup.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene_natives/engine_rows.h"

namespace {

int M3listALLtopos(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    if (!s) return a.refuse();
    // The S3d stays on the stack while its table is read.
    if (const int status = a.hold(s.value)) return status;
    ScriptListBuilder list(a.machine());
    for (Topology* t : s.session->topologies) {
        const Word handle = handleWordOf(a.machine(), s.nodes, t);
        // A topology without a handle word is skipped rather than listed as nil.
        if (handle == NIL_VALUE) continue;
        if (const int status = list.Push(handle)) return status;
    }
    return a.answer(list);
}

int M3getTopo(NativeArgs& a) {
    // The node table is passed because that is where topology handles are kept; the search itself
    // runs over topologies only.
    return answerHandleNamed(a, &SessionArg::nodes, [](Session& session, const char* name) {
        return NewestTopologyNamed(&session, name);
    });
}

int M3createTopo(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    if (!s) return a.refuse();
    Topology* t = Topology::New(s.session, 0, 0);
    if (!t) return a.answerNil();
    // A topology the session cannot hold is not kept anywhere else.
    if (!s.session->topologies.Append(t)) {
        delete t;
        return a.answerNil();
    }
    t->SetName("");
    s.session->topologiesChanged = 1;
    // The handle is made last, once the topology belongs to the session.
    return answerNewHandle(a, newNodeHandle(a.machine(), t, s.nodes));
}

int M3cleanTopo(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    Topology* t = a.object(1, topologiesOf(s));
    if (!t) return a.refuse();
    const int faces = t->UsableFaceCount();
    // Must run while the faces still exist: dropping the vector first would lose the pointers
    // through which their materials are released.
    for (int i = 0; i < faces; i++) t->faces[i].ReleaseMaterial();
    // The groups point into the faces.
    t->ClearRenderGroups();
    // Swapping with an empty temporary gives the memory back at once, which clear() need not do.
    std::vector<Vertex>().swap(t->vertices);
    std::vector<Face>().swap(t->faces);
    // The counts are stored apart from the vectors, so they have to be reset by hand to agree with
    // them.
    t->vertexCount = 0;
    t->faceCount = 0;
    t->parentLinked = 0;
    t->isStatic = 1;
    t->hasSecondLayer = 0;
    // The exact collision model and the display lists were made from the geometry just removed, so
    // both are dropped along with it.
    DestroyTopologyExactModel(*t);
    // Both flags are raised because vertices and face groups have both gone; either one alone
    // would leave the other half described by old data.
    t->geometryDirty = 1;
    t->groupingDirty = 1;
    DeleteDisplayLists(*t);
    s.session->topologiesChanged = 1;
    return a.answerInt(0);
}

int M3topoCount(NativeArgs& a) {
    const Topology* t = a.object(1, topologiesOf(a.object(0, kSessions)));
    if (!t) return a.refuse();
    // Reads the count without changing it: asking through a handle does not add a holder.
    return a.answerInt(t->referenceCount);
}

const NativeRow kTopologyNativeRows[] = {
    native<M3listALLtopos, 1, AnswerForm::Pushed>(
        "M3listALLtopos", "fun [S3d] [H3d r1]",
        "Answers the list of the handles of the session's topologies, oldest first; nil when there "
        "are none."),
    native<M3getTopo, 2>("M3getTopo", "fun [S3d S] H3d",
                         "Answers the handle of the topology of that name (compared byte for "
                         "byte), the newest when several share it; nil when none has it."),
    native<M3createTopo, 1>("M3createTopo", "fun [S3d] H3d",
                            "Makes an empty topology without a name (no vertices, no faces) and "
                            "answers its handle; fill it with M3topoAddVertex and M3topoAddFace, "
                            "and give it to a mesh with M3meshSetTopology."),
    native<M3cleanTopo, 2>("M3cleanTopo", "fun [S3d H3d] I",
                           "Removes every face and vertex of a topology (a topology handle, not a "
                           "mesh's), which keeps its name, its handle and the meshes that use it; "
                           "it is drawn with display lists again. Answers 0."),
    native<M3topoCount, 2>(
        "M3topoCount", "fun [S3d H3d] I",
        "Answers how many holders use the topology: meshes using it as their own or as a distance "
        "level (a mesh using it at two levels counts twice) and particle types using it as their "
        "shape; 0 for a new topology."),
};

}  // namespace

NativeRows topologyNativeRows() { return kTopologyNativeRows; }
