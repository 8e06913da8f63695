#include "scene_natives/vertex_natives.h"

#include <new>

#include "handles/vector_units.h"
#include "host/native_table.h"
#include "host/script_lists.h"
#include "host/units.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene_natives/topology_args.h"

using tark::FloatValue;

namespace {

// Script positions are hundredths with z reversed, as integers or floats,
// in the first three fields of a tuple.
bool positionArg(Machine* m, Word w, bool floats, KVector3* out) {
    Word v[3];
    if (!checkTupleAtLeast(m, w, 3, v)) return false;
    *out = floats ? vectorFToEngine(rawFloat(v[0]), rawFloat(v[1]), rawFloat(v[2]))
                  : vectorToEngine(rawInt(v[0]), rawInt(v[1]), rawInt(v[2]));
    return true;
}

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
    if (floats) {
        if (w == NIL_VALUE) return false;
        *out = rawFloat(w);
        return true;
    }
    std::int32_t v = 0;
    if (!checkIntNotMinusOne(w, &v)) return false;
    *out = fixedToEngine(v);
    return true;
}

// first · (1 - t) + second · t, in double precision.
float blend(double first, double second, float t) {
    return static_cast<float>(first * (1.0 - static_cast<double>(t)) +
                              second * static_cast<double>(t));
}
KVector3 blend(const KVector3& a, const KVector3& b, float t) {
    return KVector3(blend(a.x, b.x, t), blend(a.y, b.y, t), blend(a.z, b.z, t));
}

const unsigned kEditOne = kEditGeometry | kEditGroups | kEditNotStatic | kEditSession;

// Appends a white vertex with a zero normal; false when the vector cannot grow.
bool appendVertex(Topology* t, const KVector3& position) {
    Vertex v;
    v.position = position;
    v.colour1.SetCoord(1.0f, 1.0f, 1.0f);
    v.colour2.SetCoord(1.0f, 1.0f, 1.0f);
    try {
        t->vertices.push_back(v);
    } catch (const std::bad_alloc&) {
        return false;
    }
    t->vertexCount++;
    t->geometryDirty = 1;
    return true;
}

int addVertex(Machine* m, bool floats) {
    NativeArgs a(m, 3);
    Topology* t = a.object(1, topologiesOf(a.object(0, kSessions)));
    KVector3 p;
    if (!t || !positionArg(m, a.word(2), floats, &p) || !appendVertex(t, p)) return a.refuse();
    return a.answerInt(static_cast<std::int32_t>(t->vertices.size()) - 1);
}

int addVertices(Machine* m, bool floats) {
    NativeArgs a(m, 3);
    Topology* t = a.object(1, topologiesOf(a.object(0, kSessions)));
    if (!t || a.isNil(2)) return a.refuse();
    std::int32_t last = 0;
    ScriptListWalk walk = a.list(2);
    Word entry;
    while (walk.Next(&entry)) {
        KVector3 p;
        // Entries that are nil or no triple add nothing.
        if (!positionArg(m, entry, floats, &p)) continue;
        if (!appendVertex(t, p)) return a.answerNil();
        last = static_cast<std::int32_t>(t->vertices.size()) - 1;
    }
    return a.answerInt(last);
}

int listVertices(Machine* m, bool floats) {
    NativeArgs a(m, 2, AnswerForm::Pushed);
    const Topology* t = a.object(1, topologiesOrMeshesOf(a.object(0, kSessions)));
    if (!t) return a.refuse();
    const int n = t->UsableVertexCount();
    TupleAnswer list(m);
    for (int i = 0; i < n; i++) {
        Word w[3];
        positionWords(t->vertices[i].position, floats, w);
        for (Word field : w) list.Add(field);
        list.Close(3);
    }
    list.Add(NIL_VALUE);
    for (int i = 0; i < n; i++) list.Close(2);
    return a.answer(list);
}

// The vertex of (session, handle, index, ...): of a topology, or of a
// mesh's active topology too when meshToo.
Topology* vertexArgs(const NativeArgs& a, bool meshToo, SessionArg* s, int* index) {
    *s = a.object(0, kSessions);
    Topology* t = meshToo ? a.object(1, topologiesOrMeshesOf(*s)) : a.object(1, topologiesOf(*s));
    return t && checkVertexIndex(*t, a.word(2), index) ? t : nullptr;
}

enum class Change { Set, Delta };

int changeVertex(Machine* m, bool floats, Change how) {
    NativeArgs a(m, 4);
    SessionArg s;
    int i;
    Topology* t = vertexArgs(a, how == Change::Delta, &s, &i);
    KVector3 p;
    if (!t || !positionArg(m, a.word(3), floats, &p)) return a.refuse();
    if (how == Change::Set) {
        t->vertices[i].position = p;
    } else {
        t->vertices[i].position += p;
    }
    markEdited(s.session, t, kEditOne);
    return a.answerInt(0);
}

int getVertex(Machine* m, bool floats) {
    NativeArgs a(m, 3);
    SessionArg s;
    int i;
    const Topology* t = vertexArgs(a, false, &s, &i);
    if (!t) return a.refuse();
    Word w[3];
    positionWords(t->vertices[i].position, floats, w);
    return a.answerTuple(w, 3);
}

int morphVertex(Machine* m, bool floats) {
    NativeArgs a(m, 6);
    SessionArg s;
    int i;
    Topology* t = vertexArgs(a, true, &s, &i);
    KVector3 pa, pb;
    float f;
    if (!t || !positionArg(m, a.word(3), floats, &pa) || !positionArg(m, a.word(4), floats, &pb) ||
        !factorArg(a.word(5), floats, &f)) {
        return a.refuse();
    }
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

int changeVertices(Machine* m, bool floats, Change how) {
    NativeArgs a(m, 3, AnswerForm::Pushed);
    const SessionArg s = a.object(0, kSessions);
    Topology* t = a.object(1, topologiesOrMeshesOf(s));
    if (!t || a.isNil(2)) return a.refuse();
    const int n = t->UsableVertexCount();
    ScriptListWalk walk = a.list(2);
    int i = 0;
    for (Word entry; i < n && walk.Next(&entry); i++) {
        KVector3 p;
        if (!positionArg(m, entry, floats, &p)) continue;
        if (how == Change::Set) {
            t->vertices[i].position = p;
        } else {
            t->vertices[i].position += p;
        }
    }
    markListEdit(s.session, t, i == n);
    return a.answerInt(0);
}

// Integers are blended first and then scaled; so are floats.
bool scriptTriple(Machine* m, Word w, bool floats, double out[3]) {
    Word v[3];
    if (!checkTupleAtLeast(m, w, 3, v)) return false;
    for (int k = 0; k < 3; k++) {
        out[k] = floats ? rawFloat(v[k]) : static_cast<float>(rawInt(v[k]));
    }
    return true;
}

int morphVertices(Machine* m, bool floats) {
    NativeArgs a(m, 5, AnswerForm::Pushed);
    const SessionArg s = a.object(0, kSessions);
    Topology* t = a.object(1, topologiesOrMeshesOf(s));
    float f;
    if (!t || a.isNil(2) || a.isNil(3) || !factorArg(a.word(4), floats, &f)) return a.refuse();
    const int n = t->UsableVertexCount();
    ScriptListWalk first = a.list(2), second = a.list(3);
    int i = 0;
    for (Word wa, wb; i < n && first.Next(&wa) && second.Next(&wb); i++) {
        double pa[3], pb[3];
        if (!scriptTriple(m, wa, floats, pa) || !scriptTriple(m, wb, floats, pb)) continue;
        t->vertices[i].position =
            KVector3(scaled(blend(pa[0], pb[0], f), units::kToEngine),
                     scaled(blend(pa[1], pb[1], f), units::kToEngine),
                     scaled(-static_cast<double>(blend(pa[2], pb[2], f)), units::kToEngine));
    }
    markListEdit(s.session, t, i == n);
    return a.answerInt(0);
}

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
