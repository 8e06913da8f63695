// The per-frame refresh shared by the OpenGL and the software frame: camera
// and viewport, change propagation, topology rebuilds, world matrices.
#include "render/shared/refresh.h"

#include <GL/gl.h>

#include "scene/material.h"
#include "scene/scene_hooks.h"
#include "scene/scene_state.h"
#include "scene/texture.h"
#include "scene/topology.h"
#include "sound/sound_node.h"

void SetViewportCamera(Session& session, CameraNode* newCamera) {
    session.camera = newCamera;
    if (!newCamera) return;
    if (newCamera->viewportWidth == session.viewportWidth &&
        newCamera->viewportHeight == session.viewportHeight) {
        return;
    }
    session.viewportWidth = newCamera->viewportWidth;
    session.viewportHeight = newCamera->viewportHeight;
    // An empty viewport draws nothing (RenderFrameGL), and OpenGL refuses it.
    if (session.openGL && session.viewportWidth > 0 && session.viewportHeight > 0) {
        glViewport(0, 0, session.viewportWidth, session.viewportHeight);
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

void PropagateMaterialChanges(Session& session) {
    // Every face with a material is in exactly one of the three lists.
    for (Topology* t : session.topologies) {
        if (usesChangedMaterial(t->litSmoothGroups) || usesChangedMaterial(t->litFlatGroups) ||
            usesChangedMaterial(t->fogGroups)) {
            t->groupingDirty = 1;
        }
        session.topologiesChanged |= t->groupingDirty;
    }
}

void RebuildChangedTopologies(Session& session) {
    const bool openGL = session.openGL;
    for (Topology* t : session.topologies) {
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
            (t->geometryDirty || t->groupingDirty) && gGLObjectHooks) {
            gGLObjectHooks->rebuildDisplayLists(*t);
        }
    }
}

void RefreshDueBoundingBox(Topology& topology) {
    // The frame computes it only while the session's topologies are marked:
    // vertices added on their own wait for another edit.
    const Session* owner = topology.session;
    if (topology.geometryDirty && owner && owner->topologiesChanged) topology.ComputeBoundingBox();
}

void ClearChangeFlags(Session& session) {
    for (Topology* t : session.topologies) {
        t->geometryDirty = 0;
        t->groupingDirty = 0;
    }
    for (Material* m : session.materials) m->changed = 0;
    for (Texture* t : session.textures) t->changed = 0;
    session.texturesChanged = 0;
    session.materialsChanged = 0;
    session.topologiesChanged = 0;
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
        PropagateMaterialChanges(session);
        session.materialsChanged = 0;
    }
    UpdateWorldMatrices(session.camera, root, session.camera->view, 1.0f, true);
    if (session.topologiesChanged) {
        RebuildChangedTopologies(session);
        session.topologiesChanged = 0;
    }
    TransformMeshVertices(*world);
    UpdateMeshNormals(*world, hardware);
}

void UpdateSoundNodePositions(Session& session) {
    SoundNode* listener = session.listener;
    if (!listener || !session.worldRoot) return;
    // Only sound nodes carry the sound type, so the list holds nothing else.
    for (SceneNode* node : session.worldRoot->renderLists.soundNodes) {
        static_cast<SoundNode*>(node)->Update3D(listener);
    }
}

bool FogWanted(float farDistance, float fogStart) {
    return static_cast<double>(farDistance) - 0.1 >= static_cast<double>(fogStart);
}
