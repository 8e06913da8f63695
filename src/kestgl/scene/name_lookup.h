// Engine resources found by name: whole byte strings, case counts. Names need
// not be unique; each lookup says which of several equal names wins.
#pragma once

class Material;
class Session;
class Texture;

// The material of that name created last (the larger serial id), or null.
Material* FindMaterialByName(const Session& session, const char* name);

// The first texture of that name in the session's array order, or null.
Texture* FindTextureByName(const Session& session, const char* name);
