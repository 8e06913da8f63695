// Meshes through the natives: binding topologies, distance levels chosen by
// each frame, type bits, picking, and the sweep of topologies let go.
#include "geometry_support.h"

namespace geometry_test {
namespace {

// Each test starts with a red square topology in t_ and a mesh in m_ that shows it. M() and type()
// pass the mesh to the natives as a script would, while this->mesh(m_) gives the C++ node behind
// the same handle, so a test can compare both views.
class Meshes : public GeometryTest {
protected:
    void SetUp() override {
        GeometryTest::SetUp();
        t_ = square("red", 200);
        m_ = newMesh(t_);
    }
    // The roots are cleared before the base TearDown because members of the fixture are destroyed
    // only after TearDown has run, when what the base class took down could no longer serve them.
    void TearDown() override {
        t_ = m_ = Root();
        GeometryTest::TearDown();
    }
    Val M() const { return H(m_); }
    Val type() { return answer("M3meshGetType", {S(), M()}); }

    Root t_, m_;
};

TEST_F(Meshes, AMeshShowsItsTopologyAtTheRoot) {
    ASSERT_NE(m_.word(), tark::NIL_VALUE);
    MeshNode* mesh = this->mesh(m_);
    EXPECT_EQ(mesh->type, kObjMesh);
    EXPECT_EQ(mesh->parent, session()->worldRoot);
    EXPECT_EQ(session()->worldRoot->firstChild, mesh);
    EXPECT_EQ(mesh->topology, topology(t_));
    EXPECT_EQ(mesh->activeTopology, topology(t_));
    EXPECT_EQ(mesh->positions.size(), 4u);
    EXPECT_EQ(mesh->transform.m3dScale, 100.0f);
    EXPECT_EQ(answer("M3getObjType", {S(), M()}), Val(kObjMesh));
    EXPECT_EQ(answer("M3meshGetTopology", {S(), M()}), H(t_));
    // The count is the number of meshes that show the topology: 1 for m_ alone, 2 with the second
    // mesh, 0 for a topology no mesh was made from. Once m_ moves on to other, t_ drops back to 1,
    // held by the second mesh.
    EXPECT_EQ(answer("M3topoCount", {S(), H(t_)}), Val(1));
    // Another mesh of the same topology.
    const Root second = newMesh(t_);
    EXPECT_EQ(answer("M3topoCount", {S(), H(t_)}), Val(2));
    EXPECT_EQ(answer("M3topoCount", {S(), H(newTopology())}), Val(0));
    // A mesh lists the vertices of its topology.
    EXPECT_EQ(answer("M3listOfVertices", {S(), H(second)}),
              answer("M3listOfVertices", {S(), H(t_)}));

    const Root other = square("green");
    ASSERT_EQ(answer("M3meshSetTopology", {S(), M(), H(other)}), Val(0));
    EXPECT_EQ(answer("M3meshGetTopology", {S(), M()}), H(other));
    EXPECT_EQ(answer("M3topoCount", {S(), H(t_)}), Val(1));
    EXPECT_EQ(answer("M3topoCount", {S(), H(other)}), Val(1));
    // Handles of the wrong kind are refused with nil: a mesh where a topology is wanted, then a
    // topology where a mesh is wanted.
    EXPECT_EQ(answer("M3createMesh", {S(), M()}), Val());
    EXPECT_EQ(answer("M3meshSetTopology", {S(), H(t_), H(other)}), Val());
}

TEST_F(Meshes, LevelsKeepDescendingDistances) {
    const Root a = square(), b = square(), c = square(), d = square();
    // Type 2 puts the mesh in level mode, which the level setters below need.
    ASSERT_EQ(answer("M3meshSetType", {S(), M(), 2}), Val(0));
    const int infinity = tark::IntOf(machine().constant("RANGE_INFINITY"));
    // Three of the six entries become levels. The nil, the tuple that names a mesh instead of a
    // topology and the bare 9 are passed over without failing the call.
    ASSERT_EQ(answer("M3meshSetMultiTopo",
                     {S(), M(),
                      Val::list({Val::tuple({H(a), 100}), Val::tuple({H(b), infinity}), Val(),
                                 Val::tuple({M(), 300}), 9, Val::tuple({H(c), 5000})})}),
              Val(0));
    // Levels come back sorted from the farthest limit to the nearest, whatever order they were
    // given in. An infinite limit sorts first and reads as -10 here, but as -20.0 from the float
    // getter below.
    EXPECT_EQ(
        answer("M3meshGetMultiTopo", {S(), M()}),
        Val::list({Val::tuple({H(b), -10}), Val::tuple({H(c), 5000}), Val::tuple({H(a), 100})}));
    EXPECT_EQ(answer("M3meshGetMultiTopoF", {S(), M()}),
              Val::list({Val::tuple({H(b), -20.0f}), Val::tuple({H(c), 5000.0f}),
                         Val::tuple({H(a), 100.0f})}));
    // A level counts as one use of its topology, just as a plain binding does.
    for (const Root* t : {&a, &b, &c}) EXPECT_EQ(answer("M3topoCount", {S(), H(*t)}), Val(1));
    // Equal distances: the later one first. Every negative float is infinite.
    ASSERT_EQ(answer("M3meshSetMultiTopoF",
                     {S(), M(),
                      Val::list({Val::tuple({H(a), 250.0f}), Val::tuple({H(d), 250.0f}),
                                 Val::tuple({H(b), -20.0f}), Val::tuple({H(c), -0.5f})})}),
              Val(0));
    // The two negative limits, -20.0 and -0.5, both read back as -10, and c precedes b because it
    // came later in the list. In the same way d precedes a at 250.
    EXPECT_EQ(answer("M3meshGetMultiTopo", {S(), M()}),
              Val::list({Val::tuple({H(c), -10}), Val::tuple({H(b), -10}), Val::tuple({H(d), 250}),
                         Val::tuple({H(a), 250})}));
    EXPECT_EQ(answer("M3topoCount", {S(), H(d)}), Val(1));
    // A nil list answers nil and keeps the levels.
    EXPECT_EQ(answer("M3meshSetMultiTopo", {S(), M(), Val()}), Val());
    // The four levels set before the refused call are still there.
    EXPECT_EQ(this->mesh(m_)->levelTopologies.count, 4);
    // An empty level list: no levels, nothing answered.
    ASSERT_EQ(answer("M3meshSetMultiTopo", {S(), M(), Val::list({Val()})}), Val(0));
    EXPECT_EQ(answer("M3meshGetMultiTopo", {S(), M()}), Val());
    // Dropping the levels also gives back their uses, so every count returns to 0.
    for (const Root* t : {&a, &b, &c, &d}) EXPECT_EQ(answer("M3topoCount", {S(), H(*t)}), Val(0));
}

TEST_F(Meshes, EachFrameDrawsTheLevelOfItsDistance) {
    // The three cameras stand at distances that fall on different sides of the limits 100 and
    // 5000: 50 is within the small level, 3000 is past it but within the large one, and 8000 is
    // past both.
    stage(cameraText("near", -50) + cameraText("mid", -3000) + cameraText("far", -8000));
    show(m_);
    const Root near = node("near"), mid = node("mid"), far = node("far");
    const Root small = square(), large = square(), forever = square();
    ASSERT_EQ(answer("M3meshSetType", {S(), M(), 2}), Val(0));
    // In level mode a mesh without levels has no active topology.
    EXPECT_EQ(answer("M3meshGetActiveTopo", {S(), M()}), Val());
    ASSERT_EQ(
        answer("M3meshSetMultiTopo",
               {S(), M(), Val::list({Val::tuple({H(small), 100}), Val::tuple({H(large), 5000})})}),
        Val(0));
    struct Case {
        const Root* camera;
        Val active;
    } cases[] = {{&mid, H(large)}, {&near, H(small)}, {&far, Val()}};
    // The order mid, near, far makes each case expect another answer than the one before, so a
    // choice left over from the previous frame would be noticed.
    for (const Case& c : cases) {
        placeFrom(*c.camera);
        EXPECT_EQ(answer("M3meshGetActiveTopo", {S(), M()}), c.active);
        // The vertex lists of the mesh follow the chosen level.
        EXPECT_EQ(answer("M3listOfVertices", {S(), M()}),
                  c.active.isNil() ? Val() : answer("M3listOfVertices", {S(), c.active}));
    }
    // With an infinite level in the list, the far camera, which found nothing above, now gets a
    // topology.
    ASSERT_EQ(
        answer("M3meshSetMultiTopo",
               {S(), M(), Val::list({Val::tuple({H(forever), -10}), Val::tuple({H(small), 100})})}),
        Val(0));
    placeFrom(far);
    EXPECT_EQ(answer("M3meshGetActiveTopo", {S(), M()}), H(forever));
    // The getter of the single-topology mode refuses a mesh with levels.
    EXPECT_EQ(answer("M3meshGetTopology", {S(), M()}), Val());
    EXPECT_EQ(answer("M3meshSetTopology", {S(), M(), H(t_)}), Val());
    // The refused setter has not disturbed the level chosen by the last frame.
    EXPECT_EQ(answer("M3meshGetActiveTopo", {S(), M()}), H(forever));
}

// The type is a sum of bits: 1 makes the topology static, 2 selects distance levels and 4 turns
// picking off. So 5 is a static mesh that can't be picked, and 3 a static mesh with levels.
TEST_F(Meshes, TypeBitsSwitchModesAndPicking) {
    EXPECT_EQ(type(), Val(1));
    ASSERT_EQ(answer("M3meshSetType", {S(), M(), 0}), Val(0));
    EXPECT_EQ(type(), Val(0));
    EXPECT_EQ(topology(t_)->isStatic, 0);
    ASSERT_EQ(answer("M3meshSetType", {S(), M(), 5}), Val(0));
    EXPECT_EQ(type(), Val(5));
    EXPECT_EQ(this->mesh(m_)->clickable, 0);
    EXPECT_EQ(answer("M3meshGetTopology", {S(), M()}), H(t_));

    // To levels: the topology is let go, and nothing is active until a frame.
    ASSERT_EQ(answer("M3meshSetType", {S(), M(), 2}), Val(0));
    // The type can't be answered without an active topology, since the static bit is read from the
    // topology and not from the mesh.
    EXPECT_EQ(type(), Val());
    EXPECT_EQ(answer("M3meshGetActiveTopo", {S(), M()}), Val());
    EXPECT_EQ(answer("M3listOfVertices", {S(), M()}), Val());
    EXPECT_EQ(answer("M3topoCount", {S(), H(t_)}), Val(0));
    EXPECT_EQ(answer("M3meshGetTopology", {S(), M()}), Val());
    const Root level = square();
    ASSERT_EQ(answer("M3meshSetMultiTopo", {S(), M(), Val::list({Val::tuple({H(level), -10})})}),
              Val(0));
    stage(cameraText("eye"));
    show(m_);
    placeFrom(node("eye"));
    // The answer is 3 although 2 was set: the level was not bound at that time and is still
    // static, and the frame has now made it the active topology.
    EXPECT_EQ(type(), Val(3));
    // Now that a level is active, the same call reaches it and clears its static flag.
    ASSERT_EQ(answer("M3meshSetType", {S(), M(), 2}), Val(0));
    EXPECT_EQ(type(), Val(2));
    EXPECT_EQ(topology(level)->isStatic, 0);
    ASSERT_EQ(answer("M3meshSetType", {S(), M(), 3}), Val(0));
    EXPECT_EQ(type(), Val(3));
    EXPECT_EQ(topology(level)->isStatic, 1);
    // Staying in level mode keeps the levels.
    EXPECT_EQ(answer("M3meshGetMultiTopo", {S(), M()}), Val::list({Val::tuple({H(level), -10})}));

    // Back to one topology: the levels go and no topology comes back.
    ASSERT_EQ(answer("M3meshSetType", {S(), M(), 1}), Val(0));
    EXPECT_EQ(answer("M3meshGetTopology", {S(), M()}), Val());
    EXPECT_EQ(answer("M3meshGetMultiTopo", {S(), M()}), Val());
    EXPECT_EQ(answer("M3topoCount", {S(), H(level)}), Val(0));
    // The type is nil again because no topology is bound, although type 1 has just been accepted.
    EXPECT_EQ(type(), Val());
    // The frame's sweep took the first topology, let go by the switch.
    EXPECT_TRUE(released(t_));
    const Root again = square();
    ASSERT_EQ(answer("M3meshSetTopology", {S(), M(), H(again)}), Val(0));
    EXPECT_EQ(type(), Val(1));
    // A nil type is refused.
    EXPECT_EQ(answer("M3meshSetType", {S(), M(), Val()}), Val());
}

TEST_F(Meshes, AMeshThatIsNotClickableIsNeverPicked) {
    stage(cameraText("eye"));
    show(m_);
    const Root eye = node("eye");
    // The first item of the answer is the node found at the point, which gives a second way to ask
    // what placeFrom answers.
    auto info = [&](int x, int y) {
        return answer("MX3renderInfo", {S(), H(eye), x, y}).items().at(0);
    };
    EXPECT_EQ(placeFrom(eye), M());
    EXPECT_EQ(info(0, 0), M());
    // Type 4 holds only the bit against picking, so the mesh also stops being static.
    ASSERT_EQ(answer("M3meshSetType", {S(), M(), 4}), Val(0));
    // Nine points around the middle are tried, so that a hit on either face or on their shared
    // edge would show.
    for (int x : {-20, 0, 20}) {
        for (int y : {-20, 0, 20}) {
            EXPECT_EQ(placeFrom(eye, x, y), Val()) << x << " " << y;
            EXPECT_EQ(info(x, y), Val()) << x << " " << y;
        }
    }
    // A clickable mesh behind it is found through it.
    const Root behind = newMesh(square("green", 400, 300));
    show(behind);
    EXPECT_EQ(placeFrom(eye), H(behind));
    // Type 1 leaves out bit 4, so the nearer mesh is picked again and hides the one behind it.
    ASSERT_EQ(answer("M3meshSetType", {S(), M(), 1}), Val(0));
    EXPECT_EQ(placeFrom(eye), M());
}

TEST_F(Meshes, TheSweepDeletesATopologyNoMeshShowsAnyMore) {
    stage(cameraText("eye"));
    show(m_);
    const Root eye = node("eye");
    auto draw = [&] { placeFrom(eye); };
    const Root fresh = newTopology();  // never shown: stays
    // The replacement is green so that, once t_ is gone, no face made by this test still uses the
    // red material.
    const Root other = square("green");
    draw();
    EXPECT_FALSE(released(t_));
    // The count is taken while t_, other and fresh all exist, so before - 1 below means that the
    // sweep took t_ and nothing else.
    const int before = session()->topologies.count;
    ASSERT_EQ(answer("M3meshSetTopology", {S(), M(), H(other)}), Val(0));
    EXPECT_FALSE(released(t_));  // until the next render call
    draw();
    EXPECT_TRUE(released(t_));
    EXPECT_FALSE(released(other));
    EXPECT_FALSE(released(fresh));
    EXPECT_EQ(session()->topologies.count, before - 1);
    EXPECT_EQ(answer("M3meshGetTopology", {S(), M()}), H(other));
    // The released handle is refused from then on.
    EXPECT_EQ(answer("M3topoCount", {S(), H(t_)}), Val());
    EXPECT_EQ(answer("M3meshSetTopology", {S(), M(), H(t_)}), Val());
    // The red material went with the topology's faces.
    EXPECT_TRUE(material("red").word() == tark::NIL_VALUE);
}

}  // namespace
}  // namespace geometry_test
