// Mesh passes of a topology drawn without its display lists. A topology of
// its own vertices is sent face by face exactly as its lists hold it (its own
// positions and normals, the mesh's world matrix loaded), so that the static
// flag changes how the faces are sent and nothing else; one with faces
// linked into its ancestors' vertices is sent from this frame's eye-space
// positions and normals, with the identity loaded.
#include <GL/gl.h>

#include "render/gl/gl_frame.h"
#include "render/gl/texture_binding.h"
#include "render/gl/topology_draw.h"
#include "render/shared/refresh.h"
#include "scene/material.h"
#include "scene/topology.h"

namespace {

// This frame's eye-space data of the mesh, linked indices resolved through
// its ancestor meshes.
class FrameVertices {
public:
    explicit FrameVertices(MeshNode& mesh)
        : mesh_(mesh), t_(*mesh.activeTopology), n_(t_.UsableVertexCount()) {}

    // False for a face that cannot be drawn: no material, or an index that
    // leads to no vertex with a position this frame.
    bool Resolve(const Face* f, Corner c[3]) const {
        if (!f || !f->material) return false;
        for (int k = 0; k < 3; k++) {
            const int i = f->indices[k];
            if (f->linked) {
                const LinkedVertex v = ResolveLinkedVertex(&mesh_, i);
                if (!v.mesh) return false;
                c[k].mesh = v.mesh;
                c[k].index = v.index;
                c[k].vertex = &v.mesh->activeTopology->vertices[v.index];
            } else {
                if (i < 0 || i >= n_) return false;
                c[k].mesh = &mesh_;
                c[k].index = i;
                c[k].vertex = &t_.vertices[i];
            }
            c[k].position = c[k].mesh->PositionAt(c[k].index);
            if (!c[k].position) return false;
        }
        return true;
    }

    // The eye normal of the mesh the corner's vertex belongs to.
    KVector3 VertexNormal(const Corner& c) const { return EyeVertexNormal(*c.mesh, c.index); }

    KVector3 FaceNormal(const Face* f) const {
        if (mesh_.normalsReady && f->index >= 0 &&
            static_cast<std::size_t>(f->index) < mesh_.faceNormals.size()) {
            return mesh_.faceNormals[f->index];
        }
        // Linked topologies hold eye-space normals already.
        return t_.parentLinked ? f->normal : RotateVector(mesh_.worldMatrix, f->normal);
    }

private:
    MeshNode& mesh_;
    const Topology& t_;
    int n_;
};

template <class Draw>
void drawFrameData(MeshNode& mesh, TextureBinding& binding, Draw draw) {
    if (!mesh.activeTopology) return;
    const Topology& t = *mesh.activeTopology;
    if (!t.parentLinked) {
        glLoadMatrixf(mesh.worldMatrix.m);
        const OwnVertices source(t);
        draw(TopologyDrawer<OwnVertices, TextureBinding>(t, source, binding));
        return;
    }
    glLoadIdentity();
    const FrameVertices source(mesh);
    draw(TopologyDrawer<FrameVertices, TextureBinding>(t, source, binding));
}

}  // namespace

void DrawBaseLayer(MeshNode& mesh, TextureBinding& binding) {
    drawFrameData(mesh, binding, [](const auto& d) { d.Base(); });
}

void DrawSecondLayer(MeshNode& mesh, TextureBinding& binding) {
    drawFrameData(mesh, binding, [](const auto& d) { d.SecondLayer(); });
}

void DrawLighting(MeshNode& mesh, TextureBinding& binding) {
    drawFrameData(mesh, binding, [](const auto& d) { d.Lighting(); });
}

void DrawFog(MeshNode& mesh, TextureBinding& binding) {
    drawFrameData(mesh, binding, [](const auto& d) { d.Fog(); });
}

void DrawWire(MeshNode& mesh, float lineWidth) {
    if (!mesh.activeTopology) return;
    const Topology& t = *mesh.activeTopology;
    const FrameVertices src(mesh);
    Corner c[3];
    glLineWidth(lineWidth);
    glBegin(GL_LINES);
    // Every face with a material is in exactly one of these lists.
    for (const std::vector<MaterialGroup>* groups :
         {&t.litSmoothGroups, &t.litFlatGroups, &t.fogGroups}) {
        for (const MaterialGroup& g : *groups) {
            if (!g.material) continue;
            glColor3fv(g.material->colourRGB);
            for (const Face* f : g.faces) {
                if (!src.Resolve(f, c)) continue;
                for (int k = 0; k < 3; k++) {
                    glVertex3fv(&c[k].position->x);
                    glVertex3fv(&c[(k + 1) % 3].position->x);
                }
            }
        }
    }
    glEnd();
}
