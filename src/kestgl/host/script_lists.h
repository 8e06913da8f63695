// Script lists that scripts hand to natives, and those natives build.
//
// Reading: nil, or [element rest] pairs. A cell that is no two-field block
// ends the list, and so does a cycle (found by a second walker at half
// speed), so a list a script built by hand costs bounded time.
//
// Building, on the machine's stack: the elements are pushed in list order,
// then nil, then one 2-tuple [element, rest] is folded per element, so the
// first element pushed heads the list. Every word on the stack is seen by
// the collector while the list grows.
#pragma once

#include "host/host.h"

class ScriptListBuilder {
public:
    explicit ScriptListBuilder(Machine* m) : m_(m) {}

    // Pushes the next element; 0, or the failing service's status.
    int Push(Word element);
    // Pushes nil and folds the elements; the list is left on top.
    int Close();
    int count() const { return count_; }

private:
    Machine* m_;
    int count_ = 0;
};

// Walks a script list cell by cell.
class ScriptListWalk {
public:
    ScriptListWalk(Machine* m, Word list) : m_(m), cell_(list), slow_(list) {}

    // The next element, and the cell that holds it; false at the end.
    bool Next(Word* element, BlockHandle* cell = nullptr) {
        auto& h = Host();
        if (!tark::IsRef(cell_)) return false;
        const BlockHandle b = tark::HandleOf(cell_);
        if (h.HostBlockSize(m_, b) != 2) return false;
        *element = h.HostFetchField(m_, b, 0);
        if (cell) *cell = b;
        cell_ = h.HostFetchField(m_, b, 1);
        if (++steps_ % 2 == 0) {
            slow_ = h.HostFetchField(m_, tark::HandleOf(slow_), 1);
            if (slow_ == cell_) cell_ = NIL_VALUE;
        }
        return true;
    }

private:
    Machine* m_;
    Word cell_;
    Word slow_;  // a cell already read, so a valid pair
    unsigned steps_ = 0;
};
