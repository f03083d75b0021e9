/*
 * Holds one language's category tree: nodes are owned through unique_ptr by their parent or by the
 * tree's top list, and a per-id count lets lookups skip ids the tree lacks. Lookups walk the nodes
 * in depth-first pre-order through forEach, which uses an explicit stack, so deep trees cause no
 * recursion. compareNames gives a three-level name order, and alphaPredecessor uses it to find
 * where a name falls among a node's children.
 */
#include "mapdisc/DiscTree.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

namespace ardelon::mapdisc {

DiscNode* DiscNode::child(int i) const {
    if (i < 0 || i >= childCount())
        return nullptr;
    return m_children[static_cast<size_t>(i)].get();
}

int DiscNode::level() const {
    int n = 0;
    // Counts ancestors, so a top-level node is at level 0.
    for (const DiscNode* p = m_parent; p; p = p->m_parent)
        ++n;
    return n;
}

DiscNode* DiscTree::addNode(DiscNode* parent, TNodeRec rec, std::string text, int imageIndex) {
    auto node = std::make_unique<DiscNode>();
    node->rec = std::move(rec);
    node->text = std::move(text);
    node->imageIndex = imageIndex;
    node->m_parent = parent;
    auto& list = parent ? parent->m_children : m_top;
    node->m_index = static_cast<int>(list.size());
    // The id count only grows here and is reset by clear, so containsId holds for every id added
    // since the last clear.
    ++m_idCount[node->rec.catid];
    ++m_size;
    list.push_back(std::move(node));
    return list.back().get();
}

void DiscTree::clear() {
    // Deep trees are taken apart one level at a time, so destruction never recurses deeply.
    std::vector<std::unique_ptr<DiscNode>> pending = std::move(m_top);
    m_top.clear();
    while (!pending.empty()) {
        std::unique_ptr<DiscNode> n = std::move(pending.back());
        pending.pop_back();
        // Children are moved out before the node is destroyed at the end of the iteration, so each
        // node is destroyed without children and destruction never nests.
        for (auto& c : n->m_children)
            pending.push_back(std::move(c));
        n->m_children.clear();
    }
    m_idCount.clear();
    m_size = 0;
}

void DiscTree::forEach(const std::function<bool(DiscNode*)>& f) const {
    std::vector<DiscNode*> stack;
    // Pushing in reverse puts the first node on top, so nodes pop in tree order: a parent, then
    // its first child's whole subtree, then the next child.
    for (auto it = m_top.rbegin(); it != m_top.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        DiscNode* n = stack.back();
        stack.pop_back();
        if (!f(n))
            return;
        const auto& ch = n->children();
        for (auto it = ch.rbegin(); it != ch.rend(); ++it)
            stack.push_back(it->get());
    }
}

DiscNode* DiscTree::findNodeById(int id) const {
    // The id count rejects absent ids without walking the tree.
    if (!containsId(id))
        return nullptr;
    DiscNode* hit = nullptr;
    forEach([&](DiscNode* n) {
        if (n->rec.catid == id)
            hit = n;
        return hit == nullptr;
    });
    return hit;
}

DiscNode* DiscTree::findNodeInGroup(int groupId, int id) const {
    if (!containsId(id))
        return nullptr;
    DiscNode* hit = nullptr;
    forEach([&](DiscNode* n) {
        // A top-level node has no parent and matches only group 0.
        if (n->rec.catid == id && (n->parent() ? n->parent()->rec.catid == groupId : groupId == 0))
            hit = n;
        return hit == nullptr;
    });
    return hit;
}

DiscNode* DiscTree::findTopLevelAncestor(int groupId, int id) const {
    DiscNode* n = findNodeInGroup(groupId, id);
    while (n && n->parent())
        n = n->parent();
    return n;
}

TTreeNodeA DiscTree::findNodesByName(int id, const std::string& name) const {
    TTreeNodeA out;
    forEach([&](DiscNode* n) {
        if (n->rec.catid != id && n->rec.catname == name)
            out.push_back(n);
        return true;
    });
    return out;
}

DiscNode* DiscTree::findByPath(std::string_view path) const {
    const std::vector<std::unique_ptr<DiscNode>>* level = &m_top;
    DiscNode* node = nullptr;
    if (path.empty())
        return nullptr;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        std::string_view part = path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        int id = 0;
        // from_chars accepts a leading minus, so "-1" parses. An empty part, as in "100//120" or
        // after a trailing slash, or trailing non-digits, returns null.
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), id);
        if (part.empty() || ec != std::errc() || end != part.data() + part.size())
            return nullptr;
        // Only the current level is searched: "100/120" finds the top-level 100, then its child
        // 120, never a 120 elsewhere.
        auto it = std::find_if(level->begin(), level->end(), [id](const auto& n) { return n->rec.catid == id; });
        if (it == level->end())
            return nullptr;
        node = it->get();
        level = &node->children();
        if (slash == std::string_view::npos)
            break;
        pos = slash + 1;
    }
    return node;
}

std::string DiscTree::pathOf(const DiscNode* node) {
    std::string path;
    for (const DiscNode* n = node; n; n = n->parent())
        path = std::to_string(n->rec.catid) + (path.empty() ? "" : "/") + path;
    return path;
}

DiscNode* largestChildGroup(const DiscNode* node) {
    if (!node || !node->hasChildren())
        return nullptr;
    DiscNode* best = node->firstChild();
    for (const auto& c : node->children())
        if (c->childCount() > best->childCount())
            best = c.get();
    return best;
}

namespace {

// Decodes one UTF-8 code point; a byte that starts no valid sequence comes back as itself.
char32_t nextCodePoint(std::string_view s, size_t& i) {
    auto c = static_cast<unsigned char>(s[i]);
    // n is the number of continuation bytes the lead byte announces; a stray continuation byte or
    // an invalid lead gives -1.
    int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (n <= 0 || i + static_cast<size_t>(n) >= s.size()) {
        ++i;
        return c;
    }
    // 0x3F >> n keeps the lead byte's payload bits: 5 for n = 1, 4 for n = 2, 3 for n = 3.
    char32_t cp = c & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
        auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return c;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += static_cast<size_t>(n) + 1;
    return cp;
}

char32_t lowerOf(char32_t c) {
    // Adds 32 inside two ranges, one code point excluded. In the next block each even code point
    // but one maps to the following odd one. Anything else comes back unchanged.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 32;
    if (c >= 0x100 && c <= 0x17F && c % 2 == 0 && c != 0x138)
        return c + 1;
    return c;
}

// The base letter of the common Latin-1 and Central European accented small letters.
char32_t baseOf(char32_t c) {
    static constexpr std::u32string_view accented = U"àáâãäåçèéêëìíîïñòóôõöùúûüýÿąćčďđęěĺľłńňőŕřśşšţťůűźżž";
    static constexpr std::u32string_view base = U"aaaaaaceeeeiiiinooooouuuuyyaccddeelllnnorrsssttuuzzz";
    static_assert(accented.size() == base.size());
    // The two strings run in parallel: each base letter sits at its accented letter's position,
    // which the static_assert on their lengths protects.
    size_t p = accented.find(c);
    return p == std::u32string_view::npos ? c : base[p];
}

} // namespace

int compareNames(std::string_view a, std::string_view b) {
    // Primary: base letters without case; secondary: accents; tertiary: case (lower first).
    for (int pass = 0; pass < 3; ++pass) {
        size_t i = 0, j = 0;
        while (i < a.size() && j < b.size()) {
            // Example: "a" and "A" tie on passes 0 and 1; on pass 2, "A" differs from its lowered
            // form, so "a" sorts first and the result is -1.
            char32_t ca = nextCodePoint(a, i), cb = nextCodePoint(b, j);
            char32_t ka = lowerOf(ca), kb = lowerOf(cb);
            if (pass == 0) {
                ka = baseOf(ka);
                kb = baseOf(kb);
            } else if (pass == 2) {
                // Lower case sorts first: compare the case bit inverted.
                bool ua = ka != ca, ub = kb != cb;
                if (ua != ub)
                    return ua ? 1 : -1;
                continue;
            }
            if (ka != kb)
                return ka < kb ? -1 : 1;
        }
        // When the shared stretch is equal, the longer string sorts after the shorter one.
        bool aLeft = i < a.size(), bLeft = j < b.size();
        if (aLeft != bLeft)
            return aLeft ? 1 : -1;
    }
    // Names equal on all three passes are ordered by raw bytes, so only identical strings compare
    // as 0.
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

DiscNode* alphaPredecessor(const DiscNode* node, const std::string& name) {
    if (!node)
        return nullptr;
    DiscNode* last = nullptr;
    for (const auto& c : node->children()) {
        // The scan relies on the children already being in compareNames order and stops at the
        // first one at or after name.
        if (compareNames(c->rec.catname, name) >= 0)
            break;
        last = c.get();
    }
    return last;
}

int indexOfId(const TIntArray& array, int id) {
    auto it = std::find(array.begin(), array.end(), id);
    return it == array.end() ? -1 : static_cast<int>(it - array.begin());
}

int firstFreeId(const TIntArray& array, int start) {
    // A hash set makes each probe constant time; with {1, 2, 4} and start 1 the result is 3.
    std::unordered_set<int> used(array.begin(), array.end());
    int id = start;
    while (used.count(id))
        ++id;
    return id;
}

} // namespace ardelon::mapdisc
