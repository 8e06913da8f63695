#include "scene/name_lookup.h"

#include <cstring>

#include "scene/session.h"
#include "scene/topology.h"

Topology* FindTopologyByName(const Session& session, const char* name) {
    if (!name) return nullptr;
    Topology* kept = nullptr;
    for (Topology* t : session.topologies) {
        if (std::strcmp(t->name.c_str(), name) != 0) continue;
        if (!kept || t->serialId > kept->serialId) kept = t;
    }
    return kept;
}
