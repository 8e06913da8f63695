/*
 * Makes new engine objects by carrying state over field by field from a source object. NewNodeCopy
 * switches on the source's type tag and either hands the source to a routine for its kind or, for
 * meshes and shells, returns a blank node. Collision nodes also pass through CopyCollisionTree,
 * which rebuilds the volumes below the root. Topologies take their own path in CopyTopology, which
 * enters the copy in the session's list before filling it. A failed node or topology allocation
 * comes back as null or false, and partly built objects are deleted by the routine that made them.
 */
#include "scene_natives/node_copy.h"

#include <new>
#include <utility>
#include <vector>

#include "collision/collision_node.h"
#include "particles/emitter_node.h"
#include "scene/anim_node.h"
#include "scene/camera_node.h"
#include "scene/face.h"
#include "scene/light_node.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/shell_node.h"
#include "scene/sprite_node.h"
#include "scene/topology.h"

// The arrays are sized by the source's usable counts, and both loops run to those same counts, so
// faces or vertices outside them are not carried over.
Topology* CopyTopology(Session* session, const Topology& source) {
    const int vertexCount = source.UsableVertexCount();
    const int faceCount = source.UsableFaceCount();
    Topology* t = Topology::New(session, vertexCount, faceCount);
    if (!t) return nullptr;
    // Entered in the session before any face takes a material, so a refused Append leaves only an
    // unfilled topology to delete.
    if (!session->topologies.Append(t)) {
        delete t;
        return nullptr;
    }
    t->SetName(source.name.c_str());
    t->parentLinked = source.parentLinked;
    t->isStatic = source.isStatic;
    for (int i = 0; i < faceCount; i++) {
        const Face& from = source.faces[static_cast<std::size_t>(i)];
        Face& to = t->faces[static_cast<std::size_t>(i)];
        to.Reset();
        // The copy's face becomes one more holder of the same material, so the pointer is set
        // through the counting helper, not by plain assignment.
        SetCountedRef(&to.material, from.material);
        to.SetIndices(from.indices[0], from.indices[1], from.indices[2]);
        to.linked = from.linked;
        for (int k = 0; k < 3; k++) {
            to.uv1[k] = from.uv1[k];
            to.uv2[k] = from.uv2[k];
        }
        to.u1Inside = from.u1Inside;
        to.v1Inside = from.v1Inside;
        to.u2Inside = from.u2Inside;
        to.v2Inside = from.v2Inside;
        to.index = from.index;
    }
    for (int i = 0; i < vertexCount; i++) {
        const Vertex& from = source.vertices[static_cast<std::size_t>(i)];
        Vertex& to = t->vertices[static_cast<std::size_t>(i)];
        to.position = from.position;
        to.normal = from.normal;
        to.colour1 = from.colour1;
        to.colour2 = from.colour2;
    }
    // Only the plain face and vertex data was copied, so both flags are raised to have what is
    // derived from it worked out for the new topology.
    t->geometryDirty = 1;
    t->groupingDirty = 1;
    return t;
}

// The child slots of `copy` are overwritten without being looked at, so it must come in without
// volumes below it.
bool CopyCollisionTree(CollisionNode* copy, const CollisionNode& source) {
    // The volumes are copied with their centres, which volumes read from
    // M3D text may have away from the origin. An explicit stack keeps a deep
    // tree off the machine's stack.
    std::vector<std::pair<CollisionNode*, const CollisionNode*>> pending{{copy, &source}};
    // Each pair names its own destination, so the order of the walk does not affect the result:
    // the second child's branch is simply finished before the first's.
    while (!pending.empty()) {
        auto [to, from] = pending.back();
        pending.pop_back();
        to->centre = from->centre;
        to->radius = from->radius;
        to->shape = from->shape;
        for (int i = 0; i < 3; i++) to->halfAxes[i] = from->halfAxes[i];
        const CollisionNode* children[2] = {from->firstVolume, from->secondVolume};
        CollisionNode** slots[2] = {&to->firstVolume, &to->secondVolume};
        for (int c = 0; c < 2; c++) {
            // The slot then keeps what the constructor put there.
            if (!children[c]) continue;
            // The child gets only its owner and shape here; its centre, radius and half axes
            // follow when its pair is popped.
            auto* child = new (std::nothrow)
                CollisionNode(from->owner, static_cast<CollisionShapeKind>(children[c]->shape));
            if (!child) return false;
            *slots[c] = child;
            pending.emplace_back(child, children[c]);
        }
    }
    return true;
}

namespace {

template <class Node>
Node* blankNode(Session* s) {
    return new (std::nothrow) Node(s);
}

// The lens, viewport, depth range and fog start are carried over. The world placement and view
// matrix are not, so they must be computed for the copy before it is used to project.
CameraNode* copyCamera(const CameraNode& from) {
    CameraNode* c = blankNode<CameraNode>(from.owner);
    if (!c) return nullptr;
    c->focalX = from.focalX;
    c->focalY = from.focalY;
    c->halfFov = from.halfFov;
    c->viewportWidth = from.viewportWidth;
    c->viewportHeight = from.viewportHeight;
    c->nearDistance = from.nearDistance;
    c->farDistance = from.farDistance;
    c->fogStart = from.fogStart;
    return c;
}

LightNode* copyLight(const LightNode& from) {
    LightNode* l = blankNode<LightNode>(from.owner);
    if (!l) return nullptr;
    l->greyForm = from.greyForm;
    l->kind = from.kind;
    l->ambientLevel = from.ambientLevel;
    l->diffuseLevel = from.diffuseLevel;
    l->range = from.range;
    for (int i = 0; i < 4; i++) {
        l->ambient[i] = from.ambient[i];
        l->diffuse[i] = from.diffuse[i];
        l->specular[i] = from.specular[i];
    }
    l->coneAngle = from.coneAngle;
    l->constantAttenuation = from.constantAttenuation;
    l->quadraticAttenuation = from.quadraticAttenuation;
    l->scaledRange = from.scaledRange;
    return l;
}

SpriteNode* copySprite(const SpriteNode& from) {
    SpriteNode* p = blankNode<SpriteNode>(from.owner);
    if (!p) return nullptr;
    // The material goes through the setter, unlike the plain fields below it.
    p->SetMaterial(from.material);
    p->followRoll = from.followRoll;
    p->u1Inside = from.u1Inside;
    p->v1Inside = from.v1Inside;
    p->u2Inside = from.u2Inside;
    p->v2Inside = from.v2Inside;
    p->halfWidth = from.halfWidth;
    p->halfHeight = from.halfHeight;
    p->angle = from.angle;
    for (int i = 0; i < 4; i++) {
        p->uv1[i] = from.uv1[i];
        p->uv2[i] = from.uv2[i];
        p->colours1[i] = from.colours1[i];
        p->colours2[i] = from.colours2[i];
    }
    return p;
}

AnimNode* copyAnim(const AnimNode& from) {
    AnimNode* a = blankNode<AnimNode>(from.owner);
    if (!a) return nullptr;
    // Assigning the keys allocates and can throw, which the nothrow construction above does not
    // cover. The catch turns that into the null the other copy routines give, and deletes the node
    // together with any position keys already copied.
    try {
        a->positionKeys = from.positionKeys;
        a->rotationKeys = from.rotationKeys;
    } catch (const std::bad_alloc&) {
        delete a;
        return nullptr;
    }
    a->length = from.length;
    a->firstPositionTime = from.firstPositionTime;
    a->lastPositionTime = from.lastPositionTime;
    a->firstRotationTime = from.firstRotationTime;
    a->lastRotationTime = from.lastRotationTime;
    return a;
}

CollisionNode* copyCollision(const CollisionNode& from) {
    auto* c =
        new (std::nothrow) CollisionNode(from.owner, static_cast<CollisionShapeKind>(from.shape));
    if (!c) return nullptr;
    // On failure the volumes made so far already hang from c, so the root is the one object to
    // delete here.
    if (!CopyCollisionTree(c, from)) {
        delete c;
        return nullptr;
    }
    return c;
}

}  // namespace

// The casts rest on the type tag alone: a node whose tag did not match its class would be read as
// the wrong type.
SceneNode* NewNodeCopy(const SceneNode& source) {
    switch (source.type) {
        case kObjMesh: return blankNode<MeshNode>(source.owner);
        case kObjCamera: return copyCamera(static_cast<const CameraNode&>(source));
        case kObjLight: return copyLight(static_cast<const LightNode&>(source));
        // A shell gets no data of its own here, so a blank node is already the whole copy.
        case kObjShell: return blankNode<ShellNode>(source.owner);
        case kObjCollision: return copyCollision(static_cast<const CollisionNode&>(source));
        case kObjSprite: return copySprite(static_cast<const SpriteNode&>(source));
        case kObjAnim: return copyAnim(static_cast<const AnimNode&>(source));
        case kObjEmitter:
            return EmitterNode::CopyOf(static_cast<const EmitterNode&>(source), source.owner);
        default: return nullptr;  // sound nodes are not copied
    }
}
