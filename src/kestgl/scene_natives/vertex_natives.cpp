/*
 * Adds, reads, moves and blends the vertices of topologies for scripts, in an integer and a float
 * form. Each script native is a one-line wrapper that passes a floats flag, and sometimes a
 * Change, to a shared body. Positions mostly enter through positionArg and leave through
 * positionWords, which convert between script and engine coordinates; the list morph blends raw
 * script numbers and converts afterwards. The bodies check their arguments before they touch a
 * vertex, and those that move vertices finish with markEdited, while adding one only updates the
 * topology's own count and dirty flag. The list forms pair entry i with vertex i.
 */
#include <new>

#include "handles/vector_units.h"
#include "host/native_table.h"
#include "host/script_lists.h"
#include "host/units.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene_natives/engine_rows.h"
#include "scene_natives/topology_args.h"

using tark::FloatValue;

namespace {

// Script positions are hundredths with z reversed, as integers or floats,
// in the first three fields of a tuple.
template <class Vector>
bool positionIn(Machine* m, Word w, KVector3* out) {
    Vector v;
    // On failure *out keeps whatever it held, so callers must not read it unless the answer is
    // true.
    if (!checkVectorAtLeast(m, w, &v)) return false;
    *out = vectorToEngine(v);
    return true;
}
// Turns the run-time flag into the template choice, which lets one body serve both the integer and
// the float native.
bool positionArg(Machine* m, Word w, bool floats, KVector3* out) {
    return floats ? positionIn<ScriptVectorF>(m, w, out) : positionIn<ScriptVector>(m, w, out);
}

// The way back from positionArg: undoes the script scaling and z reversal and packs each
// coordinate as a float or integer word. The caller provides room for three words.
void positionWords(const KVector3& p, bool floats, Word out[3]) {
    if (floats) {
        const ScriptVectorF v = vectorFToScript(p);
        out[0] = FloatValue(v.x);
        out[1] = FloatValue(v.y);
        out[2] = FloatValue(v.z);
    } else {
        const ScriptVector v = vectorToScript(p);
        out[0] = scriptIntWord(v.x);
        out[1] = scriptIntWord(v.y);
        out[2] = scriptIntWord(v.z);
    }
}

// The morph factor: 65536ths (an integer -1 reads as nil) or a float (nil
// only refused).
bool factorArg(Word w, bool floats, float* out) {
    // Nil has to be caught before rawFloat, which takes the word as a float without a check of its
    // own here.
    if (floats) {
        if (w == NIL_VALUE) return false;
        *out = rawFloat(w);
        return true;
    }
    // No range is enforced: 32768 gives 0.5, and 131072 gives 2.0, which makes the blend
    // extrapolate past the second position.
    std::int32_t v = 0;
    if (!checkIntNotMinusOne(w, &v)) return false;
    *out = fixedToEngine(v);
    return true;
}

// first · (1 - t) + second · t, in double precision.
float blend(double first, double second, float t) {
    // With first 100, second 200 and t 0.25 this is 75 + 50 = 125. A t of 0 gives the first value
    // and 1 the second; a t of 2 gives -100 + 400 = 300.
    return static_cast<float>(first * (1.0 - static_cast<double>(t)) +
                              second * static_cast<double>(t));
}
KVector3 blend(const KVector3& a, const KVector3& b, float t) {
    return KVector3(blend(a.x, b.x, t), blend(a.y, b.y, t), blend(a.z, b.z, t));
}

// The flags for an edit of a single vertex. The list edits use the same set through markListEdit,
// except that kEditNotStatic depends there on how far the list reached.
const unsigned kEditOne = kEditGeometry | kEditGroups | kEditNotStatic | kEditSession;

// Appends a white vertex with a zero normal; false when the vector cannot grow.
bool appendVertex(Topology* t, const KVector3& position) {
    // The normal is not set below, so its zero comes from Vertex's default construction.
    Vertex v;
    v.position = position;
    v.colour1.SetCoord(1.0f, 1.0f, 1.0f);
    v.colour2.SetCoord(1.0f, 1.0f, 1.0f);
    // When push_back runs out of memory the vector keeps its old contents, and leaving here skips
    // the count below, so the two stay in step.
    try {
        t->vertices.push_back(v);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The topology keeps this count beside the vector's own size, so each append must raise it
    // too. The session is not told of the new vertex; only the topology is marked dirty.
    t->vertexCount++;
    t->geometryDirty = 1;
    return true;
}

int addVertex(NativeArgs& a, bool floats) {
    Topology* t = a.object(1, topologiesOf(a.object(0, kSessions)));
    KVector3 p;
    // The order of the tests matters: the position is read only for a valid topology, and the
    // append comes last, so a bad position adds nothing.
    if (!t || !positionArg(a.machine(), a.word(2), floats, &p) || !appendVertex(t, p))
        return a.refuse();
    // The size is read after the append: a topology that had 5 vertices answers 5.
    return a.answerInt(static_cast<std::int32_t>(t->vertices.size()) - 1);
}

int addVertices(NativeArgs& a, bool floats) {
    Topology* t = a.object(1, topologiesOf(a.object(0, kSessions)));
    if (!t || a.isNil(2)) return a.refuse();
    // Stays 0 when no entry was usable, the same answer as for a first vertex at index 0. With 4
    // vertices already there, the list [p nil q] adds indices 4 and 5 and answers 5.
    std::int32_t last = 0;
    ScriptListWalk walk = a.list(2);
    Word entry;
    while (walk.Next(&entry)) {
        KVector3 p;
        // Entries that are nil or no triple add nothing.
        if (!positionArg(a.machine(), entry, floats, &p)) continue;
        // Vertices added from earlier entries stay in the topology when a later one finds no
        // memory.
        if (!appendVertex(t, p)) return a.answerNil();
        last = static_cast<std::int32_t>(t->vertices.size()) - 1;
    }
    return a.answerInt(last);
}

// Builds the script list by hand as nested pairs. Each position is added as three fields and
// closed into a triple; then a nil tail is added and one pair is closed per vertex, from the end
// forwards. For two vertices the steps give v0 v1 nil, then v0 [v1 nil], then [v0 [v1 nil]].
int listVertices(NativeArgs& a, bool floats) {
    const Topology* t = a.object(1, topologiesOrMeshesOf(a.object(0, kSessions)));
    if (!t) return a.refuse();
    const int n = t->UsableVertexCount();
    TupleAnswer list(a.machine());
    for (int i = 0; i < n; i++) {
        Word w[3];
        positionWords(t->vertices[i].position, floats, w);
        for (Word field : w) list.Add(field);
        list.Close(3);
    }
    list.Add(NIL_VALUE);
    // There must be exactly as many pair closings as triples. Without vertices neither loop runs
    // and the nil alone is the answer, which is the empty list.
    for (int i = 0; i < n; i++) list.Close(2);
    return a.answer(list);
}

// The vertex of (session, handle, index, ...): of a topology, or of a
// mesh's active topology too when meshToo.
Topology* vertexArgs(const NativeArgs& a, bool meshToo, SessionArg* s, int* index) {
    *s = a.object(0, kSessions);
    Topology* t = meshToo ? a.object(1, topologiesOrMeshesOf(*s)) : a.object(1, topologiesOf(*s));
    // The index is checked only for a topology that was found. Callers must test the result before
    // using *index, which may be unset when null comes back.
    return t && checkVertexIndex(*t, a.word(2), index) ? t : nullptr;
}

// Set replaces a position and Delta adds to it. In changeVertex the choice also decides which
// handles are accepted.
enum class Change { Set, Delta };

int changeVertex(NativeArgs& a, bool floats, Change how) {
    SessionArg s;
    int i;
    // Only the Delta form accepts a mesh handle and works on its topology; the Set form refuses
    // one.
    Topology* t = vertexArgs(a, how == Change::Delta, &s, &i);
    KVector3 p;
    if (!t || !positionArg(a.machine(), a.word(3), floats, &p)) return a.refuse();
    if (how == Change::Set) {
        t->vertices[i].position = p;
    } else {
        // The offset was converted like a position. That works because the conversion only scales
        // and reverses z, with no shift of origin.
        t->vertices[i].position += p;
    }
    markEdited(s.session, t, kEditOne);
    return a.answerInt(0);
}

int getVertex(NativeArgs& a, bool floats) {
    SessionArg s;
    int i;
    // Mesh handles are refused here, although listVertices accepts them for the same positions.
    const Topology* t = vertexArgs(a, false, &s, &i);
    if (!t) return a.refuse();
    Word w[3];
    positionWords(t->vertices[i].position, floats, w);
    return a.answerTuple(w, 3);
}

int morphVertex(NativeArgs& a, bool floats) {
    SessionArg s;
    int i;
    Topology* t = vertexArgs(a, true, &s, &i);
    KVector3 pa, pb;
    float f;
    // The chain stops at the first bad argument, so pa, pb and f are all filled in once it is
    // passed; until then they hold nothing usable.
    if (!t || !positionArg(a.machine(), a.word(3), floats, &pa) ||
        !positionArg(a.machine(), a.word(4), floats, &pb) || !factorArg(a.word(5), floats, &f)) {
        return a.refuse();
    }
    // Both positions are already in engine units here, unlike in morphVertices, which blends the
    // script numbers first.
    t->vertices[i].position = blend(pa, pb, f);
    markEdited(s.session, t, kEditOne);
    return a.answerInt(0);
}

// The flags of a list walk: a list that ended before the vertices leaves
// the topology static.
void markListEdit(Session* session, Topology* t, bool reachedEveryVertex) {
    markEdited(
        session, t,
        kEditGeometry | kEditGroups | kEditSession | (reachedEveryVertex ? kEditNotStatic : 0u));
}

int changeVertices(NativeArgs& a, bool floats, Change how) {
    const SessionArg s = a.object(0, kSessions);
    Topology* t = a.object(1, topologiesOrMeshesOf(s));
    // The empty list is nil, so it is refused and the topology is not marked as edited.
    if (!t || a.isNil(2)) return a.refuse();
    const int n = t->UsableVertexCount();
    ScriptListWalk walk = a.list(2);
    int i = 0;
    // i advances on skipped entries too, which keeps entry i paired with vertex i: in [p0 nil p2]
    // the third entry still moves vertex 2. The bound is tested before Next, so entries past the
    // last vertex are not read.
    for (Word entry; i < n && walk.Next(&entry); i++) {
        KVector3 p;
        if (!positionArg(a.machine(), entry, floats, &p)) continue;
        if (how == Change::Set) {
            t->vertices[i].position = p;
        } else {
            t->vertices[i].position += p;
        }
    }
    // With 5 vertices and 3 entries i ends at 3, and kEditNotStatic is left out; with 5 entries or
    // more i ends at 5 and it is included. Skipped entries count as reached.
    markListEdit(s.session, t, i == n);
    return a.answerInt(0);
}

// Integers are blended first and then scaled; so are floats.
template <class Vector>
bool scriptTripleIn(Machine* m, Word w, double out[3]) {
    Vector v;
    if (!checkVectorAtLeast(m, w, &v)) return false;
    // Passing through float rounds large integers: 16777217 becomes 16777216. The numbers stay in
    // script units, with z not yet reversed.
    out[0] = static_cast<float>(v.x);
    out[1] = static_cast<float>(v.y);
    out[2] = static_cast<float>(v.z);
    return true;
}
// Chooses the form as positionArg does, but yields the raw script numbers for blending.
bool scriptTriple(Machine* m, Word w, bool floats, double out[3]) {
    return floats ? scriptTripleIn<ScriptVectorF>(m, w, out)
                  : scriptTripleIn<ScriptVector>(m, w, out);
}

int morphVertices(NativeArgs& a, bool floats) {
    const SessionArg s = a.object(0, kSessions);
    Topology* t = a.object(1, topologiesOrMeshesOf(s));
    float f;
    // Both lists must be non-empty, and the factor comes after them as word 4.
    if (!t || a.isNil(2) || a.isNil(3) || !factorArg(a.word(4), floats, &f)) return a.refuse();
    const int n = t->UsableVertexCount();
    ScriptListWalk first = a.list(2), second = a.list(3);
    int i = 0;
    // Stops at the last vertex or at the end of the shorter list: with 5 vertices and lists of 4
    // and 2 entries, i ends at 2. Both walks advance together, so a bad entry in either list skips
    // that vertex without shifting the later pairs.
    for (Word wa, wb; i < n && first.Next(&wa) && second.Next(&wb); i++) {
        double pa[3], pb[3];
        if (!scriptTriple(a.machine(), wa, floats, pa) ||
            !scriptTriple(a.machine(), wb, floats, pb))
            continue;
        // Blends in script units, then reverses z and scales. For z values 40 and 80 with a factor
        // of 0.25 the blend is 30 + 20 = 50, and -50 is what gets scaled.
        t->vertices[i].position =
            KVector3(scaled(blend(pa[0], pb[0], f), units::kToEngine),
                     scaled(blend(pa[1], pb[1], f), units::kToEngine),
                     scaled(-static_cast<double>(blend(pa[2], pb[2], f)), units::kToEngine));
    }
    // The shorter list decides whether every vertex counts as reached.
    markListEdit(s.session, t, i == n);
    return a.answerInt(0);
}

// The row table takes functions whose sole parameter is NativeArgs, so each script name needs its
// own wrapper to fix the flags. The names ending in F pass true for floats.
int M3topoAddVertex(NativeArgs& a) { return addVertex(a, false); }
int M3topoAddVertexF(NativeArgs& a) { return addVertex(a, true); }
int M3topoAddVertices(NativeArgs& a) { return addVertices(a, false); }
int M3topoAddVerticesF(NativeArgs& a) { return addVertices(a, true); }
int M3listOfVertices(NativeArgs& a) { return listVertices(a, false); }
int M3listOfVerticesF(NativeArgs& a) { return listVertices(a, true); }
int M3topoSetVertex(NativeArgs& a) { return changeVertex(a, false, Change::Set); }
int M3topoSetVertexF(NativeArgs& a) { return changeVertex(a, true, Change::Set); }
int M3topoGetVertex(NativeArgs& a) { return getVertex(a, false); }
int M3topoGetVertexF(NativeArgs& a) { return getVertex(a, true); }
int M3setVertices(NativeArgs& a) { return changeVertices(a, false, Change::Set); }
int M3setVerticesF(NativeArgs& a) { return changeVertices(a, true, Change::Set); }
int M3deltaVertex(NativeArgs& a) { return changeVertex(a, false, Change::Delta); }
int M3deltaVertexF(NativeArgs& a) { return changeVertex(a, true, Change::Delta); }
int M3deltaVertices(NativeArgs& a) { return changeVertices(a, false, Change::Delta); }
int M3deltaVerticesF(NativeArgs& a) { return changeVertices(a, true, Change::Delta); }
int M3morphVertex(NativeArgs& a) { return morphVertex(a, false); }
int M3morphVertexF(NativeArgs& a) { return morphVertex(a, true); }
int M3morphVertices(NativeArgs& a) { return morphVertices(a, false); }
int M3morphVerticesF(NativeArgs& a) { return morphVertices(a, true); }

// The argument count has to cover the highest word the body reads: M3morphVertex takes 6 and reads
// words 0 to 5. An F row must stay bound to its F function, because the flag passed there decides
// whether the words are read as floats, as the type string declares.
const NativeRow kVertexNativeRows[] = {
    native<M3topoAddVertex, 3>(
        "M3topoAddVertex", "fun [S3d H3d [I I I]] I",
        "Adds a vertex at [x y z] to a topology (not a mesh) and answers its index (0 for the "
        "first). A new vertex is white in both colours. The next frame takes it into the "
        "topology's box and normals only after another topology edit of the session (a face "
        "added, say)."),
    native<M3topoAddVertexF, 3>("M3topoAddVertexF", "fun [S3d H3d [F F F]] I",
                                "Adds a vertex at [x y z], floats in hundredths, to a topology "
                                "(not a mesh) and answers its index."),
    native<M3topoAddVertices, 3>(
        "M3topoAddVertices", "fun [S3d H3d [[I I I] r1]] I",
        "Adds one vertex per [x y z] of the list, in order, to a topology (not a mesh) and answers "
        "the index of the last one added; 0 when every entry was nil. Nil for an empty list."),
    native<M3topoAddVerticesF, 3>(
        "M3topoAddVerticesF", "fun [S3d H3d [[F F F] r1]] I",
        "Adds one vertex per [x y z] of the list (floats in hundredths), in order, to a topology "
        "and answers the index of the last one added; 0 when every entry was nil."),
    native<M3listOfVertices, 2, AnswerForm::Pushed>(
        "M3listOfVertices", "fun [S3d H3d] [[I I I] r1]",
        "Answers the positions [x y z] of a topology's (or a mesh's topology's) vertices as a "
        "list, in index order; nil for a topology without vertices."),
    native<M3listOfVerticesF, 2, AnswerForm::Pushed>(
        "M3listOfVerticesF", "fun [S3d H3d] [[F F F] r1]",
        "Answers the positions [x y z] of a topology's (or a mesh's topology's) vertices as a list "
        "of floats in hundredths, in index order; nil without vertices."),
    native<M3topoSetVertex, 4>(
        "M3topoSetVertex", "fun [S3d H3d I [I I I]] I",
        "Takes a topology (not a mesh), the vertex's index and [x y z]: moves the vertex there. "
        "Answers 0. The topology is drawn face by face from then on (see M3meshSetType)."),
    native<M3topoSetVertexF, 4>("M3topoSetVertexF", "fun [S3d H3d I [F F F]] I",
                                "Takes a topology, the vertex's index and [x y z], floats in "
                                "hundredths: moves the vertex there. Answers 0."),
    native<M3topoGetVertex, 3>(
        "M3topoGetVertex", "fun [S3d H3d I] [I I I]",
        "Takes a topology (not a mesh) and the vertex's index: answers its position [x y z]."),
    native<M3topoGetVertexF, 3>("M3topoGetVertexF", "fun [S3d H3d I] [F F F]",
                                "Takes a topology and the vertex's index: answers its position [x "
                                "y z], floats in hundredths."),
    native<M3setVertices, 3, AnswerForm::Pushed>(
        "M3setVertices", "fun [S3d H3d [[I I I] r1]] I",
        "Moves a topology's (or a mesh's topology's) vertices 0, 1, 2... to the positions [x y z] "
        "of the list, in order; a nil entry leaves its vertex, and entries past the last vertex "
        "are ignored. Answers 0."),
    native<M3setVerticesF, 3, AnswerForm::Pushed>(
        "M3setVerticesF", "fun [S3d H3d [[F F F] r1]] I",
        "Moves a topology's (or a mesh's topology's) vertices 0, 1, 2... to the float positions of "
        "the list, in order. Answers 0."),
    native<M3deltaVertex, 4>("M3deltaVertex", "fun [S3d H3d I [I I I]] I",
                             "Takes a topology or a mesh, the vertex's index and an offset [x y "
                             "z]: moves the vertex by it. Answers 0."),
    native<M3deltaVertexF, 4>("M3deltaVertexF", "fun [S3d H3d I [F F F]] I",
                              "Takes a topology or a mesh, the vertex's index and an offset [x y "
                              "z], floats in hundredths: moves the vertex by it. Answers 0."),
    native<M3deltaVertices, 3, AnswerForm::Pushed>(
        "M3deltaVertices", "fun [S3d H3d [[I I I] r1]] I",
        "Moves a topology's (or a mesh's topology's) vertices 0, 1, 2... by the offsets [x y z] of "
        "the list, in order; a nil entry leaves its vertex. Answers 0."),
    native<M3deltaVerticesF, 3, AnswerForm::Pushed>(
        "M3deltaVerticesF", "fun [S3d H3d [[F F F] r1]] I",
        "Moves a topology's (or a mesh's topology's) vertices 0, 1, 2... by the float offsets of "
        "the list, in order. Answers 0."),
    native<M3morphVertex, 6>(
        "M3morphVertex", "fun [S3d H3d I [I I I] [I I I] I] I",
        "Takes a topology or a mesh, the vertex's index, two positions and a factor in 65536ths: "
        "puts the vertex at the blend, 0 the first position, 65536 the second (beyond "
        "extrapolates). Answers 0; nil for a factor of -1, which reads as nil."),
    native<M3morphVertexF, 6>(
        "M3morphVertexF", "fun [S3d H3d I [F F F] [F F F] F] I",
        "Takes a topology or a mesh, the vertex's index, two float positions and a float factor: "
        "puts the vertex at the blend, 0.0 the first position, 1.0 the second. Answers 0."),
    native<M3morphVertices, 5, AnswerForm::Pushed>(
        "M3morphVertices", "fun [S3d H3d [[I I I] r1] [[I I I] r1] I] I",
        "Puts a topology's (or a mesh's topology's) vertices 0, 1, 2... at the blends of the two "
        "lists' positions by the factor in 65536ths: 0 the first list, 65536 the second (the "
        "reverse of M3morphPolygons). Answers 0; nil for a factor of -1."),
    native<M3morphVerticesF, 5, AnswerForm::Pushed>(
        "M3morphVerticesF", "fun [S3d H3d [[F F F] r1] [[F F F] r1] F] I",
        "Puts a topology's (or a mesh's topology's) vertices at the blends of the two float lists' "
        "positions: factor 0.0 the first list, 1.0 the second. Answers 0."),
};

}  // namespace

// Hands out the static table; everything else in the file has internal linkage.
NativeRows vertexNativeRows() { return kVertexNativeRows; }
