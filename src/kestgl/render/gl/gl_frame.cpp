// The OpenGL multipass frame.
#include "render/gl/gl_frame.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "host/host.h"
#include "host/log.h"
#include "particles/emitter_node.h"
#include "render/gl/frame_scratch.h"
#include "render/gl/texture_binding.h"
#include "render/shared/refresh.h"
#include "scene/material.h"
#include "scene/texture.h"
#include "scene/topology.h"

namespace {

enum class Pass { Base, SecondLayer, Lighting, Fog };

// Static topologies are drawn from their display lists with the mesh's
// world matrix, the others vertex by vertex from eye-space data; both bind
// through `binding`, which must hold the context's binding. A pass calls
// nothing for a mesh whose lists draw nothing in it.
void drawMeshes(const WorldRoot& world, Pass pass, TextureBinding& binding) {
    bool baseSkipped = false;
    for (SceneNode* node : world.renderLists.meshes) {
        MeshNode* mesh = static_cast<MeshNode*>(node);
        const Topology* t = mesh->activeTopology;
        if (!mesh->visible || !t) continue;
        if (!t->parentLinked && t->isStatic) {
            const std::vector<ListCall>* calls = nullptr;
            const std::vector<LitCall>* litCalls = nullptr;
            std::int32_t list = -1;
            bool draws = false;
            switch (pass) {
                case Pass::Base:
                    calls = &t->baseCalls;
                    draws = t->baseDraws;
                    break;
                case Pass::SecondLayer:
                    calls = &t->secondLayerCalls;
                    draws = t->secondLayerDraws;
                    break;
                case Pass::Lighting:
                    litCalls = &t->lightingCalls;
                    draws = t->lightingDraws;
                    break;
                case Pass::Fog:
                    list = t->fogList;
                    draws = t->fogDraws;
                    break;
            }
            if (calls ? calls->empty() : litCalls ? litCalls->empty() : list == -1) continue;
            if (!draws) {
                baseSkipped = baseSkipped || pass == Pass::Base;
                continue;
            }
            glLoadMatrixf(mesh->worldMatrix.m);
            if (calls)
                binding.Call(*calls);
            else if (litCalls)
                binding.Call(*litCalls);
            else
                glCallList(static_cast<GLuint>(list));
            continue;
        }
        glLoadIdentity();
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
// frame: false when every visible mesh is drawn from its display lists and
// its box lies nearer than the start in eye depth (which is where OpenGL's
// fog factor clamps to one), and no sprite or emitter is in range. Fog
// that reaches nothing is left switched off, since llvmpipe pays for it
// per fragment even where its factor is one.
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
        if (t->parentLinked || !t->isStatic) return true;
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

}  // namespace

void RenderFrameGL(Session& session, float red, float green, float blue, SceneNode* root, bool wire,
                   bool ortho, bool clear) {
    CameraNode* cam = session.camera;
    WorldRoot* worldRoot = session.worldRoot;
    if (!worldRoot || !cam || !root || session.viewportWidth <= 0 || session.viewportHeight <= 0) {
        return;
    }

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
        glClearColor(red, green, blue, 1.0f);
        glClearDepth(0.5);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    glMatrixMode(GL_PROJECTION);
    if (ortho)
        cam->UpdateOrtho();
    else
        cam->UpdatePerspective();
    session.orthographic = ortho ? 1 : 0;
    glLoadMatrixf(cam->projection.m);

    const bool fog = FogWanted(cam->farDistance, cam->fogStart);
    const bool saturated = !session.lightModelClassic;
    if (fog) {
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, cam->fogStart);
        glFogf(GL_FOG_END, cam->farDistance);
        glHint(GL_FOG_HINT, GL_FASTEST);
        // Saturated lighting doubles what the base pass left, so the base
        // pass fogs towards half the background.
        if (saturated)
            fogColour(red * 0.5f, green * 0.5f, blue * 0.5f);
        else
            fogColour(red, green, blue);
        session.fogActive = 1;
    } else {
        glDisable(GL_FOG);
        session.fogActive = 0;
    }

    RefreshFrameBeforeCulling(session, root, true);
    CullFrameMeshes(session, ortho);
    UpdateSoundNodePositions(session);
    if (fog && !wire && !fogReachesFrame(worldRoot->renderLists, cam->fogStart)) glDisable(GL_FOG);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    SetupLightsGL(*worldRoot, cam->view);
    ClearChangeFlags(session);

    const RenderLists& lists = worldRoot->renderLists;
    if (wire) {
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
        return;
    }

    const float roll = cam->angles.z;
    // Kept through the mesh passes; read again after the sprites and the
    // emitters, which bind by themselves.
    TextureBinding binding;
    binding.Query();

    // 1: base layer, depth written.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glAlphaFunc(GL_GREATER, 0.7f);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    drawMeshes(*worldRoot, Pass::Base, binding);
    DrawSpritesBase(*worldRoot, roll);
    // Particle time is one step per frame: emitters out of range still age.
    FrameScratchGL& scratch = FrameScratchOf(*worldRoot);
    for (SceneNode* node : lists.emitters) {
        EmitterNode* emitter = static_cast<EmitterNode*>(node);
        emitter->Update();
        if (emitter->emissionCut == kCutUntold) {
            emitter->emissionCut = kCutTold;
            hostLog(kLogError,
                    "emission cut to %d particles an update and %d held - "
                    "EmitterNode::Update in emitter : %s\n",
                    kMaxSpawnsPerUpdate, kMaxEmitterParticles, emitter->name.c_str());
        }
        if (emitter->inRange) DrawEmitter(*emitter, cam->angles, cam->view, scratch);
    }
    binding.Query();

    // 2: second texture layer blended over the pixels pass 1 left visible.
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDepthFunc(GL_EQUAL);
    glDepthMask(GL_FALSE);
    glAlphaFunc(GL_NOTEQUAL, 0.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawMeshes(*worldRoot, Pass::SecondLayer, binding);
    DrawSpritesSecondLayer(*worldRoot, roll);
    binding.Query();
    if (fog) fogColour(1.0f, 1.0f, 1.0f);

    // 3: lighting multiplies the frame buffer, twice under the saturated model.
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
    drawMeshes(*worldRoot, Pass::Lighting, binding);
    DrawSpritesLit(*worldRoot, roll);

    // 4: unlit faces reach the full background in the distance (grey 0.5
    // doubled leaves near faces as they are).
    if (fog) {
        if (saturated) {
            glDisable(GL_LIGHTING);
            drawMeshes(*worldRoot, Pass::Fog, binding);
        }
        fogColour(red, green, blue);
    }

    // 5: blended faces and transparent sprites, sorted.
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_NOTEQUAL, 0.0f);
    DrawTransparent(*worldRoot, cam);

    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
}
