#include "scene/name_lookup.h"

#include "scene/material.h"
#include "scene/session.h"
#include "scene/texture.h"

Material* FindMaterialByName(const Session& session, const char* name) {
    Material* found = nullptr;
    for (Material* m : session.materials) {
        if (m->name == name && (!found || m->serialId > found->serialId)) found = m;
    }
    return found;
}

Texture* FindTextureByName(const Session& session, const char* name) {
    for (Texture* t : session.textures) {
        if (t->name == name) return t;
    }
    return nullptr;
}
