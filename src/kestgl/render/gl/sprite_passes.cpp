// OpenGL passes of the opaque sprites: camera-facing quads drawn after the
// meshes of the base, second-layer and lighting passes.
#include <GL/gl.h>

#include "render/gl/gl_frame.h"
#include "render/gl/texture_objects.h"
#include "render/gl/topology_draw.h"
#include "render/shared/refresh.h"
#include "scene/material.h"
#include "scene/sprite_node.h"
#include "scene/texture.h"

namespace {

// Texture and wrap modes last issued in one sprite pass. OpenGL keeps wrap
// modes per texture object, so binding another texture forgets them; an
// untextured sprite (which turns the key state off) forgets everything.
class PassState {
public:
    // Clamps whichever texture is bound when the pass starts, which matches the remembered modes
    // below.
    PassState() {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    // True when t had to be bound (it differs from the remembered one).
    bool Bind(Texture* t) {
        if (t == texture_) return false;
        BindTextureGL(*t);
        texture_ = t;
        wrapS_ = wrapT_ = kUnknown;
        return true;
    }
    // Makes the next Bind answer true even for the same texture, so a textured sprite after an
    // untextured one gets its blend and alpha test state back.
    void Forget() {
        texture_ = nullptr;
        wrapS_ = wrapT_ = kUnknown;
    }
    // Inside bytes: 1 clamp, 0 repeat.
    void Wrap(std::uint8_t uInside, std::uint8_t vInside) {
        // Each axis is tracked by itself, so a sprite that differs only in V costs one call.
        Set(GL_TEXTURE_WRAP_S, wrapS_, uInside ? kClamp : kRepeat);
        Set(GL_TEXTURE_WRAP_T, wrapT_, vInside ? kClamp : kRepeat);
    }

private:
    // kUnknown equals neither mode, so the next Set goes through to OpenGL.
    static constexpr int kUnknown = -1, kRepeat = 0, kClamp = 1;
    static void Set(GLenum axis, int& remembered, int mode) {
        if (remembered == mode) return;
        glTexParameteri(GL_TEXTURE_2D, axis, mode == kClamp ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        remembered = mode;
    }
    Texture* texture_ = nullptr;
    int wrapS_ = kClamp;
    int wrapT_ = kClamp;
};

const float kWhite[3] = {1.0f, 1.0f, 1.0f};

// The sprites these passes draw: in range, with a material that is not
// transparent (those go to the sorted pass).
const Material* drawnMaterial(const SpriteNode* sprite) {
    if (!sprite->inRange || !sprite->material) return nullptr;
    return MaterialHas(sprite->material, kMatTransp) ? nullptr : sprite->material;
}

// Replaces the modelview matrix. A corner is scaled, then turned about Z, then moved to the
// sprite's position; with no turn about X or Y the quad stays parallel to the screen.
void placeSprite(const SpriteNode* sprite, float roll) {
    glLoadIdentity();
    const KVector3& p = sprite->worldPosition;
    glTranslatef(p.x, p.y, p.z);
    // With an angle of 30 and a camera roll of 10, a sprite that follows the roll is turned by 20
    // degrees, any other by 30.
    glRotatef(sprite->followRoll ? sprite->angle - roll : sprite->angle, 0.0f, 0.0f, 1.0f);
    const float s = sprite->worldScale;
    glScalef(s, s, s);
}

// One quad in the eye-space XY plane; per corner the colour and texture
// coordinate of the set in use, when given.
void quad(const SpriteNode* sprite, const KUV* uv, const KVector3* colours, float alpha = 1.0f) {
    // Corners run counterclockwise from the lower left, and the uv and colour arrays must use the
    // same order.
    const float hw = sprite->halfWidth, hh = sprite->halfHeight;
    const float x[4] = {-hw, hw, hw, -hw};
    const float y[4] = {-hh, -hh, hh, hh};
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        // Colour and texture coordinate come before the vertex, which takes the current values.
        // Without colours the current colour stays and alpha is not used.
        if (colours) glColor4f(colours[i].x, colours[i].y, colours[i].z, alpha);
        if (uv) glTexCoord2f(uv[i].u, uv[i].v);
        glVertex3f(x[i], y[i], 0.0f);
    }
    glEnd();
}

}  // namespace

// Sends sprites in list order, changing texture state only where neighbours differ. The last
// sprite's texture, blend and shading state stays set afterwards.
void DrawSpritesBase(WorldRoot& world, float roll) {
    const RenderLists& renderLists = world.renderLists;
    PassState state;
    for (SceneNode* node : renderLists.sprites) {
        const SpriteNode* sprite = static_cast<const SpriteNode*>(node);
        const Material* m = drawnMaterial(sprite);
        if (!m) continue;
        placeSprite(sprite, roll);
        Texture* t = m->texture;
        if (MaterialHas(m, kMatTextured) && t && t->loaded) {
            glEnable(GL_TEXTURE_2D);
            // Blending and the alpha test depend on the texture's key alone, so they need sending
            // only after a new bind.
            if (state.Bind(t)) {
                if (t->keyOn) {
                    glEnable(GL_BLEND);
                    glEnable(GL_ALPHA_TEST);
                    // Keeps only fragments with an alpha above 0.7, so the soft rim of a keyed
                    // texture is cut away.
                    glAlphaFunc(GL_GREATER, 0.7f);
                } else {
                    glDisable(GL_BLEND);
                    glDisable(GL_ALPHA_TEST);
                }
            }
            // Texture coordinates are generated here from the state already set up, so the quad
            // brings only a normal and no coordinates.
            if (MaterialHas(m, kMatEnv)) {
                state.Wrap(0, 0);
                glShadeModel(GL_FLAT);
                glEnable(GL_TEXTURE_GEN_S);
                glEnable(GL_TEXTURE_GEN_T);
                glColor3f(1.0f, 1.0f, 1.0f);
                glNormal3f(0.0f, 0.0f, 1.0f);
                quad(sprite, nullptr, nullptr);
                // Must be off again before the next sprite, whose own coordinates would otherwise
                // be ignored.
                glDisable(GL_TEXTURE_GEN_S);
                glDisable(GL_TEXTURE_GEN_T);
                continue;
            }
            state.Wrap(sprite->u1Inside, sprite->v1Inside);
            // Corner colours need both flags. The first alone gives one colour for the quad, and
            // without it the texture is drawn in white.
            if (MaterialHas(m, kMatColor1) && MaterialHas(m, kMatColorVertex)) {
                glShadeModel(GL_SMOOTH);
                quad(sprite, sprite->uv1, sprite->colours1);
            } else {
                glShadeModel(GL_FLAT);
                if (MaterialHas(m, kMatColor1))
                    glColor3fv(m->colour1RGB);
                else
                    glColor3f(1.0f, 1.0f, 1.0f);
                quad(sprite, sprite->uv1, nullptr);
            }
            continue;
        }
        // Sprites whose texture has not been loaded come here too and are drawn in plain colour.
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        state.Forget();
        if (MaterialHas(m, kMatColor1) && MaterialHas(m, kMatColorVertex)) {
            glShadeModel(GL_SMOOTH);
            quad(sprite, nullptr, sprite->colours1);
        } else {
            glShadeModel(GL_FLAT);
            // Unlike the textured case, the fallback is the material's own colour instead of
            // white.
            glColor3fv(MaterialHas(m, kMatColor1) ? m->colour1RGB : m->colourRGB);
            quad(sprite, nullptr, nullptr);
        }
    }
}

// Draws only sprites with a loaded second texture. Blending is not set here, so the caller's blend
// state decides how the layer mixes with the base.
void DrawSpritesSecondLayer(WorldRoot& world, float roll) {
    const RenderLists& renderLists = world.renderLists;
    PassState state;
    for (SceneNode* node : renderLists.sprites) {
        const SpriteNode* sprite = static_cast<const SpriteNode*>(node);
        const Material* m = drawnMaterial(sprite);
        if (!m) continue;
        Texture* t = m->textureBis;
        if (!MaterialHas(m, kMatTexturedBis) || !t || !t->loaded) continue;
        placeSprite(sprite, roll);
        glEnable(GL_TEXTURE_2D);
        if (state.Bind(t)) {
            if (t->keyOn) {
                glEnable(GL_ALPHA_TEST);
                // Drops only fragments whose alpha is exactly zero, a looser test than the base
                // pass uses, so partly transparent ones remain.
                glAlphaFunc(GL_NOTEQUAL, 0.0f);
            } else {
                glDisable(GL_ALPHA_TEST);
            }
        }
        state.Wrap(sprite->u2Inside, sprite->v2Inside);
        // Goes out with every colour of the layer: an opacity of 0.5 gives each corner, or the
        // single flat colour, an alpha of 0.5.
        const float alpha = m->secondLayerOpacity;
        if (MaterialHas(m, kMatColor2) && MaterialHas(m, kMatColorVertex)) {
            glShadeModel(GL_SMOOTH);
            quad(sprite, sprite->uv2, sprite->colours2, alpha);
        } else {
            glShadeModel(GL_FLAT);
            const float* rgb = MaterialHas(m, kMatColor2) ? m->colour2RGB : kWhite;
            glColor4f(rgb[0], rgb[1], rgb[2], alpha);
            quad(sprite, sprite->uv2, nullptr);
        }
    }
}

// Binds no texture and so keeps no PassState; lighting itself must already be set up by the
// caller.
void DrawSpritesLit(WorldRoot& world, float roll) {
    const RenderLists& renderLists = world.renderLists;
    glShadeModel(GL_FLAT);
    for (SceneNode* node : renderLists.sprites) {
        const SpriteNode* sprite = static_cast<const SpriteNode*>(node);
        const Material* m = drawnMaterial(sprite);
        if (!m || !MaterialHas(m, kMatLight)) continue;
        placeSprite(sprite, roll);
        // Sent for each sprite, even when neighbours share a material.
        SendMaterialGL(m);
        glColor3f(1.0f, 1.0f, 1.0f);
        // One normal serves all four corners. It points at the viewer along eye-space Z, so the
        // sprite's turn about that axis leaves its direction alone.
        glNormal3f(0.0f, 0.0f, 1.0f);
        quad(sprite, nullptr, nullptr);
    }
}
