/*
 * Reads, adds, moves and blends the vertices of topologies for scripts. Each operation is written
 * once with a floats flag, and a pair of thin natives calls it for integers and for floats. Script
 * values become engine positions in positionArg and go back through positionWords; only the list
 * morph converts by itself, after blending. Edits of existing vertices end in markEdited, while
 * added vertices set geometryDirty in appendVertex. Functions that walk a list to change vertices,
 * or build one, first take all their arguments off the stack and so push their answer, while the
 * others answer in place.
 */
#include "scene/natives/vertex_natives.h"

#include <new>

#include "host/native_table.h"
#include "host/script_lists.h"
#include "host/units.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene/natives/topology_args.h"
#include "session/vector_units.h"

using tark::FloatOf;
using tark::FloatValue;
using tark::IntValue;

namespace {

// Script positions are hundredths with z reversed, as integers or floats.
bool positionArg(Machine* m, Word w, bool floats, KVector3* out) {
    if (floats) {
        float v[3];
        // On failure the output is left unwritten, so callers must test the result before they use
        // the position.
        if (!floatTripleArg(m, w, v)) return false;
        *out = vectorFToEngine(v[0], v[1], v[2]);
    } else {
        std::int32_t v[3];
        if (!intTripleArg(m, w, v)) return false;
        *out = vectorToEngine(v[0], v[1], v[2]);
    }
    return true;
}

// The reverse of positionArg: an engine position of (1.5, 0, -2) gives the script 150, 0 and 200.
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

// The morph factor: 65536ths (an integer -1 reads as nil) or a float.
bool factorArg(Word w, bool floats, float* out) {
    if (floats) {
        // Nil is the only word refused here; the factor itself has no range check.
        if (w == NIL_VALUE) return false;
        *out = FloatOf(w);
        return true;
    }
    // Other integers pass, also those outside 0 to 65536: 32768 gives 0.5, and 131072 gives 2,
    // which carries the blend beyond the second position.
    if (tark::IsNilOrMinusOne(w) || tark::IsRef(w)) return false;
    *out = fixedToEngine(tark::IntOf(w));
    return true;
}

// first · (1 - t) + second · t, in double precision.
float blend(double first, double second, float t) {
    // With first 100, second 200 and t 0.25 this is 75 + 50 = 125. Only the final result is
    // narrowed to float.
    return static_cast<float>(first * (1.0 - static_cast<double>(t)) +
                              second * static_cast<double>(t));
}
KVector3 blend(const KVector3& a, const KVector3& b, float t) {
    return KVector3(blend(a.x, b.x, t), blend(a.y, b.y, t), blend(a.z, b.z, t));
}

// The flags for an edit of one vertex. They always include kEditNotStatic, unlike those of a list
// edit, which depend on how far the list reached.
const unsigned kEditOne = kEditGeometry | kEditGroups | kEditNotStatic | kEditSession;

// Appends a white vertex with a zero normal; false when the vector cannot grow.
bool appendVertex(Topology* t, const KVector3& position) {
    Vertex v;
    v.position = position;
    v.colour1.SetCoord(1.0f, 1.0f, 1.0f);
    v.colour2.SetCoord(1.0f, 1.0f, 1.0f);
    // The exception is caught here so that the callers can answer nil. A failed growth leaves the
    // vector as it was, and the count below is not touched.
    try {
        t->vertices.push_back(v);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Raised only after the push has succeeded, to keep the count in step with the vector.
    t->vertexCount++;
    t->geometryDirty = 1;
    return true;
}

int addVertex(Machine* m, bool floats) {
    Word args[3];
    takeArgs(m, args, 3);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return answerNil(m);
    Topology* t = topologyArg(m, s, args[1]);
    KVector3 p;
    // The append comes last in the chain, so a bad handle or triple adds nothing.
    if (!t || !positionArg(m, args[2], floats, &p) || !appendVertex(t, p)) return answerNil(m);
    // The answer is the index of the new vertex: the first one in an empty topology gets 0.
    return answerInt(m, static_cast<std::int32_t>(t->vertices.size()) - 1);
}

// Answers the index of the last vertex added. With 4 vertices present, a list of a triple, a nil
// and a triple adds vertices 4 and 5 and answers 5.
int addVertices(Machine* m, bool floats) {
    Word args[3];
    takeArgs(m, args, 3);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return answerNil(m);
    Topology* t = topologyArg(m, s, args[1]);
    if (!t || args[2] == NIL_VALUE) return answerNil(m);
    // Remains the answer when no entry of the list is a usable triple.
    std::int32_t last = 0;
    ScriptListWalk walk(m, args[2]);
    Word entry;
    while (walk.Next(&entry)) {
        KVector3 p;
        // Entries that are nil or no triple add nothing.
        if (!positionArg(m, entry, floats, &p)) continue;
        // Vertices appended from earlier entries stay in the topology when this answers nil.
        if (!appendVertex(t, p)) return answerNil(m);
        last = static_cast<std::int32_t>(t->vertices.size()) - 1;
    }
    return answerInt(m, last);
}

int listVertices(Machine* m, bool floats) {
    Word args[2];
    takeAllArgs(m, args, 2);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return pushAnswer(m, NIL_VALUE);
    const Topology* t = topologyOrMeshArg(m, s, args[1]);
    if (!t) return pushAnswer(m, NIL_VALUE);
    const int n = t->UsableVertexCount();
    // The three words of a vertex are pushed and folded into one tuple before the next vertex
    // starts. After the loop the stack holds n tuples, which MakeList gathers in vertex order.
    StackWork stack(m);
    for (int i = 0; i < n; i++) {
        Word w[3];
        positionWords(t->vertices[i].position, floats, w);
        int status = 0;
        // The loop ends at the first failed push, and the tuple is then not attempted.
        for (int k = 0; k < 3 && status == 0; k++) status = stack.Push(w[k]);
        if (status == 0) status = stack.MakeTuple(3);
        if (status != 0) return stack.FailPushed(status);
    }
    const int status = stack.MakeList(n);
    return status == 0 ? 0 : stack.FailPushed(status);
}

// Takes (session, handle, index, ...) and checks the three.
Topology* takeVertex(Machine* m, Word* args, int count, bool meshToo, SessionArg* s, int* index) {
    // The session and index outputs may be used only when the result is not null.
    takeArgs(m, args, count);
    if (!sessionArg(m, args[0], s)) return nullptr;
    // A mesh handle is accepted for deltas and morphs; setting and reading a single vertex need
    // the topology's own handle.
    Topology* t = meshToo ? topologyOrMeshArg(m, *s, args[1]) : topologyArg(m, *s, args[1]);
    return t && vertexIndexArg(*t, args[2], index) ? t : nullptr;
}

// Set replaces a position and Delta adds to it. A delta can share the position conversion because
// that only scales and flips z: a script delta of [100 0 100] moves the vertex by (1, 0, -1).
enum class Change { Set, Delta };

int changeVertex(Machine* m, bool floats, Change how) {
    Word args[4];
    SessionArg s;
    int i;
    Topology* t = takeVertex(m, args, 4, how == Change::Delta, &s, &i);
    KVector3 p;
    // The tests run in this order, and nothing is written or marked until both have passed.
    if (!t || !positionArg(m, args[3], floats, &p)) return answerNil(m);
    if (how == Change::Set) {
        t->vertices[i].position = p;
    } else {
        t->vertices[i].position += p;
    }
    markEdited(s.session, t, kEditOne);
    return answerInt(m, 0);
}

int getVertex(Machine* m, bool floats) {
    Word args[3];
    SessionArg s;
    int i;
    const Topology* t = takeVertex(m, args, 3, false, &s, &i);
    if (!t) return answerNil(m);
    Word w[3];
    positionWords(t->vertices[i].position, floats, w);
    return answerTuple(m, w, 3);
}

// The new position depends on the two given ones alone, not on where the vertex was. From [0 0 0]
// to [100 0 0] with the integer factor 32768, x becomes 0.5 in engine units.
int morphVertex(Machine* m, bool floats) {
    Word args[6];
    SessionArg s;
    int i;
    Topology* t = takeVertex(m, args, 6, true, &s, &i);
    KVector3 a, b;
    float f;
    // The factor is read last; a failure in any of the arguments leaves the vertex alone.
    if (!t || !positionArg(m, args[3], floats, &a) || !positionArg(m, args[4], floats, &b) ||
        !factorArg(args[5], floats, &f)) {
        return answerNil(m);
    }
    t->vertices[i].position = blend(a, b, f);
    markEdited(s.session, t, kEditOne);
    return answerInt(m, 0);
}

// The flags of a list walk: a list that ended before the vertices leaves
// the topology static.
void markListEdit(Session* session, Topology* t, bool reachedEveryVertex) {
    markEdited(
        session, t,
        kEditGeometry | kEditGroups | kEditSession | (reachedEveryVertex ? kEditNotStatic : 0u));
}

// Takes (session, handle, list...) off the stack; the topology or null.
Topology* takeListArgs(Machine* m, Word* args, int count, SessionArg* s) {
    // The arguments are gone from the stack after this, even on failure, so callers must use
    // pushAnswer, not answerNil.
    takeAllArgs(m, args, count);
    if (!sessionArg(m, args[0], s)) return nullptr;
    return topologyOrMeshArg(m, *s, args[1]);
}

// Entry k of the list belongs to vertex k. A nil list is refused before anything is marked as
// edited.
int changeVertices(Machine* m, bool floats, Change how) {
    Word args[3];
    SessionArg s;
    Topology* t = takeListArgs(m, args, 3, &s);
    if (!t || args[2] == NIL_VALUE) return pushAnswer(m, NIL_VALUE);
    const int n = t->UsableVertexCount();
    ScriptListWalk walk(m, args[2]);
    int i = 0;
    // The bound is tested before the walk moves on, so entries beyond the last usable vertex are
    // never read.
    for (Word entry; i < n && walk.Next(&entry); i++) {
        KVector3 p;
        // An entry that is no triple leaves its vertex as it is but still uses up the index, so
        // later entries keep their places.
        if (!positionArg(m, entry, floats, &p)) continue;
        if (how == Change::Set) {
            t->vertices[i].position = p;
        } else {
            t->vertices[i].position += p;
        }
    }
    // With 4 vertices, a list of 4 or more entries ends with i at 4 and counts as complete,
    // skipped entries included; a list of 3 does not.
    markListEdit(s.session, t, i == n);
    return pushAnswer(m, IntValue(0));
}

// Integers are blended first and then scaled; so are floats.
bool scriptTriple(Machine* m, Word w, bool floats, double out[3]) {
    // The values stay in script units here, with z not yet reversed; morphVertices does both after
    // the blend.
    if (floats) {
        float v[3];
        if (!floatTripleArg(m, w, v)) return false;
        for (int k = 0; k < 3; k++) out[k] = v[k];
    } else {
        std::int32_t v[3];
        if (!intTripleArg(m, w, v)) return false;
        // Going through float rounds integers that need more than 24 bits: 16777217 becomes
        // 16777216.
        for (int k = 0; k < 3; k++) out[k] = static_cast<float>(v[k]);
    }
    return true;
}

int morphVertices(Machine* m, bool floats) {
    Word args[5];
    SessionArg s;
    Topology* t = takeListArgs(m, args, 5, &s);
    float f;
    if (!t || args[2] == NIL_VALUE || args[3] == NIL_VALUE || !factorArg(args[4], floats, &f)) {
        return pushAnswer(m, NIL_VALUE);
    }
    const int n = t->UsableVertexCount();
    // The two lists are walked in step, so the shorter one ends the morph and the vertices after
    // it keep their positions.
    ScriptListWalk first(m, args[2]), second(m, args[3]);
    int i = 0;
    for (Word a, b; i < n && first.Next(&a) && second.Next(&b); i++) {
        double pa[3], pb[3];
        // A pair with one bad entry is skipped whole, and its vertex stays where it is.
        if (!scriptTriple(m, a, floats, pa) || !scriptTriple(m, b, floats, pb)) continue;
        // Blending z values of 100 and 300 with factor 0.5 gives 200, which is negated and scaled
        // to -2 in engine units.
        t->vertices[i].position =
            KVector3(scaled(blend(pa[0], pb[0], f), units::kToEngine),
                     scaled(blend(pa[1], pb[1], f), units::kToEngine),
                     scaled(-static_cast<double>(blend(pa[2], pb[2], f)), units::kToEngine));
    }
    markListEdit(s.session, t, i == n);
    return pushAnswer(m, IntValue(0));
}

}  // namespace

// The names ending in F pass true for floats; their partners pass false and work on integers.
int M3topoAddVertex(Machine* m) { return addVertex(m, false); }
int M3topoAddVertexF(Machine* m) { return addVertex(m, true); }
int M3topoAddVertices(Machine* m) { return addVertices(m, false); }
int M3topoAddVerticesF(Machine* m) { return addVertices(m, true); }
int M3listOfVertices(Machine* m) { return listVertices(m, false); }
int M3listOfVerticesF(Machine* m) { return listVertices(m, true); }
int M3topoSetVertex(Machine* m) { return changeVertex(m, false, Change::Set); }
int M3topoSetVertexF(Machine* m) { return changeVertex(m, true, Change::Set); }
int M3topoGetVertex(Machine* m) { return getVertex(m, false); }
int M3topoGetVertexF(Machine* m) { return getVertex(m, true); }
int M3setVertices(Machine* m) { return changeVertices(m, false, Change::Set); }
int M3setVerticesF(Machine* m) { return changeVertices(m, true, Change::Set); }
int M3deltaVertex(Machine* m) { return changeVertex(m, false, Change::Delta); }
int M3deltaVertexF(Machine* m) { return changeVertex(m, true, Change::Delta); }
int M3deltaVertices(Machine* m) { return changeVertices(m, false, Change::Delta); }
int M3deltaVerticesF(Machine* m) { return changeVertices(m, true, Change::Delta); }
int M3morphVertex(Machine* m) { return morphVertex(m, false); }
int M3morphVertexF(Machine* m) { return morphVertex(m, true); }
int M3morphVertices(Machine* m) { return morphVertices(m, false); }
int M3morphVerticesF(Machine* m) { return morphVertices(m, true); }

namespace {

// The count in a row must match what the function takes from the stack: M3morphVertex has 6, for
// session, handle, index, two triples and the factor.
const NativeRow kVertexNativeRows[] = {
    native("M3topoAddVertex", M3topoAddVertex, 3, "fun [S3d H3d [I I I]] I"),
    native("M3topoAddVertexF", M3topoAddVertexF, 3, "fun [S3d H3d [F F F]] I"),
    native("M3topoAddVertices", M3topoAddVertices, 3, "fun [S3d H3d [[I I I] r1]] I"),
    native("M3topoAddVerticesF", M3topoAddVerticesF, 3, "fun [S3d H3d [[F F F] r1]] I"),
    native("M3listOfVertices", M3listOfVertices, 2, "fun [S3d H3d] [[I I I] r1]"),
    native("M3listOfVerticesF", M3listOfVerticesF, 2, "fun [S3d H3d] [[F F F] r1]"),
    native("M3topoSetVertex", M3topoSetVertex, 4, "fun [S3d H3d I [I I I]] I"),
    native("M3topoSetVertexF", M3topoSetVertexF, 4, "fun [S3d H3d I [F F F]] I"),
    native("M3topoGetVertex", M3topoGetVertex, 3, "fun [S3d H3d I] [I I I]"),
    native("M3topoGetVertexF", M3topoGetVertexF, 3, "fun [S3d H3d I] [F F F]"),
    native("M3setVertices", M3setVertices, 3, "fun [S3d H3d [[I I I] r1]] I"),
    native("M3setVerticesF", M3setVerticesF, 3, "fun [S3d H3d [[F F F] r1]] I"),
    native("M3deltaVertex", M3deltaVertex, 4, "fun [S3d H3d I [I I I]] I"),
    native("M3deltaVertexF", M3deltaVertexF, 4, "fun [S3d H3d I [F F F]] I"),
    native("M3deltaVertices", M3deltaVertices, 3, "fun [S3d H3d [[I I I] r1]] I"),
    native("M3deltaVerticesF", M3deltaVerticesF, 3, "fun [S3d H3d [[F F F] r1]] I"),
    native("M3morphVertex", M3morphVertex, 6, "fun [S3d H3d I [I I I] [I I I] I] I"),
    native("M3morphVertexF", M3morphVertexF, 6, "fun [S3d H3d I [F F F] [F F F] F] I"),
    native("M3morphVertices", M3morphVertices, 5, "fun [S3d H3d [[I I I] r1] [[I I I] r1] I] I"),
    native("M3morphVerticesF", M3morphVerticesF, 5, "fun [S3d H3d [[F F F] r1] [[F F F] r1] F] I"),
};

}  // namespace

NativeRows vertexNativeRows() { return kVertexNativeRows; }
