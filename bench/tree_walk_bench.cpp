// What the frame's walks of the scene tree cost: the render lists and the
// world matrices of one subtree (BuildRenderLists, UpdateWorldMatrices),
// which walk the tree by its links without recursion, against the same two
// walks written as plain recursion (a call per node, as a program would
// write them first), on trees such a recursion can still take:
//   - a row of N brothers under one shell;
//   - a balanced tree, four sons a node;
//   - a chain of D nodes, each the only son of the one before.
// Every fourth node is a mesh (which chooses its topology), the others
// shells; every node has a transform of its own. Both sides write the same
// lists and matrices; that is checked once, before the rounds.
//
//   tree_walk_bench [--rounds R] [--nodes N]
//
// R rounds (15 by default), each measuring every side once, in turn; N
// nodes a tree (20,000 by default; the chain has at most 2,000, which a
// recursion of the machine's thread takes).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_rounds.h"
#include "render/shared/refresh.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/shell_node.h"
#include "scene/world_root.h"

namespace {

// ---- the peer: the same walks by recursion

void peerAppend(RenderLists& lists, TreeNode* node) {
    PtrArray<SceneNode>* list = nullptr;
    switch (node->type) {
        case kObjMesh: list = &lists.meshes; break;
        case kObjLight: list = &lists.lights; break;
        case kObjCamera: list = &lists.cameras; break;
        case kObjShell: list = &lists.shells; break;
        case kObjEmitter: list = &lists.emitters; break;
        case kObjSound: list = &lists.soundNodes; break;
        case kObjSprite: list = &lists.sprites; break;
        default: return;
    }
    list->Append(static_cast<SceneNode*>(node));
}

void peerCollect(RenderLists& lists, TreeNode* node) {
    for (TreeNode* child = node->firstChild; child; child = child->next) {
        peerAppend(lists, child);
        if (child->firstChild) peerCollect(lists, child);
    }
}

void peerLists(RenderLists& lists, SceneNode* root) {
    for (PtrArray<SceneNode>* l : {&lists.meshes, &lists.lights, &lists.cameras, &lists.shells,
                                   &lists.emitters, &lists.soundNodes, &lists.sprites}) {
        l->count = 0;
    }
    peerAppend(lists, root);
    peerCollect(lists, root);
}

void peerPlace(SceneNode* node, const KMatrix& parent, float scale, bool inRange) {
    node->transform.Update();
    MatrixMultiply(parent, node->transform.localMatrix, node->worldMatrix);
    node->worldScale = node->transform.scale * scale;
    const float* m = node->worldMatrix.m;
    node->worldPosition.SetCoord(m[12], m[13], m[14]);
    const KVector3& p = node->worldPosition;
    const float d2 = p.x * p.x + p.y * p.y + p.z * p.z;
    const bool in = inRange && d2 >= node->nearRangeSquared &&
                    (d2 <= node->farRangeSquared || node->farRangeSquared < 0.0f);
    node->inRange = in ? 1 : 0;
    if (node->type == kObjMesh) {
        auto* mesh = static_cast<MeshNode*>(node);
        mesh->activeTopology = mesh->multiTopology ? nullptr : mesh->topology;
    }
    for (TreeNode* child = node->firstChild; child; child = child->next) {
        if (!IsPositionedType(child->type)) continue;
        peerPlace(static_cast<SceneNode*>(child), node->worldMatrix, node->worldScale, in);
    }
}

// ---- the trees

struct Tree {
    std::string name;
    Session session{false};
    SceneNode* root = nullptr;
    int nodes = 0;
    int depth = 0;

    Tree() { session.CreateWorldRoot(); }

    SceneNode* Add(TreeNode* father) {
        SceneNode* n = nodes % 4 == 3 ? static_cast<SceneNode*>(new MeshNode(&session))
                                      : static_cast<SceneNode*>(new ShellNode(&session));
        n->Attach(father);
        const float k = static_cast<float>(nodes % 97);
        n->transform.position.SetCoord(0.01f * k, -0.02f * k, 0.005f * k);
        n->transform.angles.SetCoord(k, 2.0f * k, 0.5f * k);
        n->transform.scale = 1.0f;
        n->transform.dirty = 1;
        nodes++;
        return n;
    }
};

void buildRow(Tree& t, int n) {
    t.name = "row of " + std::to_string(n) + " brothers";
    t.root = t.Add(t.session.worldRoot);
    for (int i = 1; i < n; i++) t.Add(t.root);
    t.depth = 2;
}

void buildBalanced(Tree& t, int n) {
    t.name = "balanced tree of " + std::to_string(n) + ", 4 sons";
    t.root = t.Add(t.session.worldRoot);
    std::vector<SceneNode*> level{t.root};
    t.depth = 1;
    while (t.nodes < n) {
        std::vector<SceneNode*> next;
        for (SceneNode* father : level) {
            for (int k = 0; k < 4 && t.nodes < n; k++) next.push_back(t.Add(father));
        }
        level.swap(next);
        t.depth++;
    }
}

void buildChain(Tree& t, int n) {
    t.name = "chain of " + std::to_string(n);
    t.root = t.Add(t.session.worldRoot);
    SceneNode* last = t.root;
    for (int i = 1; i < n; i++) last = t.Add(last);
    t.depth = n;
}

// The lists and the matrices both sides leave must be the same.
bool sameResults(Tree& t, const KMatrix& view) {
    WorldRoot& world = *t.session.worldRoot;
    RenderLists peer;
    peerLists(peer, t.root);
    peerPlace(t.root, view, 1.0f, true);
    std::vector<KMatrix> matrices;
    for (SceneNode* n : peer.shells) matrices.push_back(n->worldMatrix);
    for (SceneNode* n : peer.meshes) matrices.push_back(n->worldMatrix);
    BuildRenderLists(world, t.root);
    UpdateWorldMatrices(nullptr, t.root, view, 1.0f, true);
    RenderLists& lists = world.renderLists;
    if (peer.shells.count != lists.shells.count || peer.meshes.count != lists.meshes.count ||
        !std::equal(peer.shells.begin(), peer.shells.end(), lists.shells.begin()) ||
        !std::equal(peer.meshes.begin(), peer.meshes.end(), lists.meshes.begin())) {
        return false;
    }
    std::size_t i = 0;
    for (const PtrArray<SceneNode>* list : {&lists.shells, &lists.meshes}) {
        for (SceneNode* n : *list) {
            if (std::memcmp(&n->worldMatrix, &matrices[i++], sizeof(KMatrix)) != 0) return false;
        }
    }
    return true;
}

int runTree(Tree& t, int rounds, const bench_rounds::Table& table) {
    KMatrix view;
    view.m[14] = -5.0f;
    if (!sameResults(t, view)) {
        std::fprintf(stderr, "tree_walk_bench: the two walks differ on the %s\n", t.name.c_str());
        return 1;
    }
    WorldRoot& world = *t.session.worldRoot;
    RenderLists peer;
    const double per = static_cast<double>(t.nodes);
    const std::string depth = "depth " + std::to_string(t.depth);
    {
        auto engine = [&] { BuildRenderLists(world, t.root); };
        auto plain = [&] { peerLists(peer, t.root); };
        const long calls = bench_rounds::CallsPerSample(0.05, engine);
        bench_rounds::Rounds r;
        const int a = r.AddCalls("engine", calls, engine, per);
        const int b = r.AddCalls("recursion", calls, plain, per);
        r.Run(rounds);
        table.Row(t.name + ", lists", r, a, b, depth);
    }
    {
        auto engine = [&] { UpdateWorldMatrices(nullptr, t.root, view, 1.0f, true); };
        auto plain = [&] { peerPlace(t.root, view, 1.0f, true); };
        const long calls = bench_rounds::CallsPerSample(0.05, engine);
        bench_rounds::Rounds r;
        const int a = r.AddCalls("engine", calls, engine, per);
        const int b = r.AddCalls("recursion", calls, plain, per);
        r.Run(rounds);
        table.Row(t.name + ", matrices", r, a, b, depth);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    int nodes = 20000;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--nodes" && i + 1 < argc) {
            nodes = std::max(2, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: tree_walk_bench [--rounds R] [--nodes N]\n");
            return 2;
        }
    }
    bench_rounds::PrintLegend(rounds);
    const bench_rounds::Table table("per node", "recursion, per node", 44);
    table.Header();
    {
        Tree t;
        buildRow(t, nodes);
        if (runTree(t, rounds, table) != 0) return 1;
    }
    {
        Tree t;
        buildBalanced(t, nodes);
        if (runTree(t, rounds, table) != 0) return 1;
    }
    {
        Tree t;
        buildChain(t, std::min(nodes, 2000));
        if (runTree(t, rounds, table) != 0) return 1;
    }
    return 0;
}
