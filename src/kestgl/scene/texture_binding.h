// The texture the current context has bound to GL_TEXTURE_2D, and the wrap
// entry this record last set on it: a pass binds a texture and sets wrap
// modes only when they change. When contexts share their objects, every
// glBindTexture costs a full state check, even of the texture already bound.
// After code that binds or sets wrap modes by itself, Query() again.
#pragma once

#include <GL/gl.h>

#include <vector>

#include "scene/texture.h"
#include "scene/topology.h"
#include "scene/topology_draw.h"

class TextureBinding {
public:
    // The binding of the current context; its wrap modes are not known.
    void Query() {
        GLint name = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        name_ = static_cast<GLuint>(name);
        wrapEntry_ = -1;
    }

    // As Texture::Bind: a texture without an object binds nothing.
    void Bind(const Texture* t) {
        if (!t->uploaded || t->glName == name_) return;
        glBindTexture(GL_TEXTURE_2D, t->glName);
        name_ = t->glName;
        wrapEntry_ = -1;
    }

    // The wrap modes of a TextureGroup entry on the bound texture.
    void Wrap(int entry) {
        if (entry == wrapEntry_) return;
        SetWrapEntry(entry);
        wrapEntry_ = entry;
    }

    void Call(const ListCall& c) {
        if (c.texture) Bind(c.texture);
        if (c.wrapEntry >= 0) Wrap(c.wrapEntry);
        glCallList(c.list);
    }
    void Call(const std::vector<ListCall>& calls) {
        for (const ListCall& c : calls) Call(c);
    }

private:
    GLuint name_ = 0;
    int wrapEntry_ = -1;
};
