/*
 * Creates meshes and chooses what they draw: one topology, or a set of distance levels in
 * multi-topology mode. The multiTopology field decides which natives apply, and a call meant for
 * the other mode is refused. M3meshSetType switches the mode and drops the old topology or levels,
 * so a script sets the mode first and supplies levels afterwards. Level distances are stored as
 * squared engine lengths and turned back into script units on reading, with one float value
 * reserved for "no limit". The integer and float forms of a native share one body and differ by a
 * flag.
 */
#include <cfloat>
#include <cmath>
#include <new>

#include "handles/handle_table.h"
#include "host/native_table.h"
#include "host/script_lists.h"
#include "host/units.h"
#include "scene/mesh_node.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene_natives/engine_rows.h"
#include "scene_natives/topology_args.h"

using tark::FloatValue;
using tark::IntValue;

namespace {

// The values are separate bits, so they can be added: 5 is a static mesh that picks pass through.
enum MeshType : std::int32_t {
    kMeshStatic = 1,
    kMeshMultiTopo = 2,
    kMeshNotClickable = 4,
};

// A level's limit is its squared distance; an infinite one is the largest
// float, which no distance reaches.
constexpr float kInfiniteLimit = FLT_MAX;

// The square is taken in double, where two floats cannot overflow. A distance of 1e20 squares to
// 1e40, above the largest float of about 3.4e38, and so becomes kInfiniteLimit. The comparison is
// written so that a NaN takes that branch too.
float squaredLimit(float distance) {
    const float limit = static_cast<float>(static_cast<double>(distance) * distance);
    return limit < kInfiniteLimit ? limit : kInfiniteLimit;
}
// The sign has to be tested before squaring, which would lose it: -5 would otherwise become an
// ordinary limit of 25.
float limitToEngine(std::int32_t d) {
    return d < 0 ? kInfiniteLimit : squaredLimit(lengthToEngine(d));
}
// Negative and NaN distances are infinite.
float limitFToEngine(float d) {
    // Asked as d >= 0 and not as d < 0, because a comparison with NaN is false and must lead to
    // the infinite branch.
    return d >= 0.0f ? squaredLimit(lengthFToEngine(d)) : kInfiniteLimit;
}
Word limitToScript(float limit, bool floats) {
    // The reserved value is recognised before the root is taken; otherwise the script would get a
    // huge ordinary distance in place of its infinity constant.
    if (limit >= kInfiniteLimit) {
        return floats ? FloatValue(units::kRangeInfinityF) : IntValue(units::kRangeInfinity);
    }
    // The root undoes squaredLimit, so a limit held as 9 is an engine length of 3 before scaling.
    // The integer form rounds to the nearest whole unit instead of cutting off, since root and
    // scaling can land just below the number the script gave.
    const double d = std::sqrt(static_cast<double>(limit));
    return floats ? FloatValue(scaled(d, units::kToScript))
                  : scriptIntWord(ScriptRoundHalfUp(scaled(d, units::kToScript)));
}

// Binds a topology in single-topology mode; false when the per-vertex
// vector cannot be had (the topology is bound all the same).
bool bindTopology(MeshNode* mesh, Topology* t) {
    // The exception is stopped here so that it does not pass up through the native call. Both
    // callers ignore the result, because the topology is bound either way.
    try {
        mesh->SetTopology(t);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The mesh of (session, mesh, ...), with its session.
MeshNode* meshArgs(const NativeArgs& a, SessionArg* s) {
    *s = a.object(0, kSessions);
    // The session is written out first because the mesh is searched in its tables; callers need it
    // again for handles and topologies.
    return a.object(1, meshesOf(*s));
}

int setLevels(NativeArgs& a, bool floats) {
    SessionArg s;
    MeshNode* mesh = meshArgs(a, &s);
    // A nil list is refused before the old levels are touched, so it cannot be used to clear them.
    if (!mesh || !mesh->multiTopology || a.isNil(2)) return a.refuse();
    // From here the old levels are gone. If each entry of the list is then skipped, the mesh ends
    // up without levels and the call still answers 0.
    mesh->ClearMultiTopo();
    ScriptListWalk walk = a.list(2);
    Word entry;
    while (walk.Next(&entry)) {
        Word pair[2];
        // Entries that are nil, no pair or no topology of the session are skipped.
        if (!checkTupleAtLeast(a.machine(), entry, 2, pair)) continue;
        // pair[0] is the topology handle and pair[1] the distance, still a raw word that the next
        // call reads as float or integer.
        Topology* t = topologiesOf(s).Of(a.machine(), pair[0]);
        if (!t) continue;
        mesh->AddMultiTopoLevel(
            t, floats ? limitFToEngine(rawFloat(pair[1])) : limitToEngine(rawInt(pair[1])));
    }
    return a.answerInt(0);
}

int getLevels(NativeArgs& a, bool floats) {
    SessionArg s;
    const MeshNode* mesh = meshArgs(a, &s);
    if (!mesh || !mesh->multiTopology) return a.refuse();
    // Topologies and distances are two parallel arrays, and item i of one belongs to item i of the
    // other. Taking the smaller count keeps the index inside both.
    const int n = mesh->levelTopologies.count < mesh->levelDistances.count
                      ? mesh->levelTopologies.count
                      : mesh->levelDistances.count;
    // A mesh without levels gives nil, not an empty list.
    if (n == 0) return a.refuse();
    // The S3d stays on the stack while its table is read.
    if (const int status = a.hold(s.value)) return status;
    // The list is built from the inside out: each round pushes a handle and a distance and closes
    // them into a pair, leaving n pairs in a row.
    TupleAnswer list(a.machine());
    for (int i = 0; i < n; i++) {
        list.Add(handleWordOf(a.machine(), s.nodes, mesh->levelTopologies.items[i]));
        list.Add(limitToScript(mesh->levelDistances.items[i], floats));
        list.Close(2);
    }
    // The end of the list goes on top, then each Close(2) joins the last pair with the tail behind
    // it. For n = 2, pair0 pair1 nil becomes pair0 (pair1 nil), then (pair0 (pair1 nil)), so the
    // order of the levels is kept.
    list.Add(NIL_VALUE);
    for (int i = 0; i < n; i++) list.Close(2);
    return a.answer(list);
}

int M3createMesh(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    Topology* t = a.object(1, topologiesOf(s));
    // Tested before the mesh is allocated, so a refused call leaves no node in the tree.
    if (!t) return a.refuse();
    auto* mesh = new (std::nothrow) MeshNode(s.session);
    if (!mesh) return a.answerNil();
    // The mesh is hung under the session's world root, which makes it a top-level node.
    mesh->Attach(s.session->worldRoot);
    mesh->SetName("");
    const BlockHandle handle = newNodeHandle(a.machine(), mesh, s.nodes);
    mesh->transform.Update();
    mesh->transform.m3dScale = 100.0f;
    // The frame sizes the per-vertex vector again if it cannot be had here.
    bindTopology(mesh, t);
    s.session->treeChanged = 1;
    // The handle was made earlier, before the topology was bound, and is only answered here.
    return answerNewHandle(a, handle);
}

int M3meshSetMultiTopo(NativeArgs& a) { return setLevels(a, false); }
int M3meshSetMultiTopoF(NativeArgs& a) { return setLevels(a, true); }
int M3meshGetMultiTopo(NativeArgs& a) { return getLevels(a, false); }
int M3meshGetMultiTopoF(NativeArgs& a) { return getLevels(a, true); }

int M3meshGetActiveTopo(NativeArgs& a) {
    SessionArg s;
    const MeshNode* mesh = meshArgs(a, &s);
    // Reads the same field as M3meshGetTopology, but in the opposite mode: here it is the level
    // chosen last, there the topology the script bound.
    if (!mesh || !mesh->multiTopology) return a.refuse();
    return a.answer(handleWordOf(a.machine(), s.nodes, mesh->activeTopology));
}

int M3meshSetTopology(NativeArgs& a) {
    SessionArg s;
    MeshNode* mesh = meshArgs(a, &s);
    // Without a mesh the topology is not looked up and stays null, so the test below covers both
    // failures and may read mesh->multiTopology once t is known.
    Topology* t = mesh ? a.object(2, topologiesOf(s)) : nullptr;
    if (!t || mesh->multiTopology) return a.refuse();
    bindTopology(mesh, t);
    return a.answerInt(0);
}

int M3meshGetTopology(NativeArgs& a) {
    SessionArg s;
    const MeshNode* mesh = meshArgs(a, &s);
    if (!mesh || mesh->multiTopology) return a.refuse();
    return a.answer(handleWordOf(a.machine(), s.nodes, mesh->activeTopology));
}

int M3meshSetType(NativeArgs& a) {
    SessionArg s;
    MeshNode* mesh = meshArgs(a, &s);
    std::int32_t bits;
    if (!mesh || !a.checkInt(2, &bits)) return a.refuse();
    // Acts only when the mode really changes. Setting the same mode again, for instance to alter
    // the clickable bit, keeps the topology or the levels.
    if ((bits & kMeshMultiTopo) && !mesh->multiTopology) {
        // The single topology is released while the mesh is still in single-topology mode, before
        // the flag is turned on.
        mesh->SetTopology(nullptr);
        mesh->multiTopology = 1;
    } else if (!(bits & kMeshMultiTopo) && mesh->multiTopology) {
        // The reverse switch clears the levels first, returns to single mode, and only then resets
        // the active topology, which may still be the level a frame chose.
        mesh->ClearMultiTopo();
        mesh->multiTopology = 0;
        mesh->SetTopology(nullptr);
    }
    // The script bit says "not clickable" and the field says "clickable", so the value is inverted
    // here and again in M3meshGetType.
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
    // Right after a mode switch the mesh has no topology and no levels, so the static bit reaches
    // nothing in that call. Passing 3 to a single-topology mesh changes the mode, and levels added
    // later keep the static state they already had.
    if (mesh->multiTopology) {
        for (Topology* t : mesh->levelTopologies) setStatic(t);
    } else if (mesh->activeTopology) {
        setStatic(mesh->activeTopology);
    }
    return a.answerInt(0);
}

int M3meshGetType(NativeArgs& a) {
    SessionArg s;
    const MeshNode* mesh = meshArgs(a, &s);
    // The static bit is read from the active topology, so without one there is no answer, even
    // though the other two bits are known.
    if (!mesh || !mesh->activeTopology) return a.refuse();
    std::int32_t bits = 0;
    // In multi-topology mode this speaks for the active level only, while M3meshSetType writes the
    // bit to all levels.
    if (mesh->activeTopology->isStatic == 1) bits |= kMeshStatic;
    if (mesh->multiTopology) bits |= kMeshMultiTopo;
    if (!mesh->clickable) bits |= kMeshNotClickable;
    return a.answerInt(bits);
}

// The row number counts the arguments with the session included. The two level getters build a
// list on the stack and are therefore marked AnswerForm::Pushed; the other natives answer one
// word.
const NativeRow kMeshNativeRows[] = {
    constant("MESH_STATIC", IntValue(kMeshStatic), "I",
             "Bit of M3meshSetType and M3meshGetType: OpenGL draws the mesh's topology from "
             "recorded lists, else face by face, the same picture either way (set for a new "
             "topology; editing a face or vertex clears it)."),
    constant("MESH_MULTI_TOPO", IntValue(kMeshMultiTopo), "I",
             "Bit of M3meshSetType and M3meshGetType: distance levels, several topologies of which "
             "each frame draws the one for the camera's distance (M3meshSetMultiTopo)."),
    constant("MESH_NOT_CLICKABLE", IntValue(kMeshNotClickable), "I",
             "Bit of M3meshSetType and M3meshGetType: picks pass through the mesh."),
    native<M3createMesh, 2>(
        "M3createMesh", "fun [S3d H3d] H3d",
        "Makes a mesh that draws the topology (not a mesh handle) as the newest top-level node (at "
        "the origin, natural size) and answers its handle."),
    native<M3meshSetMultiTopo, 3>(
        "M3meshSetMultiTopo", "fun [S3d H3d [[H3d I] r1]] I",
        "Replaces the distance levels of a mesh in MESH_MULTI_TOPO mode by the list of [topology "
        "distance]: each frame draws the level with the smallest distance above the camera's "
        "distance from the mesh, nothing beyond the largest; RANGE_INFINITY (any negative) has no "
        "limit. Entries that are no topology are skipped. Answers 0; nil in single-topology mode."),
    native<M3meshSetMultiTopoF, 3>(
        "M3meshSetMultiTopoF", "fun [S3d H3d [[H3d F] r1]] I",
        "M3meshSetMultiTopo with float distances in hundredths (RANGE_INFINITY_F or any negative: "
        "no limit). Answers 0; nil for a mesh not in MESH_MULTI_TOPO mode."),
    native<M3meshGetMultiTopo, 2, AnswerForm::Pushed>(
        "M3meshGetMultiTopo", "fun [S3d H3d] [[H3d I] r1]",
        "Answers the distance levels of a MESH_MULTI_TOPO mesh as a list of [topology distance], "
        "largest distance first, RANGE_INFINITY for no limit; nil without levels or in "
        "single-topology mode."),
    native<M3meshGetMultiTopoF, 2, AnswerForm::Pushed>(
        "M3meshGetMultiTopoF", "fun [S3d H3d] [[H3d F] r1]",
        "Answers the distance levels of a MESH_MULTI_TOPO mesh as a list of [topology distance] "
        "with float distances, largest first, RANGE_INFINITY_F for no limit; nil without levels."),
    native<M3meshGetActiveTopo, 2>(
        "M3meshGetActiveTopo", "fun [S3d H3d] H3d",
        "Answers the topology of a MESH_MULTI_TOPO mesh that the last frame (or M3calcMat) chose; "
        "nil before any frame, when none was drawn, or in single-topology mode."),
    native<M3meshSetTopology, 3>("M3meshSetTopology", "fun [S3d H3d H3d] I",
                                 "Takes the mesh, then the topology: the mesh draws that topology "
                                 "from now on. Answers 0; nil for a mesh in MESH_MULTI_TOPO mode."),
    native<M3meshGetTopology, 2>(
        "M3meshGetTopology", "fun [S3d H3d] H3d",
        "Answers the mesh's topology; nil for a mesh without one or in MESH_MULTI_TOPO mode."),
    native<M3meshSetType, 3>(
        "M3meshSetType", "fun [S3d H3d I] I",
        "Sets all of the mesh's type bits at once (MESH_STATIC, MESH_MULTI_TOPO, "
        "MESH_NOT_CLICKABLE added). Changing MESH_MULTI_TOPO either way leaves the mesh without a "
        "topology or levels. MESH_STATIC is kept in the topologies, so it holds for every mesh "
        "sharing them. Answers 0."),
    native<M3meshGetType, 2>("M3meshGetType", "fun [S3d H3d] I",
                             "Answers the mesh's type bits (MESH_STATIC, MESH_MULTI_TOPO, "
                             "MESH_NOT_CLICKABLE added; a new mesh answers MESH_STATIC). Nil for a "
                             "mesh without a topology, as in MESH_MULTI_TOPO mode before a frame."),
};

}  // namespace

// The returned rows refer to a table with static storage, so the caller has nothing to free.
NativeRows meshNativeRows() { return kMeshNativeRows; }
