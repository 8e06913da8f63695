// The OpenGL multipass frame.
#include "render/gl/gl_frame.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "particles/emitter_node.h"
#include "render/gl/texture_binding.h"
#include "render/shared/refresh.h"
#include "scene/material.h"
#include "scene/texture.h"
#include "scene/topology.h"

namespace {

enum class Pass { Base, SecondLayer, Lighting, Fog };

// Calls the lists of the pass of a static topology with the mesh's world
// matrix; false when it has none (no name could be had), and its faces are
// then sent one by one as a topology's that is not static. Nothing is called
// when the lists draw nothing in the pass; `baseSkipped` tells then that
// the alpha test is still to be switched off as a base list would.
bool callLists(const MeshNode& mesh, Pass pass, TextureBinding& binding, bool& baseSkipped) {
    const Topology& t = *mesh.activeTopology;
    const std::vector<ListCall>* calls = nullptr;
    const std::vector<LitCall>* litCalls = nullptr;
    std::int32_t list = -1;
    bool draws = false;
    switch (pass) {
        case Pass::Base:
            calls = &t.baseCalls;
            draws = t.baseDraws;
            break;
        case Pass::SecondLayer:
            calls = &t.secondLayerCalls;
            draws = t.secondLayerDraws;
            break;
        case Pass::Lighting:
            litCalls = &t.lightingCalls;
            draws = t.lightingDraws;
            break;
        case Pass::Fog:
            list = t.fogList;
            draws = t.fogDraws;
            break;
    }
    if (calls ? calls->empty() : litCalls ? litCalls->empty() : list == -1) return false;
    if (!draws) {
        baseSkipped = baseSkipped || pass == Pass::Base;
        return true;
    }
    glLoadMatrixf(mesh.worldMatrix.m);
    if (calls)
        binding.Call(*calls);
    else if (litCalls)
        binding.Call(*litCalls);
    else
        glCallList(static_cast<GLuint>(list));
    return true;
}

// Static topologies are drawn from their display lists, the others face by
// face (the same values, in the same order), both with the mesh's world
// matrix; topologies linked into their ancestors' vertices face by face from
// eye-space data. All bind through `binding`, which must hold the context's
// binding.
void drawMeshes(const WorldRoot& world, Pass pass, TextureBinding& binding) {
    bool baseSkipped = false;
    for (SceneNode* node : world.renderLists.meshes) {
        MeshNode* mesh = static_cast<MeshNode*>(node);
        const Topology* t = mesh->activeTopology;
        if (!mesh->visible || !t) continue;
        if (!t->parentLinked && t->isStatic && callLists(*mesh, pass, binding, baseSkipped))
            continue;
        switch (pass) {
            case Pass::Base: DrawBaseLayer(*mesh, binding); break;
            case Pass::SecondLayer: DrawSecondLayer(*mesh, binding); break;
            case Pass::Lighting: DrawLighting(*mesh, binding); break;
            case Pass::Fog: DrawFog(*mesh, binding); break;
        }
    }
    // Every base list leaves the alpha test off, also one without faces.
    if (baseSkipped) glDisable(GL_ALPHA_TEST);
}

// Whether linear fog starting at `fogStart` may change a pixel of this
// frame: false when every visible mesh is drawn with its world matrix (its
// faces not linked into its ancestors' vertices) and its box lies nearer
// than the start in eye depth (which is where OpenGL's fog factor clamps to
// one), and no sprite or emitter is in range. Fog that reaches nothing is
// left switched off, since llvmpipe pays for it per fragment even where its
// factor is one.
bool fogReachesFrame(const RenderLists& lists, float fogStart) {
    // Our depths and OpenGL's differ by rounding: only a box clearly nearer
    // than the start counts.
    const double limit = static_cast<double>(fogStart) * (1.0 - 1e-4) - 1e-4;
    if (!(limit > 0.0)) return true;
    for (SceneNode* node : lists.sprites) {
        if (node->inRange) return true;
    }
    for (SceneNode* node : lists.emitters) {
        if (node->inRange) return true;
    }
    for (SceneNode* node : lists.meshes) {
        const MeshNode* mesh = static_cast<const MeshNode*>(node);
        const Topology* t = mesh->activeTopology;
        if (!mesh->visible || !t) continue;
        if (t->parentLinked) return true;
        // Eye depth is affine in the vertex, so its extremes over the box
        // are at corners: take each axis's term at whichever end is larger.
        const float* m = mesh->worldMatrix.m;
        double nearest = m[14], farthest = m[14];
        const double terms[3][2] = {
            {static_cast<double>(m[2]) * t->minX, static_cast<double>(m[2]) * t->maxX},
            {static_cast<double>(m[6]) * t->minY, static_cast<double>(m[6]) * t->maxY},
            {static_cast<double>(m[10]) * t->minZ, static_cast<double>(m[10]) * t->maxZ}};
        for (const auto& term : terms) {
            nearest += std::min(term[0], term[1]);
            farthest += std::max(term[0], term[1]);
        }
        if (!(std::fabs(nearest) < limit && std::fabs(farthest) < limit)) return true;
    }
    return false;
}

void fogColour(float red, float green, float blue) {
    const float colour[4] = {red, green, blue, 1.0f};
    glFogfv(GL_FOG_COLOR, colour);
}

// The frame's background, which the clear and the fog colours are made of.
struct Background {
    float red, green, blue;
};

// Fixed state, the clear and the camera's projection.
void setUpFrame(Session& session, CameraNode& cam, const Background& bg, bool ortho, bool clear) {
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glEnable(GL_NORMALIZE);
    // Generation itself is switched on only around sphere-mapped primitives.
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glDrawBuffer(GL_BACK);
    // Only [0, 0.5] of the depth range is used; 0.5 is its far end.
    glDepthRange(0.0, 0.5);
    if (clear) {
        glClearColor(bg.red, bg.green, bg.blue, 1.0f);
        glClearDepth(0.5);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    glMatrixMode(GL_PROJECTION);
    if (ortho)
        cam.UpdateOrtho();
    else
        cam.UpdatePerspective();
    session.orthographic = ortho ? 1 : 0;
    glLoadMatrixf(cam.projection.m);
}

// Linear fog from the camera's fog start to its far plane, when it asks for
// fog; whether it does.
bool setUpFog(Session& session, const CameraNode& cam, const Background& bg, bool saturated) {
    if (!FogWanted(cam.farDistance, cam.fogStart)) {
        glDisable(GL_FOG);
        session.fogActive = 0;
        return false;
    }
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, cam.fogStart);
    glFogf(GL_FOG_END, cam.farDistance);
    glHint(GL_FOG_HINT, GL_FASTEST);
    // Saturated lighting doubles what the base pass left, so the base pass
    // fogs towards half the background.
    if (saturated)
        fogColour(bg.red * 0.5f, bg.green * 0.5f, bg.blue * 0.5f);
    else
        fogColour(bg.red, bg.green, bg.blue);
    session.fogActive = 1;
    return true;
}

// The refresh both frames share (lists, changes, matrices, culling, the
// sound nodes' places), then the lights; `fogMayGo` lets fog that reaches
// nothing be switched off.
void refreshFrame(Session& session, SceneNode* root, bool ortho, bool fogMayGo) {
    WorldRoot& world = *session.worldRoot;
    const CameraNode& cam = *session.camera;
    RefreshFrameBeforeCulling(session, root, true);
    CullFrameMeshes(session, ortho);
    UpdateSoundNodePositions(session);
    if (fogMayGo && !fogReachesFrame(world.renderLists, cam.fogStart)) glDisable(GL_FOG);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    SetupLightsGL(world, cam.view);
    ClearChangeFlags(session);
}

// A wire frame: the visible meshes' edges, and nothing else.
void drawWireFrame(const RenderLists& lists) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glDisable(GL_ALPHA_TEST);
    glLoadIdentity();
    for (SceneNode* node : lists.meshes) {
        MeshNode* mesh = static_cast<MeshNode*>(node);
        if (mesh->visible && mesh->activeTopology) DrawWire(*mesh, 1.0f);
    }
}

// 1: base layer, depth written: meshes, sprites, emitters.
void basePass(WorldRoot& world, const CameraNode& cam, TextureBinding& binding) {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glAlphaFunc(GL_GREATER, 0.7f);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    drawMeshes(world, Pass::Base, binding);
    DrawSpritesBase(world, cam.angles.z);
    DrawEmittersBase(world, cam);
    binding.Query();
}

// 2: second texture layer blended over the pixels pass 1 left visible.
void secondLayerPass(WorldRoot& world, float roll, TextureBinding& binding) {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDepthFunc(GL_EQUAL);
    glDepthMask(GL_FALSE);
    glAlphaFunc(GL_NOTEQUAL, 0.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawMeshes(world, Pass::SecondLayer, binding);
    DrawSpritesSecondLayer(world, roll);
    binding.Query();
}

// 3: lighting multiplies the frame buffer, twice under the saturated model.
void lightingPass(WorldRoot& world, float roll, TextureBinding& binding, bool saturated) {
    glEnable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDepthFunc(GL_EQUAL);
    glDepthMask(GL_FALSE);
    glShadeModel(GL_SMOOTH);
    if (saturated)
        glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    else
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
    drawMeshes(world, Pass::Lighting, binding);
    DrawSpritesLit(world, roll);
}

// 4, under fog: unlit faces reach the full background in the distance (grey
// 0.5 doubled leaves near faces as they are), with pass 3's blend; then the
// fog colour is the background's again.
void fogPass(WorldRoot& world, TextureBinding& binding, const Background& bg, bool saturated) {
    if (saturated) {
        glDisable(GL_LIGHTING);
        drawMeshes(world, Pass::Fog, binding);
    }
    fogColour(bg.red, bg.green, bg.blue);
}

// 5: blended faces, transparent sprites and particle faces, sorted; the
// additive emitters' faces, which add in any order, after the transparency
// order 0 and before the higher ones.
void transparentPass(WorldRoot& world, const CameraNode& cam) {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_NOTEQUAL, 0.0f);
    SortTransparent(world, cam);
    glLoadIdentity();
    DrawTransparentGroups(world, cam.angles.z, 0, 0);
    DrawEmittersAdditive(world, cam);
    DrawTransparentGroups(world, cam.angles.z, 1, INT_MAX);
}

// What the next frame and the 2D drawing find.
void leaveFrame() {
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
}

}  // namespace

void RenderFrameGL(Session& session, float red, float green, float blue, SceneNode* root, bool wire,
                   bool ortho, bool clear) {
    CameraNode* cam = session.camera;
    WorldRoot* world = session.worldRoot;
    if (!world || !cam || !root || session.viewportWidth <= 0 || session.viewportHeight <= 0) {
        return;
    }
    const Background bg{red, green, blue};
    const bool saturated = !session.lightModelClassic;

    setUpFrame(session, *cam, bg, ortho, clear);
    const bool fog = setUpFog(session, *cam, bg, saturated);
    refreshFrame(session, root, ortho, fog && !wire);
    if (wire) {
        drawWireFrame(world->renderLists);
        return;
    }

    // Particle time is the particle layer's: one step of every listed
    // emitter, before any is drawn.
    StepListedEmitters(*world);

    // Kept through the mesh passes; read again after the sprites and the
    // emitters, which bind by themselves.
    TextureBinding binding;
    binding.Query();
    basePass(*world, *cam, binding);
    secondLayerPass(*world, cam->angles.z, binding);
    if (fog) fogColour(1.0f, 1.0f, 1.0f);
    lightingPass(*world, cam->angles.z, binding, saturated);
    if (fog) fogPass(*world, binding, bg, saturated);
    transparentPass(*world, *cam);
    leaveFrame();
}
