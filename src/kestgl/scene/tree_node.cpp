#include "scene/tree_node.h"

#include "scene/object_type.h"

bool TreeNode::IsAncestorOf(const TreeNode* node) const {
    // Up from node and down through this subtree, a step of each in turn:
    // the first to end answers. So a fresh node linked under the end of a
    // long chain, or a chain linked under a node near the root, costs a few
    // steps, not the chain's length (a chain built link by link would cost
    // its square).
    const TreeNode* up = node ? node->parent : nullptr;
    const TreeNode* down = firstChild;
    while (up && down) {
        if (up == this || down == node) return true;
        up = up->parent;
        if (down->firstChild) {
            down = down->firstChild;
            continue;
        }
        while (down != this && !down->next) down = down->parent;
        down = down == this ? nullptr : down->next;
    }
    return false;
}

void TreeNode::Unlink() {
    TreeNode* p = parent;
    if (p) {
        if (p->firstChild == this) {
            p->firstChild = next;
        } else {
            if (!next) p->firstChild->previous = previous;  // a new last child
            previous->next = next;
        }
        if (next) next->previous = previous;
    }
    next = nullptr;
    previous = nullptr;
    parent = nullptr;
}

bool TreeNode::Attach(TreeNode* newParent) {
    // A cycle would make every walk of the tree endless.
    if (!newParent || newParent == this || IsAncestorOf(newParent)) return false;
    if (type == kObjWorldRoot) return false;
    Unlink();
    TreeNode* first = newParent->firstChild;
    parent = newParent;
    if (!first) {
        previous = this;
        next = nullptr;
    } else {
        next = first;
        previous = first->previous;
        first->previous = this;
    }
    newParent->firstChild = this;
    return true;
}
