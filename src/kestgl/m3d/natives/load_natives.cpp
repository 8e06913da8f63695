#include <cstdio>
#include <string>

#include "handles/session_args.h"
#include "host/log.h"
#include "host/native_args.h"
#include "host/native_table.h"
#include "host/package_file.h"
#include "m3d/m3d_reader.h"
#include "m3d/natives/engine_rows.h"
#include "scene/scene_node.h"
#include "scene/session.h"

using tark::IntValue;

namespace {

inline constexpr float kLoadScale = 100.0f;

enum class Father { Ok, Released, Bad };

// The node the load links its top-level nodes under: the world root for nil,
// else a positioned node of the same session. A released handle is told
// apart: the file is still opened and closed for it.
Father fatherOf(const NativeArgs& a, int i, const SessionArg& s, TreeNode** out) {
    if (a.isNil(i)) {
        *out = s.session->worldRoot;
        return Father::Ok;
    }
    Word handle[3];
    if (a.checkTuple(i, 3, handle) && handle[0] == 0) return Father::Released;
    SceneNode* node = a.object(i, treeNodesOf(s));
    if (!node) return Father::Bad;
    *out = node;
    return Father::Ok;
}

void markLoaded(Session* s) {
    s->treeChanged = 1;
    s->texturesChanged = 1;
    s->materialsChanged = 1;
    s->topologiesChanged = 1;
}

// The shared start of both loads: session, a string, a father. False when
// the native answers nil at once.
struct LoadArgs {
    SessionArg session;
    const char* text = nullptr;
    Father father = Father::Bad;
    TreeNode* node = nullptr;
};

bool readLoadArgs(const NativeArgs& a, LoadArgs* out) {
    out->session = a.object(0, kSessions);
    // The text must be a host string: any other block has no length to trust.
    out->text = a.checkString(1);
    if (!out->session || !out->text) return false;
    out->father = fatherOf(a, 2, out->session, &out->node);
    return out->father != Father::Bad;
}

int M3load(NativeArgs& a) {
    LoadArgs l;
    if (!readLoadArgs(a, &l)) return a.refuse();
    const std::string path = l.text;
    hostLog(kLogInfo, "--- Begin loading 3d file : %s\n", path.c_str());
    PackageFile file = OpenPackageFile(path.c_str());
    if (!file.Resolved()) return a.answerNil();
    hostLog(kLogInfo, "-> %s\n", file.Path().c_str());
    if (!file.IsOpen()) return a.answerNil();
    Word result = NIL_VALUE;
    if (l.father == Father::Ok) {
        M3dLoad load(a.machine(), l.session);
        result = IntValue(M3DloadFile(load, file.Stream(), l.node, kLoadScale));
    }
    file.Close();
    hostLog(kLogInfo, "--- End loading 3d file \n");
    markLoaded(l.session.session);
    return a.answer(result);
}

int M3loadString(NativeArgs& a) {
    LoadArgs l;
    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    if (!readLoadArgs(a, &l) || !a.checkByteString(1, &bytes, &length)) return a.refuse();
    // The text is copied first: the load allocates, and the script's string
    // is no longer on the stack.
    const std::string text(reinterpret_cast<const char*>(bytes), length);
    Word result = NIL_VALUE;
    if (l.father == Father::Ok) {
        M3dLoad load(a.machine(), l.session);
        result = IntValue(M3DloadText(load, text.c_str(), l.node, kLoadScale));
    }
    markLoaded(l.session.session);
    return a.answer(result);
}

const NativeRow kLoadNativeRows[] = {
    native<M3load, 3>(
        "M3load", "fun [S3d S H3d] I",
        "Loads an M3D file of the package (the folder FirstPack names) into the session, its "
        "top-level nodes linked under the given node (nil: the session's root). Answers 0, "
        "or 1 when a line failed: the load stops there, keeping what it read, and logs why. "
        "Nil when the name does not resolve inside the package (no FirstPack, or a name "
        "leading out of it): then only \"--- Begin loading 3d file : NAME\" is logged. Nil "
        "too when the file cannot be opened, after a line \"-> PATH\"."),
    native<M3loadString, 3>(
        "M3loadString", "fun [S3d S H3d] I",
        "Loads M3D text given as a string into the session, its top-level nodes linked "
        "under the given node (nil: the session's root). Answers 0, or -1 when a line failed: "
        "the load stops there, keeping what it read, and logs why. An empty text answers 0."),
};

}  // namespace

NativeRows loadNativeRows() { return kLoadNativeRows; }
