/*
 * Natives through which a script reads M3D content into a session, from a file found by way of the
 * first pack or from a string. Each pops its arguments, checks them, settles the father node and
 * runs the reader, then marks the session changed and leaves the result in the stack slot the
 * session argument held. Refused input leaves nil there, and the C return value is 0 either way.
 */
#include "m3d/load_natives.h"

#include <cstdio>
#include <string>

#include "frame/session_natives.h"
#include "m3d/m3d_reader.h"
#include "scene/scene_node.h"
#include "scene/session.h"
#include "script/script_args.h"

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
    // The size is tested first, so field 0 is read only from a block of three fields. This comes
    // before treeNodeArg, whose null answer would mean Bad.
    if (tark::IsRef(arg) && Host().HostBlockSize(m, HandleOf(arg)) == 3 &&
        Host().HostFetchField(m, HandleOf(arg), 0) == 0) {
        return Father::Released;
    }
    SceneNode* node = treeNodeArg(m, s, arg);
    if (!node) return Father::Bad;
    *out = node;
    return Father::Ok;
}

// Called without a look at the load's result, so whatever a failed load had already made is
// flagged too.
void markLoaded(Session* s) {
    s->treeChanged = 1;
    s->texturesChanged = 1;
    s->materialsChanged = 1;
    s->topologiesChanged = 1;
}

}  // namespace

int M3load(Machine* m) {
    auto& h = Host();
    Word fatherArg = h.HostPop(m);
    Word pathArg = h.HostPop(m);
    // The session stays in its slot while the other two are popped, last argument first; the slot
    // later takes the result.
    Word s3d = h.HostGetStack(m, 0);
    SessionArg sa;
    if (!sessionArg(m, s3d, &sa) || !tark::IsRef(pathArg)) {
        h.HostSetStack(m, 0, NIL_VALUE);
        return 0;
    }
    std::string path = h.HostStringBytes(m, HandleOf(pathArg));
    TreeNode* father = nullptr;
    Father f = fatherOf(m, sa, fatherArg, &father);
    if (f == Father::Bad) {
        h.HostSetStack(m, 0, NIL_VALUE);
        return 0;
    }
    h.HostLog(0, "--- Begin loading 3d file : %s\n", path.c_str());
    const char* pack = static_cast<const char*>(h.HostGetEnv("FirstPack"));
    char resolved[1024];
    // The null test comes first, so the resolver is not called without a pack.
    if (!pack || h.HostResolvePath(pack, path.c_str(), 0, resolved) == -1) {
        h.HostSetStack(m, 0, NIL_VALUE);
        return 0;
    }
    h.HostLog(0, "-> %s\n", resolved);
    std::FILE* file = std::fopen(resolved, "rb");
    if (!file) {
        h.HostSetStack(m, 0, NIL_VALUE);
        return 0;
    }
    Word result = NIL_VALUE;
    // The reader's answer goes back as a script integer, so nil means that no load ran.
    if (f == Father::Ok) result = IntValue(M3DloadFile(m, HandleOf(s3d), file, father, kLoadScale));
    std::fclose(file);
    h.HostLog(0, "--- End loading 3d file \n");
    markLoaded(sa.session);
    h.HostSetStack(m, 0, result);
    return 0;
}

int M3loadString(Machine* m) {
    auto& h = Host();
    Word fatherArg = h.HostPop(m);
    Word textArg = h.HostPop(m);
    Word s3d = h.HostGetStack(m, 0);
    SessionArg sa;
    if (!sessionArg(m, s3d, &sa) || !tark::IsRef(textArg)) {
        h.HostSetStack(m, 0, NIL_VALUE);
        return 0;
    }
    TreeNode* father = nullptr;
    Father f = fatherOf(m, sa, fatherArg, &father);
    if (f == Father::Bad) {
        h.HostSetStack(m, 0, NIL_VALUE);
        return 0;
    }
    // The text is copied first: the load allocates, and the script's string
    // is no longer on the stack.
    BlockHandle tb = HandleOf(textArg);
    std::string text(h.HostStringBytes(m, tb), static_cast<std::size_t>(h.HostStringLength(m, tb)));
    Word result = NIL_VALUE;
    // For a released father nothing is read: the session is still marked and the script gets nil.
    if (f == Father::Ok) result = IntValue(M3DloadText(m, HandleOf(s3d), text.c_str(), father, kLoadScale));
    markLoaded(sa.session);
    h.HostSetStack(m, 0, result);
    return 0;
}
