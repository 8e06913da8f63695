// Walks of the scene tree without recursion, so neither a long chain of
// brothers nor a deep tree can exhaust the stack. The walks follow the
// parent links back up and stop at a null father.
#pragma once

#include "scene/tree_node.h"

// Visits every node below top (not top itself) depth-first: a node, then
// its sons, each list of sons in sibling order. visit must not unlink or
// delete the nodes it is given.
template <class Visit>
void ForEachDescendant(TreeNode* top, Visit visit) {
    if (!top) return;
    TreeNode* node = top->firstChild;
    while (node) {
        visit(node);
        if (node->firstChild) {
            node = node->firstChild;
            continue;
        }
        while (node && node != top && !node->next) {
            node = node->parent;
        }
        if (!node || node == top) return;
        node = node->next;
    }
}
