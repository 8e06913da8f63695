/*
 * Exposes box worlds to scripts: each native checks its arguments, runs one operation of the box
 * code on a copy of the world and pushes the answer. A world's life starts in MBOXinit or
 * MBOXcreate, is filled by MBOXload and ends in MBOXend or MBOXdestroy. Natives that change the
 * world's counts must store the copy back, while queries leave the record alone. Bad arguments are
 * refused, a machine failure gives -1, and a freed world is still accepted by reset, end, load and
 * destroy but refused by the queries.
 */
#include "collision/natives/box_natives.h"

#include <cstdint>

#include "collision/box_queries.h"
#include "collision/box_reader.h"
#include "collision/box_state.h"
#include "collision/box_world.h"
#include "collision/natives/box_args.h"
#include "host/float_int.h"
#include "host/native_args.h"
#include "host/native_table.h"
#include "host/package_file.h"

using tark::BlockRef;
using tark::IntValue;

namespace {

// A count of 0 or less is refused here, before any block or storage is asked for.
bool countArg(const NativeArgs& a, int i, std::int32_t* out) {
    return a.checkInt(i, out) && *out >= 1;
}

// The kind is tested first, so the index is compared only with the cells of a world that has
// storage; 0 is the first valid index.
bool cellArg(const NativeArgs& a, const WorldArg& w, int i, std::int32_t* out) {
    return w.kind == WorldKind::Live && a.checkInt(i, out) && IsCellIndex(w.world, *out);
}

// [x y z] of integers, taken as floats.
bool positionArg(const NativeArgs& a, int i, BoxVec* out) {
    ScriptVector v;
    if (!a.vector(i, &v, VectorFields::Numbers)) return false;
    *out = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
    return true;
}

// [x y z], each truncated toward zero.
void addPosition(TupleAnswer& t, const BoxVec& v) {
    // Close folds the three words just added into one tuple, which then counts as a single field
    // for the caller's own Close.
    for (float f : {v.x, v.y, v.z}) t.Add(scriptIntWord(ScriptIntOf(f)));
    t.Close(3);
}

// A failure of the machine answers -1.
int answerBuilt(NativeArgs& a, TupleAnswer& t) { return a.answer(t) != 0 ? -1 : 0; }

// The position is closed before the pair, which gives the nesting: cell 2 with the centre (10.7,
// -3.9, 0) is answered as [2 [10 -3 0]].
int answerCellAndPosition(NativeArgs& a, std::int32_t cell, const BoxVec& v) {
    TupleAnswer t(a.machine());
    t.Add(IntValue(cell));
    addPosition(t, v);
    t.Close(2);
    return answerBuilt(a, t);
}

// A -1 of the accessors answers nil.
int answerIndex(NativeArgs& a, std::int32_t v) { return v == -1 ? a.answerNil() : a.answerInt(v); }

// One token and nothing else: a text of one token can never load, so such a
// string names a file of the package instead.
bool isFileName(const char* s) {
    // An empty string is no name, so it goes to the text loader and not to the package.
    if (!*s) return false;
    // A single blank or control character makes the string a box text. Bytes are compared as
    // signed values, so those from 128 up are negative and count as blanks too.
    for (; *s; s++)
        if (static_cast<signed char>(*s) <= 32) return false;
    return true;
}

int loadFromPackage(BoxWorld& w, const char* name) {
    return LoadBoxWorldFile(w, OpenPackageFile(name));
}

int MBOXinit(NativeArgs& a) {
    std::int32_t cells = 0, links = 0;
    if (!countArg(a, 0, &cells) || !countArg(a, 1, &links)) return a.refuse();
    BlockHandle b;
    // The sign tells the failures apart: below 0 the machine itself failed and the native must
    // return -1, above 0 only the storage is lacking and the script gets nil.
    const int made = newWorld(a.machine(), cells, links, &b);
    if (made < 0) return -1;
    if (made > 0) return a.answerNil();
    if (a.answer(BlockRef(b)) != 0) {
        // The block never reached the script, so MBOXend could not be called on it; its storage
        // has to be freed here.
        dropWorld(a.machine(), b);
        return -1;
    }
    return 0;
}

int MBOXcreate(NativeArgs& a) {  // the channel stays below the world pushed over it
    std::int32_t cells = 0, links = 0;
    // The channel is argument 0, so the counts sit one place further along than in MBOXinit.
    if (a.isNil(0) || !countArg(a, 1, &cells) || !countArg(a, 2, &links)) return a.refuse();
    BlockHandle b;
    const int made = newWorld(a.machine(), cells, links, &b);
    if (made < 0) return -1;
    if (made > 0) return a.answerNil();
    // The current counter value goes in as the new object's number, and the block reference is the
    // value that destroyBoxWorldObject later receives.
    const int result =
        a.answerNewObject(gObjTypeBoxSw, static_cast<Word>(gBoxObjectCounter), BlockRef(b), -1, 0);
    if (result != 0) {
        dropWorld(a.machine(), b);
        return result;
    }
    // Counted only after success, so a creation that failed uses up no number.
    gBoxObjectCounter++;
    return 0;
}

// The storage is not freed directly: deleting the host object leads to the type's destroy
// callback, which does it. The argument is looked up only to refuse what is no box world.
int MBOXdestroy(NativeArgs& a) {
    if (!a.object(0, kBoxWorlds)) return a.refuse();
    deleteHostObject(a.machine(), gObjTypeBoxSw, a.word(0));
    return a.answerInt(0);
}

int MBOXreset(NativeArgs& a) {
    WorldArg w = a.object(0, kBoxWorlds);
    if (!w) return a.refuse();
    // A freed world has nothing to empty, yet the answer is still 0; only a value that is no box
    // world is refused.
    if (w.kind == WorldKind::Live) {
        ResetBoxWorld(w.world);
        // ResetBoxWorld worked on the copy, so without this the record would keep its old counts.
        w.store();
    }
    return a.answerInt(0);
}

int MBOXend(NativeArgs& a) {
    WorldArg w = a.object(0, kBoxWorlds);
    if (!w) return a.refuse();
    // Calling this again on the same world does nothing and answers 0, because its kind is then
    // NoStorage.
    if (w.kind == WorldKind::Live) freeWorld(a.machine(), w);
    return a.answerInt(0);
}

int MBOXload(NativeArgs& a) {
    WorldArg w = a.object(0, kBoxWorlds);
    const char* text = a.checkString(1);
    if (!w || !text) return a.refuse();
    // A freed world answers -1 like a failed load, whereas a value that is no world at all was
    // refused just above.
    if (w.kind != WorldKind::Live) return a.answerInt(-1);
    // Nothing here allocates in the machine, so the string stays put.
    const int result =
        isFileName(text) ? loadFromPackage(w.world, text) : LoadBoxWorld(w.world, text);
    // Stored whatever the result, because a load that fails part way keeps the cells and links it
    // had read, and the record's counts must cover them.
    w.store();
    return a.answerInt(result);
}

int MBOXprojection(NativeArgs& a) {
    WorldArg w = a.object(0, kBoxWorlds);
    BoxVec p;
    std::int32_t r = 0;
    // A world that is no longer Live is refused here, before its cells are searched.
    if (w.kind != WorldKind::Live || !positionArg(a, 1, &p) || !a.checkInt(2, &r))
        return a.refuse();
    BoxVec out;
    // The corrected centre arrives in out and p stays as asked; a negative cell means that no cell
    // takes the sphere.
    const std::int32_t cell = ProjectSphere(w.world, &out, p, r);
    if (cell < 0) return a.refuse();
    return answerCellAndPosition(a, cell, out);
}

int MBOXmove(NativeArgs& a) {
    WorldArg w = a.object(0, kBoxWorlds);
    std::int32_t from = 0, r = 0;
    BoxVec p;
    if (!cellArg(a, w, 1, &from) || !positionArg(a, 2, &p) || !a.checkInt(3, &r)) return a.refuse();
    // p goes in as the wanted centre and comes back as the one allowed, so the answer must be
    // built from it after the call.
    const std::int32_t cell = MoveSphere(w.world, from, &p, r);
    if (cell < 0) return a.refuse();
    return answerCellAndPosition(a, cell, p);
}

int MBOXcenter(NativeArgs& a) {
    WorldArg w = a.object(0, kBoxWorlds);
    std::int32_t cell = 0;
    BoxVec centre;
    // The index is checked before CellCenter runs, and the centre is used only when that call
    // reports 0.
    if (!cellArg(a, w, 1, &cell) || CellCenter(w.world, cell, &centre) != 0) return a.refuse();
    TupleAnswer t(a.machine());
    addPosition(t, centre);
    return answerBuilt(a, t);
}

int MBOXbyNum(NativeArgs& a) {
    WorldArg w = a.object(0, kBoxWorlds);
    std::int32_t id = 0;
    if (w.kind != WorldKind::Live || !a.checkInt(1, &id)) return a.refuse();
    // FindCellById's -1 for an unknown id becomes nil through answerIndex, so a script never gets
    // -1 as a cell.
    return answerIndex(a, FindCellById(w.world, id));
}

// The natives on one cell: its index checked, then the accessor.
template <typename Accessor>
int onCell(NativeArgs& a, Accessor accessor) {
    // Nothing is stored back afterwards: the accessors work on cells in the shared storage, which
    // the copied record only points to.
    WorldArg w = a.object(0, kBoxWorlds);
    std::int32_t cell = 0;
    if (!cellArg(a, w, 1, &cell)) return a.refuse();
    return answerIndex(a, accessor(w.world, cell));
}

int MBOXactivate(NativeArgs& a) { return onCell(a, ActivateCell); }
int MBOXdesactivate(NativeArgs& a) { return onCell(a, DeactivateCell); }
int MBOXsize(NativeArgs& a) { return onCell(a, CellSize); }
int MBOXnumber(NativeArgs& a) { return onCell(a, CellId); }

// The number in each native row is its argument count and has to agree with the signature text:
// MBOXmove has 4, for world, cell, position and radius. The function itself reads its arguments by
// index from 0 in that same order.
const NativeRow kBoxRows[] = {
    typeName("SBox",
             "A box world: convex cells of six faces each, with links between neighbours, in "
             "which a sphere is kept (MBOXinit, MBOXcreate). Coordinates and radii are integers "
             "of its own units: no hundredths, no z reversal."),
    typeName("Box", "A cell of a box world, as its index in load order from 0."),
    native<MBOXinit, 2, AnswerForm::Pushed>(
        "MBOXinit", "fun [I I] SBox",
        "Makes an empty box world with room for the given numbers of cells and links (a "
        "linked pair of cells takes 2 links) and answers it; only MBOXend frees it. Nil for a "
        "count below 1."),
    native<MBOXreset, 1>("MBOXreset", "fun [SBox] I",
                         "Empties the world of its cells and links, keeping its room, and "
                         "answers 0."),
    native<MBOXend, 1>("MBOXend", "fun [SBox] I",
                       "Frees the world's room and answers 0; from then on the queries answer "
                       "nil and MBOXload -1."),
    native<MBOXload, 2>(
        "MBOXload", "fun [SBox S] I",
        "Adds the cells and links of a box text to the world and answers 0, or -1 when it "
        "fails (what was read stays) or the world has too little room. A string of one word "
        "names a file of the package. The text: the cell count; per cell its id, size, "
        "centre and six planes (normal and offset) in 2^-14 fixed-point hex; then pairs of "
        "linked cells numbered from the text's first, ended by -1 0."),
    native<MBOXprojection, 3>(
        "MBOXprojection", "fun [SBox [I I I] I] [Box [I I I]]",
        "Places a sphere (centre [x y z], radius) in the world: answers [cell, centre] with "
        "the first cell that holds it, or else the cell needing the least correction and the "
        "centre moved into it. Nil when no active cell takes the radius."),
    native<MBOXmove, 4>(
        "MBOXmove", "fun [SBox Box [I I I] I] [Box [I I I]]",
        "Moves a sphere on from its cell to the new centre [x y z] with the radius: answers "
        "[cell, centre] with the cell or an active neighbour that holds it, or else the "
        "centre pushed back into the one of them needing the least correction. Too big for "
        "its own cell, the sphere keeps its cell and the centre."),
    native<MBOXcenter, 2>("MBOXcenter", "fun [SBox Box] [I I I]",
                          "Answers the centre [x y z] of a cell; nil for an index outside the "
                          "world."),
    native<MBOXbyNum, 2>("MBOXbyNum", "fun [SBox I] Box",
                         "Answers the first cell whose id in the text is the number; nil for "
                         "none."),
    native<MBOXactivate, 2>("MBOXactivate", "fun [SBox Box] I",
                            "Switches a cell on again and answers 0."),
    native<MBOXdesactivate, 2>("MBOXdesactivate", "fun [SBox Box] I",
                               "Switches a cell off and answers 0: spheres no longer enter it "
                               "(one inside may still be pushed back into it)."),
    native<MBOXsize, 2>(
        "MBOXsize", "fun [SBox Box] I",
        "Answers the largest radius of sphere the cell takes, truncated to an integer."),
    native<MBOXnumber, 2>("MBOXnumber", "fun [SBox Box] I",
                          "Answers the id the text gave the cell (MBOXbyNum finds it)."),
    native<MBOXcreate, 3>("MBOXcreate", "fun [Chn I I] SBox",
                          "As MBOXinit, a world owned by the channel: MBOXdestroy, or the end "
                          "of the channel, frees it."),
    native<MBOXdestroy, 1>("MBOXdestroy", "fun [SBox] I",
                           "Destroys a world made by MBOXcreate, freeing its room, and answers "
                           "0."),
};
// Two type names and fourteen natives make 16; adding or dropping a row means changing this number
// as well.
static_assert(sizeof kBoxRows / sizeof kBoxRows[0] == 16);

}  // namespace

int RegisterBoxNatives(Machine* m) {
    // Object numbers start from 0 again with each registration.
    gBoxObjectCounter = 0;
    const int result = registerNativeGroup(m, "KestBox", kBoxRows);
    // The type is registered even when the group's registration failed, but the returned result is
    // the group's alone. MBOXcreate and MBOXdestroy depend on the type set here.
    registerBoxWorldType();
    return result;
}
