// One vertex of a topology: its position in the topology's own coordinates,
// its normal and its two colours (R, G, B in 0..1). All zero when made;
// the topology whitens the colours of the vertices it makes.
#pragma once

#include "math/kvector.h"

struct Vertex {
    KVector3 position;
    KVector3 normal;
    KVector3 colour1;
    KVector3 colour2;
};
