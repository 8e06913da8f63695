#include "m3d/natives/load_natives.h"

#include <cstdio>
#include <string>

#include "host/args.h"
#include "host/log.h"
#include "host/native_table.h"
#include "host/package_file.h"
#include "m3d/m3d_reader.h"
#include "scene/scene_node.h"
#include "scene/session.h"
#include "session/session_args.h"
#include "session/session_values.h"

using tark::HandleOf;
using tark::IntValue;

namespace {

inline constexpr float kLoadScale = 100.0f;

enum class Father { Ok, Released, Bad };

// The node the load links its top-level nodes under: the world root for nil,
// else a positioned node of the same session. A released handle is told
// apart: the file is still opened and closed for it.
Father fatherOf(Machine* m, const SessionArg& s, Word arg, TreeNode** out) {
    if (arg == NIL_VALUE) {
        *out = s.session->worldRoot;
        return Father::Ok;
    }
    if (tark::IsRef(arg) && Host().HostBlockSize(m, HandleOf(arg)) == 3 &&
        Host().HostFetchField(m, HandleOf(arg), 0) == 0) {
        return Father::Released;
    }
    SceneNode* node = treeNodeArg(m, s, arg);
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
    Word text = NIL_VALUE;
    Father father = Father::Bad;
    TreeNode* node = nullptr;
};

bool takeLoadArgs(Machine* m, LoadArgs* a) {
    Word args[3];
    takeArgs(m, args, 3);
    a->text = args[1];
    // The text must be a host string: any other block has no length to trust.
    if (!sessionArg(m, args[0], &a->session) || !stringArg(m, a->text)) return false;
    a->father = fatherOf(m, a->session, args[2], &a->node);
    return a->father != Father::Bad;
}

}  // namespace

int M3load(Machine* m) {
    auto& h = Host();
    LoadArgs a;
    if (!takeLoadArgs(m, &a)) return answerNil(m);
    std::string path = h.HostStringBytes(m, HandleOf(a.text));
    h.HostLog(kLogInfo, "--- Begin loading 3d file : %s\n", path.c_str());
    const char* pack = static_cast<const char*>(h.HostGetEnv("FirstPack"));
    char resolved[1024];
    if (!pack || h.HostResolvePath(pack, path.c_str(), 0, resolved) == -1) return answerNil(m);
    h.HostLog(kLogInfo, "-> %s\n", resolved);
    std::FILE* file = OpenPackageFile(resolved);
    if (!file) return answerNil(m);
    Word result = NIL_VALUE;
    if (a.father == Father::Ok) {
        result = IntValue(M3DloadFile(m, HandleOf(a.session.value), file, a.node, kLoadScale));
    }
    std::fclose(file);
    h.HostLog(kLogInfo, "--- End loading 3d file \n");
    markLoaded(a.session.session);
    return answerWord(m, result);
}

int M3loadString(Machine* m) {
    auto& h = Host();
    LoadArgs a;
    if (!takeLoadArgs(m, &a)) return answerNil(m);
    // The text is copied first: the load allocates, and the script's string
    // is no longer on the stack.
    BlockHandle tb = HandleOf(a.text);
    std::string text(h.HostStringBytes(m, tb), static_cast<std::size_t>(h.HostStringLength(m, tb)));
    Word result = NIL_VALUE;
    if (a.father == Father::Ok) {
        result =
            IntValue(M3DloadText(m, HandleOf(a.session.value), text.c_str(), a.node, kLoadScale));
    }
    markLoaded(a.session.session);
    return answerWord(m, result);
}

namespace {

const NativeRow kLoadNativeRows[] = {
    native("M3load", M3load, 3, "fun [S3d S H3d] I"),
    native("M3loadString", M3loadString, 3, "fun [S3d S H3d] I"),
};

}  // namespace

NativeRows loadNativeRows() { return kLoadNativeRows; }
