/*
 * Adds faces to a topology and reads or replaces the corners, material and texture coordinates of
 * existing ones. Arguments are first parsed into local arrays, and the topology is touched only
 * once all of them are accepted, so a refused call changes nothing. Natives on an existing face
 * resolve session, topology and face through faceArgs, and the setters end with markEdited. The
 * integer and float variants share one body, chosen by a flag.
 */
#include <new>

#include "host/native_table.h"
#include "host/units.h"
#include "scene/face.h"
#include "scene/material.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene_natives/engine_rows.h"
#include "scene_natives/topology_args.h"

using tark::IntValue;

namespace {

// Three [u v] pairs, integers in 255ths or floats. A pair that is nil or no
// pair refuses the whole set.
bool uvSetArg(Machine* m, Word w, bool floats, KUV out[3]) {
    // Longer tuples are accepted too, here and for each pair. That lets the three-field pairs
    // answered by getTexCoord be passed straight back in.
    Word set[3];
    if (!checkTupleAtLeast(m, w, 3, set)) return false;
    for (int k = 0; k < 3; k++) {
        // The corners are written to out one at a time, so a bad third pair returns false with two
        // already filled. Callers therefore pass a local array and copy it only on success.
        Word pair[2];
        if (!checkTupleAtLeast(m, set[k], 2, pair)) return false;
        if (floats) {
            out[k].SetCoord(rawFloat(pair[0]), rawFloat(pair[1]));
        } else {
            // Integer coordinates count in 255ths: 255 becomes 1.0, and 51 becomes 0.2.
            out[k].SetCoord(texCoordToEngine(rawInt(pair[0])), texCoordToEngine(rawInt(pair[1])));
        }
    }
    return true;
}

// Three indices; a negative one names no vertex.
bool indicesArg(Machine* m, Word w, std::int32_t out[3]) {
    Word v[3];
    if (!checkTupleAtLeast(m, w, 3, v)) return false;
    for (int k = 0; k < 3; k++) out[k] = rawInt(v[k]);
    // Only the lower bound is tested. An index past the last vertex is legal and is dealt with by
    // markLinked.
    return out[0] >= 0 && out[1] >= 0 && out[2] >= 0;
}

// An index at or past the topology's own vertices runs on into the parent
// meshes' vertices.
void markLinked(Topology* t, Face& face) {
    // With a vertexCount of 8, index 7 is the topology's own, while 8 sets both flags. The loop
    // reads the face's stored indices, so it must run after SetIndices. It only raises flags and
    // never clears them.
    for (int k = 0; k < 3; k++) {
        if (face.indices[k] >= t->vertexCount) {
            face.linked = 1;
            t->parentLinked = 1;
        }
    }
}

int addFace(NativeArgs& a, bool floats) {
    const SessionArg s = a.object(0, kSessions);
    Topology* t = a.object(1, topologiesOf(s));
    Material* material = a.object(5, materialsOf(s));
    // The material is the last argument but is resolved along with the topology, so a missing one
    // refuses the call before any tuple is read.
    if (!t || !material) return a.refuse();
    std::int32_t indices[3];
    KUV set1[3], set2[3];
    if (!indicesArg(a.machine(), a.word(2), indices) ||
        !uvSetArg(a.machine(), a.word(3), floats, set1)) {
        return a.refuse();
    }
    // The second set may be nil, in which case the face keeps the coordinates that Reset gives it.
    // A set that is present but malformed refuses the whole call.
    const bool hasSet2 = !a.isNil(4);
    if (hasSet2 && !uvSetArg(a.machine(), a.word(4), floats, set2)) return a.refuse();

    // Remembered so that a move of the vector's storage can be noticed. Growth within the capacity
    // leaves the existing faces in place, and pointers to them stay good.
    const Face* before = t->faces.data();
    try {
        // If memory runs out the native answers nil with faceCount, the material and the edit
        // marks untouched.
        t->faces.emplace_back();
    } catch (const std::bad_alloc&) {
        return a.answerNil();
    }
    // The render groups pointed into the old storage; the next frame
    // regroups the faces.
    if (t->faces.data() != before) t->ClearRenderGroups();
    // Taken only after the vector has grown; a reference from before could point into freed
    // storage.
    Face& face = t->faces.back();
    // Reset comes before the other writes, which replace its defaults; run later, it would wipe
    // them.
    face.Reset();
    // The material goes through the counted setter, not a plain assignment, so that its use count
    // follows the face.
    SetCountedRef(&face.material, material);
    face.SetIndices(indices[0], indices[1], indices[2]);
    markLinked(t, face);
    for (int k = 0; k < 3; k++) face.uv1[k] = set1[k];
    // The inside state is derived from the coordinates, so it is refreshed after they are in
    // place. The second set has its own, refreshed only when that set was given.
    face.UpdateInside1();
    if (hasSet2) {
        for (int k = 0; k < 3; k++) face.uv2[k] = set2[k];
        face.UpdateInside2();
    }
    // The old count is the new face's number: the first face gets 0, and in a topology of 5 faces
    // the new one gets 5 and the count becomes 6.
    face.index = t->faceCount;
    t->faceCount++;
    // kEditNotStatic is left out here, unlike in the natives that change an existing face.
    markEdited(s.session, t, kEditGeometry | kEditGroups | kEditSession);
    return a.answerInt(0);
}

// The face of (session, topology, face index, ...), with its session and
// topology; null when one of the three is refused.
Face* faceArgs(const NativeArgs& a, SessionArg* s, Topology** t) {
    *s = a.object(0, kSessions);
    *t = a.object(1, topologiesOf(*s));
    // The session and topology are filled in even when the face is refused, so callers test the
    // returned face before using either.
    return *t ? checkFace(**t, a.word(2)) : nullptr;
}

int setTexCoord(NativeArgs& a, bool floats) {
    SessionArg s;
    Topology* t = nullptr;
    Face* face = faceArgs(a, &s, &t);
    int set;
    KUV uv[3];
    // All three pairs land in the local array before the face is written, so a bad pair cannot
    // leave a set half replaced.
    if (!face || !checkSetNumber(a.word(3), &set) ||
        !uvSetArg(a.machine(), a.word(4), floats, uv)) {
        return a.refuse();
    }
    KUV* target = set == 1 ? face->uv1 : face->uv2;
    for (int k = 0; k < 3; k++) target[k] = uv[k];
    // Each set has its own inside state, and only that of the set just written needs refreshing.
    if (set == 1) {
        face->UpdateInside1();
    } else {
        face->UpdateInside2();
    }
    // kEditGeometry is not passed: the corners and the material stay as they were.
    markEdited(s.session, t, kEditGroups | kEditNotStatic | kEditSession);
    return a.answerInt(0);
}

int getTexCoord(NativeArgs& a, bool floats) {
    SessionArg s;
    Topology* t = nullptr;
    const Face* face = faceArgs(a, &s, &t);
    int set;
    if (!face || !checkSetNumber(a.word(3), &set)) return a.refuse();
    const KUV* uv = set == 1 ? face->uv1 : face->uv2;
    // Each pair is a tuple of three fields, the third nil.
    TupleAnswer pairs(a.machine());
    // Each turn adds three words and closes them into one tuple, and the Close after the loop
    // joins the three. In the integer form a corner at u 1.0, v 0.0 becomes [255 0 nil].
    for (int k = 0; k < 3; k++) {
        pairs.Add(texCoordWord(uv[k].u, floats));
        pairs.Add(texCoordWord(uv[k].v, floats));
        pairs.Add(NIL_VALUE);
        pairs.Close(3);
    }
    pairs.Close(3);
    return a.answer(pairs);
}

// The native table takes each function as a template argument, so these one-line wrappers bind the
// flag that tells integers from floats.
int M3topoAddFace(NativeArgs& a) { return addFace(a, false); }
int M3topoAddFaceF(NativeArgs& a) { return addFace(a, true); }

int M3setFaceVertRef(NativeArgs& a) {
    SessionArg s;
    Topology* t = nullptr;
    Face* face = faceArgs(a, &s, &t);
    std::int32_t indices[3];
    if (!face || !indicesArg(a.machine(), a.word(3), indices)) return a.refuse();
    face->SetIndices(indices[0], indices[1], indices[2]);
    // The new corners may reach past the topology's own vertices, so the link flags are checked
    // again, as in addFace.
    markLinked(t, *face);
    markEdited(s.session, t, kEditGeometry | kEditGroups | kEditNotStatic | kEditSession);
    return a.answerInt(0);
}

int M3getFaceVertRef(NativeArgs& a) {
    SessionArg s;
    Topology* t = nullptr;
    const Face* face = faceArgs(a, &s, &t);
    if (!face) return a.refuse();
    // The indices are answered as stored, including any that run on into the parent meshes'
    // vertices.
    const Word words[3] = {IntValue(face->indices[0]), IntValue(face->indices[1]),
                           IntValue(face->indices[2])};
    return a.answerTuple(words, 3);
}

int M3setFaceMaterial(NativeArgs& a) {
    SessionArg s;
    Topology* t = nullptr;
    Face* face = faceArgs(a, &s, &t);
    // The material is looked up only when the face was found, so the single null test below covers
    // every refused argument.
    Material* material = face ? a.object(3, materialsOf(s)) : nullptr;
    if (!material) return a.refuse();
    // The counted setter replaces the old material, so use counts stay in step for both.
    SetCountedRef(&face->material, material);
    markEdited(s.session, t, kEditGeometry | kEditGroups | kEditNotStatic | kEditSession);
    return a.answerInt(0);
}

int M3getFaceMaterial(NativeArgs& a) {
    SessionArg s;
    Topology* t = nullptr;
    const Face* face = faceArgs(a, &s, &t);
    if (!face) return a.refuse();
    // The face holds a plain pointer, so the script's handle is found again through the session's
    // material table.
    return a.answer(handleWordOf(a.machine(), s.materials, face->material));
}

int M3setFaceTexCoord(NativeArgs& a) { return setTexCoord(a, false); }
int M3setFaceTexCoordF(NativeArgs& a) { return setTexCoord(a, true); }
int M3getFaceTexCoord(NativeArgs& a) { return getTexCoord(a, false); }
int M3getFaceTexCoordF(NativeArgs& a) { return getTexCoord(a, true); }

// The number in each row is the count of arguments in its type string, the session included.
// M3topoAddFace has 6, so its material is argument 5. A changed signature needs the number, the
// string and the indices in the code changed together.
const NativeRow kFaceNativeRows[] = {
    native<M3topoAddFace, 6>(
        "M3topoAddFace", "fun [S3d H3d [I I I] [[I I] [I I] [I I]] [[I I] [I I] [I I]] HMat3d] I",
        "Adds a face to a topology (not a mesh): its three vertex indices, its first set of three "
        "[u v] texture coordinates (one per corner, 255 = 1.0, a texture's width), its second set "
        "(nil: [0 0] [255 0] [0 255]) and its material. An index at or past the topology's vertex "
        "count takes a vertex of the parent meshes. Answers 0; nil for a negative index or a nil "
        "material. Faces are numbered in the order they are added, from 0. M3save writes them "
        "grouped by material (lit materials with MAT_GOURAUD first, then the other lit ones, "
        "then the unlit and the blended, MAT_TRANSP with a transparency above 0; each "
        "material's faces in their order), so a saved and loaded topology numbers its faces in "
        "that order. Texture coordinates as M3setFaceTexCoord's."),
    native<M3topoAddFaceF, 6>(
        "M3topoAddFaceF", "fun [S3d H3d [I I I] [[F F] [F F] [F F]] [[F F] [F F] [F F]] HMat3d] I",
        "M3topoAddFace with float texture coordinates (1.0 is a texture's width): adds a face with "
        "its vertex indices, two sets of three [u v] pairs (the second may be nil) and its "
        "material. Answers 0."),
    native<M3setFaceVertRef, 4>(
        "M3setFaceVertRef", "fun [S3d H3d I [I I I]] I",
        "Takes the topology, the face's index (0 for the first face) and three vertex indices: "
        "replaces the face's corners. Answers 0; nil for a face that does not exist or a negative "
        "index. The topology is drawn face by face from then on (see M3meshSetType)."),
    native<M3getFaceVertRef, 3>("M3getFaceVertRef", "fun [S3d H3d I] [I I I]",
                                "Takes the topology and the face's index (0 for the first face): "
                                "answers the face's three vertex indices."),
    native<M3setFaceMaterial, 4>(
        "M3setFaceMaterial", "fun [S3d H3d I HMat3d] I",
        "Takes the topology, the face's index and a material: gives the face that material. "
        "Answers 0. The topology is drawn face by face from then on (see M3meshSetType)."),
    native<M3getFaceMaterial, 3>(
        "M3getFaceMaterial", "fun [S3d H3d I] HMat3d",
        "Takes the topology and the face's index: answers the face's material."),
    native<M3setFaceTexCoord, 5>(
        "M3setFaceTexCoord", "fun [S3d H3d I I [[I I] [I I] [I I]]] I",
        "Takes the topology, the face's index, the set (1 the first; 2 or 3 the second) and three "
        "[u v] pairs, one per corner, 255 = 1.0: replaces that set of the face's texture "
        "coordinates. Answers 0; nil for another set number. u runs from the image's left "
        "edge (0) to its right edge (255), v from its bottom row (0) to its top edge (255), "
        "so an image stands upright on a face whose v grows upwards; 128 is the middle. "
        "Beyond 0 to 255 the image repeats. OpenGL holds a face whose values all lie within "
        "0 to 255 to the image's edges; the software renderer repeats always, so that there "
        "a coordinate of 255 itself reads as 0 (the left column, the bottom row)."),
    native<M3setFaceTexCoordF, 5>(
        "M3setFaceTexCoordF", "fun [S3d H3d I I [[F F] [F F] [F F]]] I",
        "M3setFaceTexCoord with floats (1.0 is a texture's width): takes the topology, the face's "
        "index, the set (1; 2 or 3) and three [u v] pairs. Answers 0."),
    native<M3getFaceTexCoord, 4>(
        "M3getFaceTexCoord", "fun [S3d H3d I I] [[I I] [I I] [I I]]",
        "Takes the topology, the face's index and the set (1 the first; 2 or 3 the second): "
        "answers the face's three [u v] pairs of that set, 255 = 1.0. Each pair is a tuple of "
        "three fields, the third nil."),
    native<M3getFaceTexCoordF, 4>(
        "M3getFaceTexCoordF", "fun [S3d H3d I I] [[F F] [F F] [F F]]",
        "Takes the topology, the face's index and the set (1; 2 or 3): answers the face's three [u "
        "v] pairs as floats, 1.0 a texture's width; each pair has a third field, nil."),
};

}  // namespace

NativeRows faceNativeRows() { return kFaceNativeRows; }
