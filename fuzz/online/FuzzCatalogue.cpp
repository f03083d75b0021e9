// A catalogue document as the server (or a cache file) sends it, on any bytes: a
// catalogue or an Error whose message is one short line of valid UTF-8. A catalogue
// that parses is walked as the tree and the search walk it: every node is reached by its
// path, a search for a node's own text finds it or one before it, and a leaf is a
// download only with a file name.
#include "FuzzCheck.h"
#include "common/Error.h"
#include "common/TextCodec.h"
#include "online/Catalogue.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace ardelon;

namespace {

// Nodes with the path of texts that leads to them, depth first.
void walk(const CatalogueNode& node, const std::string& path,
          std::vector<std::pair<const CatalogueNode*, std::string>>& out) {
    out.emplace_back(&node, path);
    check(node.image == ImageGroup || (node.image == ImageLeaf && node.children.empty()));
    for (const CatalogueNode& child : node.children)
        walk(child, path + "/" + child.text, out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<CatalogueNode> roots;
    try {
        auto root = parseCatalogue(std::string_view(reinterpret_cast<const char*>(data), size));
        if (!root)
            return 0;
        roots.push_back(std::move(*root));
    } catch (const Error& e) {
        const std::string_view what = e.what();
        check(isBoundedMessage(what));
        return 0;
    }
    const CatalogueNode& root = roots.front();
    check(root.image == ImageCatalogue && root.data && catalogueUpdated(root) == root.data->hint);
    // A record reads back as it was packed, and a copy holds the same.
    const NodeRecord copy = root.data;
    check(copy->url == root.data->url && copy->poitype == root.data->poitype && copy->hint == root.data->hint &&
          copy->isCompressed == root.data->isCompressed);

    std::vector<std::pair<const CatalogueNode*, std::string>> nodes;
    nodes.emplace_back(&root, root.text);
    for (const CatalogueNode& child : root.children)
        walk(child, root.text + "/" + child.text, nodes);
    const std::vector<const CatalogueNode*> order = treeOrder(roots);
    check(order.size() == nodes.size());
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < order.size(); ++i) {
        check(order[i] == nodes[i].first);
        texts.push_back(order[i]->text);
    }
    for (std::size_t i = 0; i < nodes.size() && i < 64; ++i) {
        const CatalogueNode& node = *nodes[i].first;
        const CatalogueNode* foundRoot = nullptr;
        check(findNodeByPath(roots, nodes[i].second, &foundRoot) && foundRoot == &root);
        if (!node.text.empty()) {
            const auto hit = searchTree(texts, std::nullopt, node.text);
            check(hit && *hit <= i);
            check(searchTree(texts, i, node.text).has_value());
        }
        if (isDownloadable(node))
            check(downloadAddress(root, node) == std::string(root.data->url).append(node.data->download));
        if (!node.data)
            check(nodeLink(root, node).empty());
    }
    return 0;
}
