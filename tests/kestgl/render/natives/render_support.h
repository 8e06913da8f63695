// A module in hardware mode with one OpenGL session and one 64 x 64
// surface; scenes are given as M3D text and drawn through the natives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "scene/material.h"
#include "scene/named_object.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "support/gl_pixels_support.h"
#include "support/session_support.h"
#include "surface/surface.h"
#include "wgl/wgl.h"

namespace render_test {

using tark::HandleOf;
using tark::Root;
using tark::Val;
using tark::Word;

inline constexpr int kSide = 64;

// A camera looking down the engine's -z (the text's +z) from (0, 0, z) of
// the text, with a 90 degree field of view over 64 x 64 pixels, near 0.1,
// far 40, no fog.
inline std::string camera(const std::string& name = "eye", int z = 0) {
    return "  camera " + name + " {\n  0 0 " + std::to_string(z) +
           " 0 0 0\n  32 32 32 32\n  10 5000 4000\n  }\n";
}

// An unlit one-colour material.
inline std::string flatMaterial(const std::string& name, const char* rgb,
                                const std::string& extra = "") {
    return "material " + name + " {\ncolor " + rgb + "\ntype NOLIGHT\n" + extra + "}\n";
}

// A square of side 2 * half (text units) facing the camera at depth z, its
// corners' first coordinates running from (0, 0) bottom-left to (1, 1).
inline std::string square(const std::string& name, const std::string& material, int x, int y, int z,
                          int half = 100) {
    const std::string h = std::to_string(half), m = "-" + h;
    return "  mesh " + name + " {\n  " + std::to_string(x) + " " + std::to_string(y) + " " +
           std::to_string(z) + " 0 0 0\n  " + m + " " + m + " 0\n  " + h + " " + m + " 0\n  " + h +
           " " + h + " 0\n  " + m + " " + h + " 0\n  " + material +
           "\n  0 0 0 1 255 0 2 255 255 3 0 255\n  }\n";
}

// A shell holding the given nodes.
inline std::string shell(const std::string& name, const std::string& nodes) {
    return "shell " + name + " {\n0 0 0 0 0 0\n" + nodes + "}\n";
}
// Materials, then a shell "world" holding the camera "eye" and the nodes.
inline std::string scene(const std::string& materials, const std::string& nodes) {
    return materials + shell("world", camera() + nodes);
}

class RenderTest : public testing_support::SessionTest {
protected:
    explicit RenderTest(testing_support::ModuleOptions o = {})
        : SessionTest(testing_support::FixtureSession::OpenGL, o) {}
    void SetUp() override {
        SessionTest::SetUp();
        surface_ = call("_CRsurface", {Val::word(machine().defaultChannel()), kSide, kSide}).value;
        ASSERT_NE(surface_.word(), tark::NIL_VALUE);
    }
    void TearDown() override {
        surface_ = Root();
        SessionTest::TearDown();
    }

    Val Surf() const { return Val::word(surface_.word()); }

    void load(const std::string& text) {
        ASSERT_EQ(answer("M3loadString", {S(), text, Val()}), Val(0)) << machine().logText();
    }
    Root node(const char* name) { return call("M3getObj", {S(), name}).value; }
    Root material(const char* name) {
        for (Material* m : session()->materials) {
            if (m->name == name) return handle(kS3DMaterials, m);
        }
        return Root();
    }
    Root topology(const char* name) {
        for (Topology* t : session()->topologies) {
            if (t->name == name) return handle(kS3DNodes, t);
        }
        return Root();
    }
    Root handle(int field, const void* object) {
        const BlockHandle h = findHandle(&machine(), table(s3d_, field), object);
        return Root(machine(), h == -1 ? tark::NIL_VALUE : tark::BlockRef(h));
    }
    template <class T = NamedObject>
    T* object(const Root& h) {
        return reinterpret_cast<T*>(machine().fetch(HandleOf(h.word()), 0));
    }

    // A render native on the session, the surface and the camera "eye".
    Val render(const char* native, Val x, Val y, Val colour = 0) {
        return answer(native, {S(), Surf(), H(node("eye")), x, y, colour});
    }
    Val info(const char* native, Val x, Val y) {
        return answer(native, {S(), H(node("eye")), x, y});
    }

    // A pixel of the surface's buffer as 0xRRGGBB, counted from the top.
    std::uint32_t pixel(int x, int y) {
        return testing_support::glBufferRgb(
            machine().fetch(HandleOf(surface_.word()), ObjSurface::kWindow), x, y);
    }

    Root surface_;
};

}  // namespace render_test
