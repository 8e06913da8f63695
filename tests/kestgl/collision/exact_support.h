// Builders, generated meshes and brute-force references for the exact
// collision tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "collision/exact_collide.h"
#include "collision/exact_model.h"
#include "collision/exact_scene.h"
#include "collision/exact_state.h"

namespace exact_test {

struct Tri {
    ExactVector a, b, c;
};

using Mesh = std::vector<Tri>;
using PairSet = std::set<std::pair<int, int>>;

inline ExactVector V(float x, float y, float z) { return MakeVector(x, y, z); }

inline Tri T(ExactVector a, ExactVector b, ExactVector c) { return Tri{a, b, c}; }

// A built model over the mesh, triangle ids = indices.
std::unique_ptr<ExactModel> build(const Mesh& mesh);

// Generated closed meshes.
Mesh sphere(ExactVector centre, float radius, int segments, int rings);
Mesh torus(ExactVector centre, float major, float minor, int around, int tube);
Mesh cube(ExactVector lo, ExactVector hi);
Mesh translated(const Mesh& mesh, ExactVector by);
Mesh scaled(const Mesh& mesh, float by);

// The placement of a model rotated about an axis by an angle (radians).
ExactPlacement place(ExactVector axis, float angle, ExactVector at, float scale = 1.0f);
ExactPlacement identity();

// Every intersecting pair (id in a, id in b), with the triangle transform the
// static test uses: the reference for the tree's culling.
PairSet bruteStatic(const Mesh& a, const ExactPlacement& pa, const Mesh& b,
                    const ExactPlacement& pb);
// Every pair the swept triangle test accepts (a moving by va, b by vb).
PairSet bruteSwept(const Mesh& a, const ExactPlacement& pa, ExactVector va, const Mesh& b,
                   const ExactPlacement& pb, ExactVector vb);

// The exact tests on placements.
ExactResult collide(const ExactModel& a, const ExactPlacement& pa, const ExactModel& b,
                    const ExactPlacement& pb, int mode = kExactAllContacts);
int collideSwept(const ExactModel& a, const ExactPlacement& pa, ExactVector va, const ExactModel& b,
                 const ExactPlacement& pb, ExactVector vb, int mode = kExactAllContacts);

// The contacts of the last test, in their order, and as a set.
std::vector<std::pair<int, int>> contactList();
PairSet contactSet();

// Frees the global record's arrays and returns it to its state at load.
void resetExactState();

// Failure of the nothrow allocations that the collision code makes (its
// arrays and model records): after `skip` of them go through, `count` fail.
void failNothrowAllocation(int skip, int count = 1);
void stopFailingAllocations();
int nothrowAllocationsSeen();

// Walks the tree: every leaf's triangle index, in box order.
std::vector<int> leafTriangles(const ExactModel& m, std::uint32_t box = 0);

}  // namespace exact_test
