// The exact mesh collision against FCL's OBB trees on the same pairs of
// generated meshes (a sphere and a torus of 1,000 to 100,000 triangles each,
// in contact, near and apart), in one run:
//   - build time of the trees, and their bytes per triangle;
//   - static queries, first contact and all contacts (FCL: BVHModel<OBB>);
//   - swept queries, the sphere moving by a translation: all contacts (the
//     query the scene natives make) and first contact; FCL samples the
//     motion at 100 times with its static OBB test (its conservative
//     advancement on OBBRSS meshes found none of the hits here), so its
//     time of contact is the first sample that touches.
// Ratios are KestGL time over FCL time (below 1: KestGL is faster). Every
// query's contact or no contact is checked against FCL's; the program exits
// with 1 when one disagrees.
//
//   collision_bench [--seconds S] [--rounds R] [--max N]
//
// --seconds: the time of each side's samples of a measurement together (0.2
// by default); --rounds: how many samples of each, taken in turns (5 by
// default; a measurement whose round takes seconds gets fewer, at least
// two); --max: the largest meshes, in triangles (100000 by default).
#include <fcl/geometry/bvh/BVH_model.h>
#include <fcl/math/bv/OBB.h>
#include <fcl/narrowphase/collision.h>
#include <fcl/narrowphase/continuous_collision.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_rounds.h"
#include "collision/exact_collide.h"
#include "collision/exact_model.h"
#include "collision/exact_state.h"

namespace {

double budget = 0.2;

struct Mesh {
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<int, 3>> faces;
};

// Latitude rings from pole to pole; the pole rows keep one triangle per
// quad, so no face is degenerate.
Mesh sphere(float radius, int segments, int rings) {
    Mesh m;
    for (int j = 0; j <= rings; j++) {
        for (int i = 0; i < segments; i++) {
            const double theta = M_PI * j / rings, phi = 2.0 * M_PI * i / segments;
            m.vertices.push_back({float(radius * std::sin(theta) * std::cos(phi)),
                                  float(radius * std::cos(theta)),
                                  float(radius * std::sin(theta) * std::sin(phi))});
        }
    }
    auto at = [&](int i, int j) { return j * segments + i % segments; };
    for (int j = 0; j < rings; j++) {
        for (int i = 0; i < segments; i++) {
            if (j > 0) m.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            if (j < rings - 1) m.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return m;
}

// In the xz plane, around the y axis.
Mesh torus(float major, float minor, int around, int tube) {
    Mesh m;
    for (int i = 0; i < around; i++) {
        for (int j = 0; j < tube; j++) {
            const double u = 2.0 * M_PI * i / around, v = 2.0 * M_PI * j / tube;
            const double r = major + minor * std::cos(v);
            m.vertices.push_back(
                {float(r * std::cos(u)), float(minor * std::sin(v)), float(r * std::sin(u))});
        }
    }
    auto at = [&](int i, int j) { return (i % around) * tube + j % tube; };
    for (int i = 0; i < around; i++) {
        for (int j = 0; j < tube; j++) {
            m.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            m.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return m;
}

ExactVector vec(const std::array<float, 3>& p) { return MakeVector(p[0], p[1], p[2]); }

std::unique_ptr<ExactModel> buildExact(const Mesh& mesh) {
    auto m = std::make_unique<ExactModel>();
    m->StartBuild();
    m->Reserve(static_cast<int>(mesh.faces.size()));
    for (std::size_t i = 0; i < mesh.faces.size(); i++) {
        const auto& f = mesh.faces[i];
        m->AddTriangle(vec(mesh.vertices[f[0]]), vec(mesh.vertices[f[1]]), vec(mesh.vertices[f[2]]),
                       static_cast<int>(i));
    }
    if (m->FinishBuild() != kExactOk) {
        std::fprintf(stderr, "collision_bench: the exact build failed\n");
        std::exit(2);
    }
    return m;
}

template <class BV>
std::shared_ptr<fcl::BVHModel<BV>> buildFcl(const Mesh& mesh) {
    std::vector<fcl::Vector3d> points;
    points.reserve(mesh.vertices.size());
    for (const auto& p : mesh.vertices) points.emplace_back(p[0], p[1], p[2]);
    std::vector<fcl::Triangle> triangles;
    triangles.reserve(mesh.faces.size());
    for (const auto& f : mesh.faces) triangles.emplace_back(f[0], f[1], f[2]);
    auto m = std::make_shared<fcl::BVHModel<BV>>();
    m->beginModel(static_cast<int>(triangles.size()), static_cast<int>(points.size()));
    m->addSubModel(points, triangles);
    m->endModel();
    return m;
}

// A rotation about an axis and a position; the same single-precision
// numbers place both libraries' models.
struct Placement {
    ExactMatrix rotation;
    ExactVector position;
};

Placement placement(ExactVector axis, float angle, ExactVector at) {
    const double len = std::sqrt(double(Dot(axis, axis)));
    const double x = axis[0] / len, y = axis[1] / len, z = axis[2] / len;
    const double c = std::cos(angle), s = std::sin(angle), k = 1.0 - c;
    const double r[9] = {c + x * x * k,     x * y * k - z * s, x * z * k + y * s,
                         y * x * k + z * s, c + y * y * k,     y * z * k - x * s,
                         z * x * k - y * s, z * y * k + x * s, c + z * z * k};
    Placement p;
    for (int i = 0; i < 9; i++) p.rotation.m[i] = float(r[i]);
    p.position = at;
    return p;
}

fcl::Transform3d fclTransform(const Placement& p, ExactVector shift = MakeVector(0, 0, 0)) {
    fcl::Transform3d t = fcl::Transform3d::Identity();
    fcl::Matrix3d r;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) r(i, j) = p.rotation(i, j);
    t.linear() = r;
    t.translation() =
        fcl::Vector3d(double(p.position[0]) + shift[0], double(p.position[1]) + shift[1],
                      double(p.position[2]) + shift[2]);
    return t;
}

int rounds = 5;

// The sides (KestGL first) measured in turns: each sample a batch of calls
// lasting about budget / rounds. Measurements whose rounds take seconds get
// as many rounds as fit in 50 budgets, but two at least; the first of them
// is the batches that found the number of calls, taken in the same turns.
bench_rounds::Rounds measure(const std::vector<std::function<void()>>& sides) {
    bench_rounds::Rounds r;
    const double target = budget / rounds;
    double perRound = 0.0;
    std::vector<double> first;
    for (const std::function<void()>& f : sides) {
        double each = 0.0;
        const long calls = bench_rounds::CallsPerSample(target, f, &each);
        perRound += static_cast<double>(calls) * each;
        first.push_back(each);
        r.AddCalls("", calls, f);
    }
    const int fit = std::clamp(static_cast<int>(50.0 * budget / perRound), 2, rounds);
    if (perRound > 1.0) {
        for (std::size_t i = 0; i < first.size(); i++) r.Record(static_cast<int>(i), first[i]);
    }
    r.Run(fit - r.RoundsRun());
    return r;
}

const bench_rounds::Table table("kestgl", "fcl", 32);

int disagreements = 0;
int staticSlower = 0;

void row(const char* what, const char* config, const bench_rounds::Rounds& r, int ours, int theirs,
         const std::string& note) {
    char label[64];
    std::snprintf(label, sizeof label, "%-22s %s", what, config);
    std::string extra = note;
    if (r.RoundsRun() != rounds) extra += " [" + std::to_string(r.RoundsRun()) + " rounds]";
    table.Row(label, r, ours, theirs, extra);
}

std::string agreement(bool ours, bool theirs, const std::string& extra = "") {
    if (ours != theirs) disagreements++;
    std::string s = ours ? "contact" : "none";
    s += ours == theirs ? "  (agree" : "  (DISAGREE: fcl ";
    if (ours != theirs) s += theirs ? "contact" : "none";
    s += ")";
    return s + extra;
}

struct Size {
    int triangles;
    int sphereSegments, sphereRings;
    int torusAround, torusTube;
};

void runSize(const Size& size) {
    const Mesh ball = sphere(1.0f, size.sphereSegments, size.sphereRings);
    const Mesh ring = torus(2.0f, 0.5f, size.torusAround, size.torusTube);
    std::printf("\nsphere of %zu triangles against a torus of %zu triangles\n", ball.faces.size(),
                ring.faces.size());
    table.Header();

    // Build, both meshes.
    std::unique_ptr<ExactModel> eb, er;
    std::shared_ptr<fcl::BVHModel<fcl::OBBd>> fb, fr;
    const bench_rounds::Rounds build = measure({[&] {
                                                    eb = buildExact(ball);
                                                    er = buildExact(ring);
                                                },
                                                [&] {
                                                    fb = buildFcl<fcl::OBBd>(ball);
                                                    fr = buildFcl<fcl::OBBd>(ring);
                                                }});
    const double n = double(ball.faces.size() + ring.faces.size());
    const double ourTree = double(eb->TreeBytes() + er->TreeBytes()) / n;
    const double ourTriangles = double(eb->TriangleBytes() + er->TriangleBytes()) / n;
    const double theirTree =
        double(fb->getNumBVs() + fr->getNumBVs()) * sizeof(fcl::BVNode<fcl::OBBd>) / n;
    char note[160];
    std::snprintf(note, sizeof note,
                  "tree bytes/triangle: kestgl %.1f (+ %.1f triangles), fcl %.1f", ourTree,
                  ourTriangles, theirTree);
    row("build both trees", "", build, 0, 1, note);

    const Placement torusAt = placement(MakeVector(0, 0, 1), 0.0f, MakeVector(0, 0, 0));
    const ExactVector turn = MakeVector(1, 1, 0);
    struct Config {
        const char* name;
        float x;  // the sphere's centre on the x axis; the tube's outer rim is at 2.5
    };
    const Config configs[] = {{"contact", 3.2f}, {"near", 3.51f}, {"apart", 6.0f}};

    for (const Config& c : configs) {
        const Placement ballAt = placement(turn, 0.3f, MakeVector(c.x, 0, 0));
        const fcl::Transform3d tb = fclTransform(ballAt), tr = fclTransform(torusAt);
        for (int mode : {kExactFirstContact, kExactAllContacts}) {
            const bool first = mode == kExactFirstContact;
            auto ours = [&] {
                ExactCollide(ballAt.rotation, ballAt.position, 1.0f, eb.get(), torusAt.rotation,
                             torusAt.position, 1.0f, er.get(), mode);
            };
            const fcl::CollisionRequestd request(first ? 1 : 100000000, false);
            fcl::CollisionResultd result;
            auto theirs = [&] {
                result.clear();
                fcl::collide(fb.get(), tb, fr.get(), tr, request, result);
            };
            const bench_rounds::Rounds r = measure({ours, theirs});
            ours();
            theirs();
            const int ourContacts = gExactCollision.contactCount;
            const int theirContacts = static_cast<int>(result.numContacts());
            std::string extra;
            if (!first) {
                char counts[64];
                std::snprintf(counts, sizeof counts, ", pairs %d / %d", ourContacts, theirContacts);
                extra = counts;
            }
            if (r.Ratio(0, 1) > 1.0) staticSlower++;
            row(first ? "static, first contact" : "static, all contacts", c.name, r, 0, 1,
                agreement(ourContacts > 0, result.isCollision(), extra));
        }
    }

    // The sphere moves along -x towards the tube (or away from it).
    struct Sweep {
        const char* name;
        float x, dx;
    };
    const Sweep sweeps[] = {{"contact", 3.2f, -0.2f},
                            {"near", 3.51f, -0.05f},
                            {"hit", 6.0f, -3.0f},
                            {"miss", 6.0f, -1.0f}};
    for (const Sweep& s : sweeps) {
        const Placement ballAt = placement(turn, 0.3f, MakeVector(s.x, 0, 0));
        const ExactVector motion = MakeVector(s.dx, 0, 0);
        const ExactVector still = MakeVector(0, 0, 0);
        const fcl::Transform3d start = fclTransform(ballAt), end = fclTransform(ballAt, motion),
                               tr = fclTransform(torusAt);
        const fcl::ContinuousCollisionRequestd request(100, 1e-4, fcl::CCDM_TRANS, fcl::GST_LIBCCD,
                                                       fcl::CCDC_NAIVE);
        fcl::ContinuousCollisionResultd result;
        auto theirs = [&] {
            result = fcl::ContinuousCollisionResultd();
            fcl::continuousCollide(fb.get(), start, end, fr.get(), tr, tr, request, result);
        };
        auto ours = [&](int mode) {
            ExactCollideSwept(ballAt.rotation, ballAt.position, 1.0f, motion, eb.get(),
                              torusAt.rotation, torusAt.position, 1.0f, still, er.get(), mode);
        };
        // Both of KestGL's modes against the one FCL query, in the same rounds.
        const bench_rounds::Rounds r =
            measure({[&] { ours(kExactAllContacts); }, [&] { ours(kExactFirstContact); }, theirs});
        theirs();
        for (int mode : {kExactAllContacts, kExactFirstContact}) {
            ours(mode);
            const bool ourContact = gExactCollision.contactCount > 0;
            char extra[96] = "";
            // First-contact mode stops before the earliest time is known.
            if (mode == kExactAllContacts && (ourContact || result.is_collide)) {
                const float ourTime =
                    gExactCollision.sweptStatus == -1 ? 0.0f : gExactCollision.earliestTime;
                std::snprintf(extra, sizeof extra, ", time %.3f / %.2f, pairs %d", ourTime,
                              double(result.time_of_contact), gExactCollision.contactCount);
            }
            row(mode == kExactAllContacts ? "swept, all contacts" : "swept, first contact", s.name,
                r, mode == kExactAllContacts ? 0 : 1, 2,
                agreement(ourContact, result.is_collide, extra));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    int maxTriangles = 100000;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            budget = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) {
            rounds = std::max(2, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--max") && i + 1 < argc) {
            maxTriangles = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: collision_bench [--seconds S] [--rounds R] [--max N]\n");
            return 2;
        }
    }
    if (!(budget > 0)) budget = 0.2;
    std::printf("exact mesh collision: KestGL (single precision) against FCL %s (double)\n",
                FCL_VERSION);
    std::printf("time per call; ratio = kestgl / fcl\n");
    bench_rounds::PrintLegend(rounds);
    // Pairs of 1,000, 10,000 and 100,000 triangles per mesh.
    const Size sizes[] = {
        {1000, 25, 21, 50, 10}, {10000, 100, 51, 200, 25}, {100000, 250, 201, 500, 100}};
    for (const Size& s : sizes)
        if (s.triangles <= maxTriangles) runSize(s);
    std::printf(
        "\n%s; static queries slower than FCL's: %d\n",
        disagreements ? "CONTACT RESULTS DISAGREE" : "every contact result agrees with FCL's",
        staticSlower);
    return disagreements ? 1 : 0;
}
