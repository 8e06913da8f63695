/*
 * Gives the collision tests their fixtures and reference answers. Meshes made here go through
 * build() into models, collide() or collideSwept() runs on those, and contactSet() reads the pairs
 * left in the global gExactCollision. The brute-force functions work out the same kind of pair set
 * straight from the meshes, without a box tree, so the two can be compared. Separately, the
 * replaced nothrow allocators share a few counters through which a test arms a failure, runs the
 * code and disarms it.
 */
#include "exact_support.h"

#include <cmath>
#include <new>

#include "collision/exact_overlap.h"

namespace {

int failSkip = -1;  // allocations to let through before failing; -1: never fail
// Failures still to hand out once failSkip has reached 0.
int failCount = 0;
// Counts the failed calls too and is not reset, so a test compares the values before and after.
int seen = 0;

// With a skip of 2 and a count of 1, two calls pass and take failSkip to 0, the third fails and
// sets it to -1, and the fourth passes.
bool shouldFail() {
    seen++;
    if (failSkip < 0) return false;
    if (failSkip > 0) {
        failSkip--;
        return false;
    }
    // A count of 2 stays armed after the first failure and disarms on the second. The decrement
    // comes before the comparison, so a count of 0 still fails once.
    if (--failCount <= 0) failSkip = -1;
    return true;
}

}  // namespace

// The collision code takes its arrays and model records from these forms.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (shouldFail()) return nullptr;
    // An exception leaving a noexcept function would end the program, so it becomes the null that
    // nothrow callers check for.
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (shouldFail()) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    if (shouldFail()) return nullptr;
    try {
        return ::operator new[](size, align);
    } catch (...) {
        return nullptr;
    }
}

namespace exact_test {

void failNothrowAllocation(int skip, int count) {
    failSkip = skip;
    failCount = count;
}

void stopFailingAllocations() { failSkip = -1; }

int nothrowAllocationsSeen() { return seen; }

// Each triangle's id is its index in the mesh, which makes contact ids directly comparable with
// the index pairs of the brute-force functions.
std::unique_ptr<ExactModel> build(const Mesh& mesh) {
    auto m = std::make_unique<ExactModel>();
    EXPECT_EQ(m->StartBuild(), kExactOk);
    for (std::size_t i = 0; i < mesh.size(); i++)
        EXPECT_EQ(m->AddTriangle(mesh[i].a, mesh[i].b, mesh[i].c, static_cast<int>(i)), kExactOk);
    // Finishing without triangles answers kExactErrEmpty, so an empty mesh yields a model that is
    // begun but not built.
    if (!mesh.empty()) {
        EXPECT_EQ(m->FinishBuild(), kExactOk);
    }
    return m;
}

// The poles lie on the y axis. The two pole rows give one triangle per segment and the others two:
// 16 segments and 9 rings make 16 * (2 * 9 - 2) = 256.
Mesh sphere(ExactVector centre, float radius, int segments, int rings) {
    auto at = [&](int i, int j) {
        const double theta = M_PI * j / rings, phi = 2.0 * M_PI * i / segments;
        return Add(centre, V(static_cast<float>(radius * std::sin(theta) * std::cos(phi)),
                             static_cast<float>(radius * std::cos(theta)),
                             static_cast<float>(radius * std::sin(theta) * std::sin(phi))));
    };
    Mesh m;
    for (int j = 0; j < rings; j++) {
        for (int i = 0; i < segments; i++) {
            const ExactVector a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1),
                              d = at(i, j + 1);
            // In the first row a and b meet at the pole, in the last row c and d do; the skipped
            // triangle would have no area.
            if (j > 0) m.push_back(T(a, b, c));
            if (j < rings - 1) m.push_back(T(a, c, d));
        }
    }
    return m;
}

// The ring runs round the y axis, with two triangles per patch: 20 around and 8 along the tube
// make 320.
Mesh torus(ExactVector centre, float major, float minor, int around, int tube) {
    auto at = [&](int i, int j) {
        const double u = 2.0 * M_PI * i / around, v = 2.0 * M_PI * j / tube;
        const double r = major + minor * std::cos(v);
        return Add(centre,
                   V(static_cast<float>(r * std::cos(u)), static_cast<float>(minor * std::sin(v)),
                     static_cast<float>(r * std::sin(u))));
    };
    Mesh m;
    for (int i = 0; i < around; i++) {
        for (int j = 0; j < tube; j++) {
            m.push_back(T(at(i, j), at(i + 1, j), at(i + 1, j + 1)));
            m.push_back(T(at(i, j), at(i + 1, j + 1), at(i, j + 1)));
        }
    }
    return m;
}

Mesh cube(ExactVector lo, ExactVector hi) {
    // Bits 0, 1 and 2 of the corner number choose hi for x, y and z: corner 5 is hi x, lo y, hi z.
    auto c = [&](int i) {
        return V(i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]);
    };
    // Corners follow each face's perimeter, so the cut from first to third is a diagonal. With lo
    // below hi, the normals by the right-hand rule point outwards.
    static const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                    {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    Mesh m;
    for (const auto& q : quads) {
        m.push_back(T(c(q[0]), c(q[1]), c(q[2])));
        m.push_back(T(c(q[0]), c(q[2]), c(q[3])));
    }
    return m;
}

Mesh translated(const Mesh& mesh, ExactVector by) {
    Mesh m = mesh;
    for (Tri& t : m) {
        t.a = Add(t.a, by);
        t.b = Add(t.b, by);
        t.c = Add(t.c, by);
    }
    return m;
}

Mesh scaled(const Mesh& mesh, float by) {
    Mesh m = mesh;
    for (Tri& t : m) {
        t.a = Scale(by, t.a);
        t.b = Scale(by, t.b);
        t.c = Scale(by, t.c);
    }
    return m;
}

// Rotation by an angle in radians about an axis of any non-zero length. A quarter turn about z
// gives the rows 0 -1 0, 1 0 0 and 0 0 1, up to rounding.
ExactPlacement place(ExactVector axis, float angle, ExactVector at, float scale) {
    const double len = std::sqrt(Dot(axis, axis));
    const double x = axis[0] / len, y = axis[1] / len, z = axis[2] / len;
    const double c = std::cos(angle), s = std::sin(angle), k = 1.0 - c;
    const double r[9] = {c + x * x * k,     x * y * k - z * s, x * z * k + y * s,
                         y * x * k + z * s, c + y * y * k,     y * z * k - x * s,
                         z * x * k - y * s, z * y * k + x * s, c + z * z * k};
    ExactPlacement p;
    for (int i = 0; i < 9; i++) p.rotation.m[i] = static_cast<float>(r[i]);
    p.translation = at;
    p.scale = scale;
    return p;
}

ExactPlacement identity() { return ExactPlacement{IdentityMatrix3(), V(0, 0, 0), 1.0f}; }

namespace {

// The first model's triangles in the second model's coordinates, as the
// tests transform them.
struct LeafTransform {
    ExactMatrix rotation;
    ExactVector translation;
    float scale;

    // The transposed rotation serves as the inverse, so pb.rotation must be orthonormal and
    // pb.scale non-zero. With no rotation and scales 2 and 4, the scale is 0.5 and an offset of 8
    // becomes 2.
    LeafTransform(const ExactPlacement& pa, const ExactPlacement& pb)
        : rotation(MultiplyTransposed(pb.rotation, pa.rotation)),
          translation(Scale(1.0f / pb.scale,
                            TransformTransposed(pb.rotation, Sub(pa.translation, pb.translation)))),
          scale(pa.scale * (1.0f / pb.scale)) {}

    // The translation is already in the second model's units, so it is added after scaling.
    ExactVector operator()(const ExactVector& x) const {
        return Add(Scale(scale, Transform(rotation, x)), translation);
    }
};

}  // namespace

PairSet bruteStatic(const Mesh& a, const ExactPlacement& pa, const Mesh& b,
                    const ExactPlacement& pb) {
    const LeafTransform to(pa, pb);
    PairSet s;
    for (std::size_t i = 0; i < a.size(); i++) {
        const ExactVector p1 = to(a[i].a), p2 = to(a[i].b), p3 = to(a[i].c);
        for (std::size_t j = 0; j < b.size(); j++)
            if (TrianglesOverlap(p1, p2, p3, b[j].a, b[j].b, b[j].c))
                s.insert({static_cast<int>(i), static_cast<int>(j)});
    }
    return s;
}

PairSet bruteSwept(const Mesh& a, const ExactPlacement& pa, ExactVector va, const Mesh& b,
                   const ExactPlacement& pb, ExactVector vb) {
    const LeafTransform to(pa, pb);
    // Velocity of the second model relative to the first, in the second's coordinates. As a
    // direction it takes no translation: va = (1, 0, 0), vb = 0 and a scale of 2 without rotation
    // give (-0.5, 0, 0).
    const ExactVector w = Scale(1.0f / pb.scale, TransformTransposed(pb.rotation, Sub(vb, va)));
    // Put back at the end, so a call between collideSwept() and its checks leaves that run's time
    // in place.
    const float saved = gExactCollision.earliestTime;
    PairSet s;
    for (std::size_t i = 0; i < a.size(); i++) {
        const ExactVector p1 = to(a[i].a), p2 = to(a[i].b), p3 = to(a[i].c);
        for (std::size_t j = 0; j < b.size(); j++)
            if (TrianglesContactSwept(p1, p2, p3, b[j].a, b[j].b, b[j].c, w) != 0)
                s.insert({static_cast<int>(i), static_cast<int>(j)});
    }
    gExactCollision.earliestTime = saved;
    return s;
}

ExactResult collide(const ExactModel& a, const ExactPlacement& pa, const ExactModel& b,
                    const ExactPlacement& pb, int mode) {
    return ExactCollide(pa.rotation, pa.translation, pa.scale, &a, pb.rotation, pb.translation,
                        pb.scale, &b, mode);
}

int collideSwept(const ExactModel& a, const ExactPlacement& pa, ExactVector va, const ExactModel& b,
                 const ExactPlacement& pb, ExactVector vb, int mode) {
    return ExactCollideSwept(pa.rotation, pa.translation, pa.scale, va, &a, pb.rotation,
                             pb.translation, pb.scale, vb, &b, mode);
}

// Keeps the order and any repeated pair, both of which contactSet() loses.
std::vector<std::pair<int, int>> contactList() {
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < gExactCollision.contactCount; i++)
        v.push_back({gExactCollision.contacts[i].id1, gExactCollision.contacts[i].id2});
    return v;
}

PairSet contactSet() {
    const auto v = contactList();
    return PairSet(v.begin(), v.end());
}

// The arrays must go before the assignment overwrites their pointers. Later runs then start
// without a descent stack, as the out-of-memory test needs to see it allocated again.
void resetExactState() {
    delete[] gExactCollision.contacts;
    delete[] gExactCollision.descentStack;
    gExactCollision = ExactCollisionState{};
}

std::vector<int> leafTriangles(const ExactModel& m, std::uint32_t box) {
    std::vector<int> out;
    std::vector<std::uint32_t> todo{box};
    while (!todo.empty()) {
        const ExactBox& b = m.boxes[todo.back()];
        todo.pop_back();
        if (b.IsLeaf()) {
            out.push_back(static_cast<int>(b.Triangle()));
        } else {
            // The first child is pushed last and so popped first, which lists the leaves from
            // first to second child at every level.
            todo.push_back(b.FirstChild() + 1);
            todo.push_back(b.FirstChild());
        }
    }
    return out;
}

}  // namespace exact_test
