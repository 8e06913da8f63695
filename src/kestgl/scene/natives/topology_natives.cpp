/*
 * Lists, finds, creates and empties the topologies of a session, and answers how often one is
 * referenced. The listing native takes all its arguments off the stack and pushes its answer,
 * while creating, emptying and counting answer in the first argument's place, so the two families
 * of answer helpers must not be mixed. Creating and emptying raise the session's topologiesChanged
 * flag.
 */
#include "scene/natives/topology_natives.h"

#include "collision/exact_scene.h"
#include "host/native_table.h"
#include "render/gl/display_lists.h"
#include "scene/name_lookup.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene/natives/topology_args.h"
#include "session/handle_table.h"

using tark::BlockRef;

int M3listALLtopos(Machine* m) {
    Word args[1];
    takeAllArgs(m, args, 1);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return pushAnswer(m, NIL_VALUE);
    // The S3d stays on top while the handles gather below it.
    StackWork stack(m);
    int status = stack.Push(s.value);
    if (status != 0) return stack.FailPushed(status);
    int count = 0;
    for (Topology* t : s.session->topologies) {
        const Word handle = handleWordOf(m, s.nodes, t);
        // A topology without a handle word is left out and not counted: count must match the
        // handles pushed, or MakeList would fold the wrong words.
        if (handle == NIL_VALUE) continue;
        status = stack.PushBelowTop(handle);
        if (status != 0) return stack.FailPushed(status);
        count++;
    }
    // The S3d lies above the handles, so it has to go before the fold. Session order is kept:
    // topologies t1, t2 give [t1 [t2 nil]].
    stack.Pop();
    status = stack.MakeList(count);
    return status == 0 ? 0 : stack.FailPushed(status);
}

int M3getTopo(Machine* m) {
    return answerHandleNamed(m, &SessionArg::nodes, [](Session& session, const char* name) {
        return NewestTopologyNamed(&session, name);
    });
}

int M3createTopo(Machine* m) {
    Word args[1];
    takeArgs(m, args, 1);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return answerNil(m);
    Topology* t = Topology::New(s.session, 0, 0);
    if (!t) return answerNil(m);
    // A topology the session cannot hold is not kept anywhere else.
    if (!s.session->topologies.Append(t)) {
        delete t;
        return answerNil(m);
    }
    t->SetName("");
    s.session->topologiesChanged = 1;
    return answerNewHandle(m, newNodeHandle(m, t, s.nodes));
}

// Empties the topology in place: the object and its referenceCount stay, so pointers to it remain
// valid.
int M3cleanTopo(Machine* m) {
    Word args[2];
    takeArgs(m, args, 2);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return answerNil(m);
    Topology* t = topologyArg(m, s, args[1]);
    if (!t) return answerNil(m);
    const int faces = t->UsableFaceCount();
    // Materials are released while the faces still exist, since the swap below destroys them.
    for (int i = 0; i < faces; i++) t->faces[i].ReleaseMaterial();
    // The groups point into the faces.
    t->ClearRenderGroups();
    // Swapping with an empty temporary frees the storage at once; clear() would keep the capacity.
    std::vector<Vertex>().swap(t->vertices);
    std::vector<Face>().swap(t->faces);
    t->vertexCount = 0;
    t->faceCount = 0;
    t->parentLinked = 0;
    t->isStatic = 1;
    t->hasSecondLayer = 0;
    DestroyTopologyExactModel(*t);
    t->geometryDirty = 1;
    t->groupingDirty = 1;
    DeleteDisplayLists(*t);
    s.session->topologiesChanged = 1;
    return answerInt(m, 0);
}

int M3topoCount(Machine* m) {
    Word args[2];
    takeArgs(m, args, 2);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return answerNil(m);
    Topology* t = topologyArg(m, s, args[1]);
    if (!t) return answerNil(m);
    return answerInt(m, t->referenceCount);
}

namespace {

// The number in a row is the argument count and has to agree with the bracketed list in its type.
const NativeRow kTopologyNativeRows[] = {
    native("M3listALLtopos", M3listALLtopos, 1, "fun [S3d] [H3d r1]"),
    native("M3getTopo", M3getTopo, 2, "fun [S3d S] H3d"),
    native("M3createTopo", M3createTopo, 1, "fun [S3d] H3d"),
    native("M3cleanTopo", M3cleanTopo, 2, "fun [S3d H3d] I"),
    native("M3topoCount", M3topoCount, 2, "fun [S3d H3d] I"),
};

}  // namespace

NativeRows topologyNativeRows() { return kTopologyNativeRows; }
