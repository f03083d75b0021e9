#include "poifiles/PoiText.h"

#include <cstdlib>

namespace ardelon::poitext {

namespace {

// Length of the line break starting at i, or 0. These are the breaks that stop "." in
// our regular expressions: CR, LF, VT, FF, NEL, LS and PS.
std::size_t lineBreakAt(std::string_view s, std::size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '\n' || c == '\r' || c == 0x0B || c == 0x0C)
        return 1;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85)
        return 2;
    if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80) {
        auto c2 = static_cast<unsigned char>(s[i + 2]);
        if (c2 == 0xA8 || c2 == 0xA9)
            return 3;
    }
    return 0;
}

std::size_t lineEndFrom(std::string_view s, std::size_t i) {
    for (; i < s.size(); ++i)
        if (lineBreakAt(s, i))
            return i;
    return s.size();
}

bool isRegexSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x0B || c == 0x0C;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

std::string_view trimBlanks(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20)
        --e;
    return text.substr(b, e - b);
}

std::string_view trimSpaces(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ')
        ++b;
    while (e > b && text[e - 1] == ' ')
        --e;
    return text.substr(b, e - b);
}

std::string decodeWithEncoding(std::string_view bytes, const TextCodec& codec) {
    std::string bom = codec.byteOrderMark();
    if (!bom.empty() && bytes.substr(0, bom.size()) == bom)
        bytes.remove_prefix(bom.size());
    return codec.decode(bytes);
}

bool declaresUtf8(std::string_view text) {
    static constexpr std::string_view kOpen = "<?xml";
    static constexpr std::string_view kEncoding = "encoding=\"";
    static constexpr std::size_t kTokenLength = 16; // encoding="UTF-8"
    std::size_t pos = 0;
    while (true) {
        std::size_t open = text.find(kOpen, pos);
        if (open == std::string_view::npos)
            return false;
        std::size_t lineEnd = lineEndFrom(text, open);
        std::string_view line = text.substr(0, lineEnd);
        // The first "<?xml" of a line and its last "?>" leave the widest room in between.
        std::size_t close = line.rfind("?>");
        if (close != std::string_view::npos && close > open) {
            std::size_t at = line.find(kEncoding, open + kOpen.size());
            while (at != std::string_view::npos && at + kTokenLength <= close) {
                std::string_view value = line.substr(at + kEncoding.size(), 6);
                if (lower(value[0]) == 'u' && lower(value[1]) == 't' && lower(value[2]) == 'f' &&
                    value.substr(3) == "-8\"")
                    return true;
                at = line.find(kEncoding, at + 1);
            }
        }
        pos = lineEnd;
    }
}

std::string replaceMarkupTags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t lt = text.find('<', i);
        if (lt == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        std::size_t gt = text.find('>', lt + 1);
        if (gt == std::string_view::npos) {
            // No tag can close any more: the rest stays as it is.
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, lt - i));
        out += ", ";
        i = gt + 1;
        while (i < text.size() && isRegexSpace(text[i]))
            ++i;
    }
    return out;
}

std::string removeTrailingCommaRuns(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        std::size_t end = lineEndFrom(text, start);
        std::size_t keep = end;
        while (keep >= start + 2 && text[keep - 2] == ',' && text[keep - 1] == ' ')
            keep -= 2;
        out.append(text.substr(start, keep - start));
        if (end >= text.size())
            break;
        std::size_t br = lineBreakAt(text, end);
        out.append(text.substr(end, br));
        start = end + br;
    }
    return out;
}

std::string formatOv2Coordinate(std::int32_t hundredThousandths) {
    long long value = hundredThousandths;
    bool negative = value < 0;
    unsigned long long magnitude = static_cast<unsigned long long>(negative ? -value : value);
    unsigned long long whole = magnitude / 100000, fraction = magnitude % 100000;
    std::string out;
    if (negative)
        out += '-';
    if (whole != 0)
        out += std::to_string(whole);
    out += '.';
    std::string digits = std::to_string(fraction);
    out.append(5 - digits.size(), '0');
    out += digits;
    out += '0';
    return out;
}

int lineOfOffset(std::string_view text, std::size_t offset) {
    int line = 1;
    std::size_t end = std::min(offset, text.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n')
            ++line;
        else if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))
            ++line;
    }
    return line;
}

} // namespace ardelon::poitext
