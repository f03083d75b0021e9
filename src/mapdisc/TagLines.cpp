/*
 * Parses the map disc's tag-line text files and builds the category tree from a language category
 * file. The small parsers decode the bytes once and pull each fact out with a regex. CategoryText
 * indexes every line by its tag and first field, so a lookup by category id only tries that id's
 * lines. TreeBuilder reads those lookups through one shared RegexMatcher, so each match's groups
 * must be read before the next lookup overwrites them. It adds nodes in a fixed order: first the
 * members of group 0 and the groups below them, then an unlinked-items node for the remaining
 * TPD-CAT ids.
 */
#include "mapdisc/TagLines.h"

#include "common/Error.h"
#include "common/MessageText.h"
#include "common/Regex.h"
#include "common/TextFile.h"
#include "common/Translator.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

namespace ardelon::mapdisc {

namespace {

// The six ASCII whitespace bytes. Bytes of multi-byte UTF-8 sequences are 0x80 or higher and never
// count as blank, so names in other scripts stay whole.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Removes blanks from both ends, e.g. "  12\r" gives "12". An all-blank input gives "".
std::string trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

} // namespace

std::string definitionText(std::string_view bytes) {
    return decodeText(bytes, TextCodec(TextEncoding::Utf8));
}

// The '+' is skipped by hand because std::from_chars rejects a leading plus, while it accepts '-'.
// Examples: " 7 " gives 7 and "-5" gives -5. "7x" throws because end stops before e. "99999999999"
// throws because ec reports out of range. Empty text throws as well.
int toInteger(const std::string& text) {
    std::string t = trimmed(text);
    const char* b = t.data();
    const char* e = t.data() + t.size();
    if (b != e && *b == '+')
        ++b;
    int value = 0;
    auto [end, ec] = std::from_chars(b, e, value);
    if (t.empty() || ec != std::errc() || end != e)
        throw Error(fmt(tr("'%s' is not a valid integer value"), quoteShort(text)));
    return value;
}

// Each field is set only when its pattern matches and otherwise stays nullopt. For example,
// "Volume:  CD_12" gives volume "12".
CdromToc parseCdromToc(std::string_view bytes) {
    const std::string text = definitionText(bytes);
    RegexMatcher m;
    CdromToc toc;
    // The greedy .+ pushes the capture to the last '(' of the line, e.g. "db: x (a) (b)" gives
    // "b".
    if (m.match(R"(^db:.+\(([^\s]*)\).*$)", text))
        toc.dbver = m.group(1);
    if (m.match(R"(^Volume:[\s]+CD_([\w]*)$)", text))
        toc.volume = m.group(1);
    if (m.match(R"(^Version:[\s]+(\S*)$)", text))
        toc.version = m.group(1);
    if (m.match(R"(^Area:\s+(.+)$)", text))
        toc.area = trimmed(m.group(1));
    return toc;
}

// The greedy .+ makes the capture start after the last '/' and end at the first blank after it,
// e.g. "TPD-UPI 1 data/UPI7 x" gives "UPI7".
std::optional<std::string> parseTpdUpi(std::string_view bytes) {
    RegexMatcher m;
    if (m.match(R"(^TPD-UPI.+/([^\s]*).*$)", definitionText(bytes)))
        return m.group(1);
    return std::nullopt;
}

Info25 parseInfo25(std::string_view bytes) {
    const std::string text = definitionText(bytes);
    RegexMatcher m;
    Info25 info;
    if (m.match(R"(^TPD-DEF\s+(\d{1,2})\s*$)", text))
        info.defaultLang = trimmed(m.group(1));
    // One entry per TPD-LSC line, repeated by matchAgain until it reports no more. The greedy (.*)
    // takes the name from the first '/' up to the last one, e.g. "TPD-LSC 3 /ENG/x" gives name
    // "ENG" and number 3. A number of more than two digits does not match, so that line is
    // skipped. Since \d{1,2} admits only digits, toInteger cannot throw here.
    for (bool ok = m.match(R"(^TPD-LSC\s+(\d{1,2})\s+(/(.*)/.*)$)", text); ok; ok = m.matchAgain()) {
        LanguageEntry e;
        e.name = m.group(3);
        e.numberText = trimmed(m.group(1));
        e.number.value = toInteger(e.numberText);
        info.languages.push_back(std::move(e));
    }
    return info;
}

CategoryText::CategoryText(std::string text) : m_text(std::move(text)) {
    // The views below point into the text's buffer: a buffer outside the object (never
    // the short-string one) keeps them valid when the object is moved.
    m_text.reserve(sizeof(std::string) * 2);
    m_lines = splitLineViews(m_text);
    TagIndex* last = nullptr; // the index of the previous tag line's tag
    std::string_view lastTag;
    // The tag is the first run of non-blanks on a line, and the key is the second run, which may
    // be empty.
    for (size_t i = 0; i < m_lines.size(); ++i) {
        std::string_view line = m_lines[i];
        size_t tagEnd = 0;
        while (tagEnd < line.size() && !isBlank(line[tagEnd]))
            ++tagEnd;
        // A line that is empty or starts with a blank has no tag. It stays in m_lines but is left
        // out of the index.
        if (tagEnd == 0)
            continue;
        std::string_view tag = line.substr(0, tagEnd);
        size_t keyStart = tagEnd;
        while (keyStart < line.size() && isBlank(line[keyStart]))
            ++keyStart;
        size_t keyEnd = keyStart;
        while (keyEnd < line.size() && !isBlank(line[keyEnd]))
            ++keyEnd;
        const int index = static_cast<int>(i);
        // Lines of one tag mostly come in runs, so the last tag is tried first.
        if (!last || lastTag != tag) {
            // Pointers to unordered_map elements survive rehashing, so last stays valid while
            // later tags are inserted.
            last = &m_tags[tag];
            lastTag = tag;
        }
        TagIndex& t = *last;
        t.lines.push_back(index);
        t.keys.push_back(line.substr(keyStart, keyEnd - keyStart));
    }
    std::vector<size_t> order;
    for (auto& tagged : m_tags) {
        // Named, since clang 14 cannot capture a structured binding in a lambda.
        auto& t = tagged.second;
        order.resize(t.keys.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::stable_sort(order.begin(), order.end(), [&t](size_t a, size_t b) { return t.keys[a] < t.keys[b]; });
        std::vector<std::string_view> keys(order.size());
        t.keyed.resize(order.size());
        for (size_t k = 0; k < order.size(); ++k) {
            keys[k] = t.keys[order[k]];
            t.keyed[k] = t.lines[order[k]];
        }
        t.keys = std::move(keys);
    }
}

const CategoryText::TagIndex* CategoryText::tagIndex(std::string_view tag) const {
    auto it = m_tags.find(tag);
    return it == m_tags.end() ? nullptr : &it->second;
}

// equal_range does a binary search on the sorted keys. The same offsets then cut keyed, because
// keyed holds each key's line at the same position. An unknown tag or key gives an empty span.
std::span<const int> CategoryText::linesOf(std::string_view tag, std::string_view key) const {
    const TagIndex* t = tagIndex(tag);
    if (!t)
        return {};
    const auto [from, to] = std::equal_range(t->keys.begin(), t->keys.end(), key);
    return std::span<const int>(t->keyed).subspan(static_cast<size_t>(from - t->keys.begin()),
                                                  static_cast<size_t>(to - from));
}

// The static empty vector lets an unknown tag still return a reference.
const std::vector<int>& CategoryText::linesWithTag(std::string_view tag) const {
    static const std::vector<int> none;
    const TagIndex* t = tagIndex(tag);
    return t ? t->lines : none;
}

// to_chars writes the id in plain decimal, the way keys are written. For example, 23 becomes "23",
// and 16 bytes hold any int. A line keyed "023" is therefore never tried. Candidates are tried in
// file order. The first match returns true and leaves its groups in the matcher.
bool CategoryText::firstMatch(RegexMatcher& matcher, const std::string& pattern, std::string_view tag,
                              int id) const {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, id).ptr;
    for (int i : linesOf(tag, std::string_view(digits, static_cast<size_t>(end - digits))))
        if (matcher.match(pattern, std::string(m_lines[static_cast<size_t>(i)])))
            return true;
    return false;
}

// Field 0 is the tag, field 1 is the group id, and members start at field 2. The comparison is
// exact text, so a member written "07" does not equal id 7.
bool groupListsMember(const CategoryText& text, int group, int id) {
    const std::string wanted = std::to_string(id);
    for (int i : text.linesOf("TPD-GRP", std::to_string(group))) {
        std::string_view line = text.lines()[static_cast<size_t>(i)];
        // The tag and the group id, then the members.
        size_t pos = 0;
        for (int field = 0; pos < line.size(); ++field) {
            while (pos < line.size() && isBlank(line[pos]))
                ++pos;
            size_t end = pos;
            while (end < line.size() && !isBlank(line[end]))
                ++end;
            if (field >= 2 && end > pos && line.substr(pos, end - pos) == wanted)
                return true;
            pos = end;
        }
    }
    return false;
}

// For example, ("Fuel", 20, true) gives "Fuel (20) *", and with false the text ends in a blank.
std::string nodeText(const std::string& name, int id, bool custompoi) {
    return name + " (" + std::to_string(id) + ") " + (custompoi ? "*" : "");
}

namespace {

// The patterns of the tree build. The id is captured rather than formatted in, so each
// pattern compiles once; the caller's index has already picked the lines of that id.
constexpr const char* kUserTables = R"(^TPD-SEV\s+(\d+)\s+.+TABLES/0/\d+\.URL\s*$)";
// Only one blank separates the id from the name, so any further blanks become part of the name.
constexpr const char* kTopName = R"(^CAR-BR\s+(\d+)\s(.*)$)";
constexpr const char* kCategory = R"(^TPD-CAT\s+(\d+)\s(Y|N)\s+(.*)$)";
// The member list may hold only word characters and blanks. A line with any other character fails
// to match, and the group then has no members.
constexpr const char* kMembers = R"(^TPD-GRP\s+(\d+)\s+([\w\s]*)$)";

// All lookups go through the single matcher m_m. Each firstMatch or match call replaces its
// groups, so they are read right after the call that set them.
class TreeBuilder {
public:
    TreeBuilder(const CategoryText& text, DiscTree& tree, const ImageLookup& images, size_t maxNodes)
        : m_text(text), m_tree(tree), m_images(images), m_maxNodes(maxNodes) {}

    // The size check runs before each node is added, so the tree never goes past maxNodes. The
    // TPD-SEV lookup runs first, so the later name lookup is the one left in m_m when group() is
    // read. A top-level node takes its name from CAR-BR and is always a group. A child takes its
    // name and Y/N flag from TPD-CAT. When no line matches, the name stays empty and a child stays
    // a non-group.
    DiscNode* addCategoryNode(DiscNode* parent, int id) {
        if (m_tree.size() >= m_maxNodes)
            throw Error(fmt(tr("The category tree has more than %d nodes; check the TPD-GRP lines."),
                            static_cast<int>(m_maxNodes)));
        TNodeRec rec;
        rec.catid = id;
        rec.custompoi = m_text.firstMatch(m_m, kUserTables, "TPD-SEV", id);
        if (!parent) {
            if (m_text.firstMatch(m_m, kTopName, "CAR-BR", id))
                rec.catname = m_m.group(2);
            rec.groupcat = true;
        } else {
            if (m_text.firstMatch(m_m, kCategory, "TPD-CAT", id)) {
                rec.catname = m_m.group(3);
                rec.groupcat = m_m.group(2) == "Y";
            }
        }
        std::string text = nodeText(rec.catname, id, rec.custompoi);
        // An empty images function gives every node -1.
        const int image = m_images ? m_images(id) : -1;
        return m_tree.addNode(parent, std::move(rec), std::move(text), image);
    }

    // Only the first TPD-GRP line of the group that matches kMembers is used. For example, "20 22
    // 23" gives 20, 22, 23. A word field that is not a number, such as "abc", makes toInteger
    // throw.
    std::vector<int> members(int group) {
        std::vector<int> out;
        if (!m_text.firstMatch(m_m, kMembers, "TPD-GRP", group))
            return out;
        const std::string list = m_m.group(2);
        // Fields are cut at every single blank, so two blanks in a row end the list.
        size_t pos = 0;
        // The <= lets a trailing blank produce one last empty field, which ends the loop.
        while (pos <= list.size()) {
            size_t blank = list.find(' ', pos);
            std::string field = trimmed(list.substr(pos, blank == std::string::npos ? std::string::npos : blank - pos));
            if (field.empty())
                break;
            out.push_back(toInteger(field));
            if (blank == std::string::npos)
                break;
            pos = blank + 1;
        }
        return out;
    }

    // The members of group 0 and, depth first, of every group below them. Walked with
    // an explicit stack, so a deep chain of groups cannot exhaust the call stack.
    void addGroupChildren() {
        // next is the position of the next member of this group to add.
        struct Frame {
            DiscNode* parent;
            int group;
            std::vector<int> members;
            size_t next;
        };
        std::vector<Frame> stack;
        // Counts the frames of each group now on the stack. It goes back down on pop, so a group
        // listed again in another branch is expanded there too.
        std::unordered_map<int, int> onPath;
        // Group 0 has no node of its own, so its members become top-level nodes.
        stack.push_back({nullptr, 0, members(0), 0});
        onPath[0] = 1;
        while (!stack.empty()) {
            // f refers into the stack and must not be used after the push_back below, which may
            // reallocate it.
            Frame& f = stack.back();
            if (f.next >= f.members.size()) {
                --onPath[f.group];
                stack.pop_back();
                continue;
            }
            const int id = f.members[f.next++];
            DiscNode* node = addCategoryNode(f.parent, id);
            // A group already being expanded above this node would repeat for ever.
            if (node->rec.groupcat && onPath[id] == 0) {
                std::vector<int> m = members(id);
                ++onPath[id];
                stack.push_back({node, id, std::move(m), 0});
            }
        }
    }

    // The caption node has id -1 and is always a group, and it comes after every linked node.
    // TPD-CAT lines are walked in file order, and ids that containsId reports are skipped.
    // group(1) is read before addCategoryNode runs, because that call reuses m_m.
    void addUnlinkedItems(const std::string& caption) {
        TNodeRec rec;
        rec.catid = -1;
        rec.catname = caption;
        rec.groupcat = true;
        DiscNode* unlinked = m_tree.addNode(nullptr, rec, caption, -1);
        for (int i : m_text.linesWithTag("TPD-CAT")) {
            if (!m_m.match(kCategory, std::string(m_text.lines()[static_cast<size_t>(i)])))
                continue;
            const int id = toInteger(m_m.group(1));
            if (!m_tree.containsId(id))
                addCategoryNode(unlinked, id);
        }
    }

private:
    const CategoryText& m_text;
    DiscTree& m_tree;
    const ImageLookup& m_images;
    size_t m_maxNodes;
    RegexMatcher m_m;
};

} // namespace

// Linked groups are built first, so that the unlinked pass sees every id already placed.
void buildCategoryTree(const CategoryText& text, DiscTree& tree, const ImageLookup& images,
                       const std::string& unlinkedCaption, size_t maxNodes) {
    TreeBuilder b(text, tree, images, maxNodes);
    b.addGroupChildren();
    b.addUnlinkedItems(unlinkedCaption);
}

} // namespace ardelon::mapdisc
