/*
 * Turns map-disc category names into icon file names and checks names that are typed in. Every
 * public function first decodes its UTF-8 input into code points with decode. makeIconName then
 * maps separators to blanks, trims the ends, folds characters through a table built once,
 * capitalises a-z and encodes the result again. isPlainIconName and hasControlCharacter only test
 * their input. The fold table is the only state, and it never changes after it is built.
 */
#include "mapdisc/IconName.h"

#include "common/TextCodec.h"

#include <unordered_map>
#include <vector>

namespace ardelon::mapdisc {

namespace {

// Each lead byte sets how many continuation bytes follow, from 0 to 3. A byte that starts no
// sequence, a sequence cut off by the end of the text, or a follower that is not 10xxxxxx each
// give one U+FFFD, and decoding goes on at the next byte, so no input throws.
std::vector<char32_t> decode(std::string_view s) {
    std::vector<char32_t> out;
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        // For a one-byte character the added 1 keeps this test false. Otherwise it is true when
        // fewer than `extra` bytes follow, e.g. a lone 0xC3 at the end of the text.
        if (extra < 0 || i + static_cast<size_t>(extra) >= s.size() + static_cast<size_t>(extra == 0)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // An ASCII byte is kept whole, and a lead byte keeps 5, 4 or 3 payload bits for 2-, 3- and
        // 4-byte sequences (0x3F >> 1 is 0x1F, and so on). Each continuation byte then shifts in 6
        // more bits.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (d & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// C0, DEL, C1, and the Unicode line and paragraph separators U+2028 and U+2029.
bool isControl(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

// Blank, double quote, apostrophe, round and square brackets, braces, comma, dot, slash,
// backslash, colon, semicolon and backtick, and every control character: makeIconName turns each
// of these into a blank.
bool isSeparator(char32_t c) {
    if (isControl(c))
        return true;
    return std::u32string_view(U" \"'(),./:;[\\]`{}").find(c) != std::u32string_view::npos;
}

// Each row: the replacement, then every character it stands for.
const std::unordered_map<char32_t, char32_t>& foldTable() {
    // Built on first use and never changed afterwards. If a character were listed in two rows, the
    // later row would win, because each row writes into the map in turn.
    static const std::unordered_map<char32_t, char32_t> table = [] {
        const std::pair<char32_t, std::u32string_view> rows[] = {
            {U'S', U"ŠŚŞ"},  {U's', U"šśş"},  {U'T', U"ŤŢ"},    {U't', U"ťţ"},    {U'Z', U"ŽŹŻ"},
            {U'z', U"žźż"},  {U'L', U"ŁĽĹ"},  {U'l', U"łľĺ"},   {U'A', U"ĄÁÂĂÄ"}, {U'a', U"ąáâăä"},
            {U'R', U"ŔŘ"},   {U'r', U"ŕř"},   {U'C', U"ĆÇČ"},   {U'c', U"ćçč"},   {U'E', U"ÉĘËĚ"},
            {U'e', U"éęëě"}, {U'I', U"ÍÎ"},   {U'i', U"íî"},    {U'D', U"ĎĐ"},    {U'd', U"ďđ"},
            {U'N', U"ŃŇ"},   {U'n', U"ńň"},   {U'O', U"ÓÔŐÖ"},  {U'o', U"óôőö"},  {U'U', U"ŮÚŰÜ"},
            {U'u', U"ůúűü"}, {U'Y', U"Ý"},    {U'y', U"ý"},     {U'@', U"ß€†‡™§©®"},
            {U'm', U"µ"},    {U'x', U"×"},    {U'^', U"ˇ"},     {U'%', U"‰"},
            {U'<', U"‹"},    {U'>', U"›"},    {U',', U"‚˛¸"},   {U'\'', U"‘’´"},
            {U'"', U"„“”˘¨«°»˝"},             {U'_', U"–—"},    {U'|', U"¦"},     {U'+', U"±"},
            // The name becomes a file name: a division sign or an ellipsis must not turn
            // into a folder separator or a run of dots.
            {U' ', U"\u00A0¤¬\u00AD¶˙÷…•·"},
        };
        std::unordered_map<char32_t, char32_t> t;
        for (const auto& [to, from] : rows)
            for (char32_t c : from)
                t[c] = to;
        return t;
    }();
    return table;
}

} // namespace

bool hasControlCharacter(std::string_view text) {
    for (char32_t c : decode(text))
        if (isControl(c))
            return true;
    return false;
}

bool isPlainIconName(std::string_view name) {
    // A leading dot rules out hidden names and "." itself. ".." is refused anywhere in the name,
    // so "a..b" fails too.
    if (name.empty() || name.front() == '.' || name.find("..") != std::string_view::npos)
        return false;
    // Malformed UTF-8 passes the control test, since decode turns it into U+FFFD, which is not a
    // control character.
    return name.find_first_of("/\\") == std::string_view::npos && !hasControlCharacter(name);
}

std::string makeIconName(std::string_view name) {
    // Example: for "  Café (Bar) " the brackets become blanks, trimming leaves "Café  Bar", and
    // the loop below yields "CAFE__BAR".
    std::vector<char32_t> cps = decode(name);
    for (auto& c : cps)
        if (isSeparator(c))
            c = U' ';
    // Trimming runs on the blanks made by the separator step, before folding, so a sign that folds
    // to a blank, such as an ellipsis, still becomes "_" even at either end.
    size_t first = 0;
    while (first < cps.size() && cps[first] == U' ')
        ++first;
    size_t last = cps.size();
    while (last > first && cps[last - 1] == U' ')
        --last;

    const auto& fold = foldTable();
    std::string out;
    size_t kept = 0;
    // kept counts code points, not bytes, so up to 32 characters stay even when one of them needs
    // several UTF-8 bytes.
    for (size_t i = first; i < last && kept < 32; ++i, ++kept) {
        char32_t c = cps[i];
        if (auto it = fold.find(c); it != fold.end())
            c = it->second;
        // Only ASCII letters are capitalised; a letter above U+007F that is not in the table is
        // kept as it is.
        if (c >= U'a' && c <= U'z')
            c = c - U'a' + U'A';
        if (c == U' ')
            c = U'_';
        appendUtf8(out, c);
    }
    return out;
}

} // namespace ardelon::mapdisc
