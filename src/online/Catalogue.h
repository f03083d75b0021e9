#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardelon {

// The record of a catalogue tree node. A root (a catalogue) carries the catalogue's
// download address, the name of the leaf member that holds a file name and whether
// downloads are zip archives; a leaf (a file) its description and file name; a group
// only its link.
struct TNodeData {
    std::string hint;
    std::string url;
    std::string poitype;
    std::string download;
    bool isCompressed = false;
};

enum CatalogueImage { ImageCatalogue = 0, ImageGroup = 1, ImageLeaf = 2 };

struct CatalogueNode {
    std::string text;
    std::optional<TNodeData> data; // a group without "url" has none
    int image = ImageGroup;
    std::vector<CatalogueNode> children;
};

// The catalogue files on the server, in the order the tree shows them.
inline constexpr std::array<const char*, 2> kCatalogueFiles = {"ardelon.json", "velmora_com.json"};

// Builds a catalogue root from a catalogue document: a JSON object whose first member
// names the catalogue; its value holds "url", "poitype", "compression", "updated" and
// optionally "categories". No first member: no catalogue (nullopt). A text that is not
// JSON, or a catalogue that lacks one of its members or has one of the wrong kind, raises
// an Error that says what is wrong. Never crashes, whatever the text.
std::optional<CatalogueNode> parseCatalogue(std::string_view json);

// The "updated" text of a catalogue document (the cache check sends it back), or "".
std::string catalogueUpdated(const CatalogueNode& root);

// Whether OK may download the node: it has a record, no children and a file name.
bool isDownloadable(const CatalogueNode& node);

// The address the description link of a node opens: the root's "url" followed by the
// node's (a root: its own); empty for a node without record.
std::string nodeLink(const CatalogueNode& root, const CatalogueNode& node);
// The address a leaf is downloaded from: the root's "url" followed by the file name.
std::string downloadAddress(const CatalogueNode& root, const CatalogueNode& leaf);

// Encodes a text for a query string, byte by byte in the given 8-bit code page:
// letters, digits and $-_@.&+!*"'(),;/#?: pass, a blank becomes '+', every other byte
// %XX (upper-case hex).
std::string urlEncode(std::string_view utf8, const std::string& ansiCodePage);
// urlEncode for one value of a query: '&', '+' and '#' are encoded too, since they
// would end the value, stand for a blank or end the query.
std::string queryValueEncode(std::string_view utf8, const std::string& ansiCodePage);

// The nodes in tree order (depth first, parents before children), as a search runs.
std::vector<const CatalogueNode*> treeOrder(const std::vector<CatalogueNode>& roots);

// Finds the next node whose text contains `text` regardless of case: from the node after
// `selected` (from the first when none) to the end, then once more from the first.
// Returns its index in `texts` (the node texts in tree order). Empty text or no nodes:
// nothing found.
std::optional<size_t> searchTree(const std::vector<std::string>& texts, std::optional<size_t> selected,
                                 std::string_view text);

// The node reached by the texts from a root down, joined by "/" ("Catalogue/Group/File").
const CatalogueNode* findNodeByPath(const std::vector<CatalogueNode>& roots, std::string_view path,
                                    const CatalogueNode** root = nullptr);

} // namespace ardelon
