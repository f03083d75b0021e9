#include "online/Catalogue.h"

#include "common/CaseFold.h"
#include "common/Error.h"
#include "common/MessageText.h"
#include "common/TextCodec.h"
#include "common/Translator.h"

#include <nlohmann/json.hpp>

#include <cstring>

namespace ardelon {

namespace {

using Json = nlohmann::ordered_json;

// Deeper trees than this are no catalogue a person could browse, and recursion must
// stay bounded whatever the server sends.
constexpr int kMaxDepth = 64;

[[noreturn]] void invalid(const std::string& what) {
    throw Error(what);
}

const Json* member(const Json& object, const char* name) {
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// A member that must be text when present.
std::optional<std::string> textMember(const Json& object, const char* name) {
    const Json* m = member(object, name);
    if (!m)
        return std::nullopt;
    if (!m->is_string())
        invalid(fmt(tr("member \"%s\" is not a text"), name));
    return m->get<std::string>();
}

const Json& listMember(const Json& object, const char* name) {
    const Json& m = *member(object, name);
    if (!m.is_array())
        invalid(fmt(tr("member \"%s\" is not a list"), name));
    return m;
}

void addCatalogueNodes(const std::string& poitype, CatalogueNode& parent, const Json& list, int depth) {
    if (depth > kMaxDepth)
        invalid(tr("the categories are nested too deeply"));
    for (const Json& entry : list) {
        if (!entry.is_object())
            invalid(tr("a category entry is not an object"));
        const std::optional<std::string> name = textMember(entry, "name");
        if (!name)
            invalid(tr("a category entry has no \"name\""));
        CatalogueNode node;
        node.text = *name;
        node.image = ImageGroup;
        if (const auto url = textMember(entry, "url")) {
            node.data.emplace();
            node.data->url = *url;
        }
        if (member(entry, "child")) {
            addCatalogueNodes(poitype, node, listMember(entry, "child"), depth + 1);
        } else if (member(entry, "nodes")) {
            addCatalogueNodes(poitype, node, listMember(entry, "nodes"), depth + 1);
        } else {
            TNodeData& data = node.data ? *node.data : node.data.emplace();
            if (const auto descr = textMember(entry, "descr"))
                data.hint = *descr;
            if (!poitype.empty()) {
                if (const auto file = textMember(entry, poitype.c_str()))
                    data.download = *file;
            }
            node.image = ImageLeaf;
        }
        parent.children.push_back(std::move(node));
    }
}

bool matchPath(const CatalogueNode& node, std::string_view path, const CatalogueNode*& found) {
    if (path.size() < node.text.size() || path.compare(0, node.text.size(), node.text) != 0)
        return false;
    std::string_view rest = path.substr(node.text.size());
    if (rest.empty()) {
        found = &node;
        return true;
    }
    if (rest.front() != '/')
        return false;
    rest.remove_prefix(1);
    for (const CatalogueNode& child : node.children)
        if (matchPath(child, rest, found))
            return true;
    return false;
}

} // namespace

std::optional<CatalogueNode> parseCatalogue(std::string_view json) {
    Json doc;
    try {
        doc = Json::parse(json.begin(), json.end());
    } catch (const Json::exception& e) {
        // The parser quotes the bytes it stopped at, which may be anything.
        invalid(fmt(tr("not a JSON document (%s)"), quoteShort(e.what(), 160)));
    }
    if (!doc.is_object())
        invalid(tr("not a JSON object"));
    if (doc.empty())
        return std::nullopt;
    // The first member is the catalogue; its key and value live in the document itself
    // (an items() proxy would be a temporary).
    const auto first = doc.begin();
    const std::string name = first.key();
    const Json& value = first.value();
    if (!value.is_object())
        invalid(tr("the catalogue is not an object"));
    CatalogueNode root;
    root.text = name;
    root.image = ImageCatalogue;
    TNodeData& data = root.data.emplace();
    for (const char* required : {"url", "poitype", "compression", "updated"})
        if (!member(value, required))
            invalid(fmt(tr("member \"%s\" is missing"), required));
    data.url = *textMember(value, "url");
    data.poitype = *textMember(value, "poitype");
    data.hint = *textMember(value, "updated");
    const Json& compression = *member(value, "compression");
    if (!compression.is_boolean())
        invalid(tr("member \"compression\" is not true or false"));
    data.isCompressed = compression.get<bool>();
    if (member(value, "categories"))
        addCatalogueNodes(data.poitype, root, listMember(value, "categories"), 1);
    return root;
}

std::string catalogueUpdated(const CatalogueNode& root) {
    return root.data ? root.data->hint : std::string();
}

bool isDownloadable(const CatalogueNode& node) {
    return node.data && node.children.empty() && !node.data->download.empty();
}

std::string nodeLink(const CatalogueNode& root, const CatalogueNode& node) {
    if (!node.data)
        return {};
    if (&root == &node)
        return node.data->url;
    return (root.data ? root.data->url : std::string()) + node.data->url;
}

std::string downloadAddress(const CatalogueNode& root, const CatalogueNode& leaf) {
    return (root.data ? root.data->url : std::string()) + (leaf.data ? leaf.data->download : std::string());
}

namespace {

std::string encodeBytes(std::string_view utf8, const std::string& ansiCodePage, const char* kPassing) {
    const std::string bytes = TextCodec(TextEncoding::Ansi, ansiCodePage).encode(utf8);
    std::string out;
    out.reserve(bytes.size() * 3);
    for (unsigned char c : bytes) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            (c != 0 && std::strchr(kPassing, c))) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            static const char* const kHex = "0123456789ABCDEF";
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace

std::string urlEncode(std::string_view utf8, const std::string& ansiCodePage) {
    return encodeBytes(utf8, ansiCodePage, "$-_@.&+!*\"'(),;/#?:");
}

std::string queryValueEncode(std::string_view utf8, const std::string& ansiCodePage) {
    return encodeBytes(utf8, ansiCodePage, "$-_@.!*\"'(),;/?:");
}

std::vector<const CatalogueNode*> treeOrder(const std::vector<CatalogueNode>& roots) {
    std::vector<const CatalogueNode*> out;
    std::vector<const CatalogueNode*> stack;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        stack.push_back(&*it);
    while (!stack.empty()) {
        const CatalogueNode* node = stack.back();
        stack.pop_back();
        out.push_back(node);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            stack.push_back(&*it);
    }
    return out;
}

std::optional<size_t> searchTree(const std::vector<std::string>& texts, std::optional<size_t> selected,
                                 std::string_view text) {
    if (text.empty() || texts.empty())
        return std::nullopt;
    const std::u32string needle = foldedText(text);
    const size_t start = selected && *selected < texts.size() ? *selected + 1 : 0;
    for (size_t k = 0; k < texts.size(); ++k) {
        const size_t i = (start + k) % texts.size();
        if (containsFolded(foldedText(texts[i]), needle))
            return i;
    }
    return std::nullopt;
}

const CatalogueNode* findNodeByPath(const std::vector<CatalogueNode>& roots, std::string_view path,
                                    const CatalogueNode** root) {
    for (const CatalogueNode& r : roots) {
        const CatalogueNode* found = nullptr;
        if (matchPath(r, path, found)) {
            if (root)
                *root = &r;
            return found;
        }
    }
    return nullptr;
}

} // namespace ardelon
