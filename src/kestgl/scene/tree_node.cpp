#include "scene/tree_node.h"

#include "scene/object_type.h"

bool TreeNode::IsAncestorOf(const TreeNode* node) const {
    for (const TreeNode* p = node ? node->parent : nullptr; p; p = p->parent) {
        if (p == this) return true;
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
