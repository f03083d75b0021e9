#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardelon {

class MappedFile;

// The record of a catalogue tree node. A root (a catalogue) carries the catalogue's
// download address, the name of the leaf member that holds a file name and whether
// downloads are zip archives; a leaf (a file) its description and file name; a group
// only its link. This is a view: its texts point into the node that holds the record.
struct TNodeData {
    std::string_view hint;
    std::string_view url;
    std::string_view poitype;
    std::string_view download;
    bool isCompressed = false;

    // So that `node.data->url` reads the same whether the record is held or viewed.
    const TNodeData* operator->() const { return this; }
};

// A node's record, or none (a group without "url"). A catalogue holds hundreds of
// thousands of leaves, each with a record of a few short texts: they are kept packed in
// one block (a flag byte, the four lengths, then the texts), a single pointer when absent.
class NodeRecord {
public:
    NodeRecord() = default;
    explicit NodeRecord(const TNodeData& fields);
    NodeRecord(const NodeRecord& other);
    NodeRecord& operator=(const NodeRecord& other);
    NodeRecord(NodeRecord&&) noexcept = default;
    NodeRecord& operator=(NodeRecord&&) noexcept = default;

    explicit operator bool() const { return m_block != nullptr; }
    // Only with a record.
    TNodeData operator*() const;
    TNodeData operator->() const { return **this; }
    void reset() { m_block.reset(); }

private:
    std::unique_ptr<char[]> m_block;
};

enum CatalogueImage { ImageCatalogue = 0, ImageGroup = 1, ImageLeaf = 2 };

struct CatalogueNode {
    std::string text;
    NodeRecord data; // a group without "url" has none
    int image = ImageGroup;
    std::vector<CatalogueNode> children; // sized to fit when parsed
};

// The catalogue files on the server, in the order the tree shows them.
inline constexpr std::array<const char*, 2> kCatalogueFiles = {"ardelon.json", "velmora_com.json"};

// Builds a catalogue root from a catalogue document: a JSON object whose first member
// names the catalogue; its value holds "url", "poitype", "compression", "updated" and
// optionally "categories". No first member: no catalogue (nullopt). A text that is not
// JSON, or a catalogue that lacks one of its members or has one of the wrong kind, raises
// an Error that says what is wrong. Never crashes, whatever the text.
std::optional<CatalogueNode> parseCatalogue(std::string_view json);
// The same for a mapped catalogue file (the cache): its pages are handed back as the
// parser passes them, so only the tree stays in memory.
std::optional<CatalogueNode> parseCatalogue(MappedFile& file);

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
