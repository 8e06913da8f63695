/*
 * Turns the words a script passes into checked engine objects, and engine objects back into handle
 * words. The session comes first, since its tables decide which handles count: sessionArg fills a
 * SessionArg, handleArg checks a handle against one of its tables, and the node, material and
 * texture functions then test the object's type. Script words hold raw pointers, so each pointer
 * goes through IsLive before the object is used.
 */
#include "session/session_args.h"

#include "host/float_int.h"
#include "scene/named_object.h"
#include "scene/object_type.h"
#include "scene/scene_node.h"
#include "scene/session.h"
#include "session/handle_table.h"

using tark::BlockRef;
using tark::HandleOf;
using tark::IsRef;

// `out` is written only once every check has passed, so a refused value leaves it as it was.
bool sessionArg(Machine* m, Word s3d, SessionArg* out) {
    auto& h = Host();
    if (s3d == NIL_VALUE || !IsRef(s3d)) return false;
    const BlockHandle b = HandleOf(s3d);
    if (h.HostBlockSize(m, b) != 4) return false;
    // destroySession stores 0 in this field, so a tuple that outlives its session is refused by
    // the null test.
    auto* session = reinterpret_cast<Session*>(h.HostFetchField(m, b, kS3DSession));
    if (!session || !Session::IsLive(session)) return false;
    const Word nodes = h.HostFetchField(m, b, kS3DNodes);
    const Word materials = h.HostFetchField(m, b, kS3DMaterials);
    const Word textures = h.HostFetchField(m, b, kS3DTextures);
    if (!IsRef(nodes) || !IsRef(materials) || !IsRef(textures)) return false;
    out->session = session;
    out->nodes = HandleOf(nodes);
    out->materials = HandleOf(materials);
    out->textures = HandleOf(textures);
    out->value = s3d;
    return true;
}

// Only field 0 is read, so any block of at least one word gets this far; the table lookup at the
// end is what ties it to the session.
bool handleArg(Machine* m, BlockHandle table, Word handle, HandleArg* out) {
    auto& h = Host();
    if (handle == NIL_VALUE || !IsRef(handle)) return false;
    const BlockHandle b = HandleOf(handle);
    if (h.HostBlockSize(m, b) < 1) return false;
    const Word object = h.HostFetchField(m, b, 0);
    if (object == 0) return false;  // released
    auto* named = reinterpret_cast<NamedObject*>(object);
    if (!NamedObject::IsLive(named)) return false;
    // The session's own table must answer this very handle for the object.
    if (findHandle(m, table, named) != b) return false;
    out->handle = b;
    out->object = named;
    return true;
}

NamedObject* nodeArg(Machine* m, const SessionArg& s, Word handle, NodeKind kind,
                     BlockHandle* handleOut) {
    HandleArg a;
    if (!handleArg(m, s.nodes, handle, &a)) return nullptr;
    const int type = a.object->type;
    bool accepted = false;
    switch (kind) {
        case NodeKind::TreeNode: accepted = IsPositionedType(type); break;
        case NodeKind::NodeOrTopology:
            accepted = IsPositionedType(type) || type == kObjTopology;
            break;
        case NodeKind::CallbackTarget: accepted = type >= 0 && type <= kObjTopology; break;
    }
    if (!accepted) return nullptr;
    // The type test must come first, as only positioned types may be cast to SceneNode. A topology
    // skips the owner test and relies on the table lookup in handleArg.
    if (IsPositionedType(type) && static_cast<SceneNode*>(a.object)->owner != s.session) {
        return nullptr;
    }
    if (handleOut) *handleOut = a.handle;
    return a.object;
}

SceneNode* treeNodeArg(Machine* m, const SessionArg& s, Word handle, BlockHandle* handleOut) {
    return static_cast<SceneNode*>(nodeArg(m, s, handle, NodeKind::TreeNode, handleOut));
}

bool takeSessionAndNode(Machine* m, Word* args, int count, SessionArg* s, SceneNode** node,
                        BlockHandle* handleOut) {
    // All `count` arguments are taken before any check, so a refusal leaves none behind. `args`
    // needs room for `count` words, at least two.
    takeArgs(m, args, count);
    if (!sessionArg(m, args[0], s)) return false;
    *node = treeNodeArg(m, *s, args[1], handleOut);
    // When the session is refused `*node` is never assigned, so callers go by the result.
    return *node != nullptr;
}

SceneNode* takeSessionNode(Machine* m) {
    Word args[2];
    SessionArg s;
    SceneNode* node = nullptr;
    return takeSessionAndNode(m, args, 2, &s, &node) ? node : nullptr;
}

NamedObject* materialArg(Machine* m, const SessionArg& s, Word handle) {
    HandleArg a;
    if (!handleArg(m, s.materials, handle, &a) || a.object->type != kObjMaterial) return nullptr;
    return a.object;
}

NamedObject* textureArg(Machine* m, const SessionArg& s, Word handle) {
    HandleArg a;
    if (!handleArg(m, s.textures, handle, &a) || a.object->type != kObjTexture) return nullptr;
    return a.object;
}

Word handleWordOf(Machine* m, BlockHandle table, const void* object) {
    if (!object) return NIL_VALUE;
    const BlockHandle h = findHandle(m, table, object);
    // findHandle answers -1 for an object without a handle; that must not be packed into a block
    // reference.
    return h == -1 ? NIL_VALUE : BlockRef(h);
}

int answerNewHandle(Machine* m, BlockHandle handle) {
    if (handle == -1) {
        answerNil(m);
        return -1;
    }
    return answerWord(m, BlockRef(handle));
}
