/*
 * Answers script queries about the processor, the OpenGL context and a session's scene. The two
 * scene sums share one path: the session argument is resolved first, a callable then walks the
 * session's textures or the meshes of its render lists, and a clamped total goes back as a script
 * integer. The other natives read no session; two of them give a fixed kind of answer without
 * looking anything up. Nothing here changes the scene or keeps state between calls.
 */
#include <GL/gl.h>

#include <algorithm>

#include "handles/session_args.h"
#include "host/cpu_features.h"
#include "host/native_table.h"
#include "render/natives/engine_rows.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/texture.h"
#include "scene/topology.h"
#include "wgl/wgl.h"

namespace {

// The largest script integer: sums beyond it answer it.
constexpr long long kLargestInt = 0x3FFFFFFF;

// glGetString answers null on an error or without a context; the empty text stands in for it, so
// callers need no null test.
const char* glText(GLenum name) {
    const auto* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "";
}

// The faces a mesh of the last frame draws: its active topology, which is
// its own or one of its counted levels, each still a live object.
long long usedFaces(const SceneNode* node) {
    // Liveness is tested before the type is read, since the lists of an earlier frame can name a
    // node that is gone by now.
    if (!NamedObject::IsLive(node) || node->type != kObjMesh) return 0;
    const auto* mesh = static_cast<const MeshNode*>(node);
    const Topology* active = mesh->activeTopology;
    if (!active || !NamedObject::IsLive(active)) return 0;
    // Being live is not enough: the active topology must also still belong to this mesh, so one
    // that was swapped out since the frame counts as 0 faces.
    bool held = active == mesh->topology;
    for (int i = 0; i < mesh->levelTopologies.count && !held; ++i)
        held = mesh->levelTopologies[i] == active;
    return held ? std::max(0, active->UsableFaceCount()) : 0;
}

// Keeps the total at or below kLargestInt. With 0x3FFFFFF0 reached, adding 0x20 gives 0x3FFFFFFF,
// and further non-negative amounts leave it there.
void addClamped(long long* total, long long n) { *total = std::min(kLargestInt, *total + n); }

// A sum over the live session of the one argument; nil without one.
template <class Sum>
int answerSessionSum(NativeArgs& a, Sum sum) {
    const SessionArg s = a.object(0, kSessions);
    if (!s) return a.refuse();
    // The cast loses nothing, because both sums pass through addClamped and so stay within 30
    // bits.
    return a.answerInt(static_cast<std::int32_t>(sum(*s.session)));
}

int isPentium(NativeArgs& a) { return a.answerInt(IsSse2Usable() ? 4 : IsSseUsable() ? 3 : 0); }

int M3videoInfos(NativeArgs& a) {
    // Without a current context OpenGL has no strings: four empty ones.
    const bool current = wgl::getCurrentContext() != 0 || glGetString(GL_VERSION) != nullptr;
    // The strings are added in the order of the answer's fields, and Close must be given the
    // number added, here 4.
    TupleAnswer infos(a.machine());
    for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_EXTENSIONS}) {
        infos.AddString(current ? glText(name) : "");
    }
    infos.Close(4);
    return a.answer(infos);
}

int MX3TestSurfaceZbuf(NativeArgs& a) { return a.isNil(0) ? a.answerNil() : a.answerInt(1); }

int M3textureTotalSize(NativeArgs& a) {
    return answerSessionSum(a, [](const Session& s) {
        long long total = 0;
        // A texture without a positive width and height adds nothing. One of 256 by 128 adds 4 *
        // 256 * 128 = 131072.
        for (const Texture* t : s.textures)
            if (t && t->width > 0 && t->height > 0) addClamped(&total, 4LL * t->width * t->height);
        return total;
    });
}

int M3nbUsedPolygons(NativeArgs& a) {
    return answerSessionSum(a, [](const Session& s) {
        long long total = 0;
        // A session without a world root answers 0.
        if (s.worldRoot)
            for (const SceneNode* node : s.worldRoot->renderLists.meshes)
                addClamped(&total, usedFaces(node));
        return total;
    });
}

int M3nbVisiblePoly(NativeArgs& a) { return a.answerNil(); }

// The number in each native<> is the argument count and has to agree with the script type beside
// it.
const NativeRow kInfoNativeRows[] = {
    native<MX3TestSurfaceZbuf, 1>("MX3TestSurfaceZbuf", "fun [ObjSurface] I",
                                  "Answers 1 for any argument but nil: every surface has a "
                                  "depth buffer."),
    native<M3textureTotalSize, 1>("M3textureTotalSize", "fun [S3d] I",
                                  "Answers the bytes of the session's texture images: width "
                                  "times height times 4, summed over its textures."),
    native<M3nbVisiblePoly, 1>("M3nbVisiblePoly", "fun [S3d] I",
                               "Answers nil, whatever the argument: the count is not kept."),
    native<M3nbUsedPolygons, 1>("M3nbUsedPolygons", "fun [S3d] I",
                                "Answers the number of faces of the meshes the session's last "
                                "frame or pick took in (0 before the first)."),
    native<M3videoInfos, 0>("M3videoInfos", "fun [] [S S S S]",
                            "Answers the current OpenGL context's [vendor renderer version "
                            "extensions]; four empty texts without a context."),
    native<isPentium, 0>("_isPentium", "fun [] I",
                         "Answers 4 when the processor and system run SSE2, 3 when they run "
                         "SSE only, else 0."),
};

}  // namespace

NativeRows infoNativeRows() { return kInfoNativeRows; }
