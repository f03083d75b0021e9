#pragma once

#include "mapdisc/TNodeRec.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ardelon::mapdisc {

// The category tree of one language: a plain structure the core builds and the user
// interface shows. Tree order is depth-first, parents before their children.
class DiscTree {
public:
    DiscTree() = default;
    DiscTree(const DiscTree&) = delete;
    DiscTree& operator=(const DiscTree&) = delete;
    DiscTree(DiscTree&&) = default;
    DiscTree& operator=(DiscTree&&) = default;

    // Adds a node as the last child of parent (a top-level node when parent is null).
    DiscNode* addNode(DiscNode* parent, TNodeRec rec, std::string text, int imageIndex = -1);
    void clear();

    const std::vector<std::unique_ptr<DiscNode>>& topLevel() const { return m_top; }
    DiscNode* first() const { return m_top.empty() ? nullptr : m_top.front().get(); }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // Whether any node carries this category id.
    bool containsId(int id) const { return m_idCount.count(id) != 0; }

    // Calls f for every node in tree order; f returns false to stop.
    void forEach(const std::function<bool(DiscNode*)>& f) const;

    // First node in tree order with this id, or null.
    DiscNode* findNodeById(int id) const;
    // First node in tree order with this id whose parent has the group id (top-level
    // nodes are the members of group 0), or null.
    DiscNode* findNodeInGroup(int groupId, int id) const;
    // The top-level ancestor of what findNodeInGroup finds, or null.
    DiscNode* findTopLevelAncestor(int groupId, int id) const;
    // Every node in tree order whose id differs from id and whose name equals name.
    TTreeNodeA findNodesByName(int id, const std::string& name) const;

    // A node by its path of category ids from the top joined by "/" ("100/120/121";
    // "-1" is the unlinked node). Each step takes the first child with that id.
    DiscNode* findByPath(std::string_view path) const;
    static std::string pathOf(const DiscNode* node);

private:
    std::vector<std::unique_ptr<DiscNode>> m_top;
    std::unordered_map<int, int> m_idCount;
    size_t m_size = 0;
};

// The child with the most children (the first on ties); the first child when none has
// children; null for a node without children.
DiscNode* largestChildGroup(const DiscNode* node);
// The last child whose name sorts before name, stopping at the first child that sorts
// at or after it; null when the first child already does.
DiscNode* alphaPredecessor(const DiscNode* node, const std::string& name);
// Locale-style comparison of category names: letters before case and accents, lower
// case before upper case on a tie. Negative, zero or positive.
int compareNames(std::string_view a, std::string_view b);

// First index of id in the array, -1 when absent.
int indexOfId(const TIntArray& array, int id);
// The first integer from start upwards that the array does not hold.
int firstFreeId(const TIntArray& array, int start);

} // namespace ardelon::mapdisc
