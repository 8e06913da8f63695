// How the tests descend two bounding-volume trees: the child pairs tried
// after a pair's own volumes meet, in their order.
#pragma once

#include <new>
#include <vector>

#include "collision/collision_node.h"

struct VolumePairs {
    const CollisionNode* a[4];
    const CollisionNode* b[4];
    int count;  // 0: two leaves
};

// A side with two volumes below it is split; against it a side with one
// volume below it is taken whole, not its single child.
inline VolumePairs ChildPairs(const CollisionNode& a, const CollisionNode& b) {
    VolumePairs p{};
    auto add = [&p](const CollisionNode* x, const CollisionNode* y) {
        p.a[p.count] = x;
        p.b[p.count] = y;
        p.count++;
    };
    const CollisionNode* a1 = a.firstVolume;
    const CollisionNode* a2 = a1 ? a.secondVolume : nullptr;
    const CollisionNode* b1 = b.firstVolume;
    const CollisionNode* b2 = b1 ? b.secondVolume : nullptr;
    if (a2 && b2) {
        add(a1, b1);
        add(a1, b2);
        add(a2, b1);
        add(a2, b2);
    } else if (a2) {
        add(a1, &b);
        add(a2, &b);
    } else if (b2) {
        add(&a, b1);
        add(&a, b2);
    } else if (a1 && b1) {
        add(a1, b1);
    } else if (a1) {
        add(a1, &b);
    } else if (b1) {
        add(&a, b1);
    }
    return p;
}

// What a descent of two trees has still to do (pairs to try, or the pairs
// of the volumes it is inside), as a stack: the first entries in place, the
// rest on the heap, so that trees of any depth cost heap and not the
// machine's stack, and shallow ones no allocation.
template <class T>
class DescentStack {
public:
    // False when the heap has no room for it.
    bool Push(const T& item) {
        if (size_ >= kInPlace) {
            try {
                spilled_.push_back(item);
            } catch (const std::bad_alloc&) {
                return false;
            }
        } else {
            inPlace_[size_] = item;
        }
        size_++;
        return true;
    }
    bool Empty() const { return size_ == 0; }
    T& Top() { return size_ > kInPlace ? spilled_.back() : inPlace_[size_ - 1]; }
    void Pop() {
        if (size_ > kInPlace) spilled_.pop_back();
        size_--;
    }

private:
    static constexpr int kInPlace = 32;
    T inPlace_[kInPlace] = {};
    std::vector<T> spilled_;
    int size_ = 0;
};
