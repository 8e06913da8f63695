// A named object with tree links. The first child's previous link points at
// the last child, so appending and finding the last child are both O(1).
#pragma once

#include "scene/named_object.h"

class TreeNode : public NamedObject {
public:
    TreeNode() = default;

    // Makes the node the first child of parent. Refuses (false, nothing
    // changed) a null parent, the node itself or one of its descendants, and
    // never moves a world root.
    bool Attach(TreeNode* parent);
    // Takes the node out of its parent's children; parent becomes null.
    void Unlink();
    bool IsAncestorOf(const TreeNode* node) const;
    TreeNode* LastChild() const { return firstChild ? firstChild->previous : nullptr; }
    // The brother before this one, or null for a first son (whose previous
    // link is the last son, whose next link is null).
    TreeNode* PreviousBrother() const {
        return previous && previous->next == this ? previous : nullptr;
    }

    TreeNode* next = nullptr;
    TreeNode* previous = nullptr;
    TreeNode* parent = nullptr;
    TreeNode* firstChild = nullptr;
};
