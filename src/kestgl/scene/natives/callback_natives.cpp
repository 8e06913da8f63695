// A node's callbacks live in field 1 of its handle: a list of [id function]
// entries, new ids at the head. An argument list is a list of
// [kind name value] entries, one name per kind.
#include "scene/natives/callback_natives.h"

#include <cstdint>
#include <cstring>

#include "host/args.h"
#include "host/native_table.h"
#include "host/script_lists.h"
#include "host/tuple_args.h"
#include "session/session_args.h"

using tark::BlockRef;
using tark::HandleOf;
using tark::IntValue;
using tark::IsRef;

namespace {

constexpr int kCallbackListField = 1;

// Kinds of argument-list entries (2 is not used).
enum Arg3DKind : int {
    kArg3DInt = 0,
    kArg3DFloat = 1,
    kArg3DNode = 3,
    kArg3DMaterial = 4,
    kArg3DTexture = 5,
};

// Every argument of this group is nil when it reads as -1.
bool nilArg(Word w) { return tark::IsNilOrMinusOne(w); }

// The session and the handle of a node or topology; false to answer nil.
bool callbackTarget(Machine* m, Word s3d, Word node, SessionArg* s, BlockHandle* handle) {
    if (nilArg(s3d) || nilArg(node) || !sessionArg(m, s3d, s)) return false;
    return nodeArg(m, *s, node, NodeKind::CallbackTarget, handle) != nullptr;
}

// An id: an integer that does not read as nil.
bool idArg(Word w, std::int32_t* id) {
    long long v;
    if (nilArg(w) || !checkedIntArg(w, &v)) return false;
    *id = static_cast<std::int32_t>(v);
    return true;
}

struct CallbackCell {
    BlockHandle cell = -1;      // the list cell holding the entry
    BlockHandle entry = -1;     // [id function]
    BlockHandle previous = -1;  // the cell before, -1 at the head
};

bool findCallback(Machine* m, BlockHandle handle, std::int32_t id, CallbackCell* out) {
    auto& h = Host();
    ScriptListWalk walk(m, h.HostFetchField(m, handle, kCallbackListField));
    BlockHandle previous = -1;
    Word element;
    BlockHandle cell;
    while (walk.Next(&element, &cell)) {
        BlockHandle entry;
        if (blockOfSize(m, element, 2, &entry) && h.HostFetchField(m, entry, 0) == IntValue(id)) {
            *out = {cell, entry, previous};
            return true;
        }
        previous = cell;
    }
    return false;
}

// Takes (session, node, id) and finds the entry; false to answer nil.
bool takeCallback(Machine* m, const Word* args, BlockHandle* handle, std::int32_t* id) {
    SessionArg s;
    return callbackTarget(m, args[0], args[1], &s, handle) && idArg(args[2], id);
}

// ---- argument lists

// The entry of that kind and name, compared byte for byte up to the zero
// byte; entries that are not [kind string value] are passed over.
bool findArg(Machine* m, Word list, int kind, const char* name, BlockHandle* out) {
    auto& h = Host();
    ScriptListWalk walk(m, list);
    Word element;
    while (walk.Next(&element)) {
        BlockHandle entry;
        if (!blockOfSize(m, element, 3, &entry) ||
            h.HostFetchField(m, entry, 0) != IntValue(kind)) {
            continue;
        }
        const char* entryName = stringArg(m, h.HostFetchField(m, entry, 1));
        if (entryName && std::strcmp(entryName, name) == 0) {
            *out = entry;
            return true;
        }
    }
    return false;
}

// The word an entry of the kind keeps. Integers and floats clear bit 0, so
// nil becomes the integer -1 (no number as a float) and nothing stored
// reads as a reference.
Word storedValue(int kind, Word value) {
    if (kind == kArg3DInt || kind == kArg3DFloat) return value & ~Word{1};
    return nilArg(value) ? NIL_VALUE : value;
}

// (name, value, list): sets the entry in place, or answers a new cell in
// front of the list.
int concArg(Machine* m, int kind) {
    auto& h = Host();
    Word args[3];
    takeArgs(m, args, 3);  // the name stays on the stack
    const char* name = nilArg(args[0]) ? nullptr : stringArg(m, args[0]);
    if (!name) return answerNil(m);
    const Word value = storedValue(kind, args[1]);
    const Word list = nilArg(args[2]) ? NIL_VALUE : args[2];
    BlockHandle entry;
    if (findArg(m, list, kind, name, &entry)) {
        h.HostStoreField(m, entry, 2, value);
        return answerWord(m, list);
    }
    // The value and the list stay on the stack while the blocks are made.
    int status = h.HostPush(m, value);
    if (status != 0) return status;
    status = h.HostPush(m, list);
    if (status != 0) return status;
    entry = h.HostAllocBlock(m, 3, tark::BLOCK_TUPLE);
    if (entry == -1) return -1;
    h.HostStoreField(m, entry, 0, IntValue(kind));
    h.HostStoreField(m, entry, 1, args[0]);
    h.HostStoreField(m, entry, 2, value);
    status = h.HostPush(m, BlockRef(entry));
    if (status != 0) return status;
    const BlockHandle cell = h.HostAllocBlock(m, 2, tark::BLOCK_TUPLE);
    if (cell == -1) return -1;
    h.HostStoreField(m, cell, 0, h.HostPop(m));
    h.HostStoreField(m, cell, 1, h.HostPop(m));
    h.HostPop(m);
    return answerWord(m, BlockRef(cell));
}

// (name, list): the value of the entry; nil, or -1 for an integer, when none.
int getArg(Machine* m, int kind) {
    Word args[2];
    takeArgs(m, args, 2);
    const char* name = nilArg(args[0]) ? nullptr : stringArg(m, args[0]);
    if (!name) return answerNil(m);
    BlockHandle entry;
    if (findArg(m, args[1], kind, name, &entry)) {
        return answerWord(m, Host().HostFetchField(m, entry, 2));
    }
    return kind == kArg3DInt ? answerInt(m, -1) : answerNil(m);
}

}  // namespace

int M3setH3dCB(Machine* m) {
    auto& h = Host();
    Word args[4];
    takeArgs(m, args, 4);
    BlockHandle handle;
    std::int32_t id;
    if (!takeCallback(m, args, &handle, &id) || id < 0) return answerNil(m);
    const Word function = args[3];
    CallbackCell found;
    const bool exists = findCallback(m, handle, id, &found);
    if (nilArg(function)) {
        if (exists) {
            const Word next = h.HostFetchField(m, found.cell, 1);
            if (found.previous == -1) {
                h.HostStoreField(m, handle, kCallbackListField, next);
            } else {
                h.HostStoreField(m, found.previous, 1, next);
            }
        }
        return answerInt(m, 0);
    }
    if (exists) {
        h.HostStoreField(m, found.entry, 1, function);
        return answerInt(m, 0);
    }
    // The handle is reached from the session's table, and the session is
    // the result slot; the function stays on the stack while the blocks are
    // made.
    int status = h.HostPush(m, function);
    if (status != 0) return status;
    const BlockHandle entry = h.HostAllocBlock(m, 2, tark::BLOCK_TUPLE);
    if (entry == -1) return -1;
    h.HostStoreField(m, entry, 0, IntValue(id));
    h.HostStoreField(m, entry, 1, function);
    h.HostSetStack(m, 0, BlockRef(entry));
    const BlockHandle cell = h.HostAllocBlock(m, 2, tark::BLOCK_TUPLE);
    if (cell == -1) return -1;
    h.HostStoreField(m, cell, 0, h.HostPop(m));
    h.HostStoreField(m, cell, 1, h.HostFetchField(m, handle, kCallbackListField));
    h.HostStoreField(m, handle, kCallbackListField, BlockRef(cell));
    return answerInt(m, 0);
}

int M3execH3dCB(Machine* m) {
    auto& h = Host();
    Word args[4];
    takeAllArgs(m, args, 4);
    BlockHandle handle;
    std::int32_t id;
    CallbackCell found;
    if (!takeCallback(m, args, &handle, &id) || !findCallback(m, handle, id, &found)) {
        return pushAnswer(m, NIL_VALUE);
    }
    const Word function = h.HostFetchField(m, found.entry, 1);
    const Word list = nilArg(args[3]) ? NIL_VALUE : args[3];
    // Nothing is kept across the call: the function may change this node's
    // callbacks, delete the node or destroy the session. Its result is left
    // in the native's place.
    for (Word w : {args[0], BlockRef(handle), list, function}) {
        if (const int status = h.HostPush(m, w); status != 0) return status;
    }
    return h.HostCallFunction(m);
}

int M3getH3dCB(Machine* m) {
    Word args[3];
    takeArgs(m, args, 3);
    BlockHandle handle;
    std::int32_t id;
    CallbackCell found;
    if (!takeCallback(m, args, &handle, &id) || !findCallback(m, handle, id, &found)) {
        return answerNil(m);
    }
    return answerWord(m, Host().HostFetchField(m, found.entry, 1));
}

int concArg3D_I(Machine* m) { return concArg(m, kArg3DInt); }
int concArg3D_F(Machine* m) { return concArg(m, kArg3DFloat); }
int concArg3D_H3d(Machine* m) { return concArg(m, kArg3DNode); }
int concArg3D_HMat3d(Machine* m) { return concArg(m, kArg3DMaterial); }
int concArg3D_HTx3d(Machine* m) { return concArg(m, kArg3DTexture); }
int getArg3D_I(Machine* m) { return getArg(m, kArg3DInt); }
int getArg3D_F(Machine* m) { return getArg(m, kArg3DFloat); }
int getArg3D_H3d(Machine* m) { return getArg(m, kArg3DNode); }
int getArg3D_HMat3d(Machine* m) { return getArg(m, kArg3DMaterial); }
int getArg3D_HTx3d(Machine* m) { return getArg(m, kArg3DTexture); }

namespace {

// In the group's registration order.
const NativeRow kCallbackRows[] = {
    typeName("Arg3D"),
    native("M3setH3dCB", M3setH3dCB, 4, "fun [S3d H3d I fun [S3d H3d Arg3D] Arg3D] I"),
    native("M3execH3dCB", M3execH3dCB, 4, "fun [S3d H3d I Arg3D] Arg3D"),
    native("M3getH3dCB", M3getH3dCB, 3, "fun [S3d H3d I] fun [S3d H3d Arg3D] Arg3D"),
    native("concArg3D_I", concArg3D_I, 3, "fun [S I Arg3D] Arg3D"),
    native("getArg3D_I", getArg3D_I, 2, "fun [S Arg3D] I"),
    native("concArg3D_F", concArg3D_F, 3, "fun [S F Arg3D] Arg3D"),
    native("getArg3D_F", getArg3D_F, 2, "fun [S Arg3D] F"),
    native("concArg3D_H3d", concArg3D_H3d, 3, "fun [S H3d Arg3D] Arg3D"),
    native("getArg3D_H3d", getArg3D_H3d, 2, "fun [S Arg3D] H3d"),
    native("concArg3D_HMat3d", concArg3D_HMat3d, 3, "fun [S HMat3d Arg3D] Arg3D"),
    native("getArg3D_HMat3d", getArg3D_HMat3d, 2, "fun [S Arg3D] HMat3d"),
    native("concArg3D_HTx3d", concArg3D_HTx3d, 3, "fun [S HTx3d Arg3D] Arg3D"),
    native("getArg3D_HTx3d", getArg3D_HTx3d, 2, "fun [S Arg3D] HTx3d"),
};

}  // namespace

int registerCallback3D(Machine* m, tark::HostServiceTable*) {
    return registerNativeGroup(m, "Callback3D", kCallbackRows);
}
