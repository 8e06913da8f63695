// Heap blocks, strings, pins and the mark-and-sweep collector.
#include <algorithm>
#include <cstring>
#include <new>

#include "machine_impl.h"

namespace tark {
namespace {

// Larger requests are refused rather than tried: a bad count from a script
// must not take the process down.
constexpr int kMaxBlockWords = 1 << 24;
// Collect once this many words were allocated since the last collection
// (or as many as are live, whichever is more).
constexpr long long kCollectWords = 1 << 18;
// Poisoned blocks keep their memory up to this many words; older ones are
// then released (their handles stay dead).
constexpr long long kMaxPoisonedWords = 1 << 24;
// A handle whose reference would be the nil word must never exist.
constexpr BlockHandle kMaxHandle = 0x7FFFFFFE;

const char* kindName(int kind) {
    switch (kind) {
        case BLOCK_RAW: return "raw";
        case BLOCK_TUPLE: return "tuple";
        case BLOCK_FUNCTION: return "function";
    }
    return "?";
}

}  // namespace

// Returns the new handle, or -1 for a refused size or kind, a spent allowance, no handle left or
// no memory. It may collect first, so a block known just to a local variable must be rooted before
// the call. It may also grow the block table: take Block references afterwards, as makeString
// does.
BlockHandle Machine::Impl::allocate(int words, int kind, bool counted) {
    if (words < 0 || words > kMaxBlockWords) return -1;
    if (kind != BLOCK_RAW && kind != BLOCK_TUPLE && kind != BLOCK_FUNCTION) return -1;
    // A negative allocsLeft means no limit. After failAllocAfter(2), two counted requests get past
    // this check and the third answers -1; uncounted requests leave the allowance alone.
    if (counted && allocsLeft >= 0) {
        if (allocsLeft == 0) return -1;
        allocsLeft--;
    }
    // Collecting before the handle is taken means a block cannot be swept by its own allocation.
    // With 300000 live words the threshold is 300000 rather than 262144.
    if (stressMode || allocatedSinceCollect > std::max(kCollectWords, liveWords)) collect();

    BlockHandle h;
    // Stress mode passes over the free handles, so a stale handle still leads to its poisoned
    // block and not to a newer one.
    if (!stressMode && !freeHandles.empty()) {
        h = freeHandles.back();
        freeHandles.pop_back();
    } else {
        if (blocks.size() > static_cast<std::size_t>(kMaxHandle)) return -1;
        h = static_cast<BlockHandle>(blocks.size());
        blocks.emplace_back();
    }
    Block& b = blocks[h];
    // At least one word, so every block has an address to answer.
    b.words.reset(new (std::nothrow) Word[std::max(words, 1)]);
    // The counters have not moved yet, so giving the handle back is the whole clean-up.
    if (!b.words) {
        freeHandles.push_back(h);
        return -1;
    }
    std::fill_n(b.words.get(), std::max(words, 1), kind == BLOCK_TUPLE ? NIL_VALUE : 0u);
    b.size = words;
    b.kind = kind;
    b.state = Block::State::Live;
    b.marked = false;
    b.function.reset();
    live++;
    liveWords += words;
    liveHandles.push_back(h);
    // The extra 4 charges for the block itself, so tiny blocks also bring on a collection: 65537
    // blocks of zero words count 262148 and pass the 262144 threshold.
    allocatedSinceCollect += words + 4;
    return h;
}

const Block* Machine::Impl::peekBlock(BlockHandle h) const {
    if (h <= 0 || static_cast<std::size_t>(h) >= blocks.size()) return nullptr;
    const Block& b = blocks[h];
    return b.state == Block::State::Live ? &b : nullptr;
}

// Does the lookup of peekBlock but records a fault under the caller's name. Blocks become Poisoned
// in stress mode alone; outside it a stale handle reports "no block", or finds the block that has
// since reused it.
Block* Machine::Impl::liveBlock(BlockHandle h, const char* who) {
    if (h <= 0 || static_cast<std::size_t>(h) >= blocks.size()) {
        fault("%s: bad block handle %d", who, h);
        return nullptr;
    }
    Block& b = blocks[h];
    if (b.state == Block::State::Poisoned) {
        fault("%s: block %d was freed", who, h);
        return nullptr;
    }
    if (b.state != Block::State::Live) {
        fault("%s: no block %d", who, h);
        return nullptr;
    }
    return &b;
}

// A bad handle or index answers nil, just as a stored nil does; the fault list tells the two
// apart.
Word Machine::Impl::fetchField(BlockHandle h, int i, const char* who) {
    Block* b = liveBlock(h, who);
    if (!b) return NIL_VALUE;
    if (i < 0 || i >= b->size) {
        fault("%s: field %d out of range of %s block %d (%d fields)", who, i, kindName(b->kind), h,
              b->size);
        return NIL_VALUE;
    }
    return b->words[i];
}

// No collector bookkeeping is needed on a store, because collect() marks from the roots afresh
// each time.
void Machine::Impl::storeField(BlockHandle h, int i, Word w, const char* who) {
    Block* b = liveBlock(h, who);
    if (!b) return;
    if (i < 0 || i >= b->size) {
        fault("%s: field %d out of range of %s block %d (%d fields)", who, i, kindName(b->kind), h,
              b->size);
        return;
    }
    b->words[i] = w;
}

// Word 0 holds the length and the bytes start at word 1. For 5 bytes, 5 / 4 + 2 gives 3 words: the
// length and 8 bytes for the text and its NUL. The largest accepted n gives exactly
// kMaxBlockWords. The source must not lie in a block that the allocation could collect.
Word Machine::Impl::makeString(const char* bytes, std::size_t n, bool counted) {
    if (n > static_cast<std::size_t>(kMaxBlockWords) * 4 - 8) return NIL_VALUE;
    BlockHandle h = allocate(static_cast<int>(n / 4 + 2), BLOCK_RAW, counted);
    if (h < 0) return NIL_VALUE;
    Block& b = blocks[h];
    b.words[0] = static_cast<Word>(n);
    if (n) std::memcpy(&b.words[1], bytes, n);  // the zero fill supplies the NUL
    return BlockRef(h);
}

// Strings have no kind of their own: a raw block whose first word is a length that fits passes as
// one.
const Block* Machine::Impl::stringBlock(Word w) const {
    if (!IsRef(w)) return nullptr;
    const Block* b = peekBlock(HandleOf(w));
    if (!b || b->kind != BLOCK_RAW || b->size < 1) return nullptr;
    // The bytes and their NUL must lie inside the block.
    std::uint64_t n = b->words[0];
    // The sum is done in 64 bits, so a length word of 0xFFFFFFFF cannot wrap to 0. A 3-word block
    // has 8 bytes after the length and so accepts at most 7.
    if (n + 1 > static_cast<std::uint64_t>(b->size - 1) * 4) return nullptr;
    return b;
}

// Words that lead to no live block are ignored. The mark is set before queueing, so cycles end and
// a block is queued once. Function blocks are not searched further: a reference captured inside
// their callable does not keep its target, which needs a pin or another root.
void Machine::Impl::markWord(Word w, std::vector<BlockHandle>& work) {
    if (!IsRef(w)) return;
    BlockHandle h = HandleOf(w);
    if (h <= 0 || static_cast<std::size_t>(h) >= blocks.size()) return;
    Block& b = blocks[h];
    if (b.state != Block::State::Live || b.marked) return;
    b.marked = true;
    if (b.kind == BLOCK_TUPLE) work.push_back(h);
}

// Leaves liveHandles alone, since the sweep in collect() is walking it. The function reset drops
// just this block's share; a call in progress holds its own.
void Machine::Impl::freeBlock(BlockHandle h) {
    Block& b = blocks[h];
    live--;
    liveWords -= b.size;
    b.function.reset();
    if (stressMode) {
        // Kept readable and never given out again, so late uses are caught.
        std::fill_n(b.words.get(), std::max(b.size, 1), POISON_WORD);
        b.state = Block::State::Poisoned;
        poisoned.push_back(h);
        poisonedWords += std::max(b.size, 1);
        while (poisonedWords > kMaxPoisonedWords && !poisoned.empty()) {
            Block& old = blocks[poisoned.front()];
            poisonedWords -= std::max(old.size, 1);
            old.words.reset();
            old.size = 0;
            poisoned.pop_front();
        }
    } else {
        b.words.reset();
        b.size = 0;
        b.state = Block::State::Free;
        freeHandles.push_back(h);
    }
}

// Marks from the stack below top, the pins, objects, channels and the prepared values, then
// sweeps. A new field that holds a Word across an allocation must be marked here too, or its block
// is freed under it.
void Machine::Impl::collect() {
    allocatedSinceCollect = 0;
    std::vector<BlockHandle> work;
    for (int i = 0; i < top; i++) markWord(stack[i], work);
    for (Word w : pins) markWord(w, work);
    for (auto& [id, o] : objects) {
        markWord(o->value, work);
        // The record is kept as a bare handle, so it is turned into a reference first; zero and
        // below mean there is none.
        if (o->record > 0) markWord(BlockRef(o->record), work);
        markWord(o->channel, work);
        for (const Reflex& r : o->reflexes) {
            markWord(r.function, work);
            markWord(r.user, work);
        }
    }
    for (const Channel& c : channels) markWord(c.word, work);
    markWord(currentChannel, work);
    if (prepared.set) {
        markWord(prepared.object, work);
        markWord(prepared.function, work);
        markWord(prepared.user, work);
    }
    // An explicit list instead of recursion, so a long chain of tuples cannot exhaust the native
    // stack.
    while (!work.empty()) {
        BlockHandle h = work.back();
        work.pop_back();
        const Block& b = blocks[h];
        for (int i = 0; i < b.size; i++) markWord(b.words[i], work);
    }
    // Survivors are packed to the front in place. The write position cannot pass the read
    // position, so no unread handle is overwritten, and clearing the marks readies them for the
    // next collection.
    std::size_t kept = 0;
    for (BlockHandle h : liveHandles) {
        Block& b = blocks[h];
        if (b.marked) {
            b.marked = false;
            liveHandles[kept++] = h;
        } else {
            freeBlock(h);
        }
    }
    liveHandles.resize(kept);
}

// ---- harness

BlockHandle Machine::alloc(int words, BlockKind kind) {
    return impl_->allocate(words, kind, false);
}

Word Machine::fetch(BlockHandle h, int i) { return impl_->fetchField(h, i, "fetch"); }

void Machine::store(BlockHandle h, int i, Word w) { impl_->storeField(h, i, w, "store"); }

int Machine::blockSize(BlockHandle h) const {
    const Block* b = impl_->peekBlock(h);
    return b ? b->size : -1;
}

bool Machine::isLive(BlockHandle h) const { return impl_->peekBlock(h) != nullptr; }

bool Machine::isTuple(BlockHandle h) const {
    const Block* b = impl_->peekBlock(h);
    return b && b->kind == BLOCK_TUPLE;
}

// The pointer lasts as long as the block: a later allocation may collect an unrooted one.
Word* Machine::blockWords(BlockHandle h) {
    Block* b = impl_->liveBlock(h, "blockWords");
    return b ? b->words.get() : nullptr;
}

// Copies by the stored length, so NUL bytes inside the text survive. A word that is not a string
// gives the same empty result as an empty string.
std::string Machine::stringOf(Word w) const {
    const Block* b = impl_->stringBlock(w);
    if (!b) return {};
    return std::string(reinterpret_cast<const char*>(&b->words[1]), b->words[0]);
}

Word Machine::newString(std::string_view bytes) {
    return impl_->makeString(bytes.data(), bytes.size(), false);
}

void Machine::collect() { impl_->collect(); }

void Machine::setStress(bool on) { impl_->stressMode = on; }

bool Machine::stress() const { return impl_->stressMode; }

int Machine::liveBlocks() const { return impl_->live; }

void Machine::failAllocAfter(long n) { impl_->allocsLeft = n < 0 ? -1 : n; }

int Machine::pin(Word w) {
    Impl& m = *impl_;
    if (!m.freePins.empty()) {
        int p = m.freePins.back();
        m.freePins.pop_back();
        m.pins[p] = w;
        m.pinUsed[p] = 1;
        return p;
    }
    m.pins.push_back(w);
    m.pinUsed.push_back(1);
    return static_cast<int>(m.pins.size() - 1);
}

// The pinUsed test stops a second unpin from listing the same index twice in freePins, which would
// hand one pin to two owners.
void Machine::unpin(int p) {
    Impl& m = *impl_;
    if (p < 0 || static_cast<std::size_t>(p) >= m.pins.size() || !m.pinUsed[p]) {
        m.fault("unpin: no pin %d", p);
        return;
    }
    // A free pin holds nil, so it roots nothing.
    m.pins[p] = NIL_VALUE;
    m.pinUsed[p] = 0;
    m.freePins.push_back(p);
}

}  // namespace tark
