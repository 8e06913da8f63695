// Script lists built on the machine's stack: the elements are pushed in list
// order, then nil, then one 2-tuple [element, rest] is folded per element, so
// the first element pushed heads the list. Every word on the stack is seen by
// the collector while the list grows.
#pragma once

#include "host/host.h"

class ScriptListBuilder {
public:
    explicit ScriptListBuilder(Machine* m) : m_(m) {}

    // Pushes the next element; 0, or the failing service's status.
    int Push(Word element);
    // Pushes the next element below the word on top (the S3d a native keeps
    // there while it looks up handles): push, then swap the two top words.
    int PushBelowTop(Word element);
    // Pushes nil and folds the elements; the list is left on top.
    int Close();
    int count() const { return count_; }

private:
    Machine* m_;
    int count_ = 0;
};
