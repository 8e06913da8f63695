// A module in a machine with one software session holding two flat
// materials, and the means to build topologies and meshes through the
// natives and to look at what they hold.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "support/session_support.h"
// Also how failing checks print script values.
#include "kestgl/render/natives/render_support.h"

namespace geometry_test {

using tark::HandleOf;
using tark::Root;
using tark::Val;
using tark::Word;

// A camera at (0, 0, z) of the text looking toward the text's +z, with a
// 90 degree view of 64 x 64 pixels, near 0.1, far 60.
inline std::string cameraText(const std::string& name, int z = 0) {
    return "camera " + name + " {\n0 0 " + std::to_string(z) +
           " 0 0 0\n32 32 32 32\n10 6000 5000\n}\n";
}

inline Val V3(Val x, Val y, Val z) { return Val::tuple({x, y, z}); }
inline Val UV(Val u, Val v) { return Val::tuple({u, v}); }
inline Val UVs(Val a, Val b, Val c) { return Val::tuple({a, b, c}); }
// A polygon corner (vertex index and texture coordinates) and a polygon.
inline Val corner(int i, Val u, Val v) { return V3(i, u, v); }
inline Val polygon(Val mat, std::vector<Val> corners) {
    return Val::tuple({mat, Val::list(corners)});
}
// Set 1 of the square's faces: (0, 0) (255, 0) (255, 255) and (0, 0)
// (255, 255) (0, 255).
inline Val firstHalf() { return UVs(UV(0, 0), UV(255, 0), UV(255, 255)); }
inline Val secondHalf() { return UVs(UV(0, 0), UV(255, 255), UV(0, 255)); }

class GeometryTest : public testing_support::SessionTest {
protected:
    explicit GeometryTest(testing_support::ModuleOptions o = {})
        : SessionTest(testing_support::FixtureSession::Software, o) {}
    void SetUp() override {
        SessionTest::SetUp();
        load(s3d_,
             "material red {\ncolor ff0000\ntype NOLIGHT\n}\n"
             "material green {\ncolor 00ff00\ntype NOLIGHT\n}\n");
    }
    void TearDown() override {
        bitmap_ = Root();
        SessionTest::TearDown();
    }

    void load(const Root& s, const std::string& text) {
        ASSERT_EQ(answer("M3loadString", {Val::word(s.word()), text, Val()}), Val(0))
            << machine().logText();
    }
    Root handle(const Root& s, int field, const void* object) {
        const BlockHandle h = findHandle(&machine(), table(s, field), object);
        return Root(machine(), h == -1 ? tark::NIL_VALUE : tark::BlockRef(h));
    }
    Root material(const char* name, const Root* s = nullptr) {
        const Root& session3d = s ? *s : s3d_;
        for (Material* m : session(session3d)->materials) {
            if (m->name == name) return handle(session3d, kS3DMaterials, m);
        }
        return Root();
    }
    template <class T>
    T* object(const Root& h) {
        return reinterpret_cast<T*>(machine().fetch(HandleOf(h.word()), 0));
    }
    Topology* topology(const Root& h) { return object<Topology>(h); }
    MeshNode* mesh(const Root& h) { return object<MeshNode>(h); }
    Root node(const char* name) { return call("M3getObj", {S(), name}).value; }
    // A shell "world" holding the cameras; meshes join it with show().
    void stage(const std::string& cameras) {
        load(s3d_, "shell world {\n0 0 0 0 0 0\n" + cameras + "}\n");
    }
    void show(const Root& mesh) {
        ASSERT_EQ(answer("M3link", {S(), H(mesh), H(node("world"))}), Val(0));
    }
    // Draws a software frame from the camera into a 64 x 64 bitmap, which
    // places every node of its subtree as seen from it; answers the mesh
    // picked at (x, y).
    Val placeFrom(const Root& camera, int x = 0, int y = 0) {
        if (bitmap_.word() == tark::NIL_VALUE)
            bitmap_ = Root(machine(), machine().newBitmap(64, 64));
        return answer("M3scanline", {S(), Val::word(bitmap_.word()), H(camera), x, y, 0});
    }

    Root newTopology(const Root* s = nullptr) {
        return call("M3createTopo", {Val::word((s ? *s : s3d_).word())}).value;
    }
    Root newMesh(const Root& topology) { return call("M3createMesh", {S(), H(topology)}).value; }
    // A square of side 2 (script side 200) centred on the z axis at script
    // depth z, of two faces with the material, as natives build it.
    Root square(const char* materialName = "red", int z = 0, int half = 100) {
        Root t = newTopology();
        const Val pts = Val::list(
            {V3(-half, -half, z), V3(half, -half, z), V3(half, half, z), V3(-half, half, z)});
        EXPECT_EQ(answer("M3topoAddVertices", {S(), H(t), pts}), Val(3));
        const Root mat = material(materialName);
        EXPECT_EQ(answer("M3topoAddFace", {S(), H(t), V3(0, 1, 2), firstHalf(), Val(), H(mat)}),
                  Val(0));
        EXPECT_EQ(answer("M3topoAddFace", {S(), H(t), V3(0, 2, 3), secondHalf(), Val(), H(mat)}),
                  Val(0));
        return t;
    }
    // Clears every change flag the natives raise, as a frame would.
    void settle(Topology* t, std::uint8_t isStatic = 1) {
        t->geometryDirty = 0;
        t->groupingDirty = 0;
        t->isStatic = isStatic;
        session()->topologiesChanged = 0;
        session()->treeChanged = 0;
    }

    Root bitmap_;
};

}  // namespace geometry_test
