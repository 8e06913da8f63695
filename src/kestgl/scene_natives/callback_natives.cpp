// The natives of the group "Callback3D"; the lists they keep are those of
// callback_lists.h. Every argument of this group is nil when it reads as -1.
#include "scene_natives/callback_natives.h"

#include <cstdint>

#include "handles/session_args.h"
#include "host/native_args.h"
#include "host/native_table.h"
#include "scene_natives/callback_lists.h"

using tark::BlockRef;

namespace {

// Kinds of argument-list entries (2 is not used).
enum Arg3DKind : int {
    kArg3DInt = 0,
    kArg3DFloat = 1,
    kArg3DNode = 3,
    kArg3DMaterial = 4,
    kArg3DTexture = 5,
};

// The handle of the (session, node or topology, id) of a callback native,
// and the id; -1 to answer nil.
BlockHandle callbackTarget(const NativeArgs& a, std::int32_t* id) {
    if (a.isNilOrMinusOne(0) || a.isNilOrMinusOne(1)) return -1;
    BlockHandle handle = -1;
    if (!a.object(1, nodesOrTopologiesOf(a.object(0, kSessions), &handle))) {
        return -1;
    }
    return a.checkIntNotMinusOne(2, id) ? handle : -1;
}

// The name of (name, ...), or null to answer nil.
const char* argName(const NativeArgs& a) {
    return a.isNilOrMinusOne(0) ? nullptr : a.checkString(0);
}

// The word an entry of the kind keeps. Integers and floats clear bit 0, so
// nil becomes the integer -1 (no number as a float) and nothing stored
// reads as a reference.
Word storedValue(int kind, Word value) {
    if (kind == kArg3DInt || kind == kArg3DFloat) return value & ~Word{1};
    return tark::IsNilOrMinusOne(value) ? NIL_VALUE : value;
}

// (name, value, list): sets the entry in place, or answers a new cell in
// front of the list.
int concArg(NativeArgs& a, int kind) {  // the name stays on the stack
    const char* name = argName(a);
    if (!name) return a.refuse();
    const Word value = storedValue(kind, a.word(1));
    const Word list = a.isNilOrMinusOne(2) ? NIL_VALUE : a.word(2);
    if (const ArgEntry found = findArg(a.machine(), list, kind, name)) {
        setArgValue(a.machine(), found, value);
        return a.answer(list);
    }
    Word cell = NIL_VALUE;
    if (const int status = newArgCell(a.machine(), kind, a.word(0), value, list, &cell))
        return status;
    return a.answer(cell);
}

// (name, list): the value of the entry; nil, or -1 for an integer, when none.
int getArg(NativeArgs& a, int kind) {
    const char* name = argName(a);
    if (!name) return a.refuse();
    if (const ArgEntry found = findArg(a.machine(), a.word(1), kind, name))
        return a.answer(found.value);
    return kind == kArg3DInt ? a.answerInt(-1) : a.answerNil();
}

int M3setH3dCB(NativeArgs& a) {
    std::int32_t id = 0;
    const BlockHandle handle = callbackTarget(a, &id);
    if (handle == -1 || id < 0) return a.refuse();
    const Word function = a.word(3);
    const CallbackEntry found = findCallback(a.machine(), handle, id);
    if (a.isNilOrMinusOne(3)) {
        if (found) removeCallback(a.machine(), handle, found);
        return a.answerInt(0);
    }
    if (found) {
        setCallbackFunction(a.machine(), found, function);
        return a.answerInt(0);
    }
    // The handle is reached from the session's table, and the session is
    // the result slot.
    if (const int status = addCallback(a.machine(), handle, id, function)) return status;
    return a.answerInt(0);
}

int M3execH3dCB(NativeArgs& a) {
    std::int32_t id = 0;
    const BlockHandle handle = callbackTarget(a, &id);
    const CallbackEntry found =
        handle == -1 ? CallbackEntry{} : findCallback(a.machine(), handle, id);
    if (!found) return a.refuse();
    const Word list = a.isNilOrMinusOne(3) ? NIL_VALUE : a.word(3);
    // Nothing is kept across the call: the function may change this node's
    // callbacks, delete the node or destroy the session.
    return a.answerCall(found.function, {a.word(0), BlockRef(handle), list});
}

int M3getH3dCB(NativeArgs& a) {
    std::int32_t id = 0;
    const BlockHandle handle = callbackTarget(a, &id);
    const CallbackEntry found =
        handle == -1 ? CallbackEntry{} : findCallback(a.machine(), handle, id);
    if (!found) return a.refuse();
    return a.answer(found.function);
}

int concArg3D_I(NativeArgs& a) { return concArg(a, kArg3DInt); }
int concArg3D_F(NativeArgs& a) { return concArg(a, kArg3DFloat); }
int concArg3D_H3d(NativeArgs& a) { return concArg(a, kArg3DNode); }
int concArg3D_HMat3d(NativeArgs& a) { return concArg(a, kArg3DMaterial); }
int concArg3D_HTx3d(NativeArgs& a) { return concArg(a, kArg3DTexture); }
int getArg3D_I(NativeArgs& a) { return getArg(a, kArg3DInt); }
int getArg3D_F(NativeArgs& a) { return getArg(a, kArg3DFloat); }
int getArg3D_H3d(NativeArgs& a) { return getArg(a, kArg3DNode); }
int getArg3D_HMat3d(NativeArgs& a) { return getArg(a, kArg3DMaterial); }
int getArg3D_HTx3d(NativeArgs& a) { return getArg(a, kArg3DTexture); }

// In the group's registration order.
const NativeRow kCallbackRows[] = {
    typeName("Arg3D",
             "A list of named arguments for the node callbacks, each name once per kind (integer, "
             "float, node, material, texture); nil is the empty list. Built with the concArg3D_ "
             "natives, read with the getArg3D_ natives."),
    native<M3setH3dCB, 4>(
        "M3setH3dCB", "fun [S3d H3d I fun [S3d H3d Arg3D] Arg3D] I",
        "Takes the node (or topology), an id of 0 or more and a function fun [S3d H3d Arg3D] "
        "Arg3D: keeps the function on the node's handle under that id, in place of one already "
        "there; nil as the function removes the id's callback. Answers 0; nil for a negative id. "
        "The handle's callbacks go with it: a deleted node's and a copy's are gone."),
    native<M3execH3dCB, 4, AnswerForm::Pushed>(
        "M3execH3dCB", "fun [S3d H3d I Arg3D] Arg3D",
        "Takes the node (or topology), the id and an Arg3D list: calls the node's callback of that "
        "id with the session, the node and the list, and answers what it answers. Nil, and nothing "
        "is called, when the node has no callback of that id."),
    native<M3getH3dCB, 3>("M3getH3dCB", "fun [S3d H3d I] fun [S3d H3d Arg3D] Arg3D",
                          "Takes the node (or topology) and the id: answers the function kept "
                          "under that id; nil when there is none."),
    native<concArg3D_I, 3>("concArg3D_I", "fun [S I Arg3D] Arg3D",
                           "Takes a name, an integer and an Arg3D list: sets the list's integer of "
                           "that name in place and answers the list, or, for a new name, answers a "
                           "new list with the entry in front of the old one."),
    native<getArg3D_I, 2>("getArg3D_I", "fun [S Arg3D] I",
                          "Takes a name and an Arg3D list: answers the list's integer of that name "
                          "(names compared byte for byte); -1 when there is none."),
    native<concArg3D_F, 3>(
        "concArg3D_F", "fun [S F Arg3D] Arg3D",
        "Takes a name, a float and an Arg3D list: sets the list's float of that name in place and "
        "answers the list, or answers a new list with the entry in front."),
    native<getArg3D_F, 2>("getArg3D_F", "fun [S Arg3D] F",
                          "Takes a name and an Arg3D list: answers the list's float of that name; "
                          "nil when there is none."),
    native<concArg3D_H3d, 3>(
        "concArg3D_H3d", "fun [S H3d Arg3D] Arg3D",
        "Takes a name, a node handle and an Arg3D list: sets the list's node of that name in place "
        "and answers the list, or answers a new list with the entry in front."),
    native<getArg3D_H3d, 2>("getArg3D_H3d", "fun [S Arg3D] H3d",
                            "Takes a name and an Arg3D list: answers the list's node handle of "
                            "that name; nil when there is none."),
    native<concArg3D_HMat3d, 3>(
        "concArg3D_HMat3d", "fun [S HMat3d Arg3D] Arg3D",
        "Takes a name, a material handle and an Arg3D list: sets the list's material of that name "
        "in place and answers the list, or answers a new list with the entry in front."),
    native<getArg3D_HMat3d, 2>("getArg3D_HMat3d", "fun [S Arg3D] HMat3d",
                               "Takes a name and an Arg3D list: answers the list's material handle "
                               "of that name; nil when there is none."),
    native<concArg3D_HTx3d, 3>(
        "concArg3D_HTx3d", "fun [S HTx3d Arg3D] Arg3D",
        "Takes a name, a texture handle and an Arg3D list: sets the list's texture of that name in "
        "place and answers the list, or answers a new list with the entry in front."),
    native<getArg3D_HTx3d, 2>("getArg3D_HTx3d", "fun [S Arg3D] HTx3d",
                              "Takes a name and an Arg3D list: answers the list's texture handle "
                              "of that name; nil when there is none."),
};

}  // namespace

int registerCallback3D(Machine* m, tark::HostServiceTable*) {
    return registerNativeGroup(m, "Callback3D", kCallbackRows);
}
