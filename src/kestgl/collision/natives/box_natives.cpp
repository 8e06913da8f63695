#include "collision/natives/box_natives.h"

#include <cstdint>
#include <cstring>

#include "collision/box_queries.h"
#include "collision/box_reader.h"
#include "collision/box_state.h"
#include "collision/box_world.h"
#include "host/args.h"
#include "host/float_int.h"
#include "host/host_object.h"
#include "host/log.h"
#include "host/native_table.h"

using tark::BlockRef;
using tark::HandleOf;
using tark::IntValue;
using tark::IsRef;

namespace {

constexpr int kRecordWords = 6;
static_assert(sizeof(BoxWorld) == kRecordWords * 4, "the record is six machine words");

enum class WorldKind {
    NotWorld,   // answered nil
    NoStorage,  // freed: loads fail, queries answer nil
    Live,
};

struct WorldArg {
    WorldKind kind = WorldKind::NotWorld;
    Word* record = nullptr;
    BoxWorld world{};
    explicit operator bool() const { return kind != WorldKind::NotWorld; }
};

BoxWorld readRecord(const Word* record) {
    BoxWorld w;
    std::memcpy(&w, record, sizeof w);
    return w;
}

void writeRecord(Word* record, const BoxWorld& w) { std::memcpy(record, &w, sizeof w); }

// The record as this module left it: its storage, links after the cells,
// counts within the capacities.
bool holdsStorage(const BoxWorld& w, const BoxWorldStorage& s) {
    return w.cells == s.bytes && w.cellCapacity >= 0 && w.linkCapacity >= 0 &&
           BoxWorldBytes(w.cellCapacity, w.linkCapacity) == s.size &&
           w.links == reinterpret_cast<BoxLink*>(w.cells + w.cellCapacity) && w.cellCount >= 0 &&
           w.cellCount <= w.cellCapacity && w.linkCount >= 0 && w.linkCount <= w.linkCapacity;
}

// Box-world values, a kind of NativeArgs::object: the raw block of a world
// record. A world whose storage was freed is taken (NoStorage); the block of
// a record the registry does not hold with this storage has none.
struct BoxWorldKind {
    WorldArg Of(Machine* m, Word value) const;
};
constexpr BoxWorldKind kBoxWorlds{};

WorldArg BoxWorldKind::Of(Machine* m, Word value) const {
    auto& h = Host();
    WorldArg a;
    if (!IsRef(value) || h.HostBlockSize(m, HandleOf(value)) != kRecordWords) return a;
    a.record = h.HostBlockWords(m, HandleOf(value));
    if (!a.record) return a;
    a.world = readRecord(a.record);
    auto it = gBoxWorldStorage.find(a.record);
    if (it != gBoxWorldStorage.end()) {
        if (holdsStorage(a.world, it->second)) {
            a.kind = WorldKind::Live;
            return a;
        }
        // The world's block was collected and its words given to another.
        gBoxWorldStorage.erase(it);
    }
    if (!a.world.cells) a.kind = WorldKind::NoStorage;
    return a;
}

// To be replaced by kBoxWorlds as the natives are converted.
WorldArg worldArg(Machine* m, Word value) { return kBoxWorlds.Of(m, value); }

// Hands the storage back from the registry to the world's own free.
void freeWorld(WorldArg& a) {
    auto it = gBoxWorldStorage.find(a.record);
    if (it != gBoxWorldStorage.end()) {
        it->second.bytes = nullptr;
        gBoxWorldStorage.erase(it);
    }
    FreeBoxWorld(a.world);
    writeRecord(a.record, a.world);
    a.kind = WorldKind::NoStorage;
}

bool countArg(Word w, std::int32_t* out) {
    long long v;
    if (!checkedIntArg(w, &v) || v < 1) return false;
    *out = static_cast<std::int32_t>(v);
    return true;
}

bool intArgOf(Word w, std::int32_t* out) {
    long long v;
    if (!checkedIntArg(w, &v)) return false;
    *out = static_cast<std::int32_t>(v);
    return true;
}

bool cellArg(const WorldArg& a, Word w, std::int32_t* out) {
    return a.kind == WorldKind::Live && intArgOf(w, out) && IsCellIndex(a.world, *out);
}

// [x y z] of integers, taken as floats.
bool positionArg(Machine* m, Word w, BoxVec* out) {
    auto& h = Host();
    if (!IsRef(w) || h.HostBlockSize(m, HandleOf(w)) != 3) return false;
    std::int32_t c[3];
    for (int i = 0; i < 3; i++)
        if (!intArgOf(h.HostFetchField(m, HandleOf(w), i), &c[i])) return false;
    *out = {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
    return true;
}

// Pushes [x y z], each truncated toward zero.
int pushPosition(Machine* m, const BoxVec& v) {
    auto& h = Host();
    for (float f : {v.x, v.y, v.z})
        if (h.HostPush(m, scriptIntWord(ScriptIntOf(f))) != 0) return -1;
    if (h.HostPush(m, IntValue(3)) != 0) return -1;
    return h.HostMakeTuple(m);
}

// The word built on top of the stack goes into the result slot.
int answerTop(Machine* m, int status) {
    if (status != 0) return status;
    return answerWord(m, Host().HostPop(m));
}

int answerCellAndPosition(Machine* m, std::int32_t cell, const BoxVec& v) {
    auto& h = Host();
    if (h.HostPush(m, IntValue(cell)) != 0) return -1;
    if (pushPosition(m, v) != 0) return -1;
    if (h.HostPush(m, IntValue(2)) != 0) return -1;
    return answerTop(m, h.HostMakeTuple(m));
}

// A -1 of the accessors answers nil.
int answerIndex(Machine* m, std::int32_t v) { return v == -1 ? answerNil(m) : answerInt(m, v); }

// A new raw record with its storage, registered: 0, 1 when the storage
// cannot be had, -1 when the machine cannot allocate.
int newWorld(Machine* m, std::int32_t cells, std::int32_t links, BlockHandle* out) {
    auto& h = Host();
    const BlockHandle b = h.HostAllocBlock(m, kRecordWords, tark::BLOCK_RAW);
    if (b == -1) return -1;
    Word* record = h.HostBlockWords(m, b);
    BoxWorld w;
    if (!record || InitBoxWorld(w, cells, links) != 0) return 1;
    // A world left at these words before was collected without MBOXend.
    gBoxWorldStorage.erase(record);
    gBoxWorldStorage.emplace(record, BoxWorldStorage(w.cells, BoxWorldBytes(cells, links)));
    writeRecord(record, w);
    *out = b;
    return 0;
}

void dropWorld(Machine* m, BlockHandle b) {
    WorldArg a = worldArg(m, BlockRef(b));
    if (a.kind == WorldKind::Live) freeWorld(a);
}

// One token and nothing else: a text of one token can never load, so such a
// string names a file of the package instead.
bool isFileName(const char* s) {
    if (!*s) return false;
    for (; *s; s++)
        if (static_cast<signed char>(*s) <= 32) return false;
    return true;
}

int loadFromPackage(BoxWorld& w, const char* name) {
    auto& h = Host();
    const char* pack = static_cast<const char*>(h.HostGetEnv("FirstPack"));
    char resolved[1024];
    if (!pack || h.HostResolvePath(pack, name, 0, resolved) == -1) return -1;
    return LoadBoxWorldFile(w, resolved);
}

}  // namespace

int DestroyBoxWorldObject(Machine* m, Word, Word value) {
    auto& h = Host();
    if (!IsRef(value) || h.HostBlockSize(m, HandleOf(value)) != kRecordWords) return 0;
    WorldArg a = worldArg(m, value);
    h.HostLog(kLogError, "desallocMbox %x\n",
              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(a.record)));
    if (a.kind == WorldKind::Live) freeWorld(a);
    return 0;
}

int MBOXinit(Machine* m) {
    Word args[2];
    takeAllArgs(m, args, 2);
    std::int32_t cells, links;
    if (!countArg(args[0], &cells) || !countArg(args[1], &links)) return pushAnswer(m, NIL_VALUE);
    BlockHandle b;
    const int made = newWorld(m, cells, links, &b);
    if (made < 0) return -1;
    if (made > 0) return pushAnswer(m, NIL_VALUE);
    if (pushAnswer(m, BlockRef(b)) != 0) {
        dropWorld(m, b);
        return -1;
    }
    return 0;
}

int MBOXcreate(Machine* m) {
    Word args[3];
    takeArgs(m, args, 3);  // the channel stays below the world pushed over it
    std::int32_t cells, links;
    if (args[0] == NIL_VALUE || !countArg(args[1], &cells) || !countArg(args[2], &links))
        return answerNil(m);
    BlockHandle b;
    const int made = newWorld(m, cells, links, &b);
    if (made < 0) return -1;
    if (made > 0) return answerNil(m);
    const int result =
        answerNewObject(m, gObjTypeBoxSw, static_cast<Word>(gBoxObjectCounter), BlockRef(b), -1, 0);
    if (result != 0) {
        dropWorld(m, b);
        return result;
    }
    gBoxObjectCounter++;
    return 0;
}

int MBOXdestroy(Machine* m) {
    const Word value = Host().HostGetStack(m, 0);
    if (worldArg(m, value).kind == WorldKind::NotWorld) return answerNil(m);
    Host().HostDeleteObject(m, gObjTypeBoxSw, value);
    return answerInt(m, 0);
}

int MBOXreset(Machine* m) {
    WorldArg a = worldArg(m, Host().HostGetStack(m, 0));
    if (a.kind == WorldKind::NotWorld) return answerNil(m);
    if (a.kind == WorldKind::Live) {
        ResetBoxWorld(a.world);
        writeRecord(a.record, a.world);
    }
    return answerInt(m, 0);
}

int MBOXend(Machine* m) {
    WorldArg a = worldArg(m, Host().HostGetStack(m, 0));
    if (a.kind == WorldKind::NotWorld) return answerNil(m);
    if (a.kind == WorldKind::Live) freeWorld(a);
    return answerInt(m, 0);
}

int MBOXload(Machine* m) {
    Word args[2];
    takeArgs(m, args, 2);
    WorldArg a = worldArg(m, args[0]);
    const char* text = stringArg(m, args[1]);
    if (a.kind == WorldKind::NotWorld || !text) return answerNil(m);
    if (a.kind != WorldKind::Live) return answerInt(m, -1);
    // Nothing here allocates in the machine, so the string stays put.
    const int result =
        isFileName(text) ? loadFromPackage(a.world, text) : LoadBoxWorld(a.world, text);
    writeRecord(a.record, a.world);
    return answerInt(m, result);
}

int MBOXprojection(Machine* m) {
    Word args[3];
    takeArgs(m, args, 3);
    WorldArg a = worldArg(m, args[0]);
    BoxVec p;
    std::int32_t r;
    if (a.kind != WorldKind::Live || !positionArg(m, args[1], &p) || !intArgOf(args[2], &r))
        return answerNil(m);
    BoxVec out;
    const std::int32_t cell = ProjectSphere(a.world, &out, p, r);
    if (cell < 0) return answerNil(m);
    return answerCellAndPosition(m, cell, out);
}

int MBOXmove(Machine* m) {
    Word args[4];
    takeArgs(m, args, 4);
    WorldArg a = worldArg(m, args[0]);
    std::int32_t from, r;
    BoxVec p;
    if (!cellArg(a, args[1], &from) || !positionArg(m, args[2], &p) || !intArgOf(args[3], &r))
        return answerNil(m);
    const std::int32_t cell = MoveSphere(a.world, from, &p, r);
    if (cell < 0) return answerNil(m);
    return answerCellAndPosition(m, cell, p);
}

int MBOXcenter(Machine* m) {
    Word args[2];
    takeArgs(m, args, 2);
    WorldArg a = worldArg(m, args[0]);
    std::int32_t cell;
    BoxVec centre;
    if (!cellArg(a, args[1], &cell) || CellCenter(a.world, cell, &centre) != 0) return answerNil(m);
    return answerTop(m, pushPosition(m, centre));
}

int MBOXbyNum(Machine* m) {
    Word args[2];
    takeArgs(m, args, 2);
    WorldArg a = worldArg(m, args[0]);
    std::int32_t id;
    if (a.kind != WorldKind::Live || !intArgOf(args[1], &id)) return answerNil(m);
    return answerIndex(m, FindCellById(a.world, id));
}

namespace {

// The natives on one cell: its index checked, then the accessor.
template <typename Accessor>
int onCell(Machine* m, Accessor accessor) {
    Word args[2];
    takeArgs(m, args, 2);
    WorldArg a = worldArg(m, args[0]);
    std::int32_t cell;
    if (!cellArg(a, args[1], &cell)) return answerNil(m);
    return answerIndex(m, accessor(a.world, cell));
}

}  // namespace

int MBOXactivate(Machine* m) { return onCell(m, ActivateCell); }
int MBOXdesactivate(Machine* m) { return onCell(m, DeactivateCell); }
int MBOXsize(Machine* m) { return onCell(m, CellSize); }
int MBOXnumber(Machine* m) { return onCell(m, CellId); }

namespace {

const NativeRow kBoxRows[] = {
    typeName("SBox"),
    typeName("Box"),
    native("MBOXinit", MBOXinit, 2, "fun [I I] SBox"),
    native("MBOXreset", MBOXreset, 1, "fun [SBox] I"),
    native("MBOXend", MBOXend, 1, "fun [SBox] I"),
    native("MBOXload", MBOXload, 2, "fun [SBox S] I"),
    native("MBOXprojection", MBOXprojection, 3, "fun [SBox [I I I] I] [Box [I I I]]"),
    native("MBOXmove", MBOXmove, 4, "fun [SBox Box [I I I] I] [Box [I I I]]"),
    native("MBOXcenter", MBOXcenter, 2, "fun [SBox Box] [I I I]"),
    native("MBOXbyNum", MBOXbyNum, 2, "fun [SBox I] Box"),
    native("MBOXactivate", MBOXactivate, 2, "fun [SBox Box] I"),
    native("MBOXdesactivate", MBOXdesactivate, 2, "fun [SBox Box] I"),
    native("MBOXsize", MBOXsize, 2, "fun [SBox Box] I"),
    native("MBOXnumber", MBOXnumber, 2, "fun [SBox Box] I"),
    native("MBOXcreate", MBOXcreate, 3, "fun [Chn I I] SBox"),
    native("MBOXdestroy", MBOXdestroy, 1, "fun [SBox] I"),
};
static_assert(sizeof kBoxRows / sizeof kBoxRows[0] == 16);

}  // namespace

int RegisterBoxNatives(Machine* m) {
    gBoxObjectCounter = 0;
    const int result = registerNativeGroup(m, "KestBox", kBoxRows);
    gObjTypeBoxSw = Host().HostRegisterType(0, 0, DestroyBoxWorldObject, "OBJTYPEBOXSW");
    return result;
}
