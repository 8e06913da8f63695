#include <unordered_set>

#include "host/native_table.h"
#include "host/script_lists.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene/tree_walk.h"
#include "scene_natives/engine_rows.h"
#include "scene_natives/resource_args.h"

namespace {

// The handles of the materials of the faces of topologies, each value once in
// the order of its first face; a face without a material, or a material
// without a handle, gives nil (once). The native holds the session value
// while the list grows.
class MaterialCollector {
public:
    MaterialCollector(Machine* m, const SessionArg& s) : m_(m), s_(s), list_(m) {}

    int Collect(const Topology* t) {
        const int faces = t->UsableFaceCount();
        for (int i = 0; i < faces; i++) {
            const Word value = handleWordOf(m_, s_.materials, t->faces[i].material);
            if (!seen_.insert(value).second) continue;
            if (const int status = list_.Push(value)) return status;
        }
        return 0;
    }
    ScriptListBuilder& list() { return list_; }

private:
    Machine* m_;
    const SessionArg& s_;
    ScriptListBuilder list_;
    std::unordered_set<Word> seen_;
};

int M3listALLMaterials(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    if (!s) return a.refuse();
    // The S3d stays on the stack while its table is read.
    if (const int status = a.hold(s.value)) return status;
    ScriptListBuilder list(a.machine());
    for (Material* material : s.session->materials) {
        const Word handle = handleWordOf(a.machine(), s.materials, material);
        if (handle == NIL_VALUE) continue;  // no handle: left out, not nil
        if (const int status = list.Push(handle)) return status;
    }
    return a.answer(list);
}

int M3listOfMaterials(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    const Topology* topology = targetTopology(a.object(1, nodesOrTopologiesOf(s)));
    if (!topology) return a.refuse();
    if (const int status = a.hold(s.value)) return status;
    MaterialCollector collector(a.machine(), s);
    if (const int status = collector.Collect(topology)) return status;
    return a.answer(collector.list());
}

int M3recListOfMaterials(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    SceneNode* top = a.object(1, treeNodesOf(s));
    if (!top) return a.refuse();
    if (const int status = a.hold(s.value)) return status;
    MaterialCollector collector(a.machine(), s);
    int status = 0;
    auto collectMesh = [&](TreeNode* node) {
        if (status != 0 || node->type != kObjMesh) return;
        if (const Topology* t = static_cast<MeshNode*>(node)->activeTopology) {
            status = collector.Collect(t);
        }
    };
    // The node's own topology first, then every descendant, each before its
    // sons and its sons before its later brothers; without recursion, so
    // neither deep trees nor long rows of brothers can exhaust the stack.
    collectMesh(top);
    ForEachDescendant(top, collectMesh);
    if (status != 0) return status;
    return a.answer(collector.list());
}

const NativeRow kMaterialListNativeRows[] = {
    native<M3recListOfMaterials, 2, AnswerForm::Pushed>(
        "M3recListOfMaterials", "fun [S3d H3d] [HMat3d r1]",
        "Answers the list of the materials used by the faces of the node, when it is a mesh, and "
        "of every mesh below it, each once, in the order first met; a face without a material "
        "gives nil once. Nil when none is found."),
    native<M3listALLMaterials, 1, AnswerForm::Pushed>(
        "M3listALLMaterials", "fun [S3d] [HMat3d r1]",
        "Answers the list of the handles of the session's materials, oldest first; nil when there "
        "are none."),
    native<M3listOfMaterials, 2, AnswerForm::Pushed>(
        "M3listOfMaterials", "fun [S3d H3d] [HMat3d r1]",
        "Answers the list of the materials used by the faces of one mesh's topology, or of a "
        "topology, each once in the order of its first face (a face without a material gives nil "
        "once); nil for a topology without faces or a mesh without a topology."),
};

}  // namespace

NativeRows materialListNativeRows() { return kMaterialListNativeRows; }
