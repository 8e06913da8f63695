/*
 * Scans the session's topologies from the start of the array, so a lookup costs time linear in
 * their number.
 */
#include "scene/name_lookup.h"

#include <cstring>

#include "scene/session.h"
#include "scene/topology.h"

Topology* FirstTopologyNamed(const Session& session, const char* name) {
    for (Topology* t : session.topologies) {
        if (std::strcmp(t->name.c_str(), name) == 0) return t;
    }
    return nullptr;
}
