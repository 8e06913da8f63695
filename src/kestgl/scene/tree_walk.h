// Walks of the scene tree without recursion, so neither a long chain of
// brothers nor a deep tree can exhaust the stack. The walks follow the
// parent links back up and stop at a null father, or keep a stack of their
// own that the caller keeps from one walk to the next.
#pragma once

#include <new>
#include <vector>

#include "scene/tree_node.h"

// Visits the nodes below top (not top itself) depth-first: a node, then its
// sons, each list of sons in sibling order. enter(node) is called on each
// node reached and answers whether to go on into that node's sons; a node
// it refuses is visited, its subtree is not. enter must not unlink or
// delete the nodes it is given.
template <class Enter>
void WalkDescendants(TreeNode* top, Enter enter) {
    TreeNode* node = top ? top->firstChild : nullptr;
    while (node) {
        if (enter(node) && node->firstChild) {
            node = node->firstChild;
            continue;
        }
        // Up to the nearest node with a later brother, top excluded.
        while (!node->next) {
            node = node->parent;
            if (node == top || !node) return;
        }
        node = node->next;
    }
}

// The same walk, faster, for the walks of every frame: `later` keeps the
// brothers still to visit, and is kept by the caller from one walk to the
// next, so that it soon stops growing. Should it fail to grow, the walk
// goes on by the parent links.
template <class Enter>
void WalkDescendants(TreeNode* top, std::vector<TreeNode*>& later, Enter enter) {
    later.clear();
    bool stacked = true;
    TreeNode* node = top ? top->firstChild : nullptr;
    while (node) {
        if (enter(node) && node->firstChild) {
            if (node->next && stacked) {
                try {
                    later.push_back(node->next);
                } catch (const std::bad_alloc&) {
                    stacked = false;
                    later.clear();
                }
            }
            node = node->firstChild;
            continue;
        }
        if (node->next) {
            node = node->next;
        } else if (stacked) {
            if (later.empty()) return;
            node = later.back();
            later.pop_back();
        } else {
            while (!node->next) {
                node = node->parent;
                if (node == top || !node) return;
            }
            node = node->next;
        }
    }
}

// Visits every node below top (not top itself) in the order above.
template <class Visit>
void ForEachDescendant(TreeNode* top, Visit visit) {
    WalkDescendants(top, [&](TreeNode* node) {
        visit(node);
        return true;
    });
}

// Hands a node, its later brothers and all their descendants to dispose,
// each node before its sons and its sons before its next brother, and reads
// no link of a node once it was handed over, so dispose may delete it. The
// nodes' own links carry the walk: before a node goes, its last son is
// linked to the node's next brother, so the rest of the walk is always one
// chain. The nodes must be out of any tree that outlives the walk.
template <class Dispose>
void DisposeChain(TreeNode* node, Dispose dispose) {
    while (node) {
        TreeNode* next = node->next;
        if (node->firstChild) {
            node->LastChild()->next = next;
            next = node->firstChild;
        }
        dispose(node);
        node = next;
    }
}
