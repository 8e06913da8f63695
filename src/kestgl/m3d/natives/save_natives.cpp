#include <new>

#include "handles/session_args.h"
#include "host/native_table.h"
#include "m3d/m3d_writer.h"
#include "m3d/natives/engine_rows.h"
#include "scene/material.h"
#include "scene/scene_node.h"

namespace {

// Runs one writer, measuring and then writing its text, and answers the
// whole text. A failure stops the writer at once and is passed on, with
// nothing left on the stack.
template <class Write>
int answerText(NativeArgs& a, Write write) {
    BlockHandle text = -1;
    int status;
    try {
        status = M3DsaveText(a.machine(), write, &text);
    } catch (const std::bad_alloc&) {
        status = -1;
    }
    if (status != 0) return status;
    return a.answer(tark::BlockRef(text));
}

int M3save(NativeArgs& a) {
    const int mode = a.rawInt(2);  // nil reads as -1
    const SessionArg s = a.object(0, kSessions);
    // Positioned nodes of this session only: a topology, particle type or
    // effect handle, or a node of another session, answers nil.
    SceneNode* node = a.object(1, treeNodesOf(s));
    if (!node) return a.refuse();
    Session* session = s.session;
    return answerText(
        a, [&](M3dTextSink* sink) { return M3DsaveObj(session, sink, node, true, mode); });
}

int M3saveMat(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    const Material* mat = a.object(1, materialsOf(s));
    if (!mat) return a.refuse();
    Session* session = s.session;
    return answerText(a, [&](M3dTextSink* sink) { return M3DsaveMat(session, sink, mat); });
}

const NativeRow kSaveNativeRows[] = {
    native<M3save, 3, AnswerForm::Pushed>(
        "M3save", "fun [S3d H3d I] S",
        "Answers the M3D text of a node and its subtree, after the shared topologies it "
        "uses and every particle type and effect of the session; every number is written so "
        "that it reads back as the value held (a file's 271.63 as 271.63, a float a native set "
        "to the bit). Faces are written grouped by material (lit Gouraud, lit, then unlit and "
        "blended), so a saved and loaded topology numbers its faces in that order. No material "
        "blocks are written: save them with M3saveMat and load them first. The mode -1 (or nil) "
        "leaves out the node's own block, writing its "
        "descendants only; any other mode writes it. Sprites and sound nodes have no block."),
    native<M3saveMat, 2, AnswerForm::Pushed>("M3saveMat", "fun [S3d HMat3d] S",
                                             "Answers the M3D text of one material's block, "
                                             "which M3loadString reads back."),
    native<M3saveMat, 2, AnswerForm::Pushed>("M3saveMaterial", "fun [S3d HMat3d] S",
                                             "The same native as M3saveMat."),
};

}  // namespace

NativeRows saveNativeRows() { return kSaveNativeRows; }
