// The sorted transparent pass: its sort, its depth key, and blended faces
// and sprites read back from frames.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

#include "kestgl/render/natives/render_support.h"
#include "render/gl/frame_scratch.h"
#include "scene/mesh_node.h"
#include "scene/sprite_node.h"

namespace render_test {
namespace {

// Entries of the given keys, each naming its place in the list.
std::vector<TransparentEntry> entriesOf(const std::vector<float>& keys) {
    std::vector<TransparentEntry> e;
    for (std::size_t k = 0; k < keys.size(); k++)
        e.push_back({keys[k], static_cast<std::uint32_t>(k)});
    return e;
}

// Largest key first, keys that are not numbers last, equal keys (and those
// that are not numbers) in their list order, every entry once.
testing::AssertionResult sortedAndStable(const std::vector<TransparentEntry>& order,
                                         std::size_t n) {
    if (order.size() != n) return testing::AssertionFailure() << order.size() << " entries";
    std::vector<bool> seen(n);
    for (std::size_t k = 0; k < n; k++) {
        if (order[k].ref >= n || seen[order[k].ref])
            return testing::AssertionFailure() << "entry " << order[k].ref << " at " << k;
        seen[order[k].ref] = true;
        if (k == 0) continue;
        const TransparentEntry &a = order[k - 1], &b = order[k];
        const bool aNaN = std::isnan(a.key), bNaN = std::isnan(b.key);
        const bool inOrder = aNaN   ? bNaN && a.ref < b.ref
                             : bNaN ? true
                                    : a.key > b.key || (a.key == b.key && a.ref < b.ref);
        if (!inOrder) return testing::AssertionFailure() << "out of order at " << k;
    }
    return testing::AssertionSuccess();
}

TEST(TransparentSort, SortsLargestKeyFirstAndKeepsTheOrderOfEqualKeys) {
    std::mt19937 random(7);
    std::vector<TransparentEntry> buffer;
    for (int n : {0, 1, 2, 15, 16, 17, 40, 333, 1000}) {
        // Few distinct keys, so equal keys meet often.
        std::vector<float> keys;
        for (int k = 0; k < n; k++) keys.push_back(static_cast<float>(random() % 7) - 3.0f);
        std::vector<TransparentEntry> order = entriesOf(keys);
        SortTransparentItems(order, buffer);
        EXPECT_TRUE(sortedAndStable(order, keys.size())) << n;
    }
}

TEST(TransparentSort, PutsKeysThatAreNotNumbersLast) {
    std::vector<float> keys;
    for (int k = 0; k < 50; k++)
        keys.push_back(k % 3 == 0 ? std::nanf("") : static_cast<float>(k % 5));
    std::vector<TransparentEntry> order = entriesOf(keys), buffer;
    SortTransparentItems(order, buffer);
    EXPECT_TRUE(sortedAndStable(order, keys.size()));
}

// Ordered, reversed and equal keys are what a quicksort on its last item
// meets in n^2 / 2 comparisons; particles come in such orders. The merge
// sort stays within 2 n log2 n on every one of them (insertion sort of runs
// of 16 costs at most 7.5 per entry, each merge level at most one).
TEST(TransparentSort, ComparesAtMostNLogNTimesWhateverTheOrder) {
    std::mt19937 random(11);
    std::vector<TransparentEntry> buffer;
    for (int n : {1000, 16384, 131072}) {
        const std::pair<const char*, std::function<float(int)>> inputs[] = {
            {"ascending", [](int k) { return static_cast<float>(k); }},
            {"descending", [n](int k) { return static_cast<float>(n - k); }},
            {"equal", [](int) { return 2.5f; }},
            {"two values", [](int k) { return static_cast<float>(k % 2); }},
            {"random", [&random](int) { return static_cast<float>(random() % 100000); }},
        };
        for (const auto& [what, key] : inputs) {
            SCOPED_TRACE(what);
            std::vector<float> keys;
            for (int k = 0; k < n; k++) keys.push_back(key(k));
            std::vector<TransparentEntry> order = entriesOf(keys);
            const std::size_t comparisons = SortTransparentItems(order, buffer);
            EXPECT_LE(static_cast<double>(comparisons), 2 * n * std::log2(n)) << n;
            EXPECT_TRUE(sortedAndStable(order, keys.size())) << n;
        }
    }
}

TEST(TransparentDepthKey, UsesTheTruncatedThirdRowOfTheProjection) {
    KMatrix p;
    p.m[2] = -1.9f;
    p.m[6] = 0.9f;
    p.m[10] = -1.02f;
    p.m[14] = -0.98f;
    const DepthKey key(p);
    EXPECT_EQ(key.x, -1.0f);
    EXPECT_EQ(key.y, 0.0f);
    EXPECT_EQ(key.z, -1.0f);
    EXPECT_EQ(key.w, 0.0f);
    EXPECT_EQ(key.Of(KVector3(2.0f, 5.0f, -3.0f)), 1.0f);
}

TEST(TransparentParticleFaces, FacesReachingOutsideTheShapeAreLeftOut) {
    Session session(false);
    Topology* shape = Topology::New(&session, 3, 3);
    shape->vertices[0].position.SetCoord(0, 0, 0);
    shape->vertices[1].position.SetCoord(1, 0, 0);
    shape->vertices[2].position.SetCoord(0, 1, 0);
    shape->faces[0].SetIndices(0, 1, 2);
    shape->faces[1].SetIndices(0, 1, 3);   // one past the vertices
    shape->faces[2].SetIndices(0, -1, 2);  // before them
    for (Face& f : shape->faces) shape->blendedFaces.push_back(&f);
    const KMatrix moved = MakeTranslateMatrix(0.0f, 0.0f, -5.0f);
    KMatrix projection;
    projection.m[10] = -1.5f;
    const float rgba[4] = {1.0f, 0.5f, 0.25f, 0.5f};
    std::vector<ParticleFaceItem> faces;
    faces.reserve(4);
    faces.emplace_back();
    std::vector<TransparentEntry> order;
    EXPECT_EQ(AppendParticleFaceItems(faces, order, *shape, moved, rgba, DepthKey(projection)), 1);
    ASSERT_EQ(faces.size(), 2u);
    const ParticleFaceItem& item = faces[1];
    EXPECT_EQ(item.face, &shape->faces[0]);
    EXPECT_FLOAT_EQ(item.positions[1][0], 1.0f);
    EXPECT_FLOAT_EQ(item.positions[1][2], -5.0f);
    EXPECT_EQ(item.colour, rgba);
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0].ref, 1u | kParticleFaceRef);
    EXPECT_FLOAT_EQ(order[0].key, 5.0f);  // -1 * -5
    // Without room, nothing more is appended.
    faces.resize(4);
    EXPECT_EQ(AppendParticleFaceItems(faces, order, *shape, moved, rgba, DepthKey(projection)), 0);
    EXPECT_EQ(faces.size(), 4u);
    delete shape;
}

// Scenes of blended squares drawn over a black background.
class TransparentFrames : public RenderTest {
protected:
    std::uint32_t centre() { return pixel(32, 32); }
    void setOrder(const char* material, int order) {
        object<Material>(this->material(material))->transparencyOrder = order;
        session()->materialsChanged = 1;
    }
};

// Each channel of a pixel within 2 of the expected value.
testing::AssertionResult nearColour(std::uint32_t actual, std::uint32_t expected) {
    for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int b = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - b) > 2) {
            char text[64];
            std::snprintf(text, sizeof text, "%06X, expected %06X", actual, expected);
            return testing::AssertionFailure() << text;
        }
    }
    return testing::AssertionSuccess();
}

TEST_F(TransparentFrames, BlendsFarthestFirstWithinAGroupAndGroupByGroup) {
    // Half-transparent red in front of half-transparent blue.
    load(scene(flatMaterial("red", "ff0000", "type TRANSPARENCY128\n") +
                   flatMaterial("blue", "0000ff", "type TRANSPARENCY128\n"),
               square("near", "red", 0, 0, 400) + square("far", "blue", 0, 0, 800, 400)));
    // Blue over black gives (0, 0, 127); red over that gives (127, 0, 64).
    render("MX3render", Val(), Val(), 0);
    EXPECT_TRUE(nearColour(centre(), 0x7F0040));
    EXPECT_TRUE(nearColour(pixel(20, 20), 0x00007F));  // blue alone

    // The blue square's material in a later group: drawn last, over the red.
    setOrder("blue", 2);
    render("MX3render", Val(), Val(), 0);
    EXPECT_TRUE(nearColour(centre(), 0x40007F));
    // Back to one group, and the sorted order again.
    setOrder("blue", 0);
    render("MX3render", Val(), Val(), 0);
    EXPECT_TRUE(nearColour(centre(), 0x7F0040));
    // Both in group 3, none in groups 0 to 2.
    setOrder("blue", 3);
    setOrder("red", 3);
    render("MX3render", Val(), Val(), 0);
    EXPECT_TRUE(nearColour(centre(), 0x7F0040));
    EXPECT_EQ(FrameScratchOf(*session()->worldRoot).items.size(), 4u);
}

TEST_F(TransparentFrames, BlendedFacesTakeTheColourTheirMaterialNames) {
    // Vertex colours green, material colour red, first face colour blue,
    // all nearly opaque.
    const std::string vertices =
        "  -100 -100 0 00ff00\n  100 -100 0 00ff00\n  100 100 0 00ff00\n  -100 100 0 00ff00\n";
    struct Case {
        const char* types;
        std::uint32_t colour;
    } cases[] = {
        {"", 0xFF0000},
        {"type COLOR1\n", 0x0000FF},
        {"type COLOR1\ntype COLOR_VERTEX\n", 0x00FF00},
        {"type COLOR_VERTEX\n", 0xFF0000},
    };
    for (const Case& c : cases) {
        call("M3reset", {S()});
        load(scene(flatMaterial("m", "ff0000",
                                std::string("facecolor1 0000ff\ntype TRANSPARENCY1\n") + c.types),
                   "  mesh sq {\n  0 0 400 0 0 0\n" + vertices +
                       "  m\n  0 0 0 1 255 0 2 255 255 3 0 255\n  }\n"));
        render("MX3render", Val(), Val(), 0);
        EXPECT_TRUE(nearColour(centre(), c.colour)) << c.types;
    }
}

TEST_F(TransparentFrames, TransparentSpritesAreSortedWithTheFaces) {
    load(scene(flatMaterial("red", "ff0000", "type TRANSPARENCY128\n") +
                   flatMaterial("blue", "0000ff", "type TRANSPARENCY128\n"),
               square("far", "blue", 0, 0, 800, 400)));
    // A red sprite between the camera and the blue square.
    SpriteNode* sprite = new SpriteNode(session());
    sprite->SetMaterial(object<Material>(material("red")));
    sprite->halfWidth = sprite->halfHeight = 1.0f;
    sprite->transform.position.SetCoord(0.0f, 0.0f, -4.0f);
    sprite->Attach(object<TreeNode>(node("world")));
    session()->treeChanged = 1;
    render("MX3render", Val(), Val(), 0);
    EXPECT_TRUE(nearColour(centre(), 0x7F0040));
    // Moved behind the square, it is drawn first.
    sprite->transform.position.z = -10.0f;
    sprite->transform.dirty = 1;
    render("MX3render", Val(), Val(), 0);
    EXPECT_TRUE(nearColour(pixel(32, 32), 0x40007F));
    EXPECT_EQ(FrameScratchOf(*session()->worldRoot).items.size(), 3u);
    // Without kMatTransp it belongs to the opaque sprite passes.
    object<Material>(material("red"))->flags &= ~kMatTransp;
    render("MX3render", Val(), Val(), 0);
    EXPECT_EQ(FrameScratchOf(*session()->worldRoot).items.size(), 2u);
}

TEST_F(TransparentFrames, FacesWhoseCornersLeadNowhereAreLeftOut) {
    // A mesh below a shell has no father mesh to lend it vertex 4.
    load(scene(flatMaterial("red", "ff0000", "type TRANSPARENCY128\n"),
               "  mesh odd {\n  0 0 400 0 0 0\n  -100 -100 0\n  100 -100 0\n  0 100 0\n  red\n"
               "  0 1 2\n  0 1 4\n  }\n"));
    render("MX3render", Val(), Val(), 0);
    EXPECT_EQ(FrameScratchOf(*session()->worldRoot).items.size(), 1u);
    EXPECT_TRUE(nearColour(pixel(32, 34), 0x7F0000));
}

}  // namespace
}  // namespace render_test
