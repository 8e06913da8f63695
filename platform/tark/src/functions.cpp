// Script function values: blocks wrapping a C++ callable and its arity.
#include "machine_impl.h"

namespace tark {
namespace {

constexpr int kMaxArity = 64;

}  // namespace

Word Machine::Impl::makeFunction(int arity, ScriptFunction fn, bool counted) {
    if (arity < 0 || arity > kMaxArity || !fn) return NIL_VALUE;
    BlockHandle h = allocate(1, BLOCK_FUNCTION, counted);
    if (h < 0) return NIL_VALUE;
    Block& b = blocks[h];
    b.words[0] = IntValue(arity);
    b.function = std::make_shared<FunctionRec>();
    b.function->arity = arity;
    b.function->fn = std::move(fn);
    return BlockRef(h);
}

FunctionRec* Machine::Impl::functionOf(Word w) {
    if (!IsRef(w)) return nullptr;
    BlockHandle h = HandleOf(w);
    if (h <= 0 || static_cast<std::size_t>(h) >= blocks.size()) return nullptr;
    Block& b = blocks[h];
    if (b.state != Block::State::Live || b.kind != BLOCK_FUNCTION) return nullptr;
    return b.function.get();
}

// The function on top, its arguments below; the result replaces them all.
// The arguments and the function stay on the stack during the call, so the
// collector keeps them.
int Machine::Impl::callFunction() {
    if (top < 1) {
        fault("HostCallFunction: the stack is empty");
        return -1;
    }
    if (!functionOf(stack[top - 1])) return -2;
    // Held for the call: the callee may drop the last reference to the block.
    std::shared_ptr<FunctionRec> f = blocks[HandleOf(stack[top - 1])].function;
    int arity = f->arity;
    if (top < arity + 1) {
        fault("HostCallFunction: %d arguments expected, the stack holds %d words", arity, top - 1);
        return -3;
    }
    int base = top - 1 - arity;
    std::vector<Word> args(stack.begin() + base, stack.begin() + base + arity);
    Word result = NIL_VALUE;
    int status = f->fn(self, args, &result);
    if (top != base + arity + 1) {
        fault("HostCallFunction: the function left the stack at %d words, %d expected", top,
              base + arity + 1);
    }
    restore(base);
    if (status != 0) {
        stack[top++] = NIL_VALUE;
        return status < 0 ? status : -status;
    }
    stack[top++] = result;
    return 0;
}

// ---- harness

Word Machine::makeFunction(int arity, ScriptFunction fn) {
    return impl_->makeFunction(arity, std::move(fn), false);
}

int Machine::callFunction(Word fn, const std::vector<Word>& args, Word* result) {
    Impl& m = *impl_;
    int base = m.top;
    for (Word a : args)
        if (m.push(a) != 0) {
            m.restore(base);
            return -1;
        }
    if (m.push(fn) != 0) {
        m.restore(base);
        return -1;
    }
    int status = m.callFunction();
    if (status == -2 || status == -3) {
        m.restore(base);
        if (result) *result = NIL_VALUE;
        return status;
    }
    Word w = m.pop("callFunction");
    m.restore(base);
    if (result) *result = w;
    return status;
}

}  // namespace tark
