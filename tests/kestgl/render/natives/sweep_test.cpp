// The sweep at the end of every render call: topologies, materials and
// textures that were used once and are used no more are deleted, with their
// handles; those never used stay.
#include "render_support.h"
#include "scene/mesh_node.h"
#include "scene/texture.h"
#include "support/image_files_support.h"

namespace render_test {
namespace {

class Sweep : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        image_files::PngSpec png;
        png.width = png.height = 2;
        png.rows = image_files::Bytes(12, 200);
        image_files::writePng(image_files::tempPath("sweep.png"), png);
        machine().setEnvText("FirstPack", image_files::tempDir());
    }
    Root texture(const char* fileName) {
        for (Texture* t : session()->textures) {
            if (t->fileName.find(fileName) != std::string::npos) return handle(kS3DTextures, t);
        }
        return Root();
    }
    void drawFrame() { render("MX3render", Val(), Val()); }
};

std::string mesh(const std::string& name, const std::string& body) {
    return "  mesh " + name + " {\n  0 0 400 0 0 0\n" + body + "  }\n";
}
const char* const kTriangle = "  -100 -100 0\n  100 -100 0\n  0 100 0\n";

TEST_F(Sweep, ADeletedMeshTakesItsTopologyMaterialAndTextureInOneCall) {
    load("material tex {\ntexture sweep.png\n}\n" + flatMaterial("spare", "00ff00") +
         flatMaterial("loneMat", "0000ff") +
         "topo lone {\n0 0 0\n1 0 0\n0 1 0\nloneMat\n0 1 2\n}\n" +
         shell("world", camera() + mesh("box", std::string(kTriangle) + "  tex\n  0 1 2\n")));
    // A texture no material ever used.
    Texture* unused = new Texture(1);
    session()->textures.Append(unused);
    const Root unusedH(machine(), tark::BlockRef(newResourceHandle(&machine(), unused,
                                                                   table(s3d_, kS3DTextures))));

    const Root box = topology("box"), lone = topology("lone");
    const Root tex = material("tex"), spare = material("spare"), loneMat = material("loneMat");
    const Root image = texture("sweep.png");
    ASSERT_NE(image.word(), tark::NIL_VALUE);
    for (int i = 0; i < 3; i++) drawFrame();
    for (const Root* h : {&box, &lone, &tex, &spare, &loneMat, &image, &unusedH}) {
        EXPECT_FALSE(released(*h));
    }

    call("M3delObj", {S(), H(node("box"))});
    // Released objects live, and their handles reach them, until a render.
    EXPECT_FALSE(released(box));
    info("MX3renderInfo", 0, 0);
    EXPECT_FALSE(released(box));
    drawFrame();
    EXPECT_TRUE(released(box));
    EXPECT_TRUE(released(tex));
    EXPECT_TRUE(released(image));
    for (const Root* h : {&lone, &spare, &loneMat, &unusedH}) EXPECT_FALSE(released(*h));
    EXPECT_EQ(session()->topologies.count, 1);
    EXPECT_EQ(session()->materials.count, 2);
    EXPECT_EQ(session()->textures.count, 1);
    EXPECT_EQ(session()->textures[0], unused);
    // A released handle is refused from then on.
    EXPECT_EQ(answer("M3setRenderCallback", {S(), H(box), Val()}), Val());
}

TEST_F(Sweep, ASharedTopologyStaysWhileAMeshShowsIt) {
    load(flatMaterial("red", "ff0000") + std::string("topo shared {\n") + kTriangle +
         "red\n0 1 2\n}\n" +
         shell("world", camera() + mesh("a", "  topo shared\n") + mesh("b", "  topo shared\n")));
    const Root shared = topology("shared"), red = material("red");
    call("M3delObj", {S(), H(node("a"))});
    drawFrame();
    EXPECT_FALSE(released(shared));
    EXPECT_EQ(render("MX3render", 0, -2), H(node("b")));
    call("M3delObj", {S(), H(node("b"))});
    drawFrame();
    EXPECT_TRUE(released(shared));
    EXPECT_TRUE(released(red));
    EXPECT_EQ(session()->topologies.count, 0);
    EXPECT_EQ(session()->materials.count, 0);
}

TEST_F(Sweep, NamesFoundAfterASweepFollowTheArrayAsItIsLeft) {
    // Topologies x, t, t: when x goes, the last t moves into its place and
    // is the first t of the array from then on.
    load(std::string("topo x {\n}\ntopo t {\n}\ntopo t {\n}\n") +
         shell("world", camera() + mesh("user", "  topo x\n")));
    ASSERT_EQ(session()->topologies.count, 3);
    Topology* older = session()->topologies[1];
    Topology* newer = session()->topologies[2];
    call("M3delObj", {S(), H(node("user"))});
    drawFrame();
    ASSERT_EQ(session()->topologies.count, 2);
    ASSERT_EQ(session()->topologies[0], newer);
    load(shell("probe", mesh("p", "  topo t\n")));
    EXPECT_EQ(object<MeshNode>(node("p"))->topology, newer);
    // Renamed, the newer one leaves the name to the older one.
    newer->SetName("u");
    load(shell("probe2", mesh("q", "  topo t\n")));
    EXPECT_EQ(object<MeshNode>(node("q"))->topology, older);
}

}  // namespace
}  // namespace render_test
