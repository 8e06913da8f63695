// The display lists of a static topology, compiled on the current context
// (the main one when none is current) from its render groups and its own
// vertices and normals; the topology holds their names. Lists of faces with
// an index outside 0..vertexCount-1 get no triangle. The base and
// second-layer passes are a list per wrap entry drawn (Topology::baseCalls,
// secondLayerCalls; baseList and secondLayerList name the first), the
// lighting pass a list per material group (lightingCalls; lightingList
// names the first), the fog pass one list.
#pragma once

#include "scene/topology.h"

void RebuildDisplayLists(Topology& t);
// Without any context the names are dropped, not given back.
void DeleteDisplayLists(Topology& t);
// Whether the base list holds no textured faces.
bool UntexturedBase(const Topology& t);
// For particles of the shape: the base list's faces alone, without the
// state the base list sets around them (texturing, blending and the alpha
// test off, texturing on again), made on first use; -1 when the base list
// holds textured faces or draws nothing.
std::int32_t ParticleBaseList(Topology& t);
