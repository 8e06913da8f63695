/*
 * Builds tuples on the machine's stack and counts the words still there, so that a failed build
 * pops its own words and nothing beneath them.
 */
#include "host/tuple_args.h"

void TupleAnswer::Add(Word w) {
    if (status_ != 0) return;
    status_ = Host().HostPush(m_, w);
    if (status_ == 0) pushed_++;
}

void TupleAnswer::AddString(const char* text) {
    if (status_ != 0) return;
    status_ = Host().HostPushString(m_, text);
    if (status_ == 0) pushed_++;
}

// The count is itself a pushed word, so n + 1 words become one: with three fields pushed_ goes
// from 3 to 4, then to 1.
void TupleAnswer::Close(int n) {
    Add(tark::IntValue(n));
    if (status_ != 0) return;
    status_ = Host().HostMakeTuple(m_);
    // The values and the count became one tuple.
    if (status_ == 0) pushed_ -= n;
}

int TupleAnswer::fail() {
    auto& h = Host();
    for (; pushed_ > 0; pushed_--) h.HostPop(m_);
    return status_;
}

int TupleAnswer::AnswerInSlot() {
    auto& h = Host();
    if (status_ != 0 || pushed_ != 1) {
        // Fields left unfolded, or no answer at all, count as a failure too.
        if (status_ == 0) status_ = -1;
        const int status = fail();
        h.HostSetStack(m_, 0, NIL_VALUE);
        return status;
    }
    // Index 0 is the answer on top and 1 the argument's slot under it; the pop drops the spare
    // copy.
    h.HostSetStack(m_, 1, h.HostGetStack(m_, 0));
    h.HostPop(m_);
    pushed_ = 0;
    return 0;
}

int TupleAnswer::AnswerPushed() {
    if (status_ == 0 && pushed_ == 1) {
        pushed_ = 0;
        return 0;
    }
    if (status_ == 0) status_ = -1;
    const int status = fail();
    // Room for one word was there when the arguments were taken.
    Host().HostPush(m_, NIL_VALUE);
    return status;
}

BlockHandle newFilledTuple(Machine* m, const Word* words, int n) {
    auto& h = Host();
    const BlockHandle tuple = h.HostAllocBlock(m, n, tark::BLOCK_TUPLE);
    if (tuple == -1) return -1;
    for (int i = 0; i < n; i++) h.HostStoreField(m, tuple, i, words[i]);
    return tuple;
}
