#include "m3d/natives/save_natives.h"

#include <new>

#include "m3d/m3d_writer.h"
#include "scene/material.h"
#include "scene/scene_node.h"
#include "session/session_args.h"

namespace {

// Runs one writer into a collector and leaves the whole text as the
// native's one answer. A failure stops the writer at once and is passed on,
// with nothing left on the stack.
template <class Write>
int answerText(Machine* m, Write write) {
    TextChunkCollector collector;
    collector.machine = m;
    M3dTextSink sink{CollectTextChunk, &collector};
    int status;
    try {
        status = write(&sink);
    } catch (const std::bad_alloc&) {
        status = -1;
    }
    if (status == 0) status = CollectTextChunk(nullptr, &collector);
    return status;
}

}  // namespace

int M3save(Machine* m) {
    Word args[3];
    takeAllArgs(m, args, 3);
    const int mode = intArg(args[2]);  // nil reads as -1
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return pushAnswer(m, NIL_VALUE);
    // Positioned nodes of this session only: a topology, particle type or
    // effect handle, or a node of another session, answers nil.
    SceneNode* node = treeNodeArg(m, s, args[1]);
    if (!node) return pushAnswer(m, NIL_VALUE);
    Session* session = s.session;
    return answerText(
        m, [&](M3dTextSink* sink) { return M3DsaveObj(session, sink, node, true, mode); });
}

int M3saveMat(Machine* m) {
    Word args[2];
    takeAllArgs(m, args, 2);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return pushAnswer(m, NIL_VALUE);
    const auto* mat = static_cast<const Material*>(materialArg(m, s, args[1]));
    if (!mat) return pushAnswer(m, NIL_VALUE);
    Session* session = s.session;
    return answerText(m, [&](M3dTextSink* sink) { return M3DsaveMat(session, sink, mat); });
}

namespace {

const NativeRow kSaveNativeRows[] = {
    native("M3save", M3save, 3, "fun [S3d H3d I] S"),
    native("M3saveMat", M3saveMat, 2, "fun [S3d HMat3d] S"),
    native("M3saveMaterial", M3saveMat, 2, "fun [S3d HMat3d] S"),
};

}  // namespace

NativeRows saveNativeRows() { return kSaveNativeRows; }
