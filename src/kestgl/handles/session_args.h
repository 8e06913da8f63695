// What every scene native shares: the session and handle kinds it reads its
// arguments with, and its handle answers. A refused argument answers nil and
// changes nothing.
#pragma once

#include <cstdint>

#include "host/native_args.h"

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
// refused session refuses every handle). A handle is refused when it is
// nil, not a handle tuple, released, names an object that is no longer
// live, or is not the handle the session's table holds for its object (an
// object of another session, a stale copy); the scene nodes among them also
// when they belong to another session.

// Any handle of one table, with its block.
struct TableHandleKind {
    SessionArg s;
    BlockHandle SessionArg::*table;
    HandleArg Of(Machine* m, Word handle) const;
};
inline TableHandleKind handlesOf(const SessionArg& s, BlockHandle SessionArg::*table) {
    return {s, table};
}

// Node handles by the kinds a native accepts.
enum class NodeKind {
    TreeNode,        // a positioned node; topologies refused
    NodeOrTopology,  // also a topology
    CallbackTarget,  // any object of type up to 10
};
struct NodeHandleKind {
    SessionArg s;
    NodeKind kind;
    BlockHandle* handleOut;  // the handle's block too, when not null
    NamedObject* Of(Machine* m, Word handle) const;
};
inline NodeHandleKind nodesOf(const SessionArg& s, NodeKind kind,
                              BlockHandle* handleOut = nullptr) {
    return {s, kind, handleOut};
}
// Positioned nodes, typed.
struct TreeNodeKind {
    SessionArg s;
    BlockHandle* handleOut;
    SceneNode* Of(Machine* m, Word handle) const;
};
inline TreeNodeKind treeNodesOf(const SessionArg& s, BlockHandle* handleOut = nullptr) {
    return {s, handleOut};
}
// Topologies of the session's node table that belong to the session.
struct TopologyKind {
    SessionArg s;
    Topology* Of(Machine* m, Word handle) const;
};
inline TopologyKind topologiesOf(const SessionArg& s) { return {s}; }
// Material and texture handles of the session's own tables.
struct MaterialKind {
    SessionArg s;
    Material* Of(Machine* m, Word handle) const;
};
inline MaterialKind materialsOf(const SessionArg& s) { return {s}; }
struct TextureKind {
    SessionArg s;
    Texture* Of(Machine* m, Word handle) const;
};
inline TextureKind texturesOf(const SessionArg& s) { return {s}; }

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
