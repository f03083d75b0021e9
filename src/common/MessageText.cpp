#include "common/MessageText.h"

#include "common/TextCodec.h"

#include <algorithm>
#include <cctype>

namespace ardelon {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// Cleans at most `maxChars` characters of `text` into one line; `cut` tells whether
// characters were left over. Invalid bytes become U+FFFD. Only a prefix that surely holds
// `maxChars` characters is looked at (a character takes at most four bytes).
// With `sentences`, a line that ends without punctuation gets a full stop before the
// next one, so "disk is full\nNothing was imported." reads as two sentences.
std::string firstCharsOnOneLine(std::string_view text, std::size_t maxChars, bool& cut, bool sentences = false) {
    const std::size_t window = std::min(text.size(), maxChars * 4 + 3);
    const std::string clean = sanitizeUtf8(text.substr(0, window));
    std::string out;
    out.reserve(std::min(clean.size(), maxChars * 4));
    std::size_t chars = 0;
    std::size_t i = 0;
    // A run of line breaks becomes one space, and only between two pieces of text.
    bool pendingBreak = false;
    while (i < clean.size()) {
        const auto c = static_cast<unsigned char>(clean[i]);
        if (c == '\r' || c == '\n') {
            pendingBreak = true;
            ++i;
            continue;
        }
        if (pendingBreak && !out.empty()) {
            if (chars == maxChars)
                break;
            const auto last = static_cast<unsigned char>(out.back());
            if (sentences && last < 0x80 && std::isalnum(last) && chars + 1 < maxChars) {
                out += '.';
                ++chars;
            }
            out += ' ';
            ++chars;
        }
        pendingBreak = false;
        if (chars == maxChars)
            break;
        // Sanitized UTF-8: the lead byte tells the length.
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (c < 0x20 || c == 0x7F)
            out += ' ';
        else
            out.append(clean, i, n);
        i += n;
        ++chars;
    }
    cut = i < clean.size() || window < text.size();
    return out;
}

} // namespace

std::string quoteShort(std::string_view text, std::size_t maxChars) {
    bool cut = false;
    std::string out = firstCharsOnOneLine(text, maxChars, cut);
    if (cut)
        out += kEllipsis;
    return out;
}

std::string messageLine(std::string_view message, std::size_t maxChars) {
    bool cut = false;
    std::string out = firstCharsOnOneLine(message, maxChars, cut, true);
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    if (cut)
        out += kEllipsis;
    return out;
}

} // namespace ardelon
