// The texture the current context has bound to GL_TEXTURE_2D, the wrap
// entry this record last set on it and the material colours it last sent: a
// pass binds a texture, sets wrap modes and sends colours only when they
// change. When contexts share their objects, every glBindTexture costs a
// full state check, even of the texture already bound; every glMaterial
// makes the next primitive recompute the lighting state. After code that
// binds, sets wrap modes or sends material colours by itself, Query() again.
#pragma once

#include <GL/gl.h>

#include <cstring>
#include <vector>

#include "render/gl/topology_draw.h"
#include "scene/texture.h"
#include "scene/topology.h"

class TextureBinding {
public:
    // The binding of the current context; its wrap modes are not known.
    void Query() {
        GLint name = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        name_ = static_cast<GLuint>(name);
        wrapEntry_ = -1;
        coloursKnown_ = false;
    }

    // As BindTextureGL: a texture without an object binds nothing.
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

    // The lighting pass's material colours, front and back; compared bit
    // for bit, so what is skipped is exactly what is already set.
    void Colours(const float colours[4][4]) {
        static const GLenum kNames[4] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION};
        for (int i = 0; i < 4; i++) {
            if (coloursKnown_ && std::memcmp(colours_[i], colours[i], sizeof colours_[i]) == 0) {
                continue;
            }
            glMaterialfv(GL_FRONT_AND_BACK, kNames[i], colours[i]);
            std::memcpy(colours_[i], colours[i], sizeof colours_[i]);
        }
        coloursKnown_ = true;
    }
    void Colours(const Material* m) {
        float colours[4][4];
        CopyMaterialColours(m, colours);
        Colours(colours);
    }

    void Call(const LitCall& c) {
        if (c.coloured) Colours(c.colours);
        glCallList(c.list);
        if (c.sendsColours) coloursKnown_ = false;
    }
    void Call(const std::vector<LitCall>& calls) {
        for (const LitCall& c : calls) Call(c);
    }

private:
    GLuint name_ = 0;
    int wrapEntry_ = -1;
    float colours_[4][4] = {};
    bool coloursKnown_ = false;
};
