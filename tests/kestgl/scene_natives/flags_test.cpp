// Which change flags each editing native raises for the next frame, and
// which it leaves alone: the topology's geometry and grouping flags, its
// static byte (drawn from display lists) and the session's byte.
#include <functional>

#include "geometry_support.h"

namespace geometry_test {
namespace {

// Runs each native of a table on a fresh, settled square and compares the flags it leaves with
// those its row expects. A row gives a function that builds the arguments, the flags that must be
// raised, and what becomes of the static byte: left as it was (Kept), set to 0 (Cleared) or set to
// 1 (Made). Each row runs with the byte at 0 and at 1 beforehand, and the handles are made anew
// for each run. A last test covers the flags that creating a topology or a mesh raises.
enum class Static { Kept, Cleared, Made };

struct FlagCase {
    const char* what;
    const char* native;
    // The arguments for the session, a square topology, a mesh showing it
    // and the material "green".
    std::function<std::vector<Val>(Val s, Val t, Val mesh, Val green)> args;
    // Expected geometryDirty after the call, starting from 0.
    bool geometry;
    // Expected groupingDirty. A call that turns the static byte on raises it as well, even where
    // the row says false.
    bool groups;
    Static isStatic;
    // Expected topologiesChanged on the session, with the same exception for turning the static
    // byte on.
    bool session;
};

// The square's two faces as polygons, in 255ths or floats.
Val squarePolygons(bool floats, int count = 2) {
    // Coordinates are given in 255ths and divided for the float natives, so 255 becomes 1.0 and
    // both forms describe the same corners.
    auto c = [&](int i, int u, int v) {
        return floats ? corner(i, Val(u / 255.0f), Val(v / 255.0f)) : corner(i, u, v);
    };
    // The corners name the same vertices as the square's own faces, (0, 1, 2) and (0, 2, 3), so a
    // full list changes no index.
    std::vector<Val> ps = {polygon(Val(), {c(0, 0, 0), c(1, 255, 0), c(2, 255, 255)}),
                           polygon(Val(), {c(0, 0, 0), c(2, 255, 255), c(3, 0, 255)})};
    // A count of 1 keeps just the first triangle. A count above 2 would pad the list with nil
    // entries; the rows use only 1 and 2.
    ps.resize(static_cast<std::size_t>(count));
    return Val::list(ps);
}
Val points(int count, bool floats) {
    std::vector<Val> ps;
    // Vertex i gets (i, 2, 3). The count matters more than the positions: the rows compare it with
    // the square's four vertices.
    for (int i = 0; i < count; i++) {
        ps.push_back(floats ? V3(Val(1.0f * i), Val(2.0f), Val(3.0f)) : V3(i, 2, 3));
    }
    return Val::list(ps);
}
Val floatHalf() {
    // Corners (0, 0), (1, 0) and (0, 1), for the natives that take floats.
    return UVs(UV(Val(0.0f), Val(0.0f)), UV(Val(1.0f), Val(0.0f)), UV(Val(0.0f), Val(1.0f)));
}

using A = std::vector<Val>;

// The rows are built before any fixture exists, so they cannot hold handles; each lambda receives
// them when its row runs. After the arguments come geometry, groups, static byte and session, in
// that order. A new row must pass arguments the native accepts, because the test fails on a nil
// answer.
const FlagCase kCases[] = {
    {"clean", "M3cleanTopo",
     [](Val s, Val t, Val, Val) {
         // Emptying makes the topology static even if it was not before, whereas adding a face
         // leaves that byte alone.
         return A{s, t};
     },
     true, true, Static::Made, true},
    {"add face", "M3topoAddFace",
     [](Val s, Val t, Val, Val g) { return A{s, t, V3(0, 1, 2), firstHalf(), Val(), g}; }, true,
     true, Static::Kept, true},
    {"add face F", "M3topoAddFaceF",
     [](Val s, Val t, Val, Val g) { return A{s, t, V3(0, 1, 2), floatHalf(), floatHalf(), g}; },
     true, true, Static::Kept, true},
    {"face indices", "M3setFaceVertRef",
     [](Val s, Val t, Val, Val) {
         // All three indices are below the square's four vertices, so the face stays unlinked.
         return A{s, t, 1, V3(0, 1, 3)};
     },
     true, true, Static::Cleared, true},
    {"face material", "M3setFaceMaterial",
     [](Val s, Val t, Val, Val g) {
         return A{s, t, 0, g};
     },
     true, true, Static::Cleared, true},
    {"face coordinates", "M3setFaceTexCoord",
     [](Val s, Val t, Val, Val) {
         // Texture coordinates move no vertex: grouping is raised and geometry is not.
         return A{s, t, 0, 2, firstHalf()};
     },
     false, true, Static::Cleared, true},
    {"face coordinates F", "M3setFaceTexCoordF",
     [](Val s, Val t, Val, Val) {
         return A{s, t, 1, 1, floatHalf()};
     },
     false, true, Static::Cleared, true},
    {"read indices", "M3getFaceVertRef",
     [](Val s, Val t, Val, Val) {
         return A{s, t, 0};
     },
     false, false, Static::Kept, false},
    {"read material", "M3getFaceMaterial",
     [](Val s, Val t, Val, Val) {
         return A{s, t, 0};
     },
     false, false, Static::Kept, false},
    {"read coordinates", "M3getFaceTexCoord",
     [](Val s, Val t, Val, Val) {
         return A{s, t, 0, 1};
     },
     false, false, Static::Kept, false},
    {"read coordinates F", "M3getFaceTexCoordF",
     [](Val s, Val t, Val, Val) {
         return A{s, t, 0, 3};
     },
     false, false, Static::Kept, false},
    {"add vertex", "M3topoAddVertex",
     [](Val s, Val t, Val, Val) {
         // No face names the new vertex yet. Adding vertices raises geometry alone and leaves even
         // the session's byte at 0, unlike changing an existing vertex.
         return A{s, t, V3(1, 2, 3)};
     },
     true, false, Static::Kept, false},
    {"add vertex F", "M3topoAddVertexF",
     [](Val s, Val t, Val, Val) {
         return A{s, t, V3(1.0f, 2.0f, 3.0f)};
     },
     true, false, Static::Kept, false},
    {"add vertices", "M3topoAddVertices",
     [](Val s, Val t, Val, Val) {
         return A{s, t, points(2, false)};
     },
     true, false, Static::Kept, false},
    {"add vertices F", "M3topoAddVerticesF",
     [](Val s, Val t, Val, Val) {
         return A{s, t, points(2, true)};
     },
     true, false, Static::Kept, false},
    {"list vertices", "M3listOfVertices",
     [](Val s, Val t, Val, Val) {
         return A{s, t};
     },
     false, false, Static::Kept, false},
    {"list vertices F", "M3listOfVerticesF",
     [](Val s, Val, Val m, Val) {
         // A mesh is accepted in place of its topology. In such rows the flags are still checked
         // on the topology the mesh shows.
         return A{s, m};
     },
     false, false, Static::Kept, false},
    {"set vertex", "M3topoSetVertex",
     [](Val s, Val t, Val, Val) {
         return A{s, t, 3, V3(1, 2, 3)};
     },
     true, true, Static::Cleared, true},
    {"set vertex F", "M3topoSetVertexF",
     [](Val s, Val t, Val, Val) {
         return A{s, t, 0, V3(1.0f, 2.0f, 3.0f)};
     },
     true, true, Static::Cleared, true},
    {"read vertex", "M3topoGetVertex",
     [](Val s, Val t, Val, Val) {
         return A{s, t, 0};
     },
     false, false, Static::Kept, false},
    {"read vertex F", "M3topoGetVertexF",
     [](Val s, Val t, Val, Val) {
         return A{s, t, 0};
     },
     false, false, Static::Kept, false},
    {"set all vertices", "M3setVertices",
     [](Val s, Val t, Val, Val) {
         // Four points cover all four vertices, and this is what clears the static byte; compare
         // the list of three below.
         return A{s, t, points(4, false)};
     },
     true, true, Static::Cleared, true},
    {"set more than all vertices F", "M3setVerticesF",
     [](Val s, Val, Val m, Val) {
         // Two points more than there are vertices: the call is still accepted and counts as
         // setting them all.
         return A{s, m, points(6, true)};
     },
     true, true, Static::Cleared, true},
    {"set leading vertices", "M3setVertices",
     [](Val s, Val t, Val, Val) {
         // Three points for four vertices: both flags and the session's byte are raised as for a
         // full list, but the static byte keeps its value.
         return A{s, t, points(3, false)};
     },
     true, true, Static::Kept, true},
    {"move vertex", "M3deltaVertex",
     [](Val s, Val, Val m, Val) {
         return A{s, m, 2, V3(1, 2, 3)};
     },
     true, true, Static::Cleared, true},
    {"move vertex F", "M3deltaVertexF",
     [](Val s, Val t, Val, Val) {
         return A{s, t, 2, V3(1.0f, 2.0f, 3.0f)};
     },
     true, true, Static::Cleared, true},
    {"move all vertices F", "M3deltaVerticesF",
     [](Val s, Val t, Val, Val) {
         return A{s, t, points(4, true)};
     },
     true, true, Static::Cleared, true},
    {"move leading vertices", "M3deltaVertices",
     [](Val s, Val t, Val, Val) {
         return A{s, t, points(1, false)};
     },
     true, true, Static::Kept, true},
    {"morph vertex", "M3morphVertex",
     [](Val s, Val t, Val, Val) { return A{s, t, 1, V3(0, 0, 0), V3(1, 2, 3), 32768}; }, true, true,
     Static::Cleared, true},
    {"morph vertex F", "M3morphVertexF",
     [](Val s, Val t, Val, Val) {
         return A{s, t, 1, V3(0.0f, 0.0f, 0.0f), V3(1.0f, 2.0f, 3.0f), 0.5f};
     },
     true, true, Static::Cleared, true},
    {"morph all vertices", "M3morphVertices",
     [](Val s, Val t, Val, Val) {
         // With two lists the shorter one decides: of 4 and 5 points, 4 are used, which covers the
         // square and clears the static byte.
         return A{s, t, points(4, false), points(5, false), 100};
     },
     true, true, Static::Cleared, true},
    {"morph leading vertices F", "M3morphVerticesF",
     [](Val s, Val t, Val, Val) {
         // Here the shorter list has 2 points, so only part of the square is morphed and the
         // static byte is kept.
         return A{s, t, points(4, true), points(2, true), 0.25f};
     },
     true, true, Static::Kept, true},
    {"list polygons", "M3listOfPolygons",
     [](Val s, Val t, Val, Val) {
         return A{s, t};
     },
     false, false, Static::Kept, false},
    {"list polygons F", "M3listOfPolygonsF",
     [](Val s, Val, Val m, Val) {
         return A{s, m};
     },
     false, false, Static::Kept, false},
    {"set polygons", "M3setPolygons",
     [](Val s, Val t, Val, Val) {
         // A list for both faces with their own indices leaves geometry clear.
         return A{s, t, squarePolygons(false)};
     },
     false, true, Static::Cleared, true},
    {"set leading polygons F", "M3setPolygonsF",
     [](Val s, Val t, Val, Val) {
         // One polygon for two faces raises geometry as well. The static byte is cleared all the
         // same, unlike with a short list of vertices.
         return A{s, t, squarePolygons(true, 1)};
     },
     true, true, Static::Cleared, true},
    {"move polygons F", "M3deltaPolygonsF",
     [](Val s, Val t, Val, Val) {
         return A{s, t, squarePolygons(true)};
     },
     false, true, Static::Cleared, true},
    {"move leading polygons", "M3deltaPolygons",
     [](Val s, Val, Val m, Val) {
         return A{s, m, squarePolygons(false, 1)};
     },
     true, true, Static::Cleared, true},
    {"morph polygons", "M3morphPolygons",
     [](Val s, Val t, Val, Val) {
         return A{s, t, squarePolygons(false), squarePolygons(false), 32768};
     },
     false, true, Static::Cleared, true},
    {"morph polygons, a list short", "M3morphPolygonsF",
     [](Val s, Val t, Val, Val) {
         // The second list holds one polygon, so the flags are those of a short list even though
         // the first is complete.
         return A{s, t, squarePolygons(true), squarePolygons(true, 1), 0.5f};
     },
     true, true, Static::Cleared, true},
    {"list colours", "M3listOfColorVertices",
     [](Val s, Val t, Val, Val) {
         return A{s, t, 1};
     },
     false, false, Static::Kept, false},
    {"set colour", "M3topoSetColorVertex",
     [](Val s, Val t, Val, Val) {
         // Colours behave like texture coordinates: grouping without geometry. In the list rows
         // further down, four colours clear the static byte and two leave it, as with vertices.
         return A{s, t, 0, 2, 0x123456};
     },
     false, true, Static::Cleared, true},
    {"read colour", "M3topoGetColorVertex", [](Val s, Val t, Val, Val) { return A{s, t, 0, 1}; },
     false, false, Static::Kept, false},
    {"set all colours", "M3setColorVertices",
     [](Val s, Val t, Val, Val) { return A{s, t, 1, Val::list({1, 2, 3, 4})}; }, false, true,
     Static::Cleared, true},
    {"set leading colours", "M3setColorVertices",
     [](Val s, Val, Val m, Val) { return A{s, m, 3, Val::list({1, 2})}; }, false, true,
     Static::Kept, true},
    {"mesh type static", "M3meshSetType", [](Val s, Val, Val m, Val) { return A{s, m, 1}; }, false,
     false, Static::Made, false},
    {"mesh type not static", "M3meshSetType", [](Val s, Val, Val m, Val) { return A{s, m, 4}; },
     false, false, Static::Cleared, false},
    {"rebind the topology", "M3meshSetTopology",
     [](Val s, Val t, Val m, Val) { return A{s, m, t}; }, false, false, Static::Kept, false},
};

class ChangeFlags : public GeometryTest {};

TEST_F(ChangeFlags, EachNativeRaisesItsFlagsAndNoOthers) {
    const Root green = material("green");
    for (const FlagCase& c : kCases) {
        // Both starting values are needed: from 0 alone Kept and Cleared would look the same, and
        // from 1 alone Kept and Made would.
        for (std::uint8_t before : {0, 1}) {
            const std::string what =
                std::string(c.what) + ", static before " + std::to_string(before);
            // Made anew for each run, so no edit of an earlier row, such as an emptied topology,
            // reaches the next one.
            const Root t = square();
            const Root m = newMesh(t);
            Topology* topo = topology(t);
            // Has to come after the mesh is made, since creating either object marks the session.
            settle(topo, before);
            const Val answer = this->answer(c.native, c.args(S(), H(t), H(m), H(green)));
            // A refused call raises no flags and would pass as a reading native, so the answer is
            // checked first.
            EXPECT_FALSE(answer.isNil()) << what;
            // Turning the static bit on is a change of its own: the lists
            // are recorded again at the next frame.
            const bool turnedOn = c.isStatic == Static::Made && before == 0;
            EXPECT_EQ(topo->geometryDirty, c.geometry ? 1 : 0) << what;
            EXPECT_EQ(topo->groupingDirty, c.groups || turnedOn ? 1 : 0) << what;
            // Kept expects the starting value; otherwise the comparison itself gives 1 for Made
            // and 0 for Cleared.
            const int expected = c.isStatic == Static::Kept ? before : c.isStatic == Static::Made;
            EXPECT_EQ(topo->isStatic, expected) << what;
            EXPECT_EQ(session()->topologiesChanged, c.session || turnedOn ? 1 : 0) << what;
            // Holds for the whole table, including the row that binds the mesh to its topology
            // again.
            EXPECT_EQ(session()->treeChanged, 0) << what;
        }
    }
}

TEST_F(ChangeFlags, NewTopologiesAndMeshesMarkTheSession) {
    // Cleared by hand because there is no topology to settle yet.
    session()->topologiesChanged = 0;
    session()->treeChanged = 0;
    const Root t = newTopology();
    Topology* topo = topology(t);
    EXPECT_EQ(session()->topologiesChanged, 1);
    EXPECT_EQ(session()->treeChanged, 0);
    // A topology starts with both flags raised and already static, though nothing has been added
    // to it.
    EXPECT_EQ(topo->geometryDirty, 1);
    EXPECT_EQ(topo->groupingDirty, 1);
    EXPECT_EQ(topo->isStatic, 1);
    // Without this, the marks of the new topology would hide whether making the mesh raises them
    // too.
    settle(topo);
    const Root m = newMesh(t);
    // A new mesh changes the tree only; the topology it shows and the session's topology byte stay
    // untouched.
    EXPECT_EQ(session()->treeChanged, 1);
    EXPECT_EQ(session()->topologiesChanged, 0);
    EXPECT_EQ(topo->geometryDirty, 0);
}

}  // namespace
}  // namespace geometry_test
