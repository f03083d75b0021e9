#include "online/Catalogue.h"

#include "common/CaseFold.h"
#include "common/Error.h"
#include "common/MessageText.h"
#include "common/TextCodec.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "online/HttpClient.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <iterator>

namespace ardelon {

namespace {

using Json = nlohmann::ordered_json;
using JsonString = Json::string_t;

// Deeper trees than this are no catalogue a person could browse, and recursion must
// stay bounded whatever the server sends.
constexpr int kMaxDepth = 64;

[[noreturn]] void invalid(const std::string& what) {
    throw Error(what);
}

// --- The packed record -------------------------------------------------------------

void putLength(std::string& out, size_t n) {
    while (n >= 0x80) {
        out += static_cast<char>((n & 0x7F) | 0x80);
        n >>= 7;
    }
    out += static_cast<char>(n);
}

size_t takeLength(const char*& p) {
    size_t n = 0;
    for (int shift = 0;; shift += 7) {
        const auto c = static_cast<unsigned char>(*p++);
        n |= static_cast<size_t>(c & 0x7F) << shift;
        if (!(c & 0x80))
            return n;
    }
}

// --- Reading the document ----------------------------------------------------------

// Walks the bytes for the parser; with a mapped file it hands the pages behind it back
// every megabyte, so a large catalogue is never resident as a whole.
class Cursor {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    Cursor() = default;
    Cursor(const char* at, const char* begin, MappedFile* file) : m_at(at), m_begin(begin), m_file(file) {}
    reference operator*() const { return *m_at; }
    Cursor& operator++() {
        ++m_at;
        if (m_file && ((m_at - m_begin) & kReleaseStep) == 0)
            m_file->release(static_cast<size_t>(m_at - m_begin));
        return *this;
    }
    Cursor operator++(int) {
        Cursor old = *this;
        ++*this;
        return old;
    }
    bool operator==(const Cursor& other) const { return m_at == other.m_at; }

private:
    static constexpr std::ptrdiff_t kReleaseStep = (1 << 20) - 1;
    const char* m_at = nullptr;
    const char* m_begin = nullptr;
    MappedFile* m_file = nullptr;
};

// What a member's value was: none yet, a text, true or false, a list, an object, other.
enum class Kind : unsigned char { Absent, Text, Bool, List, Object, Other };

// The events every value handler shares: the parser's error, kept to be reported as
// the one-line message of a broken document.
class SaxBase : public nlohmann::json_sax<Json> {
public:
    bool binary(binary_t&) override { return scalar(Kind::Other); }
    bool null() override { return scalar(Kind::Other); }
    bool boolean(bool value) override {
        m_bool = value;
        return scalar(Kind::Bool);
    }
    bool number_integer(number_integer_t) override { return scalar(Kind::Other); }
    bool number_unsigned(number_unsigned_t) override { return scalar(Kind::Other); }
    bool number_float(number_float_t, const string_t&) override { return scalar(Kind::Other); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        syntaxError = e.what();
        return false;
    }

    std::string syntaxError;

protected:
    virtual bool scalar(Kind kind) = 0;
    bool m_bool = false;
};

// Runs the parser over the bytes; a broken document raises its message.
void runParser(std::string_view bytes, MappedFile* file, SaxBase& sax) {
    const char* begin = bytes.data();
    if (file)
        file->restart();
    bool ok = false;
    try {
        ok = Json::sax_parse(Cursor(begin, begin, file), Cursor(begin + bytes.size(), begin, file), &sax);
    } catch (const Json::exception& e) {
        sax.syntaxError = e.what();
    }
    if (!ok || !sax.syntaxError.empty())
        // The parser quotes the bytes it stopped at, which may be anything.
        invalid(fmt(tr("not a JSON document (%s)"), quoteShort(sax.syntaxError, 160)));
}

bool isListKey(const JsonString& key) {
    return key == "child" || key == "nodes" || key == "categories";
}

// The first pass: checks the whole document is JSON (a broken document is reported as
// such before anything about its content) and learns what the tree needs before it is
// built: which member is the catalogue, its plain members (the leaves' file-name member
// may come after the categories) and the length of every list, so children are
// allocated once at their size. Later duplicates of a member win, as in a JSON object.
class Survey final : public SaxBase {
public:
    struct Member {
        Kind kind = Kind::Absent;
        std::string text;
        bool flag = false;
    };
    bool topIsObject = false;
    bool hasCatalogue = false;
    std::string name; // the first member's name
    int catalogueOccurrence = 0; // which member of that name counts (the last one)
    bool catalogueIsObject = false;
    Member url, poitype, compression, updated, categories;
    int categoriesOccurrence = 0; // which "categories" of that catalogue counts
    std::vector<std::uint32_t> listSizes;

    bool string(string_t& value) override {
        if (Member* m = value_()) {
            m->kind = Kind::Text;
            m->text = value;
        }
        return true;
    }
    bool start_object(std::size_t) override {
        if (m_stack.empty())
            topIsObject = true;
        else if (Member* m = value_())
            m->kind = Kind::Object;
        else if (m_stack.size() == 1 && m_collecting)
            catalogueIsObject = true;
        m_stack.push_back(kObject);
        return true;
    }
    bool start_array(std::size_t) override {
        const bool counted = m_afterListKey;
        if (Member* m = value_())
            m->kind = Kind::List;
        if (counted) {
            m_stack.push_back(static_cast<std::int64_t>(listSizes.size()));
            listSizes.push_back(0);
        } else {
            m_stack.push_back(kUncounted);
        }
        return true;
    }
    bool end_object() override {
        m_stack.pop_back();
        return true;
    }
    bool end_array() override {
        m_stack.pop_back();
        return true;
    }
    bool key(string_t& key) override {
        m_afterListKey = isListKey(key);
        m_member = nullptr;
        if (m_stack.size() == 1) {
            if (!hasCatalogue) {
                hasCatalogue = true;
                name = key;
            }
            m_collecting = key == name;
            if (m_collecting) {
                ++m_occurrences;
                catalogueOccurrence = m_occurrences;
                catalogueIsObject = false;
                url = poitype = compression = updated = categories = Member{};
                categoriesOccurrence = m_categories = 0;
            }
        } else if (m_stack.size() == 2 && m_collecting && catalogueIsObject) {
            if (key == "url")
                m_member = &url;
            else if (key == "poitype")
                m_member = &poitype;
            else if (key == "compression")
                m_member = &compression;
            else if (key == "updated")
                m_member = &updated;
            else if (key == "categories") {
                m_member = &categories;
                categoriesOccurrence = ++m_categories;
            }
        }
        return true;
    }

private:
    static constexpr std::int64_t kObject = -2;
    static constexpr std::int64_t kUncounted = -1;

    bool scalar(Kind kind) override {
        if (Member* m = value_()) {
            m->kind = kind;
            m->flag = m_bool;
        }
        return true;
    }
    // Every value: counts it in its list; the catalogue member it is the value of, if any.
    Member* value_() {
        m_afterListKey = false;
        if (!m_stack.empty() && m_stack.back() >= 0)
            ++listSizes[static_cast<size_t>(m_stack.back())];
        Member* m = m_member;
        m_member = nullptr;
        return m;
    }

    std::vector<std::int64_t> m_stack; // per open container: its list slot, or kObject
    bool m_afterListKey = false;
    bool m_collecting = false;
    int m_occurrences = 0;
    int m_categories = 0;
    Member* m_member = nullptr;
};

// The second pass: builds the tree of the catalogue's categories straight from the
// events. What an entry needs is collected per entry and decided when it closes, in the
// order the checks have always run (its name, its link, its lists, then a leaf's
// members), so the message names the same fault whatever order the members come in.
// A list stops at its first fault; its later entries are only passed over.
class Builder final : public SaxBase {
public:
    // The file-name member is looked up by the name up to a NUL character, as a C
    // string, as it always has been.
    explicit Builder(const Survey& survey)
        : m_survey(survey), m_hasFile(!survey.poitype.text.empty()),
          m_fileKey(survey.poitype.text.substr(0, survey.poitype.text.find('\0'))) {}

    std::vector<CatalogueNode> categories;
    std::string error;

    bool string(string_t& value) override {
        if (!takeValue())
            return true;
        Frame& at = m_stack.back();
        if (at.role == Role::Entry)
            setMember(at, Kind::Text, value);
        else if (at.role == Role::List)
            notAnEntry(at);
        return true;
    }
    bool start_object(std::size_t) override {
        if (m_stack.empty()) {
            m_stack.push_back(Frame(Role::Top));
            return true;
        }
        if (takeValue()) {
            Frame& at = m_stack.back();
            if (at.role == Role::Top) { // only the catalogue that counts comes here
                m_stack.push_back(Frame(Role::Catalogue));
                return true;
            }
            if (at.role == Role::List) {
                Frame entry(Role::Entry);
                entry.listDepth = at.listDepth;
                m_stack.push_back(std::move(entry));
                return true;
            }
            if (at.role == Role::Entry)
                setMember(at, Kind::Other);
        }
        ++m_skip;
        return true;
    }
    bool start_array(std::size_t) override {
        const bool counted = m_afterListKey;
        if (counted)
            ++m_lists;
        if (takeValue()) {
            Frame& at = m_stack.back();
            const size_t size =
                counted && m_lists <= m_survey.listSizes.size() ? m_survey.listSizes[m_lists - 1] : 0;
            if (at.role == Role::Catalogue) { // only the categories that count come here
                pushList(1, size);
                return true;
            }
            if (at.role == Role::List) {
                notAnEntry(at);
            } else if (at.role == Role::Entry) {
                setMember(at, Kind::Other); // a list is no text, whatever else the key names
                if (at.member == Member::Child || at.member == Member::Nodes) {
                    at.pending = at.member;
                    pushList(at.listDepth + 1, size);
                    return true;
                }
            }
        }
        ++m_skip;
        return true;
    }
    bool end_object() override {
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        Frame done = std::move(m_stack.back());
        m_stack.pop_back();
        if (done.role == Role::Entry)
            closeEntry(done, m_stack.back());
        return true;
    }
    bool end_array() override {
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        Frame done = std::move(m_stack.back());
        m_stack.pop_back();
        Frame& owner = m_stack.back();
        if (owner.role == Role::Catalogue) {
            categories = std::move(done.built);
            error = std::move(done.error);
        } else {
            ListResult& result = owner.pending == Member::Child ? owner.child : owner.nodes;
            result = ListResult{Kind::List, std::move(done.built), std::move(done.error)};
        }
        return true;
    }
    bool key(string_t& key) override {
        m_afterListKey = isListKey(key);
        if (m_skip > 0)
            return true;
        Frame& at = m_stack.back();
        at.member = Member::Other;
        at.isFile = false;
        if (at.role == Role::Top) {
            if (key == m_survey.name && ++at.occurrence == m_survey.catalogueOccurrence)
                at.member = Member::Take;
        } else if (at.role == Role::Catalogue) {
            if (key == "categories" && ++at.occurrence == m_survey.categoriesOccurrence)
                at.member = Member::Take;
        } else if (at.role == Role::Entry) {
            if (key == "name")
                at.member = Member::Name;
            else if (key == "url")
                at.member = Member::Url;
            else if (key == "descr")
                at.member = Member::Descr;
            else if (key == "child")
                at.member = Member::Child;
            else if (key == "nodes")
                at.member = Member::Nodes;
            at.isFile = m_hasFile && key == m_fileKey;
        }
        return true;
    }

private:
    enum class Role : unsigned char { Top, Catalogue, List, Entry };
    // What the next value in an object is: passed over, taken (the catalogue, its
    // categories) or one of an entry's members.
    enum class Member : unsigned char { Other, Take, Name, Url, Descr, Child, Nodes };
    struct Text {
        Kind kind = Kind::Absent;
        std::string text;
    };
    struct ListResult {
        Kind kind = Kind::Absent;
        std::vector<CatalogueNode> built;
        std::string error;
    };
    struct Frame {
        explicit Frame(Role r) : role(r) {}
        Role role;
        Member member = Member::Other;
        bool isFile = false; // the current member is also the leaf's file name
        int occurrence = 0;
        int listDepth = 0;
        // A list: its nodes so far, or its first fault.
        std::vector<CatalogueNode> built;
        std::string error;
        // An entry: its members so far.
        Text name, url, descr, file;
        ListResult child, nodes;
        Member pending = Member::Other; // the list member being read
    };

    // Begins a value inside an open object or list; false when it is passed over.
    bool takeValue() {
        m_afterListKey = false;
        if (m_skip > 0 || m_stack.empty())
            return false;
        const Frame& at = m_stack.back();
        switch (at.role) {
        case Role::Top:
        case Role::Catalogue:
            return at.member == Member::Take;
        case Role::List:
            return at.error.empty();
        case Role::Entry:
            return at.member != Member::Other || at.isFile;
        }
        return false;
    }
    bool scalar(Kind) override {
        if (takeValue()) {
            Frame& at = m_stack.back();
            if (at.role == Role::Entry)
                setMember(at, Kind::Other);
            else if (at.role == Role::List)
                notAnEntry(at);
        }
        return true;
    }
    // The entry's current member got a text (`kind` Text) or a value that is no text
    // (`kind` Other, nor, for its lists, a list).
    static void setMember(Frame& entry, Kind kind, const string_t& value = {}) {
        switch (entry.member) {
        case Member::Name:
            entry.name = {kind, value};
            break;
        case Member::Url:
            entry.url = {kind, value};
            break;
        case Member::Descr:
            entry.descr = {kind, value};
            break;
        case Member::Child:
            entry.child = ListResult{Kind::Other, {}, {}};
            break;
        case Member::Nodes:
            entry.nodes = ListResult{Kind::Other, {}, {}};
            break;
        default:
            break;
        }
        if (entry.isFile)
            entry.file = {kind, value};
    }
    void pushList(int depth, size_t size) {
        Frame list(Role::List);
        list.listDepth = depth;
        if (depth > kMaxDepth)
            list.error = tr("the categories are nested too deeply");
        else
            list.built.reserve(size);
        m_stack.push_back(std::move(list));
    }
    static void fail(Frame& list, std::string what) {
        list.error = std::move(what);
        std::vector<CatalogueNode>().swap(list.built);
    }
    static void notAnEntry(Frame& list) { fail(list, tr("a category entry is not an object")); }

    void closeEntry(Frame& entry, Frame& list) const {
        const auto notText = [](const std::string& name) { return fmt(tr("member \"%s\" is not a text"), name); };
        if (entry.name.kind == Kind::Other)
            return fail(list, notText("name"));
        if (entry.name.kind == Kind::Absent)
            return fail(list, tr("a category entry has no \"name\""));
        if (entry.url.kind == Kind::Other)
            return fail(list, notText("url"));
        CatalogueNode node;
        node.text = std::move(entry.name.text);
        node.image = ImageGroup;
        // "child" wins over "nodes"; the other is not looked at.
        ListResult* sub = entry.child.kind != Kind::Absent   ? &entry.child
                          : entry.nodes.kind != Kind::Absent ? &entry.nodes
                                                             : nullptr;
        if (sub) {
            if (sub->kind != Kind::List)
                return fail(list, fmt(tr("member \"%s\" is not a list"), sub == &entry.child ? "child" : "nodes"));
            if (!sub->error.empty())
                return fail(list, std::move(sub->error));
            node.children = std::move(sub->built);
            if (entry.url.kind == Kind::Text)
                node.data = NodeRecord(TNodeData{{}, entry.url.text, {}, {}, false});
        } else {
            if (entry.descr.kind == Kind::Other)
                return fail(list, notText("descr"));
            if (m_hasFile && entry.file.kind == Kind::Other)
                return fail(list, notText(m_fileKey));
            node.data = NodeRecord(TNodeData{entry.descr.text, entry.url.text, {}, entry.file.text, false});
            node.image = ImageLeaf;
        }
        list.built.push_back(std::move(node));
    }

    const Survey& m_survey;
    const bool m_hasFile;
    const std::string m_fileKey;
    std::vector<Frame> m_stack;
    size_t m_skip = 0;  // open containers being passed over
    size_t m_lists = 0; // lists met so far, counted as the survey counts them
    bool m_afterListKey = false;
};

std::optional<CatalogueNode> parseBytes(std::string_view bytes, MappedFile* file) {
    Survey survey;
    runParser(bytes, file, survey);
    if (!survey.topIsObject)
        invalid(tr("not a JSON object"));
    if (!survey.hasCatalogue)
        return std::nullopt;
    if (!survey.catalogueIsObject)
        invalid(tr("the catalogue is not an object"));
    const std::pair<const char*, const Survey::Member*> required[] = {
        {"url", &survey.url}, {"poitype", &survey.poitype}, {"compression", &survey.compression},
        {"updated", &survey.updated}};
    for (const auto& [name, m] : required)
        if (m->kind == Kind::Absent)
            invalid(fmt(tr("member \"%s\" is missing"), name));
    for (const auto& [name, m] : {required[0], required[1], required[3]})
        if (m->kind != Kind::Text)
            invalid(fmt(tr("member \"%s\" is not a text"), name));
    if (survey.compression.kind != Kind::Bool)
        invalid(tr("member \"compression\" is not true or false"));
    CatalogueNode root;
    root.text = survey.name;
    root.image = ImageCatalogue;
    root.data = NodeRecord(TNodeData{survey.updated.text, survey.url.text, survey.poitype.text, {},
                                     survey.compression.flag});
    if (survey.categories.kind != Kind::Absent) {
        if (survey.categories.kind != Kind::List)
            invalid(fmt(tr("member \"%s\" is not a list"), "categories"));
        Builder builder(survey);
        runParser(bytes, file, builder);
        if (!builder.error.empty())
            invalid(builder.error);
        root.children = std::move(builder.categories);
    }
    return root;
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

NodeRecord::NodeRecord(const TNodeData& fields) {
    std::string packed;
    packed.reserve(1 + 4 * 2 + fields.hint.size() + fields.url.size() + fields.poitype.size() +
                   fields.download.size());
    packed += static_cast<char>(fields.isCompressed ? 1 : 0);
    for (const std::string_view text : {fields.hint, fields.url, fields.poitype, fields.download})
        putLength(packed, text.size());
    packed.append(fields.hint).append(fields.url).append(fields.poitype).append(fields.download);
    m_block = std::make_unique_for_overwrite<char[]>(packed.size());
    std::memcpy(m_block.get(), packed.data(), packed.size());
}

NodeRecord::NodeRecord(const NodeRecord& other) {
    if (other)
        *this = NodeRecord(*other);
}

NodeRecord& NodeRecord::operator=(const NodeRecord& other) {
    if (this != &other)
        *this = other ? NodeRecord(*other) : NodeRecord();
    return *this;
}

TNodeData NodeRecord::operator*() const {
    const char* p = m_block.get();
    TNodeData out;
    out.isCompressed = *p++ != 0;
    size_t sizes[4];
    for (size_t& n : sizes)
        n = takeLength(p);
    for (size_t i = 0; i < 4; ++i) {
        const std::string_view text(p, sizes[i]);
        p += sizes[i];
        (i == 0 ? out.hint : i == 1 ? out.url : i == 2 ? out.poitype : out.download) = text;
    }
    return out;
}

std::optional<CatalogueNode> parseCatalogue(std::string_view json) {
    return parseBytes(json, nullptr);
}

std::optional<CatalogueNode> parseCatalogue(MappedFile& file) {
    return parseBytes(file.bytes(), &file);
}

std::string catalogueUpdated(const CatalogueNode& root) {
    return root.data ? std::string(root.data->hint) : std::string();
}

bool isDownloadable(const CatalogueNode& node) {
    return node.data && node.children.empty() && !node.data->download.empty();
}

std::string nodeLink(const CatalogueNode& root, const CatalogueNode& node) {
    if (!node.data)
        return {};
    if (&root == &node)
        return std::string(node.data->url);
    std::string out(root.data ? root.data->url : std::string_view());
    return out.append(node.data->url);
}

std::string downloadAddress(const CatalogueNode& root, const CatalogueNode& leaf) {
    std::string out(root.data ? root.data->url : std::string_view());
    return out.append(leaf.data ? leaf.data->download : std::string_view());
}

namespace {

std::string encodeBytes(std::string_view utf8, const std::string& ansiCodePage, const char* kPassing) {
    const std::string bytes = TextCodec(TextEncoding::Ansi, ansiCodePage).encode(utf8);
    std::string out;
    out.reserve(bytes.size() * 3);
    for (unsigned char c : bytes) {
        if (isAsciiAlnum(c) || (c != 0 && std::strchr(kPassing, c))) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            appendPercentEscape(out, c);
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
