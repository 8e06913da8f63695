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
KVector3 triple(M3dLoad& load, const M3dLineReader* r, int i, float scale) {
    return KVector3(load.Length(r->Token(i), scale), load.Length(r->Token(i + 1), scale),
                    -load.Length(r->Token(i + 2), scale));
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
            v->centre = triple(load, r, 1, scale);
            v->radius = load.Length(r->Token(4), scale);
        } else if (shape == &kBox) {
            v->shape = kCollObb;
            v->centre = triple(load, r, 1, scale);
            for (int i = 0; i < 3; i++) v->halfAxes[i] = triple(load, r, 4 + 3 * i, scale);
        }
        if (load.NumberRefused()) return Shaped::Failed;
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

// What a failing read leaves of a tree: the volume whose own lines failed
// goes, and so does every group that is left without children, which
// would touch whatever it met; `open` holds the volumes whose children were
// open, innermost last. True when `top` itself went.
bool dropRefused(std::vector<CollisionNode*>& open, CollisionNode* top, CollisionNode* refused) {
    CollisionNode* gone = refused;
    for (;;) {
        if (gone == top) {
            delete top;
            return true;
        }
        CollisionNode* above = open.back();
        if (gone) {
            (above->firstVolume == gone ? above->firstVolume : above->secondVolume) = nullptr;
            delete gone;
        }
        if (above->firstVolume || above->secondVolume || above->shape != kCollGroup) return false;
        // A second child without a first never stays: the first leads.
        open.pop_back();
        gone = above;
    }
}

// Reads the tree whose top volume the current line starts into `top`. The
// volumes whose children are open wait in a list, innermost last, as the
// node blocks do: the depth costs heap, not the machine's stack. Each volume
// hangs in its place as soon as it is made. After a failure what was read
// before the failing line stays (dropRefused); *gone tells when nothing of
// the tree does.
int readTree(M3dLoad& load, M3dLineReader* r, float scale, CollisionNode* top, bool* gone) {
    std::vector<CollisionNode*> open;
    CollisionNode* v = top;
    // A failure of the volume v's own lines, or of what follows a volume.
    auto fail = [&](CollisionNode* refused) {
        *gone = dropRefused(open, top, refused);
        return -1;
    };
    for (;;) {
        const Shaped shaped = shapeVolume(load, r, v, scale);
        if (shaped == Shaped::Failed) return fail(v);
        CollisionNode* child = nullptr;
        if (shaped == Shaped::OpensChildren) {
            try {
                open.push_back(v);
            } catch (const std::bad_alloc&) {
                return fail(v);
            }
            child = newVolume(load);
            if (!child) return fail(nullptr);
            v->firstVolume = child;
        }
        // A volume read in full closes the volumes whose last child it is.
        while (!child) {
            if (open.empty()) return 0;
            CollisionNode* above = open.back();
            if (v == above->firstVolume && single(r, "|")) {
                if (!r->ReadNonEmpty()) {
                    load.ReportEnd(*r, kRecEnd, "", kRecEndShort);
                    return fail(nullptr);
                }
                child = newVolume(load);
                if (!child) return fail(nullptr);
                above->secondVolume = child;
                break;
            }
            if (!single(r, ")")) {
                load.Report(") expected - M3DloadCollRec\n", "", ") expected ");
                return fail(nullptr);
            }
            if (!r->ReadNonEmpty()) {
                load.ReportEnd(*r, kRecEnd, "", kRecEndShort);
                return fail(nullptr);
            }
            open.pop_back();
            v = above;
        }
        v = child;
    }
}

// A new tree read from the current line; null when nothing of it stays.
CollisionNode* readVolume(M3dLoad& load, M3dLineReader* r, float scale, int* result) {
    CollisionNode* top = newVolume(load);
    if (!top) {
        *result = -1;
        return nullptr;
    }
    bool gone = false;
    *result = readTree(load, r, scale, top, &gone);
    return gone ? nullptr : top;
}

// The "coll" header: position, angles and scale, without ranges; false
// when it holds a number no float holds.
bool readHeader(M3dLoad& load, const M3dLineReader* r, SceneNode* node, float scale) {
    NodeTransform& t = node->transform;
    t.m3dScale = scale;
    t.position = triple(load, r, 1, scale);
    t.angles.x = load.Read(r->Token(5), M3dReading::Angle);
    t.angles.y = load.Read(r->Token(4), M3dReading::Angle);
    t.angles.z = load.Read(r->Token(6), M3dReading::Angle);
    if (r->count > 6) t.scale = load.Read(r->Token(7), M3dReading::Hundredths);
    t.dirty = 1;
    return !load.NumberRefused();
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

namespace {

// The node's header and trees; -1 after a failure.
int readCollision(M3dLoad& load, M3dLineReader* r, CollisionNode* coll, const char* fatherName,
                  float scale) {
    if (!r->ReadNonEmpty()) {
        load.ReportEnd(*r, kCollEnd, fatherName, "unexpected end of file - M3DloadColl");
        return -1;
    }
    if (r->count < 6) return failShort(load, "position expected - M3DloadColl");
    if (!readHeader(load, r, coll, scale)) return -1;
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
    return 0;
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
    if (readCollision(load, r, coll, fatherName, scale) != 0) {
        // What the trees read before the failing line stays; a node left
        // without a first tree would be a group without children, which
        // touches everything: it goes.
        if (!coll->firstVolume) load.DropNode(coll);
        return -1;
    }
    // The closing report names the father.
    *open = M3dOpenNode{coll, "} expected - M3DloadColl in BaseNode : %s\n",
                        "} expected - M3DloadColl", father};
    return 0;
}
