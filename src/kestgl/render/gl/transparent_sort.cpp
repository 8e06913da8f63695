// The sorted pass's order: a stable bottom-up merge sort of the entries.
// Particles arrive in spawn order, often already sorted or reversed by
// depth, which a quicksort taking the last item as its pivot met in n^2/2
// comparisons.
#include <algorithm>
#include <new>

#include "render/gl/transparent_item.h"

namespace {

constexpr std::size_t kRun = 16;

// Whether a is drawn before b: the larger key first, keys that are not
// numbers after all others (a strict weak order, whatever the keys).
bool before(const TransparentEntry& a, const TransparentEntry& b) {
    return a.key > b.key || (b.key != b.key && a.key == a.key);
}

class Sorter {
public:
    bool Before(const TransparentEntry& a, const TransparentEntry& b) {
        comparisons_++;
        return before(a, b);
    }

    // Insertion sort of [lo, hi): each entry passes only those it goes
    // before, so equal keys keep their order.
    void Insertion(TransparentEntry* p, std::size_t lo, std::size_t hi) {
        for (std::size_t k = lo + 1; k < hi; k++) {
            const TransparentEntry x = p[k];
            std::size_t j = k;
            while (j > lo && Before(x, p[j - 1])) {
                p[j] = p[j - 1];
                j--;
            }
            p[j] = x;
        }
    }

    // The sorted ranges [lo, mid) and [mid, hi) of `from` merged into `to`;
    // the left one's entry is taken on ties. Two ranges already in order
    // cost one comparison.
    void Merge(const TransparentEntry* from, TransparentEntry* to, std::size_t lo, std::size_t mid,
               std::size_t hi) {
        if (mid >= hi || !Before(from[mid], from[mid - 1])) {
            std::copy(from + lo, from + hi, to + lo);
            return;
        }
        std::size_t i = lo, j = mid, k = lo;
        while (i < mid && j < hi) to[k++] = Before(from[j], from[i]) ? from[j++] : from[i++];
        std::copy(from + i, from + mid, to + k);
        std::copy(from + j, from + hi, to + k + (mid - i));
    }

    std::size_t Comparisons() const { return comparisons_; }

private:
    std::size_t comparisons_ = 0;
};

}  // namespace

std::size_t SortTransparentItems(std::vector<TransparentEntry>& order,
                                 std::vector<TransparentEntry>& buffer) {
    const std::size_t n = order.size();
    Sorter sort;
    for (std::size_t lo = 0; lo < n; lo += kRun)
        sort.Insertion(order.data(), lo, std::min(lo + kRun, n));
    if (n <= kRun) return sort.Comparisons();
    try {
        buffer.resize(n);
    } catch (const std::bad_alloc&) {
        // Without room for the merges: the library's stable sort, which
        // then merges in place.
        std::stable_sort(order.begin(), order.end(), before);
        return sort.Comparisons();
    }
    TransparentEntry* from = order.data();
    TransparentEntry* to = buffer.data();
    for (std::size_t width = kRun; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n);
            sort.Merge(from, to, lo, mid, std::min(lo + 2 * width, n));
        }
        std::swap(from, to);
    }
    if (from != order.data()) order.swap(buffer);
    return sort.Comparisons();
}
