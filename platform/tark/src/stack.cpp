// The script stack: a fixed array with a limit, and a margin above the top
// that stays readable (reflex answers are read there).
#include <algorithm>

#include "machine_impl.h"

namespace tark {

// A full stack answers 1 and raises no fault, so callers have to look at the result.
int Machine::Impl::push(Word w) {
    if (top >= limit) return 1;
    stack[top++] = w;
    return 0;
}

Word Machine::Impl::pop(const char* who) {
    if (top <= 0) {
        fault("%s: the stack is empty", who);
        return NIL_VALUE;
    }
    Word w = stack[--top];
    lowered();
    return w;
}

// Depth 0 is the top word and negative depths reach above it. With top 3, depth 2 is slot 0, depth
// 3 is refused, and depth -1 is slot 3, the first of the margin.
int Machine::Impl::slotOf(int depth) const {
    // Widened first, since top - 1 - depth could overflow an int for extreme depths.
    long long i = static_cast<long long>(top) - 1 - depth;
    // Above the top, only the margin is readable.
    if (i < 0 || i >= static_cast<long long>(top) + MARGIN) return -1;
    return static_cast<int>(i);
}

Word Machine::Impl::get(int depth, const char* who) {
    int i = slotOf(depth);
    if (i < 0) {
        fault("%s: depth %d outside the stack (%d words)", who, depth, top);
        return NIL_VALUE;
    }
    return stack[i];
}

void Machine::Impl::set(int depth, Word w, const char* who) {
    int i = slotOf(depth);
    if (i < 0) {
        fault("%s: depth %d outside the stack (%d words)", who, depth, top);
        return;
    }
    stack[i] = w;
}

void Machine::Impl::restore(int depth) {
    depth = std::clamp(depth, 0, limit);
    // Words a callee popped below its base are gone; nil roots nothing.
    for (int i = top; i < depth; i++) stack[i] = NIL_VALUE;
    top = depth;
    lowered();
}

// ---- harness

int Machine::push(Word w) { return impl_->push(w); }

Word Machine::pop() { return impl_->pop("pop"); }

// Unlike get, raises no fault: nil may be a nil word or a depth outside the stack.
Word Machine::peek(int depth) const {
    int i = impl_->slotOf(depth);
    return i < 0 ? NIL_VALUE : impl_->stack[i];
}

int Machine::depth() const { return impl_->top; }

void Machine::setStackLimit(int words) {
    Impl& m = *impl_;
    // The limit cannot drop below the words in use: with 10 words on the stack, asking for 4 gives
    // 10.
    m.limit = std::max(words, m.top);
    m.stack.resize(static_cast<std::size_t>(m.limit) + Impl::MARGIN, NIL_VALUE);
}

// Answers 0, or 1 for a full stack, or -1 when a string or tuple block could not be made. Any
// failure goes back to base, so a half-built value leaves no words on the stack.
int Machine::pushVal(const Val& v) {
    Impl& m = *impl_;
    int base = m.top;
    int r = 0;
    switch (v.kind()) {
        case Val::Kind::Nil: r = m.push(NIL_VALUE); break;
        case Val::Kind::Int: r = m.push(IntValue(v.asInt())); break;
        case Val::Kind::Float: r = m.push(FloatValue(v.asFloat())); break;
        case Val::Kind::Ref: r = m.push(v.ref()); break;
        case Val::Kind::Str: {
            // Tested before makeString, so a full stack costs no string block.
            if (m.top >= m.limit) {
                r = 1;
                break;
            }
            Word s = m.makeString(v.asStr().data(), v.asStr().size(), false);
            r = s == NIL_VALUE ? -1 : m.push(s);
            break;
        }
        case Val::Kind::Tuple: {
            // The parts stay on the stack, rooted, until the tuple holds them.
            const auto& items = v.items();
            for (const Val& item : items)
                if ((r = pushVal(item)) != 0) break;
            if (r) break;
            BlockHandle h = m.allocate(static_cast<int>(items.size()), BLOCK_TUPLE, false);
            if (h < 0) {
                r = -1;
                break;
            }
            int n = static_cast<int>(items.size());
            // With 3 parts and top 8, slots 5, 6 and 7 become words 0, 1 and 2.
            for (int i = 0; i < n; i++) m.blocks[h].words[i] = m.stack[m.top - n + i];
            m.top -= n;
            // The freed part slots leave room for this push; an empty tuple frees none and can
            // still get 1 here.
            r = m.push(BlockRef(h));
            break;
        }
    }
    if (r) m.restore(base);
    return r;
}

}  // namespace tark
