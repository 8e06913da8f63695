// What every scene native shares: the session and handle kinds it reads its
// arguments with, and its handle answers. A refused argument answers nil and
// changes nothing.
#pragma once

#include <cstdint>

#include "host/native_args.h"

class CameraNode;
class Material;
class NamedObject;
class SceneNode;
class Session;
class Texture;
class Topology;

// The words of an S3d tuple, the session as scripts hold it
// (handles/session_values.h).
enum S3dField : int { kS3DSession = 0, kS3DNodes = 1, kS3DMaterials = 2, kS3DTextures = 3 };

// A usable session argument: the live engine session and its three tables.
// Empty (testing false) when refused.
struct SessionArg {
    Session* session = nullptr;
    BlockHandle nodes = -1;      // nodes and topologies (H3d)
    BlockHandle materials = -1;  // HMat3d
    BlockHandle textures = -1;   // HTx3d
    Word value = NIL_VALUE;      // the S3d word itself
    explicit operator bool() const { return session != nullptr; }
};

// A usable handle argument: its block and its engine object.
struct HandleArg {
    BlockHandle handle = -1;
    NamedObject* object = nullptr;
    explicit operator bool() const { return object != nullptr; }
};

// ---- kinds of NativeArgs::object (host/native_args.h)

// S3d values: refused for nil, a value that is no S3d, or a destroyed
// session. Both forms are taken: the data of an OBJTYPE3D object, and the
// plain tuple M3initialize makes, which no object type owns. What makes a
// value a session is the module's registry (handles/session_state.h): the
// value must be the very tuple made for the live session in its field 0,
// holding the very tables made with it; a look-alike tuple is refused.
struct SessionKind {
    SessionArg Of(Machine* m, Word s3d) const;
};
inline constexpr SessionKind kSessions{};

// The handles of one session's tables, bound to the session argument (a
// refused session refuses every handle). Every kind of them is one
// template, SessionHandleKind<As, Tables>, and so one check: a handle is
// taken only when one of the session's `Tables` holds this very handle for
// a live object (nil, a value that is no handle tuple, a released handle,
// a stale copy and another session's handle are refused). `As` then
// answers the kind's object, or what tests false to refuse it (a scene
// node of another session, an object of another kind).
enum SessionTables : unsigned { kNodeTable = 1, kMaterialTable = 2, kTextureTable = 4 };

// The handle of the first of `tables` (nodes, materials, textures) that
// holds it; empty when none does.
HandleArg sessionHandle(Machine* m, const SessionArg& s, unsigned tables, Word handle);

template <auto As, unsigned Tables = kNodeTable>
struct SessionHandleKind {
    using Object = decltype(As(SessionArg{}, HandleArg{}));
    SessionArg s;
    BlockHandle* handleOut = nullptr;  // the handle's block too, when not null
    Object Of(Machine* m, Word handle) const {
        const HandleArg a = sessionHandle(m, s, Tables, handle);
        if (!a) return Object{};
        const Object object = As(s, a);
        if (object && handleOut) *handleOut = a.handle;
        return object;
    }
};

// What each kind takes of the handles of its tables.
HandleArg asHandle(const SessionArg& s, const HandleArg& a);  // any, with its block
// Any object, but a scene node only of the session.
NamedObject* asSessionObject(const SessionArg& s, const HandleArg& a);
NamedObject* asNodeOrTopology(const SessionArg& s, const HandleArg& a);
SceneNode* asTreeNode(const SessionArg& s, const HandleArg& a);  // positioned, topologies refused
Topology* asTopology(const SessionArg& s, const HandleArg& a);   // of the session
CameraNode* asCamera(const SessionArg& s, const HandleArg& a);
Material* asMaterial(const SessionArg& s, const HandleArg& a);
Texture* asTexture(const SessionArg& s, const HandleArg& a);

// Any handle of the node table (nodes, topologies, particle types, effects),
// with its block.
inline auto nodeHandlesOf(const SessionArg& s) { return SessionHandleKind<asHandle>{s}; }
// A node of the session or a topology.
inline auto nodesOrTopologiesOf(const SessionArg& s, BlockHandle* handleOut = nullptr) {
    return SessionHandleKind<asNodeOrTopology>{s, handleOut};
}
// Positioned nodes of the session, typed.
inline auto treeNodesOf(const SessionArg& s, BlockHandle* handleOut = nullptr) {
    return SessionHandleKind<asTreeNode>{s, handleOut};
}
// Cameras of the session.
inline auto camerasOf(const SessionArg& s) { return SessionHandleKind<asCamera>{s}; }
// Topologies of the session's node table that belong to the session.
inline auto topologiesOf(const SessionArg& s) { return SessionHandleKind<asTopology>{s}; }
// Material and texture handles of the session's own tables.
inline auto materialsOf(const SessionArg& s) {
    return SessionHandleKind<asMaterial, kMaterialTable>{s};
}
inline auto texturesOf(const SessionArg& s) {
    return SessionHandleKind<asTexture, kTextureTable>{s};
}

// The object's handle as a script value, nil when it has none.
Word handleWordOf(Machine* m, BlockHandle table, const void* object);

// Answers a new object's handle. When none could be had the object stays
// where it was put, without a handle: the answer is nil and the machine is
// told of the failed allocation (-1).
int answerNewHandle(NativeArgs& a, BlockHandle handle);

// The (S3d, name) natives: answers the handle, in the session's table
// `table`, of what find(session, name) answers; nil for a bad session, a
// name that is not a string or nothing found.
template <class Find>
int answerHandleNamed(NativeArgs& a, BlockHandle SessionArg::*table, Find find) {
    const SessionArg s = a.object(0, kSessions);
    const char* name = a.checkString(1);
    if (!s || !name) return a.refuse();
    return a.answer(handleWordOf(a.machine(), s.*table, find(*s.session, name)));
}
