/*
 * Turns a topology's faces into a script list and applies such lists back to the faces' first
 * texture set. The set, delta and morph natives share walkFaces, which steps through the faces in
 * order and asks a callback for the next polygon's four corner slots. The callback reads one list,
 * or blends two, and applySlots then writes the slots to the face. Once the walk is over the
 * topology is marked as edited. Listing works the other way, pushing words and closing them into
 * nested tuples from the tail.
 */
#include "host/native_table.h"
#include "host/script_lists.h"
#include "host/units.h"
#include "scene/face.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene_natives/engine_rows.h"
#include "scene_natives/topology_args.h"

using tark::IntValue;

namespace {

// A corner slot's u before it is filled; a corner given that u stays as it is.
constexpr float kUnfilled = -100.0f;

// One corner as read from a script polygon, kept apart from the face so that a corner without
// values can leave the face's own in place.
struct Slot {
    bool present = false;  // the corner tuple was there
    float u = kUnfilled;
    float v = kUnfilled;
    // Only u is compared with the marker: a corner with u -100 and v 0.5 changes neither
    // coordinate. This holds for deltas as well as for set values.
    bool Filled() const { return present && u != kUnfilled; }
};

// The first four corners of a polygon [material corners], u and v
// converted. False for a nil polygon or one of another shape: its face is
// left alone.
bool readPolygon(Machine* m, Word polygon, bool floats, Slot slots[4]) {
    Word p[2];
    // The material in p[0] is not read, so a list cannot change a face's material.
    if (!checkTupleAtLeast(m, polygon, 2, p)) return false;
    ScriptListWalk corners(m, p[1]);
    Word corner;
    // The count is tested before Next, so a fifth corner is never fetched.
    for (int k = 0; k < 4 && corners.Next(&corner); k++) {
        Word c[3];
        // A malformed corner still uses up its position. If the second of three is bad, slots 0
        // and 2 are filled and the face's corner 1 keeps its values.
        if (!checkTupleAtLeast(m, corner, 3, c)) continue;
        slots[k].present = true;
        // The vertex index in c[0] is ignored: corners are matched by position in the list.
        slots[k].u = floats ? rawFloat(c[1]) : texCoordToEngine(rawInt(c[1]));
        slots[k].v = floats ? rawFloat(c[2]) : texCoordToEngine(rawInt(c[2]));
    }
    return true;
}

// Set replaces a corner's coordinates; Delta adds to them, so 0.25 with a delta of 0.5 becomes
// 0.75.
enum class Apply { Set, Delta };

// Gives the face's corners 0, 1, 2 the slots named by `from`, each only
// when filled, and regroups its first set.
void applySlots(Face& face, const Slot slots[4], const int from[3], Apply how) {
    for (int k = 0; k < 3; k++) {
        // k is the face's corner and from[k] the polygon's: for the second triangle, corner 1
        // takes slot 2 and corner 2 takes slot 3.
        const Slot& s = slots[from[k]];
        if (!s.Filled()) continue;
        if (how == Apply::Set) {
            face.uv1[k].SetCoord(s.u, s.v);
        } else {
            face.uv1[k].SetCoord(face.uv1[k].u + s.u, face.uv1[k].v + s.v);
        }
    }
    face.UpdateInside1();
}

// A quad is split along its diagonal from corner 0 to corner 2, so the two triangles share those
// two slots.
constexpr int kFirstTriangle[3] = {0, 1, 2};
constexpr int kSecondTriangle[3] = {0, 2, 3};

// The walk shared by the set, delta and morph natives: `next` yields the
// next polygon's slots (false at the end of a list) and tells whether the
// polygon changes its face. A four-corner polygon covers two faces.
template <class Next>
void walkFaces(Session* session, Topology* t, Apply how, Next next) {
    const int n = t->UsableFaceCount();
    // Declared outside the loop because the second face of a quad reuses what was read for the
    // first.
    Slot slots[4];
    bool pendingQuad = false;
    bool listEnded = false;
    for (int i = 0; i < n; i++) {
        Face& face = t->faces[i];
        // The second half of a quad takes a face without asking for a polygon. With three faces
        // and the list quad, triangle, the quad covers faces 0 and 1 and the triangle face 2.
        if (pendingQuad) {
            pendingQuad = false;
            applySlots(face, slots, kSecondTriangle, how);
            continue;
        }
        bool changes = false;
        for (Slot& s : slots) s = Slot();
        // The end is noticed only when a face is left over to ask for. A list that covers the
        // faces exactly, or runs past them, leaves listEnded false.
        if (!next(slots, &changes)) {
            listEnded = true;
            break;
        }
        // An unreadable polygon passes over one face only, since it has no fourth corner to claim
        // another.
        if (!changes) continue;
        // Presence alone decides this: a fourth corner whose u is the unfilled marker still makes
        // the polygon cover two faces.
        pendingQuad = slots[3].present;
        applySlots(face, slots, kFirstTriangle, how);
    }
    // Reached however the loop ended, so the topology is marked even when no corner changed. A
    // list that ran out early adds the geometry flag.
    markEdited(session, t,
               kEditGroups | kEditNotStatic | kEditSession | (listEnded ? kEditGeometry : 0u));
}

// The topology of (session, handle, ...), or a mesh's active topology.
Topology* polygonTarget(const NativeArgs& a, SessionArg* s) {
    *s = a.object(0, kSessions);
    return a.object(1, topologiesOrMeshesOf(*s));
}

// Arguments are checked before the first face is touched, so a refused call changes nothing.
int changePolygons(NativeArgs& a, bool floats, Apply how) {
    SessionArg s;
    Topology* t = polygonTarget(a, &s);
    if (!t || a.isNil(2)) return a.refuse();
    ScriptListWalk list = a.list(2);
    walkFaces(s.session, t, how, [&](Slot slots[4], bool* changes) {
        Word polygon;
        // The return value ends the walk, while `changes` only tells whether this face is written;
        // a nil polygon in the middle must not stop the ones after it.
        if (!list.Next(&polygon)) return false;
        *changes = readPolygon(a.machine(), polygon, floats, slots);
        return true;
    });
    return a.answerInt(0);
}

int morphPolygons(NativeArgs& a, bool floats) {
    SessionArg s;
    Topology* t = polygonTarget(a, &s);
    // The float factor is tested for nil only; an integer -1 reads as nil.
    float f = 0.0f;
    bool factorOk = false;
    if (floats) {
        factorOk = !a.isNil(4);
        f = a.rawFloat(4);
    } else {
        std::int32_t v = 0;
        // Only the yes or no of this check is used; the factor itself is converted from the raw
        // word below.
        factorOk = a.checkIntNotMinusOne(4, &v);
        f = fixedToEngine(a.rawInt(4));
    }
    if (!t || a.isNil(2) || a.isNil(3) || !factorOk) return a.refuse();
    ScriptListWalk first = a.list(2), second = a.list(3);
    // The first list is weighted by the factor and the second by the remainder. A fixed factor of
    // 16384 gives 0.25 and 0.75, so u values of 1.0 and 0.2 blend to 0.4. The factor is not
    // clamped: 2.0 weights the lists 2 and -1 and goes beyond the first.
    const double t1 = f, t2 = 1.0 - static_cast<double>(f);
    walkFaces(s.session, t, Apply::Set, [&](Slot slots[4], bool* changes) {
        Word pa, pb;
        // Both lists advance together; either ending ends the walk.
        if (!first.Next(&pa) || !second.Next(&pb)) return false;
        Slot sa[4], sb[4];
        *changes =
            readPolygon(a.machine(), pa, floats, sa) && readPolygon(a.machine(), pb, floats, sb);
        // Both polygons must be readable; otherwise the face keeps its coordinates and the walk
        // goes on with the next pair.
        if (!*changes) return true;
        for (int k = 0; k < 4; k++) {
            // A corner has to be in both polygons. When only one of them has a fourth, slot 3
            // stays absent and the pair covers a single face.
            if (!sa[k].present || !sb[k].present) continue;
            slots[k].present = true;
            slots[k].u = static_cast<float>(sa[k].u * t1 + sb[k].u * t2);
            slots[k].v = static_cast<float>(sa[k].v * t1 + sb[k].v * t2);
        }
        return true;
    });
    return a.answerInt(0);
}

// Reads the faces without marking the topology as edited. A topology with no faces is refused like
// a bad handle.
int listPolygons(NativeArgs& a, bool floats) {
    const SessionArg s = a.object(0, kSessions);
    const Topology* t = a.object(1, topologiesOrMeshesOf(s));
    if (!t || t->UsableFaceCount() == 0) return a.refuse();
    const int n = t->UsableFaceCount();
    // The S3d stays on the stack, keeping the material table reachable.
    if (const int status = a.hold(s.value)) return status;
    // [material [[index u v] r1]] per face, each corners list of three.
    TupleAnswer list(a.machine());
    // Each pass leaves one finished polygon on the stack; they are linked into a list only after
    // the last face.
    for (int i = 0; i < n; i++) {
        const Face& face = t->faces[i];
        list.Add(handleWordOf(a.machine(), s.materials, face.material));
        for (int k = 0; k < 3; k++) {
            list.Add(IntValue(face.indices[k]));
            list.Add(texCoordWord(face.uv1[k].u, floats));
            list.Add(texCoordWord(face.uv1[k].v, floats));
            list.Close(3);
        }
        // The stack now holds material, c0, c1, c2, nil. Three closes of two link the corners from
        // the tail, [c2 nil], then [c1 ...], then [c0 ...], and the fourth pairs the material with
        // that list.
        list.Add(NIL_VALUE);
        for (int k = 0; k < 3; k++) list.Close(2);
        list.Close(2);
    }
    list.Add(NIL_VALUE);
    // The same linking for the outer list: with two faces the stack is p0, p1, nil, and two closes
    // give [p0 [p1 nil]]. The number of closes must equal the number of polygons pushed.
    for (int i = 0; i < n; i++) list.Close(2);
    return a.answer(list);
}

// The natives ending in F pass true for `floats` and exchange u and v as floats; the others use
// integers. Everything else is shared.
int M3listOfPolygons(NativeArgs& a) { return listPolygons(a, false); }
int M3listOfPolygonsF(NativeArgs& a) { return listPolygons(a, true); }
int M3setPolygons(NativeArgs& a) { return changePolygons(a, false, Apply::Set); }
int M3setPolygonsF(NativeArgs& a) { return changePolygons(a, true, Apply::Set); }
int M3deltaPolygons(NativeArgs& a) { return changePolygons(a, false, Apply::Delta); }
int M3deltaPolygonsF(NativeArgs& a) { return changePolygons(a, true, Apply::Delta); }
int M3morphPolygons(NativeArgs& a) { return morphPolygons(a, false); }
int M3morphPolygonsF(NativeArgs& a) { return morphPolygons(a, true); }

// The two listing natives are marked Pushed because they build their answer on the script stack;
// the others answer a plain integer.
const NativeRow kPolygonNativeRows[] = {
    native<M3listOfPolygons, 2, AnswerForm::Pushed>(
        "M3listOfPolygons", "fun [S3d H3d] [[HMat3d [[I I I] r1]] r1]",
        "Answers a topology's (or a mesh's topology's) faces in order as a list of polygons "
        "[material corners], the corners a list of three [vertex index, u, v] with the first set "
        "of texture coordinates, 255 = 1.0. Nil for a topology without faces."),
    native<M3listOfPolygonsF, 2, AnswerForm::Pushed>(
        "M3listOfPolygonsF", "fun [S3d H3d] [[HMat3d [[I F F] r1]] r1]",
        "Answers a topology's (or a mesh's topology's) faces as a list of polygons [material "
        "corners], each corner [vertex index, u, v] with u and v as floats (1.0 is a texture's "
        "width). Nil for a topology without faces."),
    native<M3setPolygons, 3>(
        "M3setPolygons", "fun [S3d H3d [[HMat3d [[I I I] r1]] r1]] I",
        "Sets the first texture coordinate set of a topology's (or a mesh's topology's) faces, in "
        "order, from a list such as M3listOfPolygons answers; only u and v are read. A polygon "
        "with a fourth corner covers two faces (corners 0 1 2, then 0 2 3); a nil polygon skips "
        "its face and a missing corner keeps its values. Answers 0."),
    native<M3setPolygonsF, 3>(
        "M3setPolygonsF", "fun [S3d H3d [[HMat3d [[I F F] r1]] r1]] I",
        "M3setPolygons with float u and v: sets the faces' first texture sets, in order, from a "
        "list of polygons; a corner whose u is -100.0 keeps its values. Answers 0."),
    native<M3deltaPolygons, 3>("M3deltaPolygons", "fun [S3d H3d [[HMat3d [[I I I] r1]] r1]] I",
                               "Adds the u and v of a list of polygons (as M3setPolygons reads it, "
                               "255 = 1.0) to the first texture coordinate set of the topology's "
                               "faces, in order: scrolls a texture. Answers 0."),
    native<M3deltaPolygonsF, 3>("M3deltaPolygonsF", "fun [S3d H3d [[HMat3d [[I F F] r1]] r1]] I",
                                "Adds the float u and v of a list of polygons to the first texture "
                                "coordinate set of the topology's faces, in order. Answers 0."),
    native<M3morphPolygons, 5>(
        "M3morphPolygons",
        "fun [S3d H3d [[HMat3d [[I I I] r1]] r1] [[HMat3d [[I I I] r1]] r1] I] I",
        "Sets the first texture coordinate set of the topology's faces to a blend of two polygon "
        "lists by the factor in 65536ths: 65536 gives the first list, 0 the second (the reverse of "
        "M3morphVertices). Answers 0; nil for a factor of -1, which reads as nil."),
    native<M3morphPolygonsF, 5>(
        "M3morphPolygonsF",
        "fun [S3d H3d [[HMat3d [[I F F] r1]] r1] [[HMat3d [[I F F] r1]] r1] F] I",
        "Sets the first texture coordinate set of the topology's faces to a blend of two float "
        "polygon lists: factor 1.0 gives the first list, 0.0 the second. Answers 0."),
};

}  // namespace

NativeRows polygonNativeRows() { return kPolygonNativeRows; }
