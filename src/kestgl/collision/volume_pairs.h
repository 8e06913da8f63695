// How the tests descend two bounding-volume trees: the child pairs tried
// after a pair's own volumes meet, in their order.
#pragma once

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
