// "coll" blocks: a collision node and its bounding-volume trees, written in
// a small nested grammar of spheres and oriented boxes.
#include <new>

#include "collision/collision_node.h"
#include "host/units.h"
#include "m3d/m3d_blocks.h"
#include "scene/session.h"

namespace {

// Each "(" of the grammar is read by a nested call: the depth is bounded so
// that a hostile text cannot exhaust the stack.
inline constexpr int kMaxVolumeDepth = 256;

const char* const kCollEnd = "unexpected end of file - M3DloadColl in BaseNode : %s\n";
const char* const kRecEnd = "unexpected end of file - M3DloadCollRec\n";
const char* const kRecEndShort = "unexpected end of file - M3DloadCollRec";

// A failure that has only its short form.
int failShort(M3dLoad& load, const char* shortForm) {
    load.errorText += shortForm;
    return -1;
}

bool single(const M3dLineReader* r, const char* word) { return r->count == 1 && r->Is(1, word); }

// An (x, y, z) triple of the text from token i: divided by the scale, z
// pointing the other way.
KVector3 triple(const M3dLineReader* r, int i, float scale) {
    return KVector3(M3DtokenLength(r->Token(i), scale), M3DtokenLength(r->Token(i + 1), scale),
                    -M3DtokenLength(r->Token(i + 2), scale));
}

int shapeVolume(M3dLoad& load, M3dLineReader* r, CollisionNode* node, float scale, int depth);

// A new group volume shaped from the current line; null after a failure
// (the volume and what it had gathered are dropped).
CollisionNode* readVolume(M3dLoad& load, M3dLineReader* r, float scale, int depth, int* result) {
    auto* node = new (std::nothrow) CollisionNode(load.session, kCollGroup);
    if (!node) {
        *result = -1;
        return nullptr;
    }
    *result = shapeVolume(load, r, node, scale, depth);
    if (*result != 0) {
        delete node;
        return nullptr;
    }
    return node;
}

// The children of a volume, when "(" opens them on the current line.
int readChildren(M3dLoad& load, M3dLineReader* r, CollisionNode* node, float scale, int depth) {
    if (!single(r, "(")) return 0;
    if (depth >= kMaxVolumeDepth) {
        load.Report("collision volumes nested too deep - M3DloadCollRec\n", "",
                    "collision volumes nested too deep - M3DloadCollRec");
        return -1;
    }
    int result;
    if (!r->ReadNonEmpty()) {
        load.ReportEnd(*r, kRecEnd, "", kRecEndShort);
        return -1;
    }
    node->firstVolume = readVolume(load, r, scale, depth + 1, &result);
    if (result != 0) return -1;
    if (single(r, "|")) {
        if (!r->ReadNonEmpty()) {
            load.ReportEnd(*r, kRecEnd, "", kRecEndShort);
            return -1;
        }
        node->secondVolume = readVolume(load, r, scale, depth + 1, &result);
        if (result != 0) return -1;
    }
    if (!single(r, ")")) {
        load.Report(") expected - M3DloadCollRec\n", "", ") expected ");
        return -1;
    }
    if (!r->ReadNonEmpty()) {
        load.ReportEnd(*r, kRecEnd, "", kRecEndShort);
        return -1;
    }
    return 0;
}

// The data lines of a shape word: lines of `tokens` numbers, each handed to
// `apply` (the last one counts); the first line of another length goes on
// to the children.
template <class Apply>
int readShapeLines(M3dLoad& load, M3dLineReader* r, CollisionNode* node, float scale, int depth,
                   int tokens, const char* endLong, const char* endShort, Apply apply) {
    for (;;) {
        if (!r->ReadNonEmpty()) {
            load.ReportEnd(*r, endLong, "", endShort);
            return -1;
        }
        if (r->count != tokens) return readChildren(load, r, node, scale, depth);
        apply();
    }
}

int shapeVolume(M3dLoad& load, M3dLineReader* r, CollisionNode* node, float scale, int depth) {
    // A line of several tokens names no shape: the node stays an empty
    // group and the line is left to the caller.
    if (r->count != 1) return 0;
    if (r->Is(1, "Sph")) {
        return readShapeLines(load, r, node, scale, depth, 4,
                              "unexpected end of file - M3DloadColSph \n",
                              "unexpected end of file - M3DloadColSph", [&] {
                                  node->shape = kCollSphere;
                                  node->centre = triple(r, 1, scale);
                                  node->radius = M3DtokenLength(r->Token(4), scale);
                              });
    }
    if (r->Is(1, "Obb")) {
        return readShapeLines(load, r, node, scale, depth, 12,
                              "unexpected end of file - M3DloadColObb \n",
                              "unexpected end of file - M3DloadColObb", [&] {
                                  node->shape = kCollObb;
                                  node->centre = triple(r, 1, scale);
                                  for (int i = 0; i < 3; i++)
                                      node->halfAxes[i] = triple(r, 4 + 3 * i, scale);
                              });
    }
    if (r->Is(1, "Tri")) {
        // Triangles are not read: the node only groups its children.
        return readShapeLines(load, r, node, scale, depth, 12,
                              "unexpected end of file - M3DloadColTri \n",
                              "unexpected end of file - M3DloadColTri", [] {});
    }
    return failShort(load, "empty collision node - M3DloadColNode");
}

// The "coll" header: position, angles and scale, without ranges.
void readHeader(const M3dLineReader* r, SceneNode* node, float scale) {
    NodeTransform& t = node->transform;
    t.m3dScale = scale;
    t.position = triple(r, 1, scale);
    t.angles.x = M3DtokenAngle(r->Token(5));
    t.angles.y = M3DtokenAngle(r->Token(4));
    t.angles.z = M3DtokenAngle(r->Token(6));
    if (r->count > 6) t.scale = M3DtokenPercent(r->Token(7));
    t.dirty = 1;
}

// The first tree of a node written with a shape of its own (the header's
// mark): the shape and the volumes below it go back to the node.
void takeOwnShape(CollisionNode* coll) {
    CollisionNode* own = coll->firstVolume;
    if (!own || coll->secondVolume || (own->shape != kCollSphere && own->shape != kCollObb)) return;
    coll->shape = own->shape;
    coll->centre = own->centre;
    coll->radius = own->radius;
    for (int i = 0; i < 3; i++) coll->halfAxes[i] = own->halfAxes[i];
    coll->firstVolume = own->firstVolume;
    coll->secondVolume = own->secondVolume;
    own->firstVolume = own->secondVolume = nullptr;
    delete own;
}

}  // namespace

int M3DloadColl(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale, M3dOpenNode* open) {
    auto* coll = new (std::nothrow) CollisionNode(load.session, kCollGroup);
    if (!coll) return -1;
    coll->Attach(father);
    coll->SetName(r->Token(2));
    if (!load.RegisterNode(coll)) return -1;
    coll->transform.Update();
    // The messages of the block name the father.
    const char* fatherName = father ? father->name.c_str() : "";
    if (!r->ReadNonEmpty()) {
        load.ReportEnd(*r, kCollEnd, fatherName, "unexpected end of file - M3DloadColl");
        return -1;
    }
    if (r->count < 6) return failShort(load, "position expected - M3DloadColl");
    readHeader(r, coll, scale);
    const bool ownShape = r->count >= 8 && r->Is(8, kM3dOwnShape);
    if (!r->ReadNonEmpty()) {
        load.ReportEnd(*r, kCollEnd, fatherName, "unexpected end of file - M3DloadColl");
        return -1;
    }
    int result;
    coll->firstVolume = readVolume(load, r, scale, 0, &result);
    if (result != 0) return -1;
    if (single(r, "|")) {
        if (!r->ReadNonEmpty()) {
            load.ReportEnd(*r, kCollEnd, fatherName, kRecEndShort);
            return -1;
        }
        coll->secondVolume = readVolume(load, r, scale, 0, &result);
        if (result != 0) return -1;
    }
    if (ownShape) takeOwnShape(coll);
    // The closing report names the father.
    *open = M3dOpenNode{coll, "} expected - M3DloadColl in BaseNode : %s\n",
                        "} expected - M3DloadColl", father};
    return 0;
}
