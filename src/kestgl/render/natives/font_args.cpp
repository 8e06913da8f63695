/*
 * Checks script values against the shape of a font object and ties glyph-list caches to them. A
 * cache sits in one shared pool, and its address is stored in a raw block in field 3 of the font's
 * tuple. Lookup follows that field back and answers the address only if the pool's live set holds
 * it.
 */
#include "render/natives/font_args.h"

#include <deque>
#include <set>

namespace {

// Growing a deque at its end leaves its elements where they are, which the addresses in the live
// set and in the script blocks rely on.
struct CachePool {
    std::deque<FontCache> caches;
    std::set<const FontCache*> live;
};
CachePool& pool() {
    static CachePool p;
    return p;
}

constexpr int kFontCacheField = 3;

}  // namespace

bool HostFontKind::Shaped(Machine* m, Word value) {
    Word fields[4], record[4];
    return checkTupleAtLeast(m, value, 4, fields) && checkTupleAtLeast(m, fields[2], 4, record);
}

HostFont HostFontKind::Of(Machine* m, Word value) const {
    Word fields[4], record[4];
    if (!checkTupleAtLeast(m, value, 4, fields) || !checkTupleAtLeast(m, fields[2], 4, record)) {
        return {};
    }
    // The font is the machine's only while its font object of that font is
    // this very tuple: a record a script filled names any handle it likes.
    if (!isObjectValue(m, Host().HostFindType("OBJTYPFONT"), record[3], value)) return {};
    return {tark::HandleOf(value), record[3]};
}

const FontCache* fontCacheOf(Machine* m, Word font) {
    Word fields[4], block[2];
    if (!checkTupleAtLeast(m, font, 4, fields) ||
        !checkTuple(m, fields[kFontCacheField], 2, block)) {
        return nullptr;
    }
    const auto* cache = reinterpret_cast<const FontCache*>(block[1]);
    return pool().live.count(cache) ? cache : nullptr;
}

FontCache* attachFontCache(Machine* m, const HostFont& font) {
    auto& h = Host();
    // Allocated before the pool is touched, so a failure leaves no cache behind.
    const BlockHandle block = h.HostAllocBlock(m, 2, tark::BLOCK_RAW);
    if (block == -1) return nullptr;
    FontCache& cache = pool().caches.emplace_back();
    pool().live.insert(&cache);
    h.HostStoreField(m, block, 0, 0);
    h.HostStoreField(m, block, 1, reinterpret_cast<Word>(&cache));
    h.HostStoreField(m, font.tuple, kFontCacheField, tark::BlockRef(block));
    return &cache;
}
