// The topologies of the writer: the body shared by "topo" blocks and inline
// mesh topologies, and the pass that writes shared topologies first.
#include <vector>

#include "m3d/m3d_writer.h"
#include "particles/emitter_node.h"
#include "particles/particle_type.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/topology.h"

namespace {

unsigned packed(const KVector3& c) {
    const float rgb[3] = {c.x, c.y, c.z};
    return M3DpackColour(rgb);
}

// "  %d", "  %d %d %d" or "  %d %d %d %d %d": the index, and the texture
// coordinates the material uses.
void writeCorner(M3dPieces& line, const Material* m, const Face& f, int k) {
    constexpr M3dReading kCoordinate = M3dReading::TexCoord;
    line.Bytes("  ", 2).Int(f.indices[k]);
    if (!m->texture) return;
    line.Bytes(" ", 1).Whole(f.uv1[k].u, kCoordinate);
    line.Bytes(" ", 1).Whole(f.uv1[k].v, kCoordinate);
    if (!m->textureBis) return;
    line.Bytes(" ", 1).Whole(f.uv2[k].u, kCoordinate);
    line.Bytes(" ", 1).Whole(f.uv2[k].v, kCoordinate);
}

int writeGroups(Session* s, M3dTextSink* sink, const std::vector<MaterialGroup>& groups) {
    for (const MaterialGroup& g : groups) {
        const Material* m = g.material;
        if (int st = M3DputNameLine(sink, M3DresourceName(s, m, sink))) return st;
        for (const Face* f : g.faces) {
            M3dPieces line(sink);
            for (int k = 0; k < 3; k++) writeCorner(line, m, *f, k);
            if (int st = line.Bytes("\n", 1).Status()) return st;
        }
    }
    return 0;
}

int writeIfUnmarked(Session* s, M3dTextSink* sink, Topology* t) {
    if (!t || t->savedMark) return 0;
    return M3DsaveTopoBlock(s, sink, t);
}

// The topologies one node makes the pass write.
int visit(Session* s, M3dTextSink* sink, TreeNode* node) {
    if (node->type == kObjMesh) {
        auto* mesh = static_cast<MeshNode*>(node);
        if (mesh->multiTopology) {
            for (Topology* t : mesh->levelTopologies) {
                if (int st = writeIfUnmarked(s, sink, t)) return st;
            }
            return 0;
        }
        // A topology held once is written inline by its mesh.
        Topology* t = mesh->activeTopology;
        if (t && t->referenceCount > 1) return writeIfUnmarked(s, sink, t);
        return 0;
    }
    if (node->type == kObjEmitter) {
        for (const ParticleLink& l : static_cast<EmitterNode*>(node)->links) {
            if (!l.type) continue;
            if (int st = writeIfUnmarked(s, sink, l.type->shape)) return st;
        }
    }
    return 0;
}

// Visits `last`, its earlier brothers and all their descendants in the order
// the node writer writes them: a node before its sons, each list of sons
// from the last to the first.
int visitFrom(Session* s, M3dTextSink* sink, TreeNode* last) {
    std::vector<TreeNode*> resume;
    TreeNode* n = last;
    for (;;) {
        if (!n) {
            if (resume.empty()) return 0;
            n = resume.back();
            resume.pop_back();
            continue;
        }
        if (int st = visit(s, sink, n)) return st;
        TreeNode* before = n->PreviousBrother();
        if (n->firstChild) {
            if (before) resume.push_back(before);
            n = n->LastChild();
        } else {
            n = before;
        }
    }
}

}  // namespace

int M3DwriteTopologyBody(Session* s, M3dTextSink* sink, const Topology* t, float f) {
    const int n = t->UsableVertexCount();
    for (int i = 0; i < n; i++) {
        const Vertex& v = t->vertices[static_cast<std::size_t>(i)];
        // " %f %f %f %x %x\n", z reversed
        M3dPieces line(sink);
        line.Bytes(" ", 1).Length(v.position.x, f, M3dLayout::Fixed);
        line.Bytes(" ", 1).Length(v.position.y, f, M3dLayout::Fixed);
        line.Bytes(" ", 1).Length(-v.position.z, f, M3dLayout::Fixed);
        line.Bytes(" ", 1).Hex(packed(v.colour1)).Bytes(" ", 1).Hex(packed(v.colour2));
        if (int st = line.Bytes("\n", 1).Status()) return st;
    }
    for (const auto* groups : {&t->litSmoothGroups, &t->litFlatGroups, &t->fogGroups}) {
        if (int st = writeGroups(s, sink, *groups)) return st;
    }
    return 0;
}

int M3DsaveTopoBlock(Session* s, M3dTextSink* sink, Topology* t) {
    // Regrouping rebuilds every group; the measuring run does it, and
    // nothing changes the groups between the two runs.
    if (!sink->out) t->BuildRenderGroups();
    t->savedMark = 1;
    if (int st = M3DputOpening(sink, "topo ", M3DresourceName(s, t, sink))) return st;
    if (int st = M3DwriteTopologyBody(s, sink, t, 100.0f)) return st;
    return M3DputBytes(sink, "}\n", 2);
}

int M3DsaveTopos(Session* s, M3dTextSink* sink, SceneNode* node, bool top, int mode) {
    if (mode != -1) {
        if (int st = visit(s, sink, node)) return st;
    }
    if (int st = visitFrom(s, sink, node->LastChild())) return st;
    if (!top) return visitFrom(s, sink, node->PreviousBrother());
    return 0;
}
