#include "handles/session_args.h"

#include "handles/handle_table.h"
#include "handles/session_state.h"
#include "host/float_int.h"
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
    if (h.HostBlockSize(m, b) != 4) return {};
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

// Any live object whose handle the table holds.
HandleArg tableHandle(Machine* m, BlockHandle table, Word handle) {
    auto& h = Host();
    if (table == -1 || !IsRef(handle)) return {};
    const BlockHandle b = HandleOf(handle);
    if (h.HostBlockSize(m, b) < 1) return {};
    const Word object = h.HostFetchField(m, b, 0);
    if (object == 0) return {};  // released
    auto* named = reinterpret_cast<NamedObject*>(object);
    if (!NamedObject::IsLive(named)) return {};
    // The session's own table must answer this very handle for the object.
    if (findHandle(m, table, named) != b) return {};
    return {b, named};
}

bool accepted(NodeKind kind, int type) {
    switch (kind) {
        case NodeKind::TreeNode: return IsPositionedType(type);
        case NodeKind::NodeOrTopology: return IsPositionedType(type) || type == kObjTopology;
        case NodeKind::CallbackTarget: return type >= 0 && type <= kObjTopology;
    }
    return false;
}

}  // namespace

HandleArg TableHandleKind::Of(Machine* m, Word handle) const {
    return s ? tableHandle(m, s.*table, handle) : HandleArg{};
}

NamedObject* NodeHandleKind::Of(Machine* m, Word handle) const {
    const HandleArg a = handlesOf(s, &SessionArg::nodes).Of(m, handle);
    if (!a) return nullptr;
    const int type = a.object->type;
    if (!accepted(kind, type)) return nullptr;
    if (IsPositionedType(type) && static_cast<SceneNode*>(a.object)->owner != s.session) {
        return nullptr;
    }
    if (handleOut) *handleOut = a.handle;
    return a.object;
}

SceneNode* TreeNodeKind::Of(Machine* m, Word handle) const {
    return static_cast<SceneNode*>(nodesOf(s, NodeKind::TreeNode, handleOut).Of(m, handle));
}

Topology* TopologyKind::Of(Machine* m, Word handle) const {
    NamedObject* object = nodesOf(s, NodeKind::NodeOrTopology).Of(m, handle);
    if (!object || object->type != kObjTopology) return nullptr;
    auto* t = static_cast<Topology*>(object);
    return t->session == s.session ? t : nullptr;
}

Material* MaterialKind::Of(Machine* m, Word handle) const {
    const HandleArg a = handlesOf(s, &SessionArg::materials).Of(m, handle);
    return a && a.object->type == kObjMaterial ? static_cast<Material*>(a.object) : nullptr;
}

Texture* TextureKind::Of(Machine* m, Word handle) const {
    const HandleArg a = handlesOf(s, &SessionArg::textures).Of(m, handle);
    return a && a.object->type == kObjTexture ? static_cast<Texture*>(a.object) : nullptr;
}

Word handleWordOf(Machine* m, BlockHandle table, const void* object) {
    if (!object) return NIL_VALUE;
    const BlockHandle h = findHandle(m, table, object);
    return h == -1 ? NIL_VALUE : BlockRef(h);
}

int answerNewHandle(NativeArgs& a, BlockHandle handle) {
    if (handle == -1) {
        a.answerNil();
        return -1;
    }
    return a.answer(BlockRef(handle));
}
