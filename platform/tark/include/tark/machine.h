// The Tark machine: a small script machine that loads plug-in modules, hands
// them its service table and calls their natives. It is also the harness
// through which tests and tools drive a module: they make values, push them,
// call natives by name and decode the answers.
//
// One machine per process at a time: the services that take no machine
// argument (log, environment, types, messages) act on the current one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tark/abi.h"

namespace tark {

// A script value described on the C++ side: used to build arguments on the
// machine's stack and to decode answers. References the machine cannot show
// as text (objects, handles, functions) are kept as their word.
class Val {
public:
    enum class Kind { Nil, Int, Float, Str, Tuple, Ref };

    Val() = default;  // nil
    Val(int v) : kind_(Kind::Int), int_(v) {}
    Val(float v) : kind_(Kind::Float), float_(v) {}
    Val(double v) : Val(static_cast<float>(v)) {}
    Val(const char* s) : kind_(Kind::Str), str_(s) {}
    Val(std::string s) : kind_(Kind::Str), str_(std::move(s)) {}

    static Val nil() { return Val(); }
    static Val tuple(std::vector<Val> items);
    // A script list: nil, or the 2-tuple [element, rest].
    static Val list(std::vector<Val> items);
    // A word that is already a valid script value (kept alive by its owner).
    static Val word(Word w);

    Kind kind() const { return kind_; }
    bool isNil() const { return kind_ == Kind::Nil; }
    int asInt() const { return int_; }
    float asFloat() const { return float_; }
    const std::string& asStr() const { return str_; }
    const std::vector<Val>& items() const { return items_; }
    Word ref() const { return word_; }

    // Canonical text: 12, 1.5, "text", nil, [1 2 [3 nil]], <ref 1234>.
    std::string str() const;
    // Numbers, strings, nil and tuples by value; references by identity.
    bool operator==(const Val& o) const;

private:
    Kind kind_ = Kind::Nil;
    int int_ = 0;
    float float_ = 0.0f;
    std::string str_;
    std::vector<Val> items_;
    Word word_ = NIL_VALUE;
};

class Machine;

// Keeps one word alive for the collector while it exists.
class Root {
public:
    Root() = default;
    Root(Machine& m, Word w);
    Root(const Root& o);
    Root(Root&& o) noexcept;
    Root& operator=(const Root& o);
    Root& operator=(Root&& o) noexcept;
    ~Root();
    Word word() const { return word_; }

private:
    void release();
    Machine* m_ = nullptr;
    int pin_ = -1;
    Word word_ = NIL_VALUE;
};

struct NativeInfo {
    std::string group;
    std::string name;
    Word word = 0;     // function address, or a constant's stored value
    int argc = 0;      // >= 0 native, -1 constant, -3 type name
    std::string type;  // type text, empty for a type name
};

struct GroupInfo {
    std::string name;
    int natives = 0;
    int constants = 0;
    int typeNames = 0;
};

struct CallResult {
    int status = 0;     // the native's own status
    Root value;         // the word it left, kept alive
    std::string error;  // unknown native, broken protocol, ...
    bool ok() const { return error.empty() && status == 0; }
    Word word() const { return value.word(); }
};

struct LogLine {
    int level;
    std::string text;
};

// A bitmap object of the machine as tests and tools see it.
struct HostBitmapInfo {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;  // 24 or 8
    int stride = 0;
    std::uint8_t* pixels = nullptr;   // rows top first; null once destroyed
    std::uint8_t* palette = nullptr;  // 8-bit: 256 entries of blue, green, red, 0
    std::uint32_t gdiBitmap = 0;
    Word handle = 0;  // the object's system handle
};

// A script function implemented in C++. args[0] is the first argument. The
// function writes its answer to *result and returns 0, or a negative status
// for a script error.
using ScriptFunction = std::function<int(Machine& m, const std::vector<Word>& args, Word* result)>;

class Machine {
public:
    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    static Machine* current();
    HostServiceTable* services();

    // ---- modules
    // Loads a module linked into the program. Answers the entry's result.
    int load(ModuleLoadFn load, ModuleFreeFn free);
    // Loads a shared object and calls its entries TARKload<name> and, at
    // unload, TARKfree<name>.
    bool loadFile(const std::string& path, const std::string& name, std::string* error);
    // Destroys every remaining object of the module's types, then calls the
    // module's free entry.
    void unload();
    bool moduleLoaded() const;
    // A symbol of the shared object loadFile loaded; null for none (or for a
    // module linked into the program).
    void* moduleSymbol(const std::string& name) const;

    // ---- environment
    void setEnvText(const std::string& name, const std::string& text);
    void setEnvPointer(const std::string& name, void* value);
    void clearEnv(const std::string& name);
    // "MX3registerDevice": offered by default; its calls are recorded.
    void offerDeviceCallback(bool offered);
    const std::vector<std::pair<std::string, std::string>>& deviceCalls() const;
    std::uint32_t mainWindow() const;  // "htark"

    // ---- log
    const std::vector<LogLine>& log() const;
    void clearLog();
    // Lines at or above this level are also printed to stderr (default: none).
    void setEchoLevel(int level);
    std::string logText() const;  // every line joined, for quick checks

    // ---- stack
    int push(Word w);
    Word pop();
    Word peek(int depth) const;  // 0 = top
    int depth() const;
    void setStackLimit(int words);
    // Builds a described value on the stack (keeping every part alive while
    // it builds). Answers 0, or the failing service's status.
    int pushVal(const Val& v);

    // ---- heap
    BlockHandle alloc(int words, BlockKind kind);
    Word fetch(BlockHandle h, int i);
    void store(BlockHandle h, int i, Word w);
    int blockSize(BlockHandle h) const;
    bool isLive(BlockHandle h) const;
    bool isTuple(BlockHandle h) const;
    Word* blockWords(BlockHandle h);
    std::string stringOf(Word w) const;      // bytes of a host string value
    Word newString(std::string_view bytes);  // unrooted: root or push it
    void collect();
    // Collect on every allocation and poison freed blocks.
    void setStress(bool on);
    bool stress() const;
    int liveBlocks() const;
    // The next n allocations of the services succeed, the ones after answer
    // -1 (n < 0: never). The harness's own allocations are not counted.
    void failAllocAfter(long n);
    int pin(Word w);
    void unpin(int pin);

    // ---- natives
    const NativeInfo* findNative(std::string_view name) const;
    std::vector<GroupInfo> groups() const;
    std::vector<const NativeInfo*> entries(std::string_view group) const;
    // Pushes the arguments, calls the native and checks the protocol.
    CallResult call(std::string_view name, const std::vector<Val>& args);
    // Calls a native whose arguments the caller has already pushed.
    CallResult callPushed(std::string_view name);
    // The value of a registered constant.
    Word constant(std::string_view name) const;
    // Decodes a word by a type text: I, F, S, tuples [T T ...], arrays
    // tab T, lists [T r1] (rN names the N-th enclosing tuple type; "T r1"
    // alone is the same list); nil is nil whatever the type; any other type,
    // or a word that does not fit its type, is a reference.
    Val decode(Word w, std::string_view type) const;
    // The result type of a signature "fun [A B] R" (the text itself otherwise).
    static std::string resultType(std::string_view signature);

    // ---- script functions
    Word makeFunction(int arity, ScriptFunction fn);  // unrooted: root or push it
    // Calls a function value with arguments, as HostCallFunction does.
    int callFunction(Word fn, const std::vector<Word>& args, Word* result);

    // ---- objects and channels
    Word defaultChannel() const;
    Word newChannel();
    // Destroys the channel's objects (each callback once); the default
    // channel stays open.
    void closeChannel(Word channel);
    // The channel HostCurrentChannel answers (the default one at first).
    void setCurrentChannel(Word channel);
    int typeId(std::string_view name) const;  // 0 when unknown
    bool objectExists(int type, Word sys) const;
    int objectCount(int type) const;
    // The object's value, or nil.
    Word objectValue(int type, Word sys) const;

    // ---- the machine's own bitmaps, windows and fonts: objects of the
    // default channel, whose values stay alive while the objects exist.
    // Each answers the object's value, or nil when it cannot be made.
    Word newBitmap(int width, int height);  // 24-bit, black
    // 8-bit; the palette is 256 entries of red, green, blue (null: grey ramp).
    Word newBitmap8(int width, int height, const std::uint8_t* rgbPalette = nullptr);
    // Over a new shown top-level window of that client size.
    Word newWindow(int width, int height);
    // Over a font handle of the window layer.
    Word newFont(std::uint32_t fontHandle);
    // Over a new window-layer font whose cells are that many pixels tall;
    // the object owns the font.
    Word newFontOfHeight(int height);
    // The window-layer font of a font object, 0 unless the value is one.
    std::uint32_t fontHandle(Word font) const;
    bool bitmapInfo(Word bitmap, HostBitmapInfo* out) const;
    std::uint32_t windowHandle(Word window) const;  // 0 unless a live window object
    // Writes an RGB PNG: a bitmap's pixels, or a window's client pixels with
    // its shown child windows drawn over them.
    bool savePng(Word object, const std::string& path, std::string* error = nullptr) const;

    // ---- messages
    // Delivers messages queued for the machine's thread: module messages to
    // the main window go to their handlers, others to window procedures.
    // Answers how many were delivered.
    int pump(int max = -1);

    // ---- faults: misuse of the services by a module (bad handle, bad field,
    // use of a freed block, a reserved slot called).
    const std::vector<std::string>& faults() const;
    void clearFaults();

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tark
