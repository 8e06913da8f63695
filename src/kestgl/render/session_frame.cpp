// The session frame: the refresh shared with the software frame, and the
// OpenGL multipass frame.
#include <GL/gl.h>

#include "render/frame.h"
#include "scene/material.h"
#include "scene/texture.h"
#include "scene/topology.h"

void Session::SetViewportCamera(CameraNode* newCamera) {
    camera = newCamera;
    if (!newCamera) return;
    if (newCamera->viewportWidth == viewportWidth && newCamera->viewportHeight == viewportHeight) {
        return;
    }
    viewportWidth = newCamera->viewportWidth;
    viewportHeight = newCamera->viewportHeight;
    // An empty viewport draws nothing (RenderFrameGL), and OpenGL refuses it.
    if (openGL && viewportWidth > 0 && viewportHeight > 0) {
        glViewport(0, 0, viewportWidth, viewportHeight);
    }
}

void PropagateTextureChanges(Session& session) {
    for (Material* m : session.materials) {
        if (m->texture) m->changed |= m->texture->changed;
        if (m->textureBis) m->changed |= m->textureBis->changed;
        session.materialsChanged |= m->changed;
    }
}

namespace {

bool usesChangedMaterial(const std::vector<MaterialGroup>& groups) {
    for (const MaterialGroup& g : groups) {
        if (g.material && g.material->changed) return true;
    }
    return false;
}

}  // namespace

void Session::PropagateMaterialChanges() {
    // Every face with a material is in exactly one of the three lists.
    for (Topology* t : topologies) {
        if (usesChangedMaterial(t->litSmoothGroups) || usesChangedMaterial(t->litFlatGroups) ||
            usesChangedMaterial(t->fogGroups)) {
            t->groupingDirty = 1;
        }
        topologiesChanged |= t->groupingDirty;
    }
}

void Session::RebuildChangedTopologies() {
    for (Topology* t : topologies) {
        if (openGL && t->groupingDirty) t->BuildRenderGroups();
        if (t->geometryDirty) {
            t->ComputeBoundingBox();
            // Linked topologies get their normals every frame from the mesh.
            if (!t->parentLinked) {
                t->ComputeFaceNormals();
                t->ComputeVertexNormals();
            }
        }
        if (openGL && t->isStatic == 1 && !t->parentLinked &&
            (t->geometryDirty || t->groupingDirty)) {
            t->RebuildDisplayLists();
        }
    }
}

void Session::ClearChangeFlags() {
    for (Topology* t : topologies) {
        t->geometryDirty = 0;
        t->groupingDirty = 0;
    }
    for (Material* m : materials) m->changed = 0;
    for (Texture* t : textures) t->changed = 0;
    texturesChanged = 0;
    materialsChanged = 0;
    topologiesChanged = 0;
}

void RefreshFrameBeforeCulling(Session& session, SceneNode* root, bool hardware) {
    WorldRoot* world = session.worldRoot;
    if (!world || !session.camera) return;
    RefreshRenderLists(session, root);
    if (session.texturesChanged) {
        PropagateTextureChanges(session);
        session.texturesChanged = 0;
    }
    if (session.materialsChanged) {
        session.PropagateMaterialChanges();
        session.materialsChanged = 0;
    }
    world->UpdateWorldMatrices(session.camera, root, session.camera->view, 1.0f, true);
    if (session.topologiesChanged) {
        session.RebuildChangedTopologies();
        session.topologiesChanged = 0;
    }
    world->TransformMeshVertices();
    world->UpdateMeshNormals(hardware);
}

void UpdateSoundNodePositions(Session& session) {
    if (!session.listener) return;
    // Sound nodes are placed here relative to the listener once the sound
    // subsystem brings them; until then no node of that kind is ever listed.
}

bool FogWanted(float farDistance, float fogStart) {
    return static_cast<double>(farDistance) - 0.1 >= static_cast<double>(fogStart);
}

namespace {

enum class Pass { Base, SecondLayer, Lighting, Fog };

// Static topologies are drawn from their display lists with the mesh's
// world matrix; the others vertex by vertex from eye-space data.
void drawMeshes(const WorldRoot& world, Pass pass) {
    for (SceneNode* node : world.renderLists.meshes) {
        MeshNode* mesh = static_cast<MeshNode*>(node);
        const Topology* t = mesh->activeTopology;
        if (!mesh->visible || !t) continue;
        if (!t->parentLinked && t->isStatic) {
            std::int32_t list = -1;
            switch (pass) {
                case Pass::Base: list = t->baseList; break;
                case Pass::SecondLayer: list = t->secondLayerList; break;
                case Pass::Lighting: list = t->lightingList; break;
                case Pass::Fog: list = t->fogList; break;
            }
            if (list == -1) continue;
            glLoadMatrixf(mesh->worldMatrix.m);
            glCallList(static_cast<GLuint>(list));
            continue;
        }
        glLoadIdentity();
        switch (pass) {
            case Pass::Base: mesh->DrawBaseLayer(); break;
            case Pass::SecondLayer: mesh->DrawSecondLayer(); break;
            case Pass::Lighting: mesh->DrawLighting(); break;
            case Pass::Fog: mesh->DrawFog(); break;
        }
    }
}

void fogColour(float red, float green, float blue) {
    const float colour[4] = {red, green, blue, 1.0f};
    glFogfv(GL_FOG_COLOR, colour);
}

}  // namespace

void Session::RenderFrameGL(float red, float green, float blue, SceneNode* root, bool wire,
                            bool ortho, bool clear) {
    CameraNode* cam = camera;
    if (!worldRoot || !cam || !root || viewportWidth <= 0 || viewportHeight <= 0) return;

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
    if (ortho) cam->UpdateOrtho();
    else cam->UpdatePerspective();
    orthographic = ortho ? 1 : 0;
    glLoadMatrixf(cam->projection.m);

    const bool fog = FogWanted(cam->farDistance, cam->fogStart);
    const bool saturated = !lightModelClassic;
    if (fog) {
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, cam->fogStart);
        glFogf(GL_FOG_END, cam->farDistance);
        glHint(GL_FOG_HINT, GL_FASTEST);
        // Saturated lighting doubles what the base pass left, so the base
        // pass fogs towards half the background.
        if (saturated) fogColour(red * 0.5f, green * 0.5f, blue * 0.5f);
        else fogColour(red, green, blue);
        fogActive = 1;
    } else {
        glDisable(GL_FOG);
        fogActive = 0;
    }

    RefreshFrameBeforeCulling(*this, root, true);
    CullFrameMeshes(*this, ortho);
    UpdateSoundNodePositions(*this);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    worldRoot->SetupLightsGL(cam->view);
    ClearChangeFlags();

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
            if (mesh->visible && mesh->activeTopology) mesh->DrawWire(1.0f);
        }
        return;
    }

    const float roll = cam->angles.z;

    // 1: base layer, depth written.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glAlphaFunc(GL_GREATER, 0.7f);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    drawMeshes(*worldRoot, Pass::Base);
    worldRoot->DrawSpritesBase(roll);

    // 2: second texture layer blended over the pixels pass 1 left visible.
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDepthFunc(GL_EQUAL);
    glDepthMask(GL_FALSE);
    glAlphaFunc(GL_NOTEQUAL, 0.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawMeshes(*worldRoot, Pass::SecondLayer);
    worldRoot->DrawSpritesSecondLayer(roll);
    if (fog) fogColour(1.0f, 1.0f, 1.0f);

    // 3: lighting multiplies the frame buffer, twice under the saturated model.
    glEnable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDepthFunc(GL_EQUAL);
    glDepthMask(GL_FALSE);
    glShadeModel(GL_SMOOTH);
    if (saturated) glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    else glBlendFunc(GL_DST_COLOR, GL_ZERO);
    drawMeshes(*worldRoot, Pass::Lighting);
    worldRoot->DrawSpritesLit(roll);

    // 4: unlit faces reach the full background in the distance (grey 0.5
    // doubled leaves near faces as they are).
    if (fog) {
        if (saturated) {
            glDisable(GL_LIGHTING);
            drawMeshes(*worldRoot, Pass::Fog);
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
    worldRoot->DrawTransparent(cam);

    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
}
