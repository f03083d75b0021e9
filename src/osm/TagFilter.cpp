/*
 * Turns a tag filter text into alternatives separated by ";", each an expression tree of key tests
 * joined by "and", "or" and "not", with an optional "as" label, and then tests objects' tags
 * against them. The recursive-descent parser (expr, then term, then factor) makes "not" bind
 * tightest and "and" bind tighter than "or", and it compiles regexes up front so that a bad
 * pattern fails while parsing. The constructor also derives the anchor keys: the sorted,
 * deduplicated keys of which at least one must be present for any alternative to match. The list
 * is empty when some alternative can match without any of them. matches tries the alternatives in
 * order, and the first that holds decides the result and the label.
 */
#include "osm/TagFilter.h"

#include "common/Error.h"
#include "common/MessageText.h"
#include "common/Regex.h"
#include "common/Translator.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace ardelon::osm {

// A leaf kind (Present, OneOf, NoneOf, Matches, NotMatches) uses key and values. And and Or use
// left and right, and Not uses only left.
struct TagFilter::Node {
    enum class Kind { Present, OneOf, NoneOf, Matches, NotMatches, And, Or, Not } kind;
    std::string key;
    std::vector<std::string> values; // OneOf/NoneOf; the pattern for Matches/NotMatches
    std::unique_ptr<Node> left, right;
};

struct TagFilter::Alternative {
    std::unique_ptr<Node> expr;
    std::string label;        // from "as", or ""
    std::vector<std::string> labelKeys; // the keys tested positively, in order
};

namespace {

using Node = TagFilter::Node;
using Kind = Node::Kind;

// One regex matcher per thread: the filter itself stays const and shareable.
RegexMatcher& matcher() {
    thread_local RegexMatcher m;
    return m;
}

// When the key is absent, OneOf and Matches are false while NoneOf and NotMatches are true, so
// "shop!=bakery" holds for an object with no shop tag. And and Or short-circuit like the C++
// operators.
bool evaluate(const Node& n, const TagLookup& tags) {
    switch (n.kind) {
    case Kind::Present:
        return tags.value(n.key) != nullptr;
    case Kind::OneOf:
    case Kind::NoneOf: {
        const char* v = tags.value(n.key);
        bool hit = v && std::find(n.values.begin(), n.values.end(), std::string_view(v)) != n.values.end();
        return n.kind == Kind::OneOf ? hit : !hit;
    }
    case Kind::Matches:
    case Kind::NotMatches: {
        const char* v = tags.value(n.key);
        // values[0] is the one pattern the parser stores for these kinds.
        bool hit = v && matcher().match(n.values[0], v);
        return n.kind == Kind::Matches ? hit : !hit;
    }
    case Kind::And:
        return evaluate(*n.left, tags) && evaluate(*n.right, tags);
    case Kind::Or:
        return evaluate(*n.left, tags) || evaluate(*n.right, tags);
    case Kind::Not:
        return !evaluate(*n.left, tags);
    }
    return false;
}

// The keys of which one must be present for `n` to hold; none when it can hold without.
std::optional<std::vector<std::string>> anchors(const Node& n) {
    switch (n.kind) {
    case Kind::Present:
    case Kind::OneOf:
    case Kind::Matches:
        return std::vector<std::string>{n.key};
    // Both sides of And must hold, so either side's keys are enough, and the left side is
    // preferred: "amenity=fuel and not access=private" gives {amenity}.
    case Kind::And: {
        auto l = anchors(*n.left);
        return l ? l : anchors(*n.right);
    }
    // Or can hold through either side, so both sides must be anchored and their keys are united:
    // "a=1 or b=2" gives {a, b}, but "a=1 or not b" gives none.
    case Kind::Or: {
        auto l = anchors(*n.left), r = anchors(*n.right);
        if (!l || !r)
            return std::nullopt;
        l->insert(l->end(), r->begin(), r->end());
        return l;
    }
    // NoneOf, NotMatches and Not can all hold when the key is missing.
    default:
        return std::nullopt;
    }
}

// Appends, from left to right, the keys of positive leaves under And and Or and skips everything
// under Not. Duplicates are kept, and the result becomes an alternative's label candidates.
void positiveKeys(const Node& n, std::vector<std::string>& keys) {
    switch (n.kind) {
    case Kind::Present:
    case Kind::OneOf:
    case Kind::Matches:
        keys.push_back(n.key);
        return;
    case Kind::And:
    case Kind::Or:
        positiveKeys(*n.left, keys);
        positiveKeys(*n.right, keys);
        return;
    default:
        return;
    }
}

// Blanks and the grammar's punctuation end a bare word, so "amenity=fuel" splits at "=".
bool isWordChar(char c) {
    return !std::isspace(static_cast<unsigned char>(c)) && std::string_view("=!~,;()\"").find(c) == std::string_view::npos;
}

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::vector<std::unique_ptr<TagFilter::Alternative>> parse() {
        std::vector<std::unique_ptr<TagFilter::Alternative>> out;
        do {
            skipBlanks();
            if (atEnd() || peek() == ';')
                continue; // an empty alternative (a trailing ";") is allowed
            auto alt = std::make_unique<TagFilter::Alternative>();
            alt->expr = expr();
            if (keyword("as"))
                alt->label = word(tr("a label"));
            skipBlanks();
            if (!atEnd() && peek() != ';')
                fail(tr("\"and\", \"or\", \";\" or the end expected"));
            positiveKeys(*alt->expr, alt->labelKeys);
            out.push_back(std::move(alt));
        } while (take(';'));
        if (out.empty())
            throw Error(tr("The tag filter is empty; write for example amenity=fuel."));
        return out;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return m_text[m_pos]; }
    void skipBlanks() {
        while (!atEnd() && std::isspace(static_cast<unsigned char>(peek())))
            ++m_pos;
    }
    bool take(char c) {
        skipBlanks();
        if (!atEnd() && peek() == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool take(std::string_view s) {
        skipBlanks();
        if (m_text.substr(m_pos, s.size()) == s) {
            m_pos += s.size();
            return true;
        }
        return false;
    }
    // A bare word equal to `kw` in any case, not followed by more word characters.
    bool keyword(std::string_view kw) {
        skipBlanks();
        // m_pos never passes the text's size, so this subtraction cannot wrap.
        if (m_text.size() - m_pos < kw.size())
            return false;
        for (std::size_t i = 0; i < kw.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(m_text[m_pos + i])) != kw[i])
                return false;
        const std::size_t end = m_pos + kw.size();
        // This keeps "order" from being read as the keyword "or" followed by "der".
        if (end < m_text.size() && isWordChar(m_text[end]))
            return false;
        m_pos = end;
        return true;
    }
    [[noreturn]] void fail(const std::string& what) const {
        // The column is 1-based and points at m_pos, which callers rewind first when the error
        // concerns an earlier token.
        throw Error(fmt(tr("Tag filter, column %d: %s (in '%s')"), static_cast<int>(m_pos + 1), what,
                        quoteShort(m_text)));
    }
    // Expects m_pos on the opening quote. Both \" and a doubled "" yield a quote, and any other
    // backslash is kept as it is, so "a\"b" gives a"b.
    std::string quoted() {
        ++m_pos; // the opening quote
        std::string out;
        while (!atEnd()) {
            char c = m_text[m_pos++];
            if (c == '\\' && !atEnd() && peek() == '"') {
                out += '"';
                ++m_pos;
            } else if (c == '"') {
                if (!atEnd() && peek() == '"') {
                    out += '"';
                    ++m_pos;
                } else {
                    return out;
                }
            } else {
                out += c;
            }
        }
        fail(tr("a quote is not closed"));
    }
    std::string word(const std::string& what) {
        skipBlanks();
        if (!atEnd() && peek() == '"')
            return quoted();
        const std::size_t start = m_pos;
        while (!atEnd() && isWordChar(peek()))
            ++m_pos;
        if (m_pos == start)
            fail(fmt(tr("%s expected"), what));
        return std::string(m_text.substr(start, m_pos - start));
    }
    // An unquoted pattern ends only at a blank, ";" or ")", so it may contain "=", "," or "(". A
    // pattern with blanks or ")" must be quoted.
    std::string regex() {
        skipBlanks();
        if (!atEnd() && peek() == '"')
            return quoted();
        const std::size_t start = m_pos;
        while (!atEnd() && !std::isspace(static_cast<unsigned char>(peek())) && peek() != ';' && peek() != ')')
            ++m_pos;
        if (m_pos == start)
            fail(tr("a regular expression expected"));
        return std::string(m_text.substr(start, m_pos - start));
    }

    // Or nodes build to the left: "a or b or c" becomes Or(Or(a, b), c).
    std::unique_ptr<Node> expr() {
        auto left = term();
        while (keyword("or")) {
            auto n = std::make_unique<Node>(Node{Kind::Or, {}, {}, std::move(left), term()});
            left = std::move(n);
        }
        return left;
    }
    std::unique_ptr<Node> term() {
        auto left = factor();
        while (keyword("and")) {
            auto n = std::make_unique<Node>(Node{Kind::And, {}, {}, std::move(left), factor()});
            left = std::move(n);
        }
        return left;
    }
    std::unique_ptr<Node> factor() {
        // "not" can be stacked, as in "not not a", and takes only the next factor: "not a and b"
        // is (not a) and b.
        if (keyword("not"))
            return std::make_unique<Node>(Node{Kind::Not, {}, {}, factor(), nullptr});
        if (take('(')) {
            auto inner = expr();
            if (!take(')'))
                fail(tr("\")\" expected"));
            return inner;
        }
        skipBlanks();
        // Only bare words are checked, so a quoted "and" is still a usable key.
        if (!atEnd() && peek() != '"') {
            // A bare key must not be a word of the grammar.
            const std::size_t at = m_pos;
            for (std::string_view kw : {"and", "or", "as"})
                if (keyword(kw)) {
                    // Rewinding makes the error column point at the keyword, not past it.
                    m_pos = at;
                    fail(tr("a tag key expected"));
                }
        }
        auto n = std::make_unique<Node>();
        n->key = word(tr("a tag key"));
        if (take("!=")) {
            n->kind = Kind::NoneOf;
            values(*n);
        } else if (take("!~")) {
            n->kind = Kind::NotMatches;
            n->values.push_back(checkedRegex());
        } else if (take('=')) {
            skipBlanks();
            // "key=*" means the same as a bare key. A quoted "*" is read as a literal value
            // instead.
            if (!atEnd() && peek() == '*') {
                ++m_pos;
                n->kind = Kind::Present;
            } else {
                n->kind = Kind::OneOf;
                values(*n);
            }
        } else if (take('~')) {
            n->kind = Kind::Matches;
            n->values.push_back(checkedRegex());
        } else {
            // A bare key with no operator tests only for presence.
            n->kind = Kind::Present;
        }
        return n;
    }
    // A comma list such as "amenity=fuel,charging_station" gives one OneOf node with both values.
    void values(Node& n) {
        do
            n.values.push_back(word(tr("a tag value")));
        while (take(','));
    }
    std::string checkedRegex() {
        const std::size_t at = m_pos;
        std::string pattern = regex();
        try {
            // The trial match against empty text compiles the pattern, so an invalid one is
            // reported here with the column of its start.
            matcher().match(pattern, "");
        } catch (const Error& e) {
            m_pos = at;
            fail(e.what());
        }
        return pattern;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace

TagFilter::TagFilter(std::string_view text) {
    m_alternatives = Parser(text).parse();
    std::vector<std::string> keys;
    for (const auto& alt : m_alternatives) {
        auto a = anchors(*alt->expr);
        // One unanchored alternative lets objects match without any listed key, so the whole list
        // is dropped and no key filtering can be based on it.
        if (!a) {
            keys.clear();
            break;
        }
        keys.insert(keys.end(), a->begin(), a->end());
    }
    // Sorting and unique remove repeats: "amenity=fuel; amenity=parking" gives {amenity}.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    m_anchorKeys = std::move(keys);
}

TagFilter::~TagFilter() = default;
TagFilter::TagFilter(TagFilter&&) noexcept = default;
TagFilter& TagFilter::operator=(TagFilter&&) noexcept = default;

bool TagFilter::matches(const TagLookup& tags, std::string* label) const {
    for (const auto& alt : m_alternatives) {
        if (!evaluate(*alt->expr, tags))
            continue;
        if (label) {
            if (!alt->label.empty()) {
                *label = alt->label;
            } else {
                // The label is the value of the first positively tested key the object has. With
                // "amenity=fuel or shop=kiosk" and an object tagged shop=kiosk, the label is
                // "kiosk". When none of these keys is present, the label stays empty.
                label->clear();
                for (const std::string& key : alt->labelKeys)
                    if (const char* v = tags.value(key)) {
                        *label = v;
                        break;
                    }
            }
        }
        return true;
    }
    return false;
}

const std::vector<std::string>& TagFilter::anchorKeys() const {
    return m_anchorKeys;
}

} // namespace ardelon::osm
