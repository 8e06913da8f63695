// What every scene native shares: taking its arguments off the machine's
// stack, checking the session and the handles it was given, and leaving its
// one answer. A refused argument answers nil and changes nothing.
#pragma once

#include <cstdint>

#include "host/args.h"

class NamedObject;
class SceneNode;
class Session;

// The words of an S3d tuple, the session as scripts hold it
// (session/session_natives.h).
enum S3dField : int { kS3DSession = 0, kS3DNodes = 1, kS3DMaterials = 2, kS3DTextures = 3 };

// A usable session argument: the live engine session and its three tables.
struct SessionArg {
    Session* session = nullptr;
    BlockHandle nodes = -1;      // nodes and topologies (H3d)
    BlockHandle materials = -1;  // HMat3d
    BlockHandle textures = -1;   // HTx3d
    Word value = NIL_VALUE;      // the S3d word itself
};

// A usable handle argument: its block and its engine object.
struct HandleArg {
    BlockHandle handle = -1;
    NamedObject* object = nullptr;
};

// Null for nil, a value that is no S3d, or a destroyed session.
bool sessionArg(Machine* m, Word s3d, SessionArg* out);

// The handle is nil, not a handle tuple, released, names an object that is
// no longer live, or is not the handle the session's table holds for that
// object (an object of another session, a stale copy): false.
bool handleArg(Machine* m, BlockHandle table, Word handle, HandleArg* out);

// Node handles by the kinds a native accepts.
enum class NodeKind {
    TreeNode,        // a positioned node; topologies refused
    NodeOrTopology,  // also a topology
    CallbackTarget,  // any object of type up to 10
};
// The node, or null when refused.
NamedObject* nodeArg(Machine* m, const SessionArg& s, Word handle, NodeKind kind,
                     BlockHandle* handleOut = nullptr);
SceneNode* treeNodeArg(Machine* m, const SessionArg& s, Word handle,
                       BlockHandle* handleOut = nullptr);
// Takes the count arguments of a (session, node, ...) native into args and
// checks the first two: false, to be answered nil, when either is refused.
bool takeSessionAndNode(Machine* m, Word* args, int count, SessionArg* s, SceneNode** node,
                        BlockHandle* handleOut = nullptr);
// The node of a native taking just (session, node), or null when refused.
SceneNode* takeSessionNode(Machine* m);
// Material and texture handles of the session's own tables.
NamedObject* materialArg(Machine* m, const SessionArg& s, Word handle);
NamedObject* textureArg(Machine* m, const SessionArg& s, Word handle);

// The object's handle as a script value, nil when it has none.
Word handleWordOf(Machine* m, BlockHandle table, const void* object);

// Answers a new object's handle. When none could be had the object stays
// where it was put, without a handle: the answer is nil and the machine is
// told of the failed allocation (-1).
int answerNewHandle(Machine* m, BlockHandle handle);

// The (S3d, name) natives: answers the handle, in the session's table
// `table`, of what find(session, name) answers; nil for a bad session, a
// name that is not a string or nothing found.
template <class Find>
int answerHandleNamed(Machine* m, BlockHandle SessionArg::*table, Find find) {
    Word args[2];
    takeArgs(m, args, 2);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return answerNil(m);
    const char* name = stringArg(m, args[1]);
    if (!name) return answerNil(m);
    return answerWord(m, handleWordOf(m, s.*table, find(*s.session, name)));
}
