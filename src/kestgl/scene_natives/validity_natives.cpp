#include "handles/session_args.h"
#include "host/native_table.h"
#include "scene_natives/engine_rows.h"

namespace {

// The argument stays as the answer, nil included.
int KTest(NativeArgs& a) { return a.answerFirst(); }

// 4 nil session, 3 unusable session, 2 nil handle, 1 released or unusable
// handle, 0 a live handle of the session's node table.
int M3isValidObj(NativeArgs& a) {
    if (a.isNil(0)) return a.answerInt(4);
    const SessionArg s = a.object(0, kSessions);
    if (!s) return a.answerInt(3);
    if (a.isNil(1)) return a.answerInt(2);
    return a.answerInt(a.object(1, nodeHandlesOf(s)) ? 0 : 1);
}

const NativeRow kValidityNativeRows[] = {
    native<KTest, 1>(
        "KTest", "fun [I] I",
        "A test native: answers its argument unchanged, nil included, and does nothing else."),
    native<M3isValidObj, 2>(
        "M3isValidObj", "fun [S3d H3d] I",
        "Tests a session and a node or topology handle without using them. Answers 4 for a nil "
        "session, 3 for a destroyed one, 2 for a nil handle, 1 for a released handle (its node was "
        "deleted) or one that is not of this session, and 0 for a live handle."),
};

}  // namespace

NativeRows validityNativeRows() { return kValidityNativeRows; }
