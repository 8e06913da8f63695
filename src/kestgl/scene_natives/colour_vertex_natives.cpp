/*
 * Moves the two colours of a vertex between engine vectors and packed script integers, one vertex
 * at a time or as a list. The single-vertex natives take topologies only, while the list natives
 * also accept a mesh and walk the usable vertices from index 0. Arguments are checked before a
 * vertex is touched, and both setters finish by marking the topology edited in its session.
 */
#include "host/native_table.h"
#include "host/script_lists.h"
#include "host/units.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene_natives/engine_rows.h"
#include "scene_natives/topology_args.h"

using tark::IntValue;

namespace {

// Script colours are 0xRRGGBB; the bits above 23 are ignored.
void setColour(KVector3& c, std::int32_t rgb) {
    // Masking after the shift drops the sign and the high bits: 0xFF8000 gives 255, 128 and 0, and
    // -1 gives 255 three times.
    c.SetCoord(colourToEngine((rgb >> 16) & 0xFF), colourToEngine((rgb >> 8) & 0xFF),
               colourToEngine(rgb & 0xFF));
}

// The inverse of setColour: channels 255, 128 and 0 give 16711680 + 32768 + 0, which is 0xFF8000.
// The channels are added, not masked, so each must lie within 0 to 255 or it would carry into its
// neighbour.
std::int32_t colourWord(const KVector3& c) {
    return colourToScript(c.x) * 65536 + colourToScript(c.y) * 256 + colourToScript(c.z);
}

// Any number but 1 selects the second colour, so callers run checkSetNumber first. It returns a
// reference because the setters write through it.
KVector3& colourOf(Vertex& v, int set) { return set == 1 ? v.colour1 : v.colour2; }

int M3listOfColorVertices(NativeArgs& a) {
    Topology* t = a.object(1, topologiesOrMeshesOf(a.object(0, kSessions)));
    int set;
    if (!t || !checkSetNumber(a.word(2), &set)) return a.refuse();
    const int n = t->UsableVertexCount();
    ScriptListBuilder list(a.machine());
    for (int i = 0; i < n; i++) {
        // A non-zero status from Push ends the native at once and becomes its own result; the part
        // of the list built so far is not answered.
        if (const int status = list.Push(IntValue(colourWord(colourOf(t->vertices[i], set))))) {
            return status;
        }
    }
    return a.answer(list);
}

int M3topoSetColorVertex(NativeArgs& a) {
    // The session is kept, not just used for the lookup, because markEdited needs it after the
    // write.
    const SessionArg s = a.object(0, kSessions);
    Topology* t = a.object(1, topologiesOf(s));
    int i, set;
    std::int32_t rgb;
    // The colour is compared with nil only: -1 is white.
    if (!t || !checkVertexIndex(*t, a.word(2), &i) || !checkSetNumber(a.word(3), &set) ||
        !a.checkInt(4, &rgb)) {
        return a.refuse();
    }
    setColour(colourOf(t->vertices[i], set), rgb);
    markEdited(s.session, t, kEditGroups | kEditNotStatic | kEditSession);
    return a.answerInt(0);
}

int M3topoGetColorVertex(NativeArgs& a) {
    Topology* t = a.object(1, topologiesOf(a.object(0, kSessions)));
    int i, set;
    if (!t || !checkVertexIndex(*t, a.word(2), &i) || !checkSetNumber(a.word(3), &set)) {
        return a.refuse();
    }
    return a.answerInt(colourWord(colourOf(t->vertices[i], set)));
}

int M3setColorVertices(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    Topology* t = a.object(1, topologiesOrMeshesOf(s));
    int set;
    // A nil list is refused here, so it neither changes a colour nor marks the topology edited.
    if (!t || !checkSetNumber(a.word(2), &set) || a.isNil(3)) return a.refuse();
    const int n = t->UsableVertexCount();
    ScriptListWalk walk = a.list(3);
    int i = 0;
    // The vertex bound is tested before Next, so surplus entries are never read, and a short list
    // leaves the remaining vertices as they are. A skipped entry still uses up its vertex, because
    // continue runs i++: [0xFF0000 nil 0x0000FF] colours vertices 0 and 2.
    for (Word entry; i < n && walk.Next(&entry); i++) {
        // Entries that read as nil (-1 included) or are no integer leave
        // their vertex alone.
        std::int32_t rgb;
        if (!checkIntNotMinusOne(entry, &rgb)) continue;
        setColour(colourOf(t->vertices[i], set), rgb);
    }
    // kEditNotStatic is added only when the walk reached the last usable vertex. With 4 vertices,
    // 3 entries end at i = 3 and leave it out, while 4 or more end at i = 4 and add it; skipped
    // entries count too.
    markEdited(s.session, t, kEditGroups | kEditSession | (i == n ? kEditNotStatic : 0u));
    return a.answerInt(0);
}

// The two natives that build or walk a list are declared AnswerForm::Pushed; the single-vertex
// ones use the default form.
const NativeRow kColourVertexNativeRows[] = {
    native<M3listOfColorVertices, 3, AnswerForm::Pushed>(
        "M3listOfColorVertices", "fun [S3d H3d I] [I r1]",
        "Takes a topology or a mesh and the colour set (1 the first; 2 or 3 the second): answers "
        "that colour of every vertex, in index order, as a list of 0xRRGGBB; nil without vertices. "
        "Faces of a MAT_COLOR_VERTEX material are drawn with these colours."),
    native<M3topoSetColorVertex, 5>(
        "M3topoSetColorVertex", "fun [S3d H3d I I I] I",
        "Takes a topology (not a mesh), the vertex's index, the colour set (1 the first; 2 or 3 "
        "the second) and a colour 0xRRGGBB (the bits above 23 ignored, so -1 is white): sets that "
        "colour of the vertex. Answers 0."),
    native<M3topoGetColorVertex, 4>(
        "M3topoGetColorVertex", "fun [S3d H3d I I] I",
        "Takes a topology (not a mesh), the vertex's index and the colour set (1; 2 or 3): answers "
        "that colour of the vertex as 0xRRGGBB (a new vertex is 0xFFFFFF)."),
    native<M3setColorVertices, 4, AnswerForm::Pushed>(
        "M3setColorVertices", "fun [S3d H3d I [I r1]] I",
        "Takes a topology or a mesh, the colour set (1; 2 or 3) and a list of colours 0xRRGGBB: "
        "sets that colour of vertices 0, 1, 2... in order; an entry nil or -1 leaves its vertex. "
        "Answers 0."),
};

}  // namespace

NativeRows colourVertexNativeRows() { return kColourVertexNativeRows; }
