// Topologies through the natives: listing, finding by name, creating,
// emptying and counting.
#include "collision/exact_scene.h"
#include "geometry_support.h"

namespace geometry_test {
namespace {

// Follows topologies through the session's array, the handle table and the meshes that use them.
// The array owns the order: listing goes through it from the oldest, finding by name prefers the
// newest. A topology can be in the array without a handle, and the natives then have nothing to
// answer for it, though it stays in the session. Cleaning works on the contents alone, so the
// name, the handle and the meshes' use outlast it.
class Topologies : public GeometryTest {};

TEST_F(Topologies, ListsHoldTheHandledTopologiesInCreationOrder) {
    EXPECT_EQ(answer("M3listALLtopos", {S()}), Val());
    const Root a = newTopology(), b = newTopology();
    load(s3d_, "topo loaded {\n0 0 0\n1 0 0\n0 1 0\nred\n0 1 2\n}\n");
    const Root c = newTopology();
    // Creation and loading share one array: a and b take 0 and 1, the loaded one 2, and c then
    // gets 3.
    const Root loaded = handle(s3d_, kS3DNodes, session()->topologies[2]);
    EXPECT_EQ(answer("M3listALLtopos", {S()}), Val::list({H(a), H(b), H(loaded), H(c)}));
    // A topology without a handle is left out.
    unbindHandle(&machine(), table(s3d_, kS3DNodes), HandleOf(b.word()));
    EXPECT_EQ(answer("M3listALLtopos", {S()}), Val::list({H(a), H(loaded), H(c)}));
    for (const Root* t : {&a, &loaded, &c}) {
        unbindHandle(&machine(), table(s3d_, kS3DNodes), HandleOf(t->word()));
    }
    EXPECT_EQ(answer("M3listALLtopos", {S()}), Val());
    // Taking the handles away empties the list but removes no topology.
    EXPECT_EQ(session()->topologies.count, 4);
}

TEST_F(Topologies, TheNewestOfEqualNamesIsFound) {
    load(s3d_, "topo twin {\n0 0 0\n}\ntopo twin {\n0 0 0\n1 0 0\n}\ntopo other {\n0 0 0\n}\n");
    const Root second = handle(s3d_, kS3DNodes, session()->topologies[1]);
    // Both twins match and the one at index 1 is answered, the reverse of the texture lookup,
    // where the first wins.
    EXPECT_EQ(answer("M3getTopo", {S(), "twin"}), H(second));
    EXPECT_EQ(answer("M3getTopo", {S(), "Twin"}), Val());
    EXPECT_EQ(answer("M3getTopo", {S(), "twi"}), Val());
    // The empty name is an ordinary name: nil here because none of the three is unnamed, but b as
    // soon as unnamed ones exist.
    EXPECT_EQ(answer("M3getTopo", {S(), ""}), Val());
    EXPECT_EQ(answer("M3getTopo", {S(), Val()}), Val());
    EXPECT_EQ(answer("M3getTopo", {S(), 5}), Val());
    // Topologies made by the native are unnamed.
    const Root a = newTopology(), b = newTopology();
    EXPECT_EQ(topology(a)->name, "");
    EXPECT_EQ(answer("M3getTopo", {S(), ""}), H(b));
    EXPECT_EQ(answer("M3objName", {S(), H(b)}), Val(""));
    // The newest one without a handle answers nil; an older one is not taken instead.
    unbindHandle(&machine(), table(s3d_, kS3DNodes), HandleOf(b.word()));
    EXPECT_EQ(answer("M3getTopo", {S(), ""}), Val());
}

TEST_F(Topologies, CleaningEmptiesATopologyAndKeepsItInUse) {
    const Root t = square();
    const Root m = newMesh(t);
    const Root second = newMesh(t);
    Topology* topo = topology(t);
    ASSERT_EQ(answer("M3setFaceVertRef", {S(), H(t), 0, V3(0, 1, 7)}), Val(0));
    ASSERT_TRUE(BuildTopologyExactModel(*topo));
    // Set by hand, like the exact model above, so that cleaning has something to reset.
    topo->hasSecondLayer = 1;
    EXPECT_EQ(topo->isStatic, 0);
    EXPECT_EQ(topo->parentLinked, 1);
    settle(topo, 0);

    // A mesh handle is refused, even though that mesh uses this topology, and the two faces stay.
    EXPECT_EQ(answer("M3cleanTopo", {S(), H(m)}), Val());
    EXPECT_EQ(topo->faceCount, 2);
    ASSERT_EQ(answer("M3cleanTopo", {S(), H(t)}), Val(0));
    EXPECT_EQ(topo->faceCount, 0);
    EXPECT_EQ(topo->vertexCount, 0);
    EXPECT_TRUE(topo->faces.empty());
    EXPECT_TRUE(topo->vertices.empty());
    EXPECT_EQ(topo->parentLinked, 0);
    EXPECT_EQ(topo->isStatic, 1);
    EXPECT_EQ(topo->hasSecondLayer, 0);
    EXPECT_EQ(topo->exactModel, nullptr);
    EXPECT_EQ(topo->hasExactModel, 0);
    EXPECT_EQ(topo->geometryDirty, 1);
    EXPECT_EQ(topo->groupingDirty, 1);
    EXPECT_EQ(session()->topologiesChanged, 1);
    // The removed faces have given up their material, so its count is back at 0.
    EXPECT_EQ(object<Material>(material("red"))->referenceCount, 0);
    // Name, handle and users stay.
    EXPECT_EQ(answer("M3topoCount", {S(), H(t)}), Val(2));
    EXPECT_EQ(answer("M3meshGetTopology", {S(), H(second)}), H(t));
    EXPECT_EQ(answer("M3listOfVertices", {S(), H(m)}), Val());
    EXPECT_EQ(answer("M3listOfPolygons", {S(), H(m)}), Val());
    // It fills again like a new one.
    EXPECT_EQ(answer("M3topoAddVertex", {S(), H(t), V3(1, 2, 3)}), Val(0));
    EXPECT_EQ(
        answer("M3topoAddFace", {S(), H(t), V3(0, 0, 0), firstHalf(), Val(), H(material("green"))}),
        Val(0));
    // Numbering starts again at 0 and does not go on from the two faces removed.
    EXPECT_EQ(topo->faces[0].index, 0);
    EXPECT_EQ(topo->parentLinked, 0);
}

TEST_F(Topologies, AHandleThatCannotBeMadeLeavesTheTopologyInTheSession) {
    const int before = session()->topologies.count;
    // The topology enters the session before its handle is allocated, so the failure leaves an
    // entry that the listing skips. The call reports it by status -1 with an empty error text.
    machine().failAllocAfter(0);
    const tark::CallResult r = machine().call("M3createTopo", {S()});
    machine().failAllocAfter(-1);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(session()->topologies.count, before + 1);
    EXPECT_EQ(answer("M3listALLtopos", {S()}), Val());
    // With the limit lifted, the next creation works; the entry left behind does not get in its
    // way.
    EXPECT_FALSE(answer("M3createTopo", {S()}).isNil());
}

}  // namespace
}  // namespace geometry_test
