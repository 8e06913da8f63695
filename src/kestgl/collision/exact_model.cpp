// The exact collision model of a topology. No topology holds one until the
// exact collision test is built, so there is nothing to free yet.
#include "scene/topology.h"

void DeleteExactModel(ExactModel*) {}
