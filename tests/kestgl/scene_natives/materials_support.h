// A module with one software session, and the means to give it materials,
// textures, topologies and meshes through the natives or, where no native
// makes them yet, through the scene classes; image files live in a package
// folder of their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kestgl/scene_natives/scene_support.h"
#include "scene/face.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/texture.h"
#include "scene/topology.h"
#include "support/image_files_support.h"

namespace materials_test {

using scene_test::SceneFixture;
using tark::HandleOf;
using tark::Root;
using tark::Val;
using tark::Word;

// The type flags as script integers.
enum ScriptFlag : int {
    kTextured = 1,
    kGouraud = 2,
    kTransp = 4,
    kLight = 8,
    kEnv = 16,
    kColour2 = 32,
    kColourVertex = 64,
    kTexturedBis = 128,
    kColour1 = 256,
};

struct Rgb {
    std::uint8_t r, g, b;
};
inline constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

class MaterialsFixture : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        pack_ = std::filesystem::path(image_files::tempDir()) /
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(pack_);
        machine().setEnvText("FirstPack", pack_.string());
    }
    void TearDown() override {
        machine().clearEnv("FirstPack");
        SceneFixture::TearDown();
    }

    Root material(const char* name, const Root* s3d = nullptr) {
        return call("M3createMaterial", {s3d ? H(*s3d) : S(), name}).value;
    }
    Material* mat(const Root& h) {
        return reinterpret_cast<Material*>(machine().fetch(HandleOf(h.word()), 0));
    }
    Texture* tex(const Root& h) {
        return reinterpret_cast<Texture*>(machine().fetch(HandleOf(h.word()), 0));
    }
    BlockHandle materials() { return table(s3d_, kS3DMaterials); }
    BlockHandle textures() { return table(s3d_, kS3DTextures); }
    Val handleOf(BlockHandle table, const void* object) {
        const BlockHandle h = findHandle(&machine(), table, object);
        return Val::word(h == -1 ? tark::NIL_VALUE : tark::BlockRef(h));
    }

    // A topology of the session with one face per entry, using that
    // material (none for null), and its handle; the faces' first coordinates
    // are the default ones.
    Root topology(const std::vector<const Root*>& faceMaterials, const char* name = "") {
        const int n = static_cast<int>(faceMaterials.size());
        Topology* t = Topology::New(session(), 3, n);
        t->SetName(name);
        t->vertices[1].position.SetCoord(1.0f, 0.0f, 0.0f);
        t->vertices[2].position.SetCoord(0.0f, 1.0f, 0.0f);
        for (int i = 0; i < n; i++) {
            Face& f = t->faces[i];
            f.SetIndices(0, 1, 2);
            f.index = i;
            if (faceMaterials[i]) SetCountedRef(&f.material, mat(*faceMaterials[i]));
        }
        session()->topologies.Append(t);
        return handleFor(t);
    }
    Topology* topo(const Root& h) { return reinterpret_cast<Topology*>(object(h)); }
    // A mesh showing the topology (none for null), below father.
    Root mesh(const Root* topology, const Root* father = nullptr, const char* name = "") {
        auto* node = new MeshNode(session());
        node->SetName(name);
        if (topology) node->SetTopology(topo(*topology));
        return adopt(node, father);
    }
    MeshNode* meshNode(const Root& h) { return static_cast<MeshNode*>(object(h)); }

    // A side x side PNG of one colour in the package folder.
    void writeImage(const std::string& file, Rgb c, int side = 32) {
        image_files::PngSpec png;
        png.width = png.height = side;
        png.rows.clear();
        for (int i = 0; i < side * side; i++) png.rows.insert(png.rows.end(), {c.r, c.g, c.b});
        image_files::writePng((pack_ / file).string(), png);
    }
    void removeImage(const std::string& file) { std::filesystem::remove(pack_ / file); }
    // A texture of the session named after the file, not loaded, with a
    // handle: what a material's texture is before its first fill.
    Root unloadedTexture(const char* file) {
        auto* t = new Texture(session()->openGL);
        t->SetName(file);
        t->SetFileName(file);
        session()->textures.Append(t);
        return Root(machine(), tark::BlockRef(newResourceHandle(&machine(), t, textures())));
    }
    // Pixel i of a software texture's RGB copy.
    static Rgb softPixel(const Texture* t, int i = 0) {
        const std::uint8_t* p = t->softPixels + 3 * i;
        return {p[0], p[1], p[2]};
    }

    std::filesystem::path pack_;
};

inline bool operator==(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
inline std::ostream& operator<<(std::ostream& o, Rgb c) {
    return o << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
}

}  // namespace materials_test
