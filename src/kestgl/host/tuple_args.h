// Tuple answers, built on the machine's stack, where the collector sees every
// part while the rest is made.
#pragma once

#include "host/host.h"

// A new tuple of n words the collector already reaches, or -1.
BlockHandle newFilledTuple(Machine* m, const Word* words, int n);

// An answer of nested tuples, built bottom-up: Add the fields of the
// innermost tuple, Close it, and so on; the last Close makes the answer.
// After the first failing service every further step does nothing, and the
// finish removes what was pushed, answers nil and passes the failure on.
class TupleAnswer {
public:
    explicit TupleAnswer(Machine* m) : m_(m) {}
    TupleAnswer(const TupleAnswer&) = delete;
    TupleAnswer& operator=(const TupleAnswer&) = delete;

    void Add(Word w);
    // A new host string of the text, as the next field.
    void AddString(const char* text);
    // Folds the n values on top into one n-tuple.
    void Close(int n);
    // For natives whose first argument is still on the stack as the result
    // slot: the answer takes its place. 0, or the failing service's status.
    int AnswerInSlot();
    // For natives that took all their arguments: the answer stays pushed.
    int AnswerPushed();

private:
    int fail();

    Machine* m_;
    int pushed_ = 0;  // words of this answer on the stack
    int status_ = 0;
};
