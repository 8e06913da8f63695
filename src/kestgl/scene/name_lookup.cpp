#include "scene/name_lookup.h"

#include "scene/material.h"
#include "scene/session.h"
#include "scene/texture.h"
#include "scene/topology.h"

Material* NewestMaterialNamed(Session* session, const std::string& name) {
    return session->materialNames.Newest(name);
}

Texture* FirstTextureNamed(Session* session, const std::string& name) {
    return session->textureNames.First(name);
}

Topology* FirstTopologyNamed(Session* session, const std::string& name) {
    return session->topologyNames.First(name);
}

Topology* NewestTopologyNamed(Session* session, const std::string& name) {
    return session->topologyNames.Newest(name);
}
