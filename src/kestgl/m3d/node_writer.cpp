// The node blocks of the writer: the tree walk, and the mesh, camera,
// shell, light, collision and animation blocks.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "collision/collision_node.h"
#include "m3d/m3d_lines.h"
#include "m3d/m3d_writer.h"
#include "particles/emitter_node.h"
#include "particles/particle_effect.h"
#include "particles/particle_type.h"
#include "scene/anim_node.h"
#include "scene/camera_node.h"
#include "scene/light_node.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/topology.h"

namespace {

// What the text of a level distance says for "no limit".
inline constexpr float kInfiniteLevel = FLT_MAX;

// The opening line and body of a node's block; *head tells whether it
// wrote one (and so whether a closing line is due after the children).
int writeHead(Session* s, M3dTextSink* sink, SceneNode* node, bool* head) {
    *head = true;
    switch (node->type) {
        case kObjMesh: return M3DsaveMesh(s, sink, static_cast<MeshNode*>(node));
        case kObjCamera: {
            const auto* cam = static_cast<const CameraNode*>(node);
            if (int st = M3DputOpening(sink, "camera ", M3DnameOrMark(cam->name, sink))) return st;
            if (int st = M3DsaveHeader(s, sink, cam)) return st;
            if (int st = M3DwriteText(s, sink, " %d %d %d %d\n", cam->focalX, cam->focalY,
                                      cam->viewportWidth / 2, cam->viewportHeight / 2))
                return st;
            // The depths, whole where whole numbers hold them.
            const float m = cam->transform.m3dScale;
            M3dPieces depths(sink);
            depths.Length(cam->nearDistance, m, M3dLayout::Whole).Bytes(" ", 1);
            depths.Length(cam->fogStart, m, M3dLayout::Whole).Bytes(" ", 1);
            return depths.Length(cam->farDistance, m, M3dLayout::Whole).Bytes("\n", 1).Status();
        }
        case kObjLight: return M3DsaveLight(s, sink, static_cast<const LightNode*>(node));
        case kObjShell:
            if (int st = M3DputOpening(sink, "shell ", M3DnameOrMark(node->name, sink))) return st;
            return M3DsaveHeader(s, sink, node);
        case kObjCollision: {
            const auto* coll = static_cast<const CollisionNode*>(node);
            if (int st = M3DputOpening(sink, "coll ", M3DnameAsIs(coll->name, sink))) return st;
            if (coll->shape == kCollSphere || coll->shape == kCollObb) {
                // A shape of its own (the natives make such nodes) is the
                // first tree, its volumes below it.
                if (int st = M3DsaveHeader(s, sink, coll, kM3dOwnShape)) return st;
                return M3DsaveColNode(s, sink, coll);
            }
            if (int st = M3DsaveHeader(s, sink, coll)) return st;
            // The reader needs a first tree, which a node a refused read
            // left may not have: an empty group stands in for it.
            if (!coll->firstVolume) return M3DwriteText(s, sink, "Tri\n");
            if (int st = M3DsaveColNode(s, sink, coll->firstVolume)) return st;
            if (!coll->secondVolume) return 0;
            if (int st = M3DwriteText(s, sink, "|\n")) return st;
            return M3DsaveColNode(s, sink, coll->secondVolume);
        }
        case kObjAnim: return M3DsaveAnim(s, sink, static_cast<const AnimNode*>(node), 100.0f);
        case kObjEmitter: return M3DsaveEmitter(s, sink, static_cast<const EmitterNode*>(node));
        default: *head = false; return 0;  // sprites and sound nodes have no block
    }
}

// The resources a save writes before any node: the topologies the subtree
// needs, then every particle type and effect of the session.
int writeResources(Session* s, M3dTextSink* sink, SceneNode* node, int mode) {
    for (Topology* t : s->topologies) t->savedMark = 0;
    // Every topology is one of its session's: without any the pass, a walk
    // of the whole subtree, would write nothing.
    if (s->topologies.count > 0) {
        if (int st = M3DsaveTopos(s, sink, node, true, mode)) return st;
    }
    for (const ParticleType* p : s->particleTypes) {
        // A type's shape comes first, so that the "topo" line of the type
        // names a block the reader already has.
        if (p->shape && !p->shape->savedMark) {
            if (int st = M3DsaveTopoBlock(s, sink, p->shape)) return st;
        }
        if (int st = M3DsaveParticle(s, sink, p)) return st;
    }
    for (const ParticleEffect* e : s->effects) {
        if (int st = M3DsaveEffect(s, sink, e)) return st;
    }
    return 0;
}

// The nodes the walk comes to, fetched into the cache before it comes to
// them, which it would otherwise wait for, node after node. The writing run
// fetches the node so many blocks ahead of the one it writes, from the list
// the measuring run made (M3dTextSink::nodesAhead). The measuring run, which
// has no list yet, fetches the brother before, most often the next node, and
// the one as many strides on as kStrides, the stride being how far that
// brother lies from this node: nodes read or made one after another most
// often lie so, one after another at one stride. A wrong guess costs the
// fetch of a few lines.
class NodesAhead {
public:
    explicit NodesAhead(M3dTextSink* sink) : sink_(sink) {}

    // The measuring run at a node, before its block.
    void Walking(const TreeNode* n) const {
        if (!span_ || !n->previous) return;
        const auto here = reinterpret_cast<std::uintptr_t>(n);
        const auto before = reinterpret_cast<std::uintptr_t>(n->previous);
        Fetch(before);
        Fetch(here + (before - here) * kStrides);
    }

    // Either run after the block of a node.
    void Wrote(const SceneNode* node) {
        std::vector<const SceneNode*>& nodes = sink_->nodesAhead;
        if (!span_) {
            // What the walk and a block read of a node: its name, type and
            // links, its transform's numbers and its ranges, its first bytes.
            span_ = static_cast<std::uintptr_t>(
                reinterpret_cast<const char*>(&node->farRangeSquared + 1) -
                reinterpret_cast<const char*>(node));
        }
        if (!sink_->out) {
            // Past its share the rest of the walk goes without.
            if (full_ || !M3DhintFits(sink_, sizeof node)) {
                full_ = true;
                return;
            }
            nodes.push_back(node);
            return;
        }
        if (next_ + kAhead < nodes.size())
            Fetch(reinterpret_cast<std::uintptr_t>(nodes[next_ + kAhead]));
        next_++;
    }

private:
    void Fetch(std::uintptr_t at) const {
        __builtin_prefetch(reinterpret_cast<const void*>(at));
        __builtin_prefetch(reinterpret_cast<const void*>(at + span_ / 2));
        __builtin_prefetch(reinterpret_cast<const void*>(at + span_ - 1));
    }

    static constexpr std::size_t kAhead = 8;
    static constexpr std::uintptr_t kStrides = 8;
    M3dTextSink* sink_;
    std::uintptr_t span_ = 0;
    std::size_t next_ = 0;
    bool full_ = false;
};

// Writes `last`, its earlier brothers and all their descendants, each list of
// sons from the last to the first and each block closed after its sons. The
// walk keeps its own stack, so a deep tree costs heap, not the machine's
// stack.
int writeBrothers(Session* s, M3dTextSink* sink, TreeNode* last) {
    struct Open {
        TreeNode* node;
        bool head;
    };
    std::vector<Open> open;
    NodesAhead ahead(sink);
    TreeNode* n = last;
    for (;;) {
        if (n) {
            if (!sink->out) ahead.Walking(n);
            bool head = false;
            if (IsPositionedType(n->type)) {
                auto* node = static_cast<SceneNode*>(n);
                if (int st = writeHead(s, sink, node, &head)) return st;
                if (head) ahead.Wrote(node);
            }
            if (n->firstChild) {
                open.push_back({n, head});
                n = n->LastChild();
                continue;
            }
            if (head) {
                if (int st = M3DputBytes(sink, "}\n", 2)) return st;
            }
            n = n->PreviousBrother();
            continue;
        }
        if (open.empty()) return 0;
        const Open done = open.back();
        open.pop_back();
        if (done.head) {
            if (int st = M3DputBytes(sink, "}\n", 2)) return st;
        }
        n = done.node->PreviousBrother();
    }
}

}  // namespace

int M3DsaveObj(Session* s, M3dTextSink* sink, SceneNode* node, bool top, int mode) {
    if (top) {
        sink->savedTree = node;
        if (int st = writeResources(s, sink, node, mode)) return st;
    }
    if (!top) return writeBrothers(s, sink, node);
    bool head = false;
    if (mode != -1) {
        if (int st = writeHead(s, sink, node, &head)) return st;
    }
    if (node->firstChild) {
        if (int st = writeBrothers(s, sink, node->LastChild())) return st;
    }
    if (head) return M3DputBytes(sink, "}\n", 2);
    return 0;
}

int M3DsaveMesh(Session* s, M3dTextSink* sink, MeshNode* mesh) {
    if (int st = M3DputOpening(sink, "mesh ", M3DnameOrMark(mesh->name, sink))) return st;
    if (int st = M3DsaveHeader(s, sink, mesh)) return st;
    if (mesh->multiTopology) {
        const int levels = mesh->levelTopologies.count < mesh->levelDistances.count
                               ? mesh->levelTopologies.count
                               : mesh->levelDistances.count;
        for (int i = 0; i < levels; i++) {
            const Topology* t = mesh->levelTopologies.items[i];
            if (!t) continue;
            const float squared = mesh->levelDistances.items[i];
            M3dPieces line(sink);
            line.Text("topo ").Text(M3DresourceName(s, t, sink).c_str()).Bytes(" ", 1);
            if (squared >= kInfiniteLevel) {
                line.Text("RANGE_INFINITY");
            } else {
                line.Whole(squared, M3dReading::Level);
            }
            if (int st = line.Bytes("\n", 1).Status()) return st;
        }
        return 0;
    }
    Topology* t = mesh->activeTopology;
    if (t && t->savedMark)
        return M3DwriteText(s, sink, "topo %s\n", M3DresourceName(s, t, sink).c_str());
    if (t) {
        // Regrouped by the measuring run only: nothing changes the groups
        // between the two runs.
        if (!sink->out) t->BuildRenderGroups();
        if (int st = M3DwriteTopologyBody(s, sink, t, mesh->transform.m3dScale)) return st;
    }
    // The reader takes every line of three to five tokens after the header
    // for a vertex, a son's opening line too, until a line of the faces:
    // an inline body without faces ends with the light line, which the
    // reader skips.
    const bool faces =
        t && !(t->litSmoothGroups.empty() && t->litFlatGroups.empty() && t->fogGroups.empty());
    if (mesh->firstChild && !faces) return M3DputText(sink, "light none\n");
    return 0;
}

int M3DsaveLight(Session* s, M3dTextSink* sink, const LightNode* l) {
    const bool grey = l->greyForm == 1;
    if (int st = M3DputOpening(sink, grey ? "light " : "colorlight ", M3DnameOrMark(l->name, sink)))
        return st;
    if (int st = M3DsaveHeader(s, sink, l)) return st;
    if (grey) {
        switch (l->kind) {
            case kLightAmbient: return M3DwriteText(s, sink, "ambient %d\n", l->ambientLevel);
            case kLightPara:
                return M3DwriteText(s, sink, "para %d %d\n", l->ambientLevel, l->diffuseLevel);
            case kLightOmni:
                return M3DwriteText(s, sink, "omni %d %d %d\n", l->ambientLevel, l->diffuseLevel,
                                    l->range);
            case kLightSpot:
                return M3DwriteText(s, sink, "spot %d %d %d\n", l->ambientLevel, l->diffuseLevel,
                                    l->range);
            default: return 0;
        }
    }
    static const char* const kWords[] = {"ambient ", "para ", "omni ", "spot "};
    if (l->kind >= kLightAmbient && l->kind <= kLightSpot) {
        if (int st = M3DwriteText(s, sink, "%s", kWords[l->kind])) return st;
    }
    if (int st = M3DwriteText(s, sink, "%x %x %x %d ", M3DpackColour(l->ambient),
                              M3DpackColour(l->diffuse), M3DpackColour(l->specular), l->coneAngle))
        return st;
    M3dPieces attenuations(sink);
    attenuations.Whole(l->constantAttenuation, M3dReading::Hundredths).Bytes(" ", 1);
    attenuations.Whole(l->quadraticAttenuation, M3dReading::Hundredths);
    return attenuations.Bytes("\n", 1).Status();
}

int M3DsaveAnim(Session* s, M3dTextSink* sink, const AnimNode* anim, float f) {
    if (int st = M3DputOpening(sink, "anim ", M3DnameAsIs(anim->name, sink))) return st;
    if (int st = M3DwriteText(s, sink, "length %d\n", anim->length)) return st;
    const std::size_t positions = anim->positionKeys.size();
    for (std::size_t i = 0; i < positions; i++) {
        if (i % 7 == 0) {
            if (int st = M3DwriteText(s, sink, "\n position")) return st;
        }
        const PositionKey& k = anim->positionKeys[i];
        M3dPieces key(sink);
        key.Bytes(" ", 1).Int(k.time);
        key.Bytes(" ", 1).Length(k.position.x, f, M3dLayout::Fixed);
        key.Bytes(" ", 1).Length(k.position.y, f, M3dLayout::Fixed);
        key.Bytes(" ", 1).Length(-k.position.z, f, M3dLayout::Fixed);
        if (int st = key.Status()) return st;
    }
    if (positions > 0) {
        if (int st = M3DwriteText(s, sink, "\n")) return st;
    }
    const std::size_t rotations = anim->rotationKeys.size();
    for (std::size_t i = 0; i < rotations; i++) {
        if (i % 7 == 0) {
            if (int st = M3DwriteText(s, sink, "\n rotation")) return st;
        }
        const RotationKey& k = anim->rotationKeys[i];
        const KQuat& q = k.rotation;
        M3dPieces key(sink);
        key.Bytes(" ", 1).Int(k.time);
        for (const float c : {-q.x, -q.y, q.z, q.w}) key.Bytes(" ", 1).Fixed(c, M3dReading::Real);
        if (int st = key.Status()) return st;
    }
    if (rotations > 0) return M3DwriteText(s, sink, "\n");
    return 0;
}

namespace {

// The shape lines of one volume. A group (or any other kind) is written
// as "Tri" without triangles, which the reader takes for a group, so that
// its children read back in their places.
int writeShape(Session* s, M3dTextSink* sink, const CollisionNode* n) {
    // Collision numbers are read / 100 and written x 100, z reversed.
    auto triple = [](M3dPieces& line, const KVector3& v) {
        for (const float c : {v.x, v.y, -v.z}) {
            line.Bytes(" ", 1).Length(c, 100.0f, M3dLayout::Fixed);
        }
    };
    if (n->shape == kCollSphere) {
        M3dPieces line(sink);
        line.Text("Sph\n");
        triple(line, n->centre);
        line.Bytes(" ", 1).Length(n->radius, 100.0f, M3dLayout::Fixed);
        return line.Bytes("\n", 1).Status();
    }
    if (n->shape == kCollObb) {
        M3dPieces line(sink);
        line.Text("Obb\n");
        triple(line, n->centre);
        for (const KVector3& a : n->halfAxes) triple(line, a);
        return line.Bytes("\n", 1).Status();
    }
    return M3DwriteText(s, sink, "Tri\n");
}

}  // namespace

int M3DsaveColNode(Session* s, M3dTextSink* sink, const CollisionNode* root) {
    // Stage 0: the shape and "("; 1: after the first child; 2: after the
    // second. An explicit stack bounds nothing but heap.
    struct Step {
        const CollisionNode* node;
        int stage;
    };
    std::vector<Step> steps{{root, 0}};
    while (!steps.empty()) {
        Step& step = steps.back();
        const CollisionNode* n = step.node;
        if (step.stage == 0) {
            if (int st = writeShape(s, sink, n)) return st;
            if (!n->firstVolume) {
                steps.pop_back();
                continue;
            }
            if (int st = M3DwriteText(s, sink, "(\n")) return st;
            step.stage = 1;
            steps.push_back({n->firstVolume, 0});
        } else if (step.stage == 1 && n->secondVolume) {
            if (int st = M3DwriteText(s, sink, "|\n")) return st;
            step.stage = 2;
            steps.push_back({n->secondVolume, 0});
        } else {
            steps.pop_back();
            if (int st = M3DwriteText(s, sink, ")\n")) return st;
        }
    }
    return 0;
}
