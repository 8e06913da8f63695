// Sphere queries of the box-cell world: which cell holds a sphere, and how
// far it must move to be back inside one. They allocate nothing: a script
// calls MoveSphere every step of a walk.
#pragma once

#include <cstdint>

#include "collision/box_world.h"

// -1 when r exceeds the cell's size (q not written); 0 when the sphere is
// inside (q = p); else the squared length of the move from p to q.
float PushSphereOutOfCell(const BoxVec& p, const BoxCell& cell, BoxVec* q, float r);

// The cell holding the sphere anywhere in the world, or the one needing the
// least correction (written to out); -1 when none takes it.
std::int32_t ProjectSphere(const BoxWorld& w, BoxVec* out, const BoxVec& p, std::int32_t radius);

// From cell a to the cell among it and its neighbours that holds the sphere,
// or that needs the least correction (p is corrected); -1 for a bad a.
std::int32_t MoveSphere(const BoxWorld& w, std::int32_t a, BoxVec* p, std::int32_t radius);
