/*
 * Reads and writes the two colours of topology vertices as packed RGB integers, one vertex at a
 * time or a whole list. Each native resolves its session first, then the topology, then the set
 * number, and answers nil before touching a vertex when one of them is refused. The list natives
 * take their arguments with takeAllArgs and push their answer, while the single-vertex ones pair
 * takeArgs with answerInt or answerNil; the two styles must not be mixed. Both writers end in
 * markEdited.
 */
#include "scene/natives/colour_vertex_natives.h"

#include "host/native_table.h"
#include "host/script_lists.h"
#include "host/units.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "scene/natives/topology_args.h"

using tark::IntOf;
using tark::IntValue;

namespace {

// Script colours are 0xRRGGBB; the bits above 23 are ignored.
void setColour(KVector3& c, std::int32_t rgb) {
    // Masking each byte drops the high bits and the sign: 0xFF8000 gives 255, 128 and 0.
    c.SetCoord(colourToEngine((rgb >> 16) & 0xFF), colourToEngine((rgb >> 8) & 0xFF),
               colourToEngine(rgb & 0xFF));
}

// The inverse packing: channels 255, 128 and 0 give 16711680 + 32768 + 0, which is 0xFF8000.
std::int32_t colourWord(const KVector3& c) {
    return colourToScript(c.x) * 65536 + colourToScript(c.y) * 256 + colourToScript(c.z);
}

// Every number but 1 selects the second colour, so callers pass the set through setNumberArg
// first.
KVector3& colourOf(Vertex& v, int set) { return set == 1 ? v.colour1 : v.colour2; }

}  // namespace

int M3listOfColorVertices(Machine* m) {
    Word args[3];
    takeAllArgs(m, args, 3);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return pushAnswer(m, NIL_VALUE);
    Topology* t = topologyOrMeshArg(m, s, args[1]);
    int set;
    if (!t || !setNumberArg(args[2], &set)) return pushAnswer(m, NIL_VALUE);
    const int n = t->UsableVertexCount();
    StackWork stack(m);
    // One word is pushed per vertex in index order, and MakeList then gathers those n words; a
    // failure at either step leaves through FailPushed.
    for (int i = 0; i < n; i++) {
        const int status = stack.Push(IntValue(colourWord(colourOf(t->vertices[i], set))));
        if (status != 0) return stack.FailPushed(status);
    }
    const int status = stack.MakeList(n);
    return status == 0 ? 0 : stack.FailPushed(status);
}

int M3topoSetColorVertex(Machine* m) {
    Word args[5];
    takeArgs(m, args, 5);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return answerNil(m);
    Topology* t = topologyArg(m, s, args[1]);
    int i, set;
    long long rgb;
    // The colour is compared with nil only: -1 is white.
    if (!t || !vertexIndexArg(*t, args[2], &i) || !setNumberArg(args[3], &set) ||
        !checkedIntArg(args[4], &rgb)) {
        return answerNil(m);
    }
    setColour(colourOf(t->vertices[i], set), static_cast<std::int32_t>(rgb));
    markEdited(s.session, t, kEditGroups | kEditNotStatic | kEditSession);
    return answerInt(m, 0);
}

int M3topoGetColorVertex(Machine* m) {
    Word args[4];
    takeArgs(m, args, 4);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return answerNil(m);
    Topology* t = topologyArg(m, s, args[1]);
    int i, set;
    if (!t || !vertexIndexArg(*t, args[2], &i) || !setNumberArg(args[3], &set)) {
        return answerNil(m);
    }
    return answerInt(m, colourWord(colourOf(t->vertices[i], set)));
}

int M3setColorVertices(Machine* m) {
    Word args[4];
    takeAllArgs(m, args, 4);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return pushAnswer(m, NIL_VALUE);
    Topology* t = topologyOrMeshArg(m, s, args[1]);
    int set;
    if (!t || !setNumberArg(args[2], &set) || args[3] == NIL_VALUE) {
        return pushAnswer(m, NIL_VALUE);
    }
    const int n = t->UsableVertexCount();
    ScriptListWalk walk(m, args[3]);
    int i = 0;
    // The bound is tested before the walk advances, so entries beyond the last vertex are not
    // read. Skipped entries still advance i, which keeps entry i paired with vertex i.
    for (Word entry; i < n && walk.Next(&entry); i++) {
        // Entries that read as nil (-1 included) or are no integer leave
        // their vertex alone.
        if (tark::IsNilOrMinusOne(entry) || tark::IsRef(entry)) continue;
        setColour(colourOf(t->vertices[i], set), IntOf(entry));
    }
    // kEditNotStatic is added only when the list reached the last vertex: with 4 vertices, 2
    // entries stop at i = 2 and leave it out, while 6 entries stop at 4 and set it.
    markEdited(s.session, t, kEditGroups | kEditSession | (i == n ? kEditNotStatic : 0u));
    return pushAnswer(m, IntValue(0));
}

namespace {

// The count in each row must equal the number of arguments its function takes.
const NativeRow kColourVertexNativeRows[] = {
    native("M3listOfColorVertices", M3listOfColorVertices, 3, "fun [S3d H3d I] [I r1]"),
    native("M3topoSetColorVertex", M3topoSetColorVertex, 5, "fun [S3d H3d I I I] I"),
    native("M3topoGetColorVertex", M3topoGetColorVertex, 4, "fun [S3d H3d I I] I"),
    native("M3setColorVertices", M3setColorVertices, 4, "fun [S3d H3d I [I r1]] I"),
};

}  // namespace

NativeRows colourVertexNativeRows() { return kColourVertexNativeRows; }
