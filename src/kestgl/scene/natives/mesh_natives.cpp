/*
 * Creates mesh nodes and gives them topologies in one of two modes: a single bound topology, or a
 * list of levels, each a topology with a distance limit. The multiTopology flag decides which
 * natives apply; one that belongs to the other mode answers nil, and M3meshSetType switches
 * between them. After a switch the mesh has to be given its topology or levels again. Scripts see
 * plain distances while the mesh keeps squared ones, so setters and getters convert in opposite
 * directions.
 */
#include "scene/natives/mesh_natives.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "host/native_table.h"
#include "host/script_lists.h"
#include "host/units.h"
#include "scene/mesh_node.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene/natives/topology_args.h"
#include "session/handle_table.h"

using tark::BlockRef;
using tark::FloatOf;
using tark::FloatValue;
using tark::IntOf;
using tark::IntValue;

namespace {

// Bits that can be combined: 7 is a static, multi-topology mesh that cannot be clicked. The second
// and third describe the mesh itself; the first is stored in its topologies.
enum MeshType : std::int32_t {
    kMeshStatic = 1,
    kMeshMultiTopo = 2,
    kMeshNotClickable = 4,
};

// A level's limit is its squared distance; an infinite one is the largest
// float, which no distance reaches.
constexpr float kInfiniteLimit = FLT_MAX;

// The square is formed in double, which holds the square of any finite float, and is capped
// afterwards: 3 gives 9, while 1e20 gives 1e40, too large for a float, and becomes infinite.
// Written this way round, the comparison also turns NaN into the infinite limit.
float squaredLimit(float distance) {
    const float limit = static_cast<float>(static_cast<double>(distance) * distance);
    return limit < kInfiniteLimit ? limit : kInfiniteLimit;
}
float limitToEngine(std::int32_t d) {
    return d < 0 ? kInfiniteLimit : squaredLimit(lengthToEngine(d));
}
// Negative and NaN distances are infinite.
float limitFToEngine(float d) {
    return d >= 0.0f ? squaredLimit(lengthFToEngine(d)) : kInfiniteLimit;
}
// Undoes the squaring: a limit of 9 gives back 3 before the scaling to script units. A finite
// distance that was capped on the way in comes back as infinite.
Word limitToScript(float limit, bool floats) {
    if (limit >= kInfiniteLimit) {
        return floats ? FloatValue(units::kRangeInfinityF) : IntValue(units::kRangeInfinity);
    }
    const double d = std::sqrt(static_cast<double>(limit));
    return floats ? FloatValue(scaled(d, units::kToScript))
                  : scriptIntWord(ScriptRoundHalfUp(scaled(d, units::kToScript)));
}

// Binds a topology in single-topology mode; false when the per-vertex
// vector cannot be had (the topology is bound all the same).
bool bindTopology(MeshNode* mesh, Topology* t) {
    try {
        mesh->SetTopology(t);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Takes (session, mesh, ...) and checks both.
MeshNode* takeMesh(Machine* m, Word* args, int count, SessionArg* s) {
    takeArgs(m, args, count);
    if (!sessionArg(m, args[0], s)) return nullptr;
    return meshArg(m, *s, args[1]);
}

// A nil list is refused before ClearMultiTopo, so the old levels survive it. Past that point they
// are gone: a list whose entries are all skipped still answers 0 and adds no level.
int setLevels(Machine* m, bool floats) {
    Word args[3];
    SessionArg s;
    MeshNode* mesh = takeMesh(m, args, 3, &s);
    if (!mesh || !mesh->multiTopology || args[2] == NIL_VALUE) return answerNil(m);
    mesh->ClearMultiTopo();
    ScriptListWalk walk(m, args[2]);
    Word entry;
    while (walk.Next(&entry)) {
        BlockHandle pair;
        // Entries that are nil, no pair or no topology of the session are skipped.
        if (!tupleArg(m, entry, 2, &pair)) continue;
        Topology* t = topologyArg(m, s, field(m, pair, 0));
        if (!t) continue;
        const Word d = field(m, pair, 1);
        mesh->AddMultiTopoLevel(t, floats ? limitFToEngine(FloatOf(d)) : limitToEngine(IntOf(d)));
    }
    return answerInt(m, 0);
}

int getLevels(Machine* m, bool floats) {
    Word args[2];
    takeAllArgs(m, args, 2);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return pushAnswer(m, NIL_VALUE);
    const MeshNode* mesh = meshArg(m, s, args[1]);
    if (!mesh || !mesh->multiTopology) return pushAnswer(m, NIL_VALUE);
    // Topologies and distances are parallel arrays; the shorter one sets the number of levels, so
    // neither is read past its end.
    const int n = mesh->levelTopologies.count < mesh->levelDistances.count
                      ? mesh->levelTopologies.count
                      : mesh->levelDistances.count;
    if (n == 0) return pushAnswer(m, NIL_VALUE);
    StackWork stack(m);
    int status = stack.Push(s.value);
    for (int i = 0; status == 0 && i < n; i++) {
        status = stack.Push(handleWordOf(m, s.nodes, mesh->levelTopologies.items[i]));
        if (status == 0) status = stack.Push(limitToScript(mesh->levelDistances.items[i], floats));
        if (status == 0) status = stack.MakeTuple(2);
        if (status == 0) {
            // The pair goes below the S3d.
            auto& h = Host();
            // Swaps the new pair with the session value beneath it. With two levels the stack goes
            // from (session) to (pair 0, session) to (pair 0, pair 1, session), so a single Pop
            // leaves the pairs in level order for MakeList.
            const Word pair = h.HostGetStack(m, 0);
            h.HostSetStack(m, 0, h.HostGetStack(m, 1));
            h.HostSetStack(m, 1, pair);
        }
    }
    if (status != 0) return stack.FailPushed(status);
    stack.Pop();
    status = stack.MakeList(n);
    return status == 0 ? 0 : stack.FailPushed(status);
}

}  // namespace

int M3createMesh(Machine* m) {
    Word args[2];
    takeArgs(m, args, 2);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return answerNil(m);
    Topology* t = topologyArg(m, s, args[1]);
    if (!t) return answerNil(m);
    auto* mesh = new (std::nothrow) MeshNode(s.session);
    if (!mesh) return answerNil(m);
    // From here on the node is part of the tree, so the checks that refuse the call all come
    // before this line. Setting treeChanged below records the addition.
    mesh->Attach(s.session->worldRoot);
    mesh->SetName("");
    const BlockHandle handle = newNodeHandle(m, mesh, s.nodes);
    mesh->transform.Update();
    mesh->transform.m3dScale = 100.0f;
    // The frame sizes the per-vertex vector again if it cannot be had here.
    bindTopology(mesh, t);
    s.session->treeChanged = 1;
    return answerNewHandle(m, handle);
}

int M3meshSetMultiTopo(Machine* m) { return setLevels(m, false); }
int M3meshSetMultiTopoF(Machine* m) { return setLevels(m, true); }
int M3meshGetMultiTopo(Machine* m) { return getLevels(m, false); }
int M3meshGetMultiTopoF(Machine* m) { return getLevels(m, true); }

// Reads the same field as M3meshGetTopology, but answers only in multi-topology mode, where that
// one answers nil.
int M3meshGetActiveTopo(Machine* m) {
    Word args[2];
    SessionArg s;
    const MeshNode* mesh = takeMesh(m, args, 2, &s);
    if (!mesh || !mesh->multiTopology) return answerNil(m);
    return answerWord(m, handleWordOf(m, s.nodes, mesh->activeTopology));
}

int M3meshSetTopology(Machine* m) {
    Word args[3];
    SessionArg s;
    MeshNode* mesh = takeMesh(m, args, 3, &s);
    Topology* t = mesh ? topologyArg(m, s, args[2]) : nullptr;
    if (!t || mesh->multiTopology) return answerNil(m);
    bindTopology(mesh, t);
    return answerInt(m, 0);
}

int M3meshGetTopology(Machine* m) {
    Word args[2];
    SessionArg s;
    const MeshNode* mesh = takeMesh(m, args, 2, &s);
    if (!mesh || mesh->multiTopology) return answerNil(m);
    return answerWord(m, handleWordOf(m, s.nodes, mesh->activeTopology));
}

int M3meshSetType(Machine* m) {
    Word args[3];
    SessionArg s;
    MeshNode* mesh = takeMesh(m, args, 3, &s);
    long long bits;
    if (!mesh || !checkedIntArg(args[2], &bits)) return answerNil(m);
    // Both branches call SetTopology while the flag is off: this one before raising it, the other
    // after dropping it. A mesh already in the requested mode keeps its topologies.
    if ((bits & kMeshMultiTopo) && !mesh->multiTopology) {
        mesh->SetTopology(nullptr);
        mesh->multiTopology = 1;
    } else if (!(bits & kMeshMultiTopo) && mesh->multiTopology) {
        mesh->ClearMultiTopo();
        mesh->multiTopology = 0;
        mesh->SetTopology(nullptr);
    }
    mesh->clickable = (bits & kMeshNotClickable) ? 0 : 1;
    const std::uint8_t isStatic = (bits & kMeshStatic) ? 1 : 0;
    auto setStatic = [&](Topology* t) {
        // Turning the bit on counts as a change: lists recorded before (if
        // any) miss the edits made while the topology was drawn face by face.
        if (isStatic && t->isStatic != 1) {
            t->groupingDirty = 1;
            s.session->topologiesChanged = 1;
        }
        t->isStatic = isStatic;
    };
    // The static bit goes to whatever the mesh holds after the mode switch above. It lives in the
    // topology, so other meshes that use the same topology are affected too.
    if (mesh->multiTopology) {
        for (Topology* t : mesh->levelTopologies) setStatic(t);
    } else if (mesh->activeTopology) {
        setStatic(mesh->activeTopology);
    }
    return answerInt(m, 0);
}

int M3meshGetType(Machine* m) {
    Word args[2];
    SessionArg s;
    const MeshNode* mesh = takeMesh(m, args, 2, &s);
    // Without an active topology the answer is nil, even in multi-topology mode. The static bit is
    // read from the active topology alone, whereas M3meshSetType writes it to each level.
    if (!mesh || !mesh->activeTopology) return answerNil(m);
    std::int32_t bits = 0;
    if (mesh->activeTopology->isStatic == 1) bits |= kMeshStatic;
    if (mesh->multiTopology) bits |= kMeshMultiTopo;
    if (!mesh->clickable) bits |= kMeshNotClickable;
    return answerInt(m, bits);
}

namespace {

// The counts repeat what the natives take: 3 words for the setters, 2 for the getters and
// M3createMesh.
const NativeRow kMeshNativeRows[] = {
    constant("MESH_STATIC", IntValue(kMeshStatic), "I"),
    constant("MESH_MULTI_TOPO", IntValue(kMeshMultiTopo), "I"),
    constant("MESH_NOT_CLICKABLE", IntValue(kMeshNotClickable), "I"),
    native("M3createMesh", M3createMesh, 2, "fun [S3d H3d] H3d"),
    native("M3meshSetMultiTopo", M3meshSetMultiTopo, 3, "fun [S3d H3d [[H3d I] r1]] I"),
    native("M3meshSetMultiTopoF", M3meshSetMultiTopoF, 3, "fun [S3d H3d [[H3d F] r1]] I"),
    native("M3meshGetMultiTopo", M3meshGetMultiTopo, 2, "fun [S3d H3d] [[H3d I] r1]"),
    native("M3meshGetMultiTopoF", M3meshGetMultiTopoF, 2, "fun [S3d H3d] [[H3d F] r1]"),
    native("M3meshGetActiveTopo", M3meshGetActiveTopo, 2, "fun [S3d H3d] H3d"),
    native("M3meshSetTopology", M3meshSetTopology, 3, "fun [S3d H3d H3d] I"),
    native("M3meshGetTopology", M3meshGetTopology, 2, "fun [S3d H3d] H3d"),
    native("M3meshSetType", M3meshSetType, 3, "fun [S3d H3d I] I"),
    native("M3meshGetType", M3meshGetType, 2, "fun [S3d H3d] I"),
};

}  // namespace

NativeRows meshNativeRows() { return kMeshNativeRows; }
