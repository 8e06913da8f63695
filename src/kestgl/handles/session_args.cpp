/*
 * Turns the words a script passes into engine pointers, and engine objects back into handle words.
 * A session word is matched against gScriptSessions first; the SessionArg this yields names the
 * tables in which sessionHandle then looks for a handle. The entry found goes to one of the
 * narrowing functions, which test its type and, for scene nodes and topologies, the session it
 * belongs to. Refusal is an empty or null result at each of these steps, left to the calling
 * native to answer.
 */
#include "handles/session_args.h"

#include "handles/handle_table.h"
#include "handles/session_state.h"
#include "host/float_int.h"
#include "scene/camera_node.h"
#include "scene/material.h"
#include "scene/named_object.h"
#include "scene/object_type.h"
#include "scene/scene_node.h"
#include "scene/session.h"
#include "scene/texture.h"
#include "scene/topology.h"

using tark::BlockRef;
using tark::HandleOf;
using tark::IsRef;

SessionArg SessionKind::Of(Machine* m, Word s3d) const {
    auto& h = Host();
    if (!IsRef(s3d)) return {};
    const BlockHandle b = HandleOf(s3d);
    // Four words, so that fields 0 to 3 read below exist.
    if (h.HostBlockSize(m, b) != 4) return {};
    // Until the registry knows it, this address is only a map key: a script's tuple may hold any
    // number here, so it is not dereferenced.
    auto* session = reinterpret_cast<Session*>(h.HostFetchField(m, b, kS3DSession));
    // The session's own S3d, holding its own tables: a tuple of the same
    // shape around the session's address, or the S3d with a table a script
    // put in, would hand the natives handles the session never made.
    const auto it = gScriptSessions.find(session);
    if (it == gScriptSessions.end()) return {};
    const S3dBlocks& own = it->second;
    if (own.tuple != b || h.HostFetchField(m, b, kS3DNodes) != BlockRef(own.nodes) ||
        h.HostFetchField(m, b, kS3DMaterials) != BlockRef(own.materials) ||
        h.HostFetchField(m, b, kS3DTextures) != BlockRef(own.textures))
        return {};
    SessionArg out;
    out.session = session;
    out.nodes = own.nodes;
    out.materials = own.materials;
    out.textures = own.textures;
    out.value = s3d;
    return out;
}

namespace {

struct TableOfKind {
    unsigned table;
    BlockHandle SessionArg::*field;
};
// Searched in this order. With a mask of 6 (materials and textures), 6 & 1 is 0 and the node table
// is passed over, while 6 & 2 and 6 & 4 let the other two be searched.
constexpr TableOfKind kTables[] = {{kNodeTable, &SessionArg::nodes},
                                   {kMaterialTable, &SessionArg::materials},
                                   {kTextureTable, &SessionArg::textures}};

}  // namespace

HandleArg sessionHandle(Machine* m, const SessionArg& s, unsigned tables, Word handle) {
    auto& h = Host();
    if (!s || !IsRef(handle)) return {};
    const BlockHandle b = HandleOf(handle);
    if (h.HostBlockSize(m, b) < 1) return {};
    const Word object = h.HostFetchField(m, b, 0);
    if (object == 0) return {};  // released
    auto* named = reinterpret_cast<NamedObject*>(object);
    // The word may come from a tuple a script built, so it must be known as a live object before
    // its type is read.
    if (!NamedObject::IsLive(named)) return {};
    // The session's own table must answer this very handle for the object.
    for (const TableOfKind& t : kTables) {
        if ((tables & t.table) == 0 || s.*t.field == -1) continue;
        // Comparing blocks, not objects, refuses a copied tuple: its field 0 leads findHandle to
        // the original handle, whose block is not b.
        if (findHandle(m, s.*t.field, named) == b) return {b, named};
    }
    return {};
}

HandleArg asHandle(const SessionArg&, const HandleArg& a) { return a; }

NamedObject* asSessionObject(const SessionArg& s, const HandleArg& a) {
    if (!IsPositionedType(a.object->type)) return a.object;
    return static_cast<SceneNode*>(a.object)->owner == s.session ? a.object : nullptr;
}

NamedObject* asNodeOrTopology(const SessionArg& s, const HandleArg& a) {
    const int type = a.object->type;
    return IsPositionedType(type) || type == kObjTopology ? asSessionObject(s, a) : nullptr;
}

SceneNode* asTreeNode(const SessionArg& s, const HandleArg& a) {
    if (!IsPositionedType(a.object->type)) return nullptr;
    // The type test above makes this downcast valid, and a null from asSessionObject stays null
    // through it.
    return static_cast<SceneNode*>(asSessionObject(s, a));
}

Topology* asTopology(const SessionArg& s, const HandleArg& a) {
    if (a.object->type != kObjTopology) return nullptr;
    auto* t = static_cast<Topology*>(a.object);
    return t->session == s.session ? t : nullptr;
}

CameraNode* asCamera(const SessionArg& s, const HandleArg& a) {
    SceneNode* node = asTreeNode(s, a);
    return node && node->type == kObjCamera ? static_cast<CameraNode*>(node) : nullptr;
}

Material* asMaterial(const SessionArg&, const HandleArg& a) {
    return a.object->type == kObjMaterial ? static_cast<Material*>(a.object) : nullptr;
}

Texture* asTexture(const SessionArg&, const HandleArg& a) {
    return a.object->type == kObjTexture ? static_cast<Texture*>(a.object) : nullptr;
}

Word handleWordOf(Machine* m, BlockHandle table, const void* object) {
    if (!object) return NIL_VALUE;
    const BlockHandle h = findHandle(m, table, object);
    // The -1 of a missing entry must not be wrapped as a block reference.
    return h == -1 ? NIL_VALUE : BlockRef(h);
}

int answerNewHandle(NativeArgs& a, BlockHandle handle) {
    if (handle == -1) {
        // The status of answerNil is dropped, since passing it on could hide the failed
        // allocation.
        a.answerNil();
        return -1;
    }
    return a.answer(BlockRef(handle));
}
