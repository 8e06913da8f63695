// The machine's inner state, shared by its source files. Nothing here is seen
// by modules; the harness reaches it through Machine::impl().
#pragma once

#include <cstdarg>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tark/machine.h"

namespace tark {

// Block kinds beyond the two modules may ask for.
inline constexpr int BLOCK_FUNCTION = 2;

// Filled into the words of a freed block in stress mode; odd, so a stale
// reference read from it points nowhere.
inline constexpr Word POISON_WORD = 0xDEADBEEFu;

// Marks the frame of a reflex call; an integer, so the collector skips it.
inline constexpr Word REFLEX_MARKER = IntValue(0x7AF);

struct FunctionRec {
    int arity = 0;
    ScriptFunction fn;
};

struct Block {
    enum class State : std::uint8_t { Free, Live, Poisoned };
    std::unique_ptr<Word[]> words;  // never moves while the block lives
    int size = 0;
    int kind = BLOCK_RAW;
    State state = State::Free;
    bool marked = false;
    std::shared_ptr<FunctionRec> function;
};

struct ObjectType {
    std::string name;
    int reflexes = 0;
    int flag = 0;
    DestroyCallback destroy = nullptr;
    bool module = false;  // registered by the loaded module
};

struct Reflex {
    Word function = NIL_VALUE;
    Word user = NIL_VALUE;
};

struct Object {
    std::uint64_t id = 0;
    int type = 0;
    Word sys = 0;
    Word value = NIL_VALUE;
    BlockHandle record = -1;
    Word channel = NIL_VALUE;
    int parentType = -1;
    Word parentHandle = 0;
    std::vector<Reflex> reflexes;
    bool destroying = false;
};

struct Channel {
    int id = 0;
    Word word = NIL_VALUE;
};

struct PreparedReflex {
    bool set = false;
    Word object = NIL_VALUE;
    Word function = NIL_VALUE;
    Word user = NIL_VALUE;
};

struct EnvEntry {
    bool isText = false;
    std::string text;
    void* pointer = nullptr;
};

struct Machine::Impl {
    explicit Impl(Machine& self);

    Machine& self;
    HostServiceTable table{};
    std::uint32_t thread = 0;

    // ---- faults
    mutable std::mutex faultLock;
    std::vector<std::string> faultList;
    void fault(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // ---- heap
    std::vector<Block> blocks;  // index = handle; 0 unused
    std::vector<BlockHandle> freeHandles;
    std::vector<BlockHandle> liveHandles;  // what a sweep visits
    std::deque<BlockHandle> poisoned;      // oldest first
    long long poisonedWords = 0;
    long long allocatedSinceCollect = 0;
    long long liveWords = 0;
    int live = 0;
    bool stressMode = false;
    long allocsLeft = -1;  // < 0: no limit
    std::vector<Word> pins;
    std::vector<char> pinUsed;
    std::vector<int> freePins;

    // Allocates a block; `counted` allocations are the services' and obey
    // failAllocAfter. May collect first. Answers -1 on failure.
    BlockHandle allocate(int words, int kind, bool counted);
    // Live block, or null after recording a fault naming `who`.
    Block* liveBlock(BlockHandle h, const char* who);
    const Block* peekBlock(BlockHandle h) const;  // live or null, no fault
    Word fetchField(BlockHandle h, int i, const char* who);
    void storeField(BlockHandle h, int i, Word w, const char* who);
    Word makeString(const char* bytes, std::size_t n, bool counted);
    // The string block behind a word, or null.
    const Block* stringBlock(Word w) const;
    void collect();
    void markWord(Word w, std::vector<BlockHandle>& work);
    void freeBlock(BlockHandle h);

    // ---- stack
    std::vector<Word> stack;  // limit + margin words
    int top = 0;              // number of words on the stack
    int limit = 1 << 20;
    static constexpr int MARGIN = 256;
    // The lowest top since the running native began: a native that takes
    // words below its own arguments breaks the protocol even when it puts
    // the count right afterwards.
    int lowWater = 0;
    void lowered() {
        if (top < lowWater) lowWater = top;
    }
    int push(Word w);
    Word pop(const char* who);
    int slotOf(int depth) const;  // storage index of a depth, or -1
    Word get(int depth, const char* who);
    void set(int depth, Word w, const char* who);
    // Drops back to `depth` words, clearing what a misbehaving callee popped.
    void restore(int depth);

    // ---- natives
    std::vector<std::unique_ptr<NativeInfo>> natives;
    std::map<std::string, NativeInfo*, std::less<>> nativeByName;
    std::vector<GroupInfo> groupList;
    std::set<std::string> moduleGroups;
    int registerNatives(const char* group, int n, const char* const* names, const Word* words,
                        const int* counts, const char* const* types);
    void rebuildNativeIndex();
    CallResult runNative(const NativeInfo& info, int base);
    const NativeInfo* callable(std::string_view name, CallResult* r) const;

    // ---- functions
    Word makeFunction(int arity, ScriptFunction fn, bool counted);
    FunctionRec* functionOf(Word w);
    int callFunction();

    // ---- objects
    std::vector<ObjectType> types;  // id = index + 1
    std::map<std::uint64_t, std::unique_ptr<Object>> objects;
    std::map<std::pair<int, Word>, std::uint64_t> byHandle;
    std::map<std::pair<int, Word>, std::uint64_t> byValue;
    std::uint64_t nextObject = 1;
    std::vector<Channel> channels;  // [0] is the default channel
    int nextChannel = 1;
    Word currentChannel = NIL_VALUE;
    PreparedReflex prepared;
    int bitmapType = 0, windowType = 0, fontType = 0;
    const ObjectType* typeOf(int id) const;
    int registerType(int reflexes, int flag, DestroyCallback cb, const char* name);
    int findType(const char* name) const;
    Object* objectByHandle(int type, Word sys);
    Object* objectByValue(int type, Word value);
    bool isChannel(Word w) const;
    Word makeChannel();
    int createObject(int type, Word sys, int parentType, Word parentHandle);
    int destroyObject(std::uint64_t id);
    // Destroys every object the predicate selects, including those created by
    // the callbacks meanwhile.
    template <class Pred>
    void destroyWhere(Pred pred);
    int setReflex(int type, int i);
    int beginReflex(int type, Word sys, int i);
    int callReflex(int n);

    // ---- messages
    std::uint32_t mainWindow = 0;
    Word nextMessage = 0xC000;
    std::map<Word, MessageHandler> handlers;
    std::set<Word> moduleMessages;
    int pump(int max);

    // ---- environment and log
    std::map<std::string, EnvEntry, std::less<>> env;
    std::vector<std::pair<std::string, std::string>> deviceCalls;
    std::vector<LogLine> logLines;  // guarded by logLock()
    int echoLevel = 0x7FFFFFFF;

    // ---- module
    bool loaded = false;
    bool loading = false;
    ModuleFreeFn freeFn = nullptr;
    void* library = nullptr;
    void unload();
};

// The lock of every machine's log (HostLog runs on any thread).
std::mutex& logLock();
// The machine the machine-less services act on, read under logLock() by
// threads other than the machine's.
Machine::Impl* currentImpl();

// Service table of a machine.
void fillServices(HostServiceTable& t);

// The machine's own object types (bitmap, window, font).
void registerHostTypes(Machine::Impl& m);
Word hostInitBitmap(Word* record, const std::uint8_t* planarPalette);
int destroyHostBitmap(Machine* m, Word unused, Word value);
int destroyHostWindow(Machine* m, Word unused, Word value);
int destroyHostFont(Machine* m, Word unused, Word value);

// Environment defaults and the device callback.
void deviceCallback(const char* a, const char* b);
int resolvePath(const char* dir, const char* name, int zero, char* out);
int hostLogV(int level, const char* format, va_list args);

// Windows of the machine.
void createMainWindow(Machine::Impl& m);
void destroyMainWindow(Machine::Impl& m);

// Liveness of machines, for roots that outlive theirs.
bool machineAlive(const Machine* m);

template <class Pred>
void Machine::Impl::destroyWhere(Pred pred) {
    // Each pass takes a snapshot, since callbacks add and remove objects.
    for (int pass = 0; pass < 1000; pass++) {
        std::vector<std::uint64_t> ids;
        for (auto& [id, o] : objects)
            if (!o->destroying && pred(*o)) ids.push_back(id);
        if (ids.empty()) return;
        for (std::uint64_t id : ids) {
            auto it = objects.find(id);
            if (it != objects.end() && !it->second->destroying) destroyObject(id);
        }
    }
}

}  // namespace tark
