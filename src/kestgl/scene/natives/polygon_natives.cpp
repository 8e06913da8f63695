/*
 * Reads, replaces, offsets and blends the first texture coordinate set of a topology's faces,
 * exchanging it with scripts as lists of [material corners] tuples. Integer and float natives
 * share one body per operation, and a flag picks the conversion. The writers take their arguments,
 * put the answer 0 in place, then let walkFaces pair faces with list elements in order while a
 * callback reads each polygon into four slots. The lister goes the other way and builds the nested
 * list on the machine's stack. Materials and vertex indices are answered by the lister but ignored
 * by the writers.
 */
#include "scene/natives/polygon_natives.h"

#include "host/native_table.h"
#include "host/script_lists.h"
#include "host/units.h"
#include "scene/face.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene/natives/topology_args.h"

using tark::FloatOf;
using tark::FloatValue;
using tark::IntOf;
using tark::IntValue;

namespace {

// A corner slot's u before it is filled; a corner given that u stays as it is.
constexpr float kUnfilled = -100.0f;

// One corner as read from a script. A present corner counts for the polygon's shape, while Filled
// also wants a u other than kUnfilled, so a corner can make a polygon four-sided and still leave
// its coordinates alone. Only u is tested: a v of -100 beside another u is stored like any number.
struct Slot {
    bool present = false;  // the corner tuple was there
    float u = kUnfilled;
    float v = kUnfilled;
    bool Filled() const { return present && u != kUnfilled; }
};

// The first four corners of a polygon [material corners], u and v
// converted. False for a nil polygon or one of another shape: its face is
// left alone.
bool readPolygon(Machine* m, Word polygon, bool floats, Slot slots[4]) {
    BlockHandle p;
    if (!tupleArg(m, polygon, 2, &p)) return false;
    ScriptListWalk corners(m, field(m, p, 1));
    Word corner;
    // Corners past the fourth are not read. A list that ends early leaves the remaining slots
    // absent, and the polygon is still accepted.
    for (int k = 0; k < 4 && corners.Next(&corner); k++) {
        BlockHandle c;
        // A malformed corner leaves its slot absent but uses up its position, so the corners after
        // it keep their index.
        if (!tupleArg(m, corner, 3, &c)) continue;
        const Word u = field(m, c, 1), v = field(m, c, 2);
        slots[k].present = true;
        slots[k].u = floats ? FloatOf(u) : texCoordToEngine(IntOf(u));
        slots[k].v = floats ? FloatOf(v) : texCoordToEngine(IntOf(v));
    }
    return true;
}

enum class Apply { Set, Delta };

// Gives the face's corners 0, 1, 2 the slots named by `from`, each only
// when filled, and regroups its first set.
void applySlots(Face& face, const Slot slots[4], const int from[3], Apply how) {
    for (int k = 0; k < 3; k++) {
        const Slot& s = slots[from[k]];
        // This holds for deltas too: an offset whose u equals kUnfilled is skipped, not added.
        if (!s.Filled()) continue;
        if (how == Apply::Set) {
            face.uv1[k].SetCoord(s.u, s.v);
        } else {
            face.uv1[k].SetCoord(face.uv1[k].u + s.u, face.uv1[k].v + s.v);
        }
    }
    face.UpdateInside1();
}

// A quad is split along the diagonal from corner 0 to corner 2. In its second face, corner 1 takes
// slot 2 and corner 2 takes slot 3.
constexpr int kFirstTriangle[3] = {0, 1, 2};
constexpr int kSecondTriangle[3] = {0, 2, 3};

// The walk shared by the set, delta and morph natives: `next` yields the
// next polygon's slots (false at the end of a list) and tells whether the
// polygon changes its face. A four-corner polygon covers two faces.
template <class Next>
void walkFaces(Session* session, Topology* t, Apply how, Next next) {
    const int n = t->UsableFaceCount();
    // Kept outside the loop because a quad's second face reads the slots one round after they were
    // filled.
    Slot slots[4];
    bool pendingQuad = false;
    bool listEnded = false;
    for (int i = 0; i < n; i++) {
        Face& face = t->faces[i];
        // This face is the second half of the quad read in the last round, so it takes no element
        // from the list.
        if (pendingQuad) {
            pendingQuad = false;
            applySlots(face, slots, kSecondTriangle, how);
            continue;
        }
        bool changes = false;
        // Without this reset a triangle would inherit slot 3 from an earlier quad and claim the
        // next face as well.
        for (Slot& s : slots) s = Slot();
        if (!next(slots, &changes)) {
            listEnded = true;
            break;
        }
        // A polygon that changes nothing still uses up one face, so the polygons after it stay in
        // step.
        if (!changes) continue;
        // With four faces, the polygons quad, triangle, quad cover faces 0 and 1, then 2, then 3.
        // The last quad's second half has no face left and is dropped.
        pendingQuad = slots[3].present;
        applySlots(face, slots, kFirstTriangle, how);
    }
    // The edit is marked even when no face changed. kEditGeometry is added only when a list runs
    // out before the faces do: with three triangles for three faces the loop ends first and the
    // flag stays off.
    markEdited(session, t,
               kEditGroups | kEditNotStatic | kEditSession | (listEnded ? kEditGeometry : 0u));
}

// Takes (session, handle, ...) and answers 0 in the session's place.
Topology* takePolygonArgs(Machine* m, Word* args, int count, SessionArg* s) {
    // The words are taken before anything is checked, so a caller may look at the later ones even
    // when the result is null.
    takeArgs(m, args, count);
    if (!sessionArg(m, args[0], s)) return nullptr;
    return topologyOrMeshArg(m, *s, args[1]);
}

int changePolygons(Machine* m, bool floats, Apply how) {
    Word args[3];
    SessionArg s;
    Topology* t = takePolygonArgs(m, args, 3, &s);
    if (!t || args[2] == NIL_VALUE) return answerNil(m);
    // Nothing after this point refuses the call: malformed polygons, or fewer polygons than faces,
    // still answer 0.
    answerInt(m, 0);
    ScriptListWalk list(m, args[2]);
    walkFaces(s.session, t, how, [&](Slot slots[4], bool* changes) {
        Word polygon;
        if (!list.Next(&polygon)) return false;
        *changes = readPolygon(m, polygon, floats, slots);
        return true;
    });
    return 0;
}

// Blends two polygon lists as first * f + second * (1 - f), so a factor of 1 gives the first list
// and 0 the second. With f = 0.25, u values of 0.8 and 0.4 give 0.2 + 0.3 = 0.5. The factor is not
// clamped here.
int morphPolygons(Machine* m, bool floats) {
    Word args[5];
    SessionArg s;
    Topology* t = takePolygonArgs(m, args, 5, &s);
    float f = 0.0f;
    bool factorOk = false;
    // The float form refuses only nil, the integer form also -1 and references. The word is
    // converted either way, but f is used only once the check has passed.
    if (floats) {
        factorOk = args[4] != NIL_VALUE;
        f = FloatOf(args[4]);
    } else {
        factorOk = !tark::IsNilOrMinusOne(args[4]) && !tark::IsRef(args[4]);
        f = fixedToEngine(IntOf(args[4]));
    }
    if (!t || args[2] == NIL_VALUE || args[3] == NIL_VALUE || !factorOk) return answerNil(m);
    answerInt(m, 0);
    ScriptListWalk first(m, args[2]), second(m, args[3]);
    const double t1 = f, t2 = 1.0 - static_cast<double>(f);
    walkFaces(s.session, t, Apply::Set, [&](Slot slots[4], bool* changes) {
        Word a, b;
        // Both lists advance together; either ending ends the walk.
        if (!first.Next(&a) || !second.Next(&b)) return false;
        Slot sa[4], sb[4];
        *changes = readPolygon(m, a, floats, sa) && readPolygon(m, b, floats, sb);
        if (!*changes) return true;
        for (int k = 0; k < 4; k++) {
            // A corner missing from either polygon stays absent, so a quad blended with a triangle
            // covers one face, not two.
            if (!sa[k].present || !sb[k].present) continue;
            slots[k].present = true;
            slots[k].u = static_cast<float>(sa[k].u * t1 + sb[k].u * t2);
            slots[k].v = static_cast<float>(sa[k].v * t1 + sb[k].v * t2);
        }
        return true;
    });
    return 0;
}

int listPolygons(Machine* m, bool floats) {
    Word args[2];
    takeAllArgs(m, args, 2);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return pushAnswer(m, NIL_VALUE);
    const Topology* t = topologyOrMeshArg(m, s, args[1]);
    // A topology without usable faces answers nil, not an empty list.
    if (!t || t->UsableFaceCount() == 0) return pushAnswer(m, NIL_VALUE);
    const int n = t->UsableFaceCount();
    // The S3d stays on top, keeping the material table reachable.
    StackWork stack(m);
    int status = stack.Push(s.value);
    // Each round builds one polygon from the inside out: three words per corner, three corners to
    // a list, then the pair with the material. Once status is non-zero, each later step is
    // skipped. A quad that was set over two faces comes back as two triangles.
    for (int i = 0; status == 0 && i < n; i++) {
        const Face& face = t->faces[i];
        status = stack.Push(handleWordOf(m, s.materials, face.material));
        for (int k = 0; status == 0 && k < 3; k++) {
            const KUV& uv = face.uv1[k];
            status = stack.Push(IntValue(face.indices[k]));
            if (status == 0) {
                status =
                    stack.Push(floats ? FloatValue(uv.u) : scriptIntWord(texCoordToScript(uv.u)));
            }
            if (status == 0) {
                status =
                    stack.Push(floats ? FloatValue(uv.v) : scriptIntWord(texCoordToScript(uv.v)));
            }
            if (status == 0) status = stack.MakeTuple(3);
        }
        if (status == 0) status = stack.MakeList(3);
        if (status == 0) status = stack.MakeTuple(2);
        if (status == 0) {
            // The polygon goes below the S3d.
            auto& h = Host();
            const Word polygon = h.HostGetStack(m, 0);
            h.HostSetStack(m, 0, h.HostGetStack(m, 1));
            h.HostSetStack(m, 1, polygon);
        }
    }
    if (status != 0) return stack.FailPushed(status);
    // With the S3d gone, the n polygons lie together on top in face order, as MakeList needs them.
    stack.Pop();
    status = stack.MakeList(n);
    return status == 0 ? 0 : stack.FailPushed(status);
}

}  // namespace

int M3listOfPolygons(Machine* m) { return listPolygons(m, false); }
int M3listOfPolygonsF(Machine* m) { return listPolygons(m, true); }
int M3setPolygons(Machine* m) { return changePolygons(m, false, Apply::Set); }
int M3setPolygonsF(Machine* m) { return changePolygons(m, true, Apply::Set); }
int M3deltaPolygons(Machine* m) { return changePolygons(m, false, Apply::Delta); }
int M3deltaPolygonsF(Machine* m) { return changePolygons(m, true, Apply::Delta); }
int M3morphPolygons(Machine* m) { return morphPolygons(m, false); }
int M3morphPolygonsF(Machine* m) { return morphPolygons(m, true); }

namespace {

// The count in each row has to agree with the number of words its body takes: 2 for listing, 3 for
// set and delta, 5 for morph.
const NativeRow kPolygonNativeRows[] = {
    native("M3listOfPolygons", M3listOfPolygons, 2, "fun [S3d H3d] [[HMat3d [[I I I] r1]] r1]"),
    native("M3listOfPolygonsF", M3listOfPolygonsF, 2, "fun [S3d H3d] [[HMat3d [[I F F] r1]] r1]"),
    native("M3setPolygons", M3setPolygons, 3, "fun [S3d H3d [[HMat3d [[I I I] r1]] r1]] I"),
    native("M3setPolygonsF", M3setPolygonsF, 3, "fun [S3d H3d [[HMat3d [[I F F] r1]] r1]] I"),
    native("M3deltaPolygons", M3deltaPolygons, 3, "fun [S3d H3d [[HMat3d [[I I I] r1]] r1]] I"),
    native("M3deltaPolygonsF", M3deltaPolygonsF, 3, "fun [S3d H3d [[HMat3d [[I F F] r1]] r1]] I"),
    native("M3morphPolygons", M3morphPolygons, 5,
           "fun [S3d H3d [[HMat3d [[I I I] r1]] r1] [[HMat3d [[I I I] r1]] r1] I] I"),
    native("M3morphPolygonsF", M3morphPolygonsF, 5,
           "fun [S3d H3d [[HMat3d [[I F F] r1]] r1] [[HMat3d [[I F F] r1]] r1] F] I"),
};

}  // namespace

NativeRows polygonNativeRows() { return kPolygonNativeRows; }
