// The service table handed to modules. Every entry checks what the module
// passes and answers the failure value instead of trusting it.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine_impl.h"

namespace tark {
namespace {

// Resolves the machine argument of a service. A null one is recorded as a fault on the current
// machine, if there is one, and the null answer makes the service return its failure value.
Machine::Impl* M(Machine* m) {
    if (m) return &m->impl();
    if (Machine::Impl* c = currentImpl()) c->fault("a service was called without a machine");
    return nullptr;
}

// An empty string for string services given something that is not one.
char g_emptyText[4];

// ---- stack

int sPush(Machine* m, Word w) {
    Machine::Impl* I = M(m);
    return I ? I->push(w) : -1;
}

Word sPop(Machine* m) {
    Machine::Impl* I = M(m);
    return I ? I->pop("HostPop") : NIL_VALUE;
}

Word sGetStack(Machine* m, int depth) {
    Machine::Impl* I = M(m);
    return I ? I->get(depth, "HostGetStack") : NIL_VALUE;
}

void sSetStack(Machine* m, int depth, Word w) {
    if (Machine::Impl* I = M(m)) I->set(depth, w, "HostSetStack");
}

Word sCurrentChannel(Machine* m, int) {
    Machine::Impl* I = M(m);
    return I ? I->currentChannel : NIL_VALUE;
}

// ---- blocks

Word sFetchField(Machine* m, BlockHandle h, int i) {
    Machine::Impl* I = M(m);
    return I ? I->fetchField(h, i, "HostFetchField") : NIL_VALUE;
}

void sStoreField(Machine* m, BlockHandle h, int i, Word w) {
    if (Machine::Impl* I = M(m)) I->storeField(h, i, w, "HostStoreField");
}

// A freed block's poisoned words are still answered in stress mode, so a
// late reader sees the pattern rather than crashing.
Word* wordsOf(Machine::Impl& I, BlockHandle h, const char* who) {
    // liveBlock records its fault for a poisoned block too, so a late read is reported even though
    // the words are still answered below.
    if (Block* b = I.liveBlock(h, who)) return b->words.get();
    if (h > 0 && static_cast<std::size_t>(h) < I.blocks.size() &&
        I.blocks[h].state == Block::State::Poisoned)
        return I.blocks[h].words.get();
    return nullptr;
}

Word* sBlockWords(Machine* m, BlockHandle h) {
    Machine::Impl* I = M(m);
    return I ? wordsOf(*I, h, "HostBlockWords") : nullptr;
}

// An answer of 0 can mean an empty block as well as a failed lookup; only the latter records a
// fault.
int sBlockSize(Machine* m, BlockHandle h) {
    Machine::Impl* I = M(m);
    if (!I) return 0;
    Block* b = I->liveBlock(h, "HostBlockSize");
    return b ? b->size : 0;
}

// Tells two failures apart: liveBlock reports a handle that is not live, and the second check
// reports a live block that holds no string.
const Block* stringOrFault(Machine::Impl& I, BlockHandle h, const char* who) {
    Block* b = I.liveBlock(h, who);
    if (!b) return nullptr;
    const Block* s = I.stringBlock(BlockRef(h));
    if (!s) I.fault("%s: block %d is not a string", who, h);
    return s;
}

char* sStringBytes(Machine* m, BlockHandle h) {
    Machine::Impl* I = M(m);
    if (!I) return g_emptyText;
    // Unlike sBlockWords, this does not hand out the words of a poisoned block; the caller gets
    // the shared empty text instead.
    if (h > 0 && static_cast<std::size_t>(h) < I->blocks.size() &&
        I->blocks[h].state == Block::State::Poisoned && I->blocks[h].words) {
        I->fault("HostStringBytes: block %d was freed", h);
        return g_emptyText;
    }
    const Block* b = stringOrFault(*I, h, "HostStringBytes");
    // Word 0 of a string block holds the length in bytes, and the bytes start at word 1.
    return b ? reinterpret_cast<char*>(&b->words[1]) : g_emptyText;
}

int sStringLength(Machine* m, BlockHandle h) {
    Machine::Impl* I = M(m);
    if (!I) return 0;
    const Block* b = stringOrFault(*I, h, "HostStringLength");
    return b ? static_cast<int>(b->words[0]) : 0;
}

BlockHandle sAllocBlock(Machine* m, int words, int kind) {
    Machine::Impl* I = M(m);
    // Function blocks are refused, since they carry a FunctionRec that a module cannot supply
    // through this call.
    if (!I || (kind != BLOCK_RAW && kind != BLOCK_TUPLE)) return -1;
    return I->allocate(words, kind, true);
}

int sPushString(Machine* m, const char* text) {
    Machine::Impl* I = M(m);
    if (!I) return -1;
    // A full stack is answered with 1 before anything is allocated; a failed allocation is
    // answered with -1.
    if (I->top >= I->limit) return 1;
    if (!text) text = "";  // a missing text is the empty string
    Word s = I->makeString(text, std::strlen(text), true);
    if (s == NIL_VALUE) return -1;
    return I->push(s);
}

// [... v0 .. vn-1, IntValue n] -> [... tuple]
int sMakeTuple(Machine* m) {
    Machine::Impl* I = M(m);
    if (!I || I->top < 1) return -1;
    Word count = I->stack[I->top - 1];
    // The count must be a plain integer word; a reference or nil is refused before IntOf reads it.
    if (IsRef(count) || count == NIL_VALUE) return -1;
    int n = IntOf(count);
    // The count occupies a slot itself, so at most top - 1 values can lie beneath it.
    if (n < 0 || n > I->top - 1) {
        I->fault("HostMakeTuple: %d values asked, the stack holds %d", n, I->top - 1);
        return -1;
    }
    // Allocated before the values leave the stack, so they stay rooted.
    BlockHandle h = I->allocate(n, BLOCK_TUPLE, true);
    if (h < 0) return -1;
    // With top 5 and n 3, first is 1: slots 1 to 3 are copied, slot 4 held the count, and the
    // tuple ends up in slot 1 with top 2.
    int first = I->top - 1 - n;
    for (int i = 0; i < n; i++) I->blocks[h].words[i] = I->stack[first + i];
    I->top = first;
    // Must come before the push, which would hide how far the stack dropped. This is how runNative
    // notices a native that packs words from below its own arguments.
    I->lowered();
    return I->push(BlockRef(h));
}

// [... list of strings] -> [... string]
int sConcatStrings(Machine* m) {
    Machine::Impl* I = M(m);
    if (!I || I->top < 1) return -1;
    Word list = I->stack[I->top - 1];
    std::size_t total = 0;
    std::vector<BlockHandle> parts;
    // Each cell is a tuple of two words, the string and the rest of the list, with nil at the end.
    // A nil list is valid and gives an empty string.
    for (Word cur = list; cur != NIL_VALUE;) {
        const Block* cell = IsRef(cur) ? I->peekBlock(HandleOf(cur)) : nullptr;
        if (!cell || cell->kind != BLOCK_TUPLE || cell->size != 2) {
            I->fault("HostConcatStrings: not a list of strings");
            return -1;
        }
        const Block* s = I->stringBlock(cell->words[0]);
        if (!s) {
            I->fault("HostConcatStrings: a list element is not a string");
            return -1;
        }
        total += s->words[0];
        // Bounds the result to 2^28 bytes. The cells are counted as well, because a circular list
        // of empty strings would never raise total and the walk would not end.
        if (total > (1u << 28) || parts.size() > (1u << 24)) return -1;
        // Handles are kept rather than Block pointers, since the allocation below may grow the
        // blocks vector and move its elements.
        parts.push_back(HandleOf(cell->words[0]));
        cur = cell->words[1];
    }
    // The list stays on the stack while the result is allocated.
    Word out = I->makeString(nullptr, 0, true);
    if (total) {
        // One word for the length and total / 4 + 1 for the bytes, so a remainder fits: 5 bytes
        // take 3 words, the length and room for 8 bytes.
        BlockHandle h = I->allocate(static_cast<int>(total / 4 + 2), BLOCK_RAW, true);
        out = h < 0 ? NIL_VALUE : BlockRef(h);
    }
    // The list is still on the stack at this point, so a failed allocation leaves the caller's
    // stack unchanged.
    if (out == NIL_VALUE) return -1;
    // The parts are reachable from the list, so the allocation kept them.
    Block& b = I->blocks[HandleOf(out)];
    b.words[0] = static_cast<Word>(total);
    char* dst = reinterpret_cast<char*>(&b.words[1]);
    for (BlockHandle p : parts) {
        const Block& s = I->blocks[p];
        // The parts are joined without separators: "ab" and "cde" are copied to offsets 0 and 2,
        // which gives length 5.
        std::memcpy(dst, &s.words[1], s.words[0]);
        dst += s.words[0];
    }
    // The result overwrites the list's slot, so neither top nor the low-water mark moves.
    I->stack[I->top - 1] = out;
    return 0;
}

int sRegisterNatives(Machine* m, const char* group, int n, const char* const* names,
                     const Word* words, const int* counts, const char* const* types) {
    Machine::Impl* I = M(m);
    return I ? I->registerNatives(group, n, names, words, counts, types) : -1;
}

int sLog(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The argument list is handed on as a va_list because a variadic function cannot forward its
    // arguments directly.
    int n = hostLogV(level, format, args);
    va_end(args);
    return n;
}

// ---- objects

int sCreateObject(Machine* m, int type, Word sys, int parentType, Word parentHandle) {
    Machine::Impl* I = M(m);
    return I ? I->createObject(type, sys, parentType, parentHandle) : -1;
}

int sSetReflex(Machine* m, int type, int i) {
    Machine::Impl* I = M(m);
    return I ? I->setReflex(type, i) : -1;
}

int sBeginReflex(Machine* m, int type, Word sys, int i) {
    Machine::Impl* I = M(m);
    return I ? I->beginReflex(type, sys, i) : -1;
}

int sDeleteObjectByHandle(Machine* m, int type, Word sys) {
    Machine::Impl* I = M(m);
    if (!I) return -1;
    Object* o = I->objectByHandle(type, sys);
    // destroyObject takes the id and looks the object up again. While an object's destroy callback
    // runs it is already out of byHandle, so deleting it again from there answers -1.
    return o ? I->destroyObject(o->id) : -1;
}

int sCallReflex(Machine* m, int n) {
    Machine::Impl* I = M(m);
    return I ? I->callReflex(n) : -1;
}

int sRegisterType(int reflexes, int flag, DestroyCallback cb, const char* name) {
    // This service has no machine parameter and acts on the current machine, as do the other
    // services here that take none.
    Machine::Impl* I = currentImpl();
    return I ? I->registerType(reflexes, flag, cb, name) : -1;
}

int sFindType(const char* name) {
    Machine::Impl* I = currentImpl();
    // Type ids start at 1, so 0 can stand for an unknown name.
    return I ? I->findType(name) : 0;
}

void sSetMessageHandler(Word message, MessageHandler handler) {
    Machine::Impl* I = currentImpl();
    if (!I) return;
    // A null handler removes the entry, after which the message gets the default treatment again.
    if (handler)
        I->handlers[message] = handler;
    else
        I->handlers.erase(message);
    // The number is noted even when the handler was just removed, so the set covers each message
    // the module touched, not only those still handled.
    if (I->loaded || I->loading) I->moduleMessages.insert(message);
}

Word sNewMessage() {
    Machine::Impl* I = currentImpl();
    // Numbers are handed out once each from 0xC000 through 0xFFFF, 16384 in all; after that, or
    // without a machine, the answer is 0.
    if (!I || I->nextMessage > 0xFFFF) return 0;
    return I->nextMessage++;
}

void* sGetEnv(const char* name) {
    Machine::Impl* I = currentImpl();
    if (!I || !name) return nullptr;
    auto it = I->env.find(std::string_view(name));
    if (it == I->env.end()) return nullptr;
    // A text is answered as a pointer into the map entry, so it holds only while that entry exists
    // and its text is unchanged. Other entries answer their stored pointer as it is.
    return it->second.isText ? const_cast<char*>(it->second.text.c_str()) : it->second.pointer;
}

int sDeleteObject(Machine* m, int type, Word value) {
    Machine::Impl* I = M(m);
    if (!I) return -1;
    // Looks up by the object's value, where sDeleteObjectByHandle uses its sys word; both end in
    // the same destroyObject.
    Object* o = I->objectByValue(type, value);
    return o ? I->destroyObject(o->id) : -1;
}

BlockHandle sFindObject(Machine* m, int type, Word sys) {
    Machine::Impl* I = M(m);
    if (!I) return -1;
    Object* o = I->objectByHandle(type, sys);
    // The answer is the handle of the record block, whose word 0 holds the object's value.
    // destroyObject sets that word to nil, so a module that kept the record can see the object is
    // gone.
    return o ? o->record : -1;
}

int sCallFunction(Machine* m) {
    Machine::Impl* I = M(m);
    return I ? I->callFunction() : -1;
}

// Unused slots: a module calling one is broken beyond answering.
template <int Pos>
void trap() {
    // Each slot has its own instantiation, so the report can name the slot. It also goes to
    // stderr, because the abort below ends the process and the machine's fault list with it.
    if (Machine::Impl* I = currentImpl()) I->fault("reserved service 0x%02x called", Pos);
    std::fprintf(stderr, "tark: the module called the reserved service at 0x%02x\n", Pos);
    std::abort();
}

}  // namespace

// The hexadecimal suffix of a reserved slot must agree with the number given to its trap, or the
// report would name the wrong slot.
void fillServices(HostServiceTable& t) {
    t.HostPush = sPush;
    t.reserved04 = trap<0x04>;
    t.HostPop = sPop;
    t.reserved0c = trap<0x0c>;
    t.reserved10 = trap<0x10>;
    t.HostGetStack = sGetStack;
    t.HostSetStack = sSetStack;
    t.HostCurrentChannel = sCurrentChannel;
    t.reserved20 = trap<0x20>;
    t.reserved24 = trap<0x24>;
    t.reserved28 = trap<0x28>;
    t.HostFetchField = sFetchField;
    t.HostStoreField = sStoreField;
    t.HostBlockWords = sBlockWords;
    t.HostBlockSize = sBlockSize;
    t.reserved3c = trap<0x3c>;
    t.HostStringBytes = sStringBytes;
    t.HostStringLength = sStringLength;
    t.reserved48 = trap<0x48>;
    t.HostAllocBlock = sAllocBlock;
    // Both allocation slots share one function, so they apply the same kind check and failure
    // answer.
    t.HostAllocBlockAlt = sAllocBlock;
    t.HostPushString = sPushString;
    t.HostMakeTuple = sMakeTuple;
    t.reserved5c = trap<0x5c>;
    t.HostRegisterNatives = sRegisterNatives;
    t.reserved64 = trap<0x64>;
    t.HostResolvePath = resolvePath;
    t.reserved6c = trap<0x6c>;
    t.reserved70 = trap<0x70>;
    t.reserved74 = trap<0x74>;
    t.reserved78 = trap<0x78>;
    t.HostLog = sLog;
    t.reserved80 = trap<0x80>;
    t.reserved84 = trap<0x84>;
    t.HostCreateObject = sCreateObject;
    t.HostSetReflex = sSetReflex;
    t.HostBeginReflex = sBeginReflex;
    t.reserved94 = trap<0x94>;
    t.reserved98 = trap<0x98>;
    t.HostDeleteObjectByHandle = sDeleteObjectByHandle;
    t.HostCallReflex = sCallReflex;
    t.HostRegisterType = sRegisterType;
    t.HostFindType = sFindType;
    t.HostSetMessageHandler = sSetMessageHandler;
    t.HostNewMessage = sNewMessage;
    t.HostGetEnv = sGetEnv;
    t.reservedb8 = trap<0xb8>;
    t.HostDeleteObject = sDeleteObject;
    t.HostFindObject = sFindObject;
    t.reservedc4 = trap<0xc4>;
    t.reservedc8 = trap<0xc8>;
    t.HostCallFunction = sCallFunction;
    t.reservedd0 = trap<0xd0>;
    t.HostConcatStrings = sConcatStrings;
    // The only slot set to null here; a call through it does not reach a trap and its report.
    t.TextureUpdateService = nullptr;
    t.reserveddc = trap<0xdc>;
    t.HostInitBitmap = hostInitBitmap;
}

}  // namespace tark
