/*
 * Adds faces to a topology, and reads or replaces the vertex indices, material and texture
 * coordinates of existing ones, for scripts. Arguments are checked and converted into local copies
 * before the topology is touched, so a refused call answers nil and changes nothing. An edit then
 * fills the Face, updates what is derived from its coordinates, and reports itself through
 * markEdited with flags for the kind of change. The integer and float forms share one body and
 * differ only in how coordinates are converted.
 */
#include "scene/natives/face_natives.h"

#include <new>

#include "host/native_table.h"
#include "host/units.h"
#include "scene/face.h"
#include "scene/material.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene/natives/topology_args.h"

using tark::BlockRef;
using tark::FloatOf;
using tark::FloatValue;
using tark::IntOf;
using tark::IntValue;

namespace {

// Three [u v] pairs, integers in 255ths or floats. A pair that is nil or no
// pair refuses the whole set.
bool uvSetArg(Machine* m, Word w, bool floats, KUV out[3]) {
    // Pairs are written to out as they are read, so a set refused at its third pair leaves the
    // first two behind. Callers therefore read into a local array and copy it to the face only
    // after success.
    BlockHandle set;
    if (!tupleArg(m, w, 3, &set)) return false;
    for (int k = 0; k < 3; k++) {
        BlockHandle pair;
        if (!tupleArg(m, field(m, set, k), 2, &pair)) return false;
        const Word u = field(m, pair, 0), v = field(m, pair, 1);
        if (floats) {
            out[k].SetCoord(FloatOf(u), FloatOf(v));
        } else {
            out[k].SetCoord(texCoordToEngine(IntOf(u)), texCoordToEngine(IntOf(v)));
        }
    }
    return true;
}

// Three indices; a negative one names no vertex.
bool indicesArg(Machine* m, Word w, std::int32_t out[3]) {
    if (!intTripleArg(m, w, out)) return false;
    return out[0] >= 0 && out[1] >= 0 && out[2] >= 0;
}

// An index at or past the topology's own vertices runs on into the parent
// meshes' vertices.
void markLinked(Topology* t, Face& face) {
    // With 8 own vertices, index 7 is the topology's own and index 8 links the face. The test
    // reads face.indices, so it has to follow SetIndices. It only raises the two flags; it does
    // not lower them.
    for (int k = 0; k < 3; k++) {
        if (face.indices[k] >= t->vertexCount) {
            face.linked = 1;
            t->parentLinked = 1;
        }
    }
}

// Puts every refusal for bad arguments before the point where faces grows. The second coordinate
// set may be nil, but one that is given must be well formed or the whole call is refused. Success
// answers 0, not the new face's index.
int addFace(Machine* m, bool floats) {
    Word args[6];
    takeArgs(m, args, 6);
    const Word indicesWord = args[2], set1Word = args[3], set2Word = args[4];
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return answerNil(m);
    Topology* t = topologyArg(m, s, args[1]);
    auto* material = static_cast<Material*>(materialArg(m, s, args[5]));
    if (!t || !material) return answerNil(m);
    std::int32_t indices[3];
    KUV set1[3], set2[3];
    if (!indicesArg(m, indicesWord, indices) || !uvSetArg(m, set1Word, floats, set1)) {
        return answerNil(m);
    }
    const bool hasSet2 = set2Word != NIL_VALUE;
    if (hasSet2 && !uvSetArg(m, set2Word, floats, set2)) return answerNil(m);

    // Kept only for comparison: growth may move the faces to new storage, and a changed address
    // shows that it did. Face pointers taken earlier would dangle then as well.
    const Face* before = t->faces.data();
    try {
        t->faces.emplace_back();
    } catch (const std::bad_alloc&) {
        return answerNil(m);
    }
    // The render groups pointed into the old storage; the next frame
    // regroups the faces.
    if (t->faces.data() != before) t->ClearRenderGroups();
    Face& face = t->faces.back();
    face.Reset();
    SetCountedRef(&face.material, material);
    face.SetIndices(indices[0], indices[1], indices[2]);
    markLinked(t, face);
    for (int k = 0; k < 3; k++) face.uv1[k] = set1[k];
    face.UpdateInside1();
    if (hasSet2) {
        for (int k = 0; k < 3; k++) face.uv2[k] = set2[k];
        face.UpdateInside2();
    }
    // The count before the increment is the new face's index: a face added while faceCount is 12
    // gets index 12.
    face.index = t->faceCount;
    t->faceCount++;
    markEdited(s.session, t, kEditGeometry | kEditGroups | kEditSession);
    return answerInt(m, 0);
}

// Takes (session, topology, face index, ...) and checks the three.
Face* takeFace(Machine* m, Word* args, int count, SessionArg* s, Topology** t) {
    // The words are taken before any check, so args is filled even when the result is null. The
    // session and topology are usable only if a face comes back, so callers test the face before
    // they touch either.
    takeArgs(m, args, count);
    if (!sessionArg(m, args[0], s)) return nullptr;
    *t = topologyArg(m, *s, args[1]);
    return *t ? faceArg(**t, args[2]) : nullptr;
}

// Set number 1 selects uv1, and any other number that setNumberArg lets through selects uv2. Only
// the chosen set is replaced, and its UpdateInside call comes after the three coordinates are
// stored, so that it works on the new ones.
int setTexCoord(Machine* m, bool floats) {
    Word args[5];
    SessionArg s;
    Topology* t = nullptr;
    Face* face = takeFace(m, args, 5, &s, &t);
    int set;
    KUV uv[3];
    if (!face || !setNumberArg(args[3], &set) || !uvSetArg(m, args[4], floats, uv)) {
        return answerNil(m);
    }
    KUV* target = set == 1 ? face->uv1 : face->uv2;
    for (int k = 0; k < 3; k++) target[k] = uv[k];
    if (set == 1) {
        face->UpdateInside1();
    } else {
        face->UpdateInside2();
    }
    // kEditGeometry is left out here, while the setters for indices and material do mark it.
    markEdited(s.session, t, kEditGroups | kEditNotStatic | kEditSession);
    return answerInt(m, 0);
}

int getTexCoord(Machine* m, bool floats) {
    auto& h = Host();
    Word args[4];
    SessionArg s;
    Topology* t = nullptr;
    const Face* face = takeFace(m, args, 4, &s, &t);
    int set;
    if (!face || !setNumberArg(args[3], &set)) return answerNil(m);
    const KUV* uv = set == 1 ? face->uv1 : face->uv2;
    // Each pair is held on the stack while the next one is made.
    StackWork stack(m);
    BlockHandle pairs[3];
    for (int k = 0; k < 3; k++) {
        pairs[k] = h.HostAllocBlock(m, 3, tark::BLOCK_TUPLE);
        if (pairs[k] == -1) return stack.FailInPlace(-1);
        for (int i = 0; i < 3; i++) h.HostStoreField(m, pairs[k], i, NIL_VALUE);
        const int status = stack.Push(BlockRef(pairs[k]));
        if (status != 0) return stack.FailInPlace(status);
    }
    const BlockHandle outer = h.HostAllocBlock(m, 3, tark::BLOCK_TUPLE);
    if (outer == -1) return stack.FailInPlace(-1);
    // The stack gives back the last pair first, so k runs from 2 down to 0 to put each pair in its
    // own place. All blocks exist by now, so no allocation falls between popping a pair and
    // storing it in outer.
    for (int k = 2; k >= 0; k--) {
        const BlockHandle pair = tark::HandleOf(stack.Pop());
        if (floats) {
            h.HostStoreField(m, pair, 0, FloatValue(uv[k].u));
            h.HostStoreField(m, pair, 1, FloatValue(uv[k].v));
        } else {
            h.HostStoreField(m, pair, 0, scriptIntWord(texCoordToScript(uv[k].u)));
            h.HostStoreField(m, pair, 1, scriptIntWord(texCoordToScript(uv[k].v)));
        }
        h.HostStoreField(m, outer, k, BlockRef(pair));
    }
    return answerWord(m, BlockRef(outer));
}

}  // namespace

int M3topoAddFace(Machine* m) { return addFace(m, false); }
int M3topoAddFaceF(Machine* m) { return addFace(m, true); }

// Replaces the three indices together and leaves coordinates and material alone. Indices are
// refused only for being negative; there is no upper limit, because large ones reach the parent
// meshes, so markLinked has to look at the new values.
int M3setFaceVertRef(Machine* m) {
    Word args[4];
    SessionArg s;
    Topology* t = nullptr;
    Face* face = takeFace(m, args, 4, &s, &t);
    std::int32_t indices[3];
    if (!face || !indicesArg(m, args[3], indices)) return answerNil(m);
    face->SetIndices(indices[0], indices[1], indices[2]);
    markLinked(t, *face);
    markEdited(s.session, t, kEditGeometry | kEditGroups | kEditNotStatic | kEditSession);
    return answerInt(m, 0);
}

int M3getFaceVertRef(Machine* m) {
    Word args[3];
    SessionArg s;
    Topology* t = nullptr;
    const Face* face = takeFace(m, args, 3, &s, &t);
    if (!face) return answerNil(m);
    const Word words[3] = {IntValue(face->indices[0]), IntValue(face->indices[1]),
                           IntValue(face->indices[2])};
    return answerTuple(m, words, 3);
}

int M3setFaceMaterial(Machine* m) {
    Word args[4];
    SessionArg s;
    Topology* t = nullptr;
    Face* face = takeFace(m, args, 4, &s, &t);
    // materialArg needs the session that takeFace fills in, so it is asked only once a face has
    // been found. A handle that yields no material is refused, so this native cannot strip a face
    // of its material.
    auto* material = face ? static_cast<Material*>(materialArg(m, s, args[3])) : nullptr;
    if (!material) return answerNil(m);
    SetCountedRef(&face->material, material);
    markEdited(s.session, t, kEditGeometry | kEditGroups | kEditNotStatic | kEditSession);
    return answerInt(m, 0);
}

int M3getFaceMaterial(Machine* m) {
    Word args[3];
    SessionArg s;
    Topology* t = nullptr;
    const Face* face = takeFace(m, args, 3, &s, &t);
    if (!face) return answerNil(m);
    return answerWord(m, handleWordOf(m, s.materials, face->material));
}

int M3setFaceTexCoord(Machine* m) { return setTexCoord(m, false); }
int M3setFaceTexCoordF(Machine* m) { return setTexCoord(m, true); }
int M3getFaceTexCoord(Machine* m) { return getTexCoord(m, false); }
int M3getFaceTexCoordF(Machine* m) { return getTexCoord(m, true); }

namespace {

// The count in a row has to match the number of words its native takes: 6 in addFace, 5 in
// setTexCoord, 4 in getTexCoord.
const NativeRow kFaceNativeRows[] = {
    native("M3topoAddFace", M3topoAddFace, 6,
           "fun [S3d H3d [I I I] [[I I] [I I] [I I]] [[I I] [I I] [I I]] HMat3d] I"),
    native("M3topoAddFaceF", M3topoAddFaceF, 6,
           "fun [S3d H3d [I I I] [[F F] [F F] [F F]] [[F F] [F F] [F F]] HMat3d] I"),
    native("M3setFaceVertRef", M3setFaceVertRef, 4, "fun [S3d H3d I [I I I]] I"),
    native("M3getFaceVertRef", M3getFaceVertRef, 3, "fun [S3d H3d I] [I I I]"),
    native("M3setFaceMaterial", M3setFaceMaterial, 4, "fun [S3d H3d I HMat3d] I"),
    native("M3getFaceMaterial", M3getFaceMaterial, 3, "fun [S3d H3d I] HMat3d"),
    native("M3setFaceTexCoord", M3setFaceTexCoord, 5, "fun [S3d H3d I I [[I I] [I I] [I I]]] I"),
    native("M3setFaceTexCoordF", M3setFaceTexCoordF, 5, "fun [S3d H3d I I [[F F] [F F] [F F]]] I"),
    native("M3getFaceTexCoord", M3getFaceTexCoord, 4, "fun [S3d H3d I I] [[I I] [I I] [I I]]"),
    native("M3getFaceTexCoordF", M3getFaceTexCoordF, 4, "fun [S3d H3d I I] [[F F] [F F] [F F]]"),
};

}  // namespace

NativeRows faceNativeRows() { return kFaceNativeRows; }
