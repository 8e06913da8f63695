#include "scene/natives/material_list_natives.h"

#include <unordered_set>

#include "host/native_table.h"
#include "host/script_lists.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene/tree_walk.h"
#include "scene/natives/resource_args.h"

namespace {

// The handles of the materials of the faces of topologies, each value once in
// the order of its first face; a face without a material, or a material
// without a handle, gives nil (once). The values wait on the machine's stack
// under the session value, which stays on top.
class MaterialCollector {
public:
    MaterialCollector(Machine* m, const SessionArg& s) : m_(m), s_(s), list_(m) {}

    int Start() { return Host().HostPush(m_, s_.value); }
    int Collect(const Topology* t) {
        const int faces = t->UsableFaceCount();
        for (int i = 0; i < faces; i++) {
            const Word value = handleWordOf(m_, s_.materials, t->faces[i].material);
            if (!seen_.insert(value).second) continue;
            const int status = list_.PushBelowTop(value);
            if (status != 0) return status;
        }
        return 0;
    }
    // Pops the session value and folds the list.
    int Finish() {
        Host().HostPop(m_);
        return list_.Close();
    }

private:
    Machine* m_;
    const SessionArg& s_;
    ScriptListBuilder list_;
    std::unordered_set<Word> seen_;
};

}  // namespace

int M3listALLMaterials(Machine* m) {
    Word args[1];
    takeAllArgs(m, args, 1);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return pushAnswer(m, NIL_VALUE);
    int status = Host().HostPush(m, s.value);
    if (status != 0) return status;
    ScriptListBuilder list(m);
    for (Material* material : s.session->materials) {
        const Word handle = handleWordOf(m, s.materials, material);
        if (handle == NIL_VALUE) continue;  // no handle: left out, not nil
        status = list.PushBelowTop(handle);
        if (status != 0) return status;
    }
    Host().HostPop(m);
    return list.Close();
}

int M3listOfMaterials(Machine* m) {
    Word args[2];
    takeAllArgs(m, args, 2);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return pushAnswer(m, NIL_VALUE);
    const Topology* topology = targetTopology(nodeArg(m, s, args[1], NodeKind::NodeOrTopology));
    if (!topology) return pushAnswer(m, NIL_VALUE);
    MaterialCollector collector(m, s);
    int status = collector.Start();
    if (status == 0) status = collector.Collect(topology);
    if (status != 0) return status;
    return collector.Finish();
}

int M3recListOfMaterials(Machine* m) {
    Word args[2];
    takeAllArgs(m, args, 2);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return pushAnswer(m, NIL_VALUE);
    SceneNode* top = treeNodeArg(m, s, args[1]);
    if (!top) return pushAnswer(m, NIL_VALUE);
    MaterialCollector collector(m, s);
    int status = collector.Start();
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
    return collector.Finish();
}

namespace {

const NativeRow kMaterialListNativeRows[] = {
    native("M3recListOfMaterials", M3recListOfMaterials, 2, "fun [S3d H3d] [HMat3d r1]"),
    native("M3listALLMaterials", M3listALLMaterials, 1, "fun [S3d] [HMat3d r1]"),
    native("M3listOfMaterials", M3listOfMaterials, 2, "fun [S3d H3d] [HMat3d r1]"),
};

}  // namespace

NativeRows materialListNativeRows() { return kMaterialListNativeRows; }
