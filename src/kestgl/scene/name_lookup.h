// Lookups of a session's materials, textures and topologies by name: one
// function per kind and per rule for equal names. A name matches when it is
// the same byte string (case counts). Each answers exactly what a scan of
// the session's array would, through the session's name index
// (scene/name_index.h), so a load that looks up n names among n objects
// costs O(n).
#pragma once

#include <string>

class Material;
class Session;
class Texture;
class Topology;

// The material created last (largest serial id) of that name, or null.
Material* NewestMaterialNamed(Session* session, const std::string& name);
// The first texture of that name in the session's array, or null.
Texture* FirstTextureNamed(Session* session, const std::string& name);
// The first topology of that name in the session's array, or null.
Topology* FirstTopologyNamed(Session* session, const std::string& name);
// The topology created last (largest serial id) of that name, or null.
Topology* NewestTopologyNamed(Session* session, const std::string& name);
