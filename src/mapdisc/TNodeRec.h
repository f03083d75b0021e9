#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ardelon::mapdisc {

// The record of one node of the map-disc category tree.
struct TNodeRec {
    int catid = 0;          // -1 for the "[Unlinked items]" node
    std::string catname;
    bool groupcat = false;  // may hold other categories
    bool custompoi = false; // has a user-built POI table (TPD-SEV ends in TABLES/0/n.URL)
};

// A boxed language number, the object of a language-list item.
struct TInteger {
    int value = 0;
};

// For each image index of the tree image list, the category id whose icon it is.
using TIntArray = std::vector<int>;

// One node of the tree: one occurrence of a category in a group.
class DiscNode {
public:
    TNodeRec rec;
    std::string text;    // "name (id) *" or "name (id) "
    int imageIndex = -1; // index into the tree images, -1 for none

    DiscNode* parent() const { return m_parent; }
    const std::vector<std::unique_ptr<DiscNode>>& children() const { return m_children; }
    int childCount() const { return static_cast<int>(m_children.size()); }
    bool hasChildren() const { return !m_children.empty(); }
    DiscNode* child(int i) const;
    DiscNode* firstChild() const { return child(0); }
    DiscNode* lastChild() const { return child(childCount() - 1); }
    // 0 for a top-level node.
    int level() const;
    // Position among the parent's children (or among the top-level nodes).
    int index() const { return m_index; }

private:
    friend class DiscTree;
    DiscNode* m_parent = nullptr;
    int m_index = 0;
    std::vector<std::unique_ptr<DiscNode>> m_children;
};

// A list of nodes, in tree order.
using TTreeNodeA = std::vector<DiscNode*>;

} // namespace ardelon::mapdisc
