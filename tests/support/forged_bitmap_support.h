// A forged bitmap: a tuple of a bitmap's layout that is no bitmap object of
// the machine, its words those of a live bitmap's data tuple and its record a
// copy of that bitmap's record, so that a native taking it for a bitmap would
// write through the pointers it holds into the live bitmap's pixels.
#pragma once

#include "surface/natives/surface_args.h"
#include "tark/machine.h"

namespace testing_support {

struct ForgedBitmap {
    tark::Root record;  // the copied record, kept alive with the tuple
    tark::Root tuple;   // what a script would hand in
    tark::Word word() const { return tuple.word(); }
};

// A forged copy of the live bitmap object `live`.
inline ForgedBitmap ForgeBitmap(tark::Machine& m, const tark::Root& live) {
    constexpr int kRecord = 2;  // the data tuple's record field
    ForgedBitmap forged;
    const tark::BlockHandle liveTuple = tark::HandleOf(live.word());
    const tark::BlockHandle real = tark::HandleOf(m.fetch(liveTuple, kRecord));
    const tark::BlockHandle record = m.alloc(BitmapRecord::kWords, tark::BLOCK_RAW);
    forged.record = tark::Root(m, tark::BlockRef(record));
    for (int i = 0; i < BitmapRecord::kWords; i++) m.store(record, i, m.fetch(real, i));
    const tark::BlockHandle tuple = m.alloc(kHostTupleFields, tark::BLOCK_TUPLE);
    forged.tuple = tark::Root(m, tark::BlockRef(tuple));
    for (int i = 0; i < kHostTupleFields; i++) m.store(tuple, i, m.fetch(liveTuple, i));
    m.store(tuple, kRecord, tark::BlockRef(record));
    return forged;
}

}  // namespace testing_support
