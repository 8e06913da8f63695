#include "scene/natives/validity_natives.h"

#include "host/native_table.h"
#include "session/session_args.h"

// The argument stays as the answer, nil included.
int KTest(Machine*) { return 0; }

// 4 nil session, 3 unusable session, 2 nil handle, 1 released or unusable
// handle, 0 a live handle of the session's node table.
int M3isValidObj(Machine* m) {
    Word args[2];
    takeArgs(m, args, 2);
    if (args[0] == NIL_VALUE) return answerInt(m, 4);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return answerInt(m, 3);
    if (args[1] == NIL_VALUE) return answerInt(m, 2);
    HandleArg h;
    return answerInt(m, handleArg(m, s.nodes, args[1], &h) ? 0 : 1);
}

namespace {

const NativeRow kValidityNativeRows[] = {
    native("KTest", KTest, 1, "fun [I] I"),
    native("M3isValidObj", M3isValidObj, 2, "fun [S3d H3d] I"),
};

}  // namespace

NativeRows validityNativeRows() { return kValidityNativeRows; }
