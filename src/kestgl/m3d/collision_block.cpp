// "coll" blocks: a collision node and its bounding-volume trees, written in
// a small nested grammar of spheres and oriented boxes.
#include <new>
#include <vector>

#include "collision/collision_node.h"
#include "host/units.h"
#include "m3d/m3d_blocks.h"
#include "scene/session.h"

namespace {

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

// A shape word, the length of its data lines and its reports of the end of
// input among them.
struct ShapeWord {
    const char* word;
    int tokens;
    const char* endLong;
    const char* endShort;
};
const ShapeWord kSphere = {"Sph", 4, "unexpected end of file - M3DloadColSph \n",
                           "unexpected end of file - M3DloadColSph"};
const ShapeWord kBox = {"Obb", 12, "unexpected end of file - M3DloadColObb \n",
                        "unexpected end of file - M3DloadColObb"};
// Triangles are not read: the volume only groups its children.
const ShapeWord kTriangles = {"Tri", 12, "unexpected end of file - M3DloadColTri \n",
                              "unexpected end of file - M3DloadColTri"};

enum class Shaped { Failed, Done, OpensChildren };

// Shapes a volume from the current line: its shape word and data lines (the
// last one counts). Done when no "(" follows them, the first line after
// them current; OpensChildren when one does, the line after it current. A
// line of several tokens names no shape: the volume stays an empty group
// and the line is left as it is.
Shaped shapeVolume(M3dLoad& load, M3dLineReader* r, CollisionNode* v, float scale) {
    if (r->count != 1) return Shaped::Done;
    const ShapeWord* shape = nullptr;
    for (const ShapeWord* w : {&kSphere, &kBox, &kTriangles}) {
        if (r->Is(1, w->word)) shape = w;
    }
    if (!shape) {
        failShort(load, "empty collision node - M3DloadColNode");
        return Shaped::Failed;
    }
    for (;;) {
        if (!r->ReadNonEmpty()) {
            load.ReportEnd(*r, shape->endLong, "", shape->endShort);
            return Shaped::Failed;
        }
        if (r->count != shape->tokens) break;
        if (shape == &kSphere) {
            v->shape = kCollSphere;
            v->centre = triple(r, 1, scale);
            v->radius = M3DtokenLength(r->Token(4), scale);
        } else if (shape == &kBox) {
            v->shape = kCollObb;
            v->centre = triple(r, 1, scale);
            for (int i = 0; i < 3; i++) v->halfAxes[i] = triple(r, 4 + 3 * i, scale);
        }
    }
    if (!single(r, "(")) return Shaped::Done;
    if (!r->ReadNonEmpty()) {
        load.ReportEnd(*r, kRecEnd, "", kRecEndShort);
        return Shaped::Failed;
    }
    return Shaped::OpensChildren;
}

CollisionNode* newVolume(M3dLoad& load) {
    return new (std::nothrow) CollisionNode(load.session, kCollGroup);
}

// Reads the tree whose top volume the current line starts into `top`. The
// volumes whose children are open wait in a list, innermost last, as the
// node blocks do: the depth costs heap, not the machine's stack. Each volume
// hangs in its place as soon as it is made, so that the caller drops what
// was read of a tree that fails by deleting its top.
int readTree(M3dLoad& load, M3dLineReader* r, float scale, CollisionNode* top) {
    std::vector<CollisionNode*> open;
    CollisionNode* v = top;
    for (;;) {
        const Shaped shaped = shapeVolume(load, r, v, scale);
        if (shaped == Shaped::Failed) return -1;
        CollisionNode* child = nullptr;
        if (shaped == Shaped::OpensChildren) {
            child = newVolume(load);
            if (!child) return -1;
            v->firstVolume = child;
            try {
                open.push_back(v);
            } catch (const std::bad_alloc&) {
                return -1;
            }
        }
        // A volume read in full closes the volumes whose last child it is.
        while (!child) {
            if (open.empty()) return 0;
            CollisionNode* above = open.back();
            if (v == above->firstVolume && single(r, "|")) {
                if (!r->ReadNonEmpty()) {
                    load.ReportEnd(*r, kRecEnd, "", kRecEndShort);
                    return -1;
                }
                child = newVolume(load);
                if (!child) return -1;
                above->secondVolume = child;
                break;
            }
            if (!single(r, ")")) {
                load.Report(") expected - M3DloadCollRec\n", "", ") expected ");
                return -1;
            }
            if (!r->ReadNonEmpty()) {
                load.ReportEnd(*r, kRecEnd, "", kRecEndShort);
                return -1;
            }
            open.pop_back();
            v = above;
        }
        v = child;
    }
}

// A new tree read from the current line; null after a failure (what was
// read of it is dropped).
CollisionNode* readVolume(M3dLoad& load, M3dLineReader* r, float scale, int* result) {
    CollisionNode* top = newVolume(load);
    *result = top ? readTree(load, r, scale, top) : -1;
    if (*result == 0) return top;
    delete top;
    return nullptr;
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
    coll->firstVolume = readVolume(load, r, scale, &result);
    if (result != 0) return -1;
    if (single(r, "|")) {
        if (!r->ReadNonEmpty()) {
            load.ReportEnd(*r, kCollEnd, fatherName, kRecEndShort);
            return -1;
        }
        coll->secondVolume = readVolume(load, r, scale, &result);
        if (result != 0) return -1;
    }
    if (ownShape) takeOwnShape(coll);
    // The closing report names the father.
    *open = M3dOpenNode{coll, "} expected - M3DloadColl in BaseNode : %s\n",
                        "} expected - M3DloadColl", father};
    return 0;
}
