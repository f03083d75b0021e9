#include "poifiles/PoiText.h"

#include "common/Error.h"
#include "common/Translator.h"

#include "common/IniFile.h"

#include <algorithm>
#include <array>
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

namespace {

// Where a piece that starts at `from` and should reach `limit` ends in `text`.
std::size_t pieceEnd(std::string_view text, std::size_t from, std::size_t limit, bool atLineEnds, bool utf8) {
    if (limit >= text.size())
        return text.size();
    if (atLineEnds) {
        // After the last line break before the limit; a CR LF is never cut in two.
        const std::size_t last = text.find_last_of("\r\n", limit - 1);
        if (last != std::string_view::npos && last >= from)
            return text[last] == '\r' && text[last + 1] == '\n' ? last + 2 : last + 1;
        // A line longer than a piece: the piece ends after it.
        const std::size_t next = text.find_first_of("\r\n", limit);
        if (next == std::string_view::npos)
            return text.size();
        return text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n' ? next + 2 : next + 1;
    }
    // Not inside a UTF-8 sequence: back over at most three continuation bytes, or, for a
    // piece smaller than the character, forward over them.
    auto continuation = [&](std::size_t at) {
        return utf8 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    std::size_t end = limit;
    for (int k = 0; k < 3 && end > from + 1 && continuation(end); ++k)
        --end;
    if (!continuation(end))
        return end;
    end = limit;
    for (int k = 0; k < 3 && continuation(end); ++k)
        ++end;
    return end;
}

} // namespace

void decodeInPieces(std::string_view bytes, const TextCodec& codec, bool atLineEnds, const DecodedPiece& piece,
                    std::size_t pieceBytes, std::size_t maxLineBytes, const std::function<void()>& longLine) {
    pieceBytes = std::max<std::size_t>(pieceBytes, 1);
    const std::string bom = codec.byteOrderMark();
    const std::size_t start = !bom.empty() && bytes.substr(0, bom.size()) == bom ? bom.size() : 0;
    const bool utf8 = codec.encoding() == TextEncoding::Utf8;
    std::optional<std::array<std::string, 256>> table;
    if (!utf8) {
        table = singleByteCharacters(codec);
        // Cut on bytes only where CR and LF are the bytes of CR and LF.
        if (table && ((*table)['\n'] != "\n" || (*table)['\r'] != "\r"))
            table.reset();
        if (!table) {
            const std::string text = codec.decode(bytes.substr(start));
            for (std::size_t pos = 0; pos < text.size();) {
                const std::size_t end = pieceEnd(text, pos, pos + pieceBytes, atLineEnds, true);
                const double share = static_cast<double>(end) / static_cast<double>(text.size());
                piece(std::string_view(text).substr(pos, end - pos),
                      end == text.size() ? bytes.size()
                                         : start + static_cast<std::size_t>(share * static_cast<double>(bytes.size() - start)));
                pos = end;
            }
            return;
        }
    }
    std::string decoded;
    for (std::size_t pos = start; pos < bytes.size();) {
        // Only a line that crosses a piece's limit can be long, and such a line starts a
        // piece: look at most maxLineBytes ahead for its end.
        if (atLineEnds && longLine && maxLineBytes > 0 && bytes.size() - pos > maxLineBytes &&
            bytes.substr(pos, maxLineBytes + 1).find_first_of("\r\n") == std::string_view::npos)
            longLine();
        const std::size_t end = pieceEnd(bytes, pos, pos + pieceBytes, atLineEnds, utf8);
        const std::string_view raw = bytes.substr(pos, end - pos);
        if (table) {
            decoded = decodeSingleByte(raw, *table);
            piece(decoded, end);
        } else if (isValidUtf8(raw)) {
            piece(raw, end);
        } else {
            decoded = sanitizeUtf8(raw);
            piece(decoded, end);
        }
        pos = end;
    }
}

std::optional<std::array<std::string, 256>> singleByteCharacters(const TextCodec& codec) {
    if (codec.encoding() != TextEncoding::Ansi && codec.encoding() != TextEncoding::Ascii)
        return std::nullopt;
    std::array<std::string, 256> table;
    for (std::size_t b = 0; b < 0x80; ++b)
        table[b] = std::string(1, static_cast<char>(b));
    std::string high;
    for (int b = 0x80; b <= 0xFF; ++b)
        high += static_cast<char>(b);
    // Decoded in one piece: a double-byte code page shows itself by joining bytes.
    std::string decoded = codec.decode(high);
    std::size_t i = 0, b = 0x80;
    while (i < decoded.size()) {
        auto c = static_cast<unsigned char>(decoded[i]);
        std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (b > 0xFF || i + n > decoded.size())
            return std::nullopt;
        table[b++] = decoded.substr(i, n);
        i += n;
    }
    if (b != 0x100)
        return std::nullopt;
    return table;
}

std::string decodeSingleByte(std::string_view bytes, const std::array<std::string, 256>& table) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    // Runs of ASCII are copied whole; only the other bytes are looked up.
    std::size_t run = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80 && table[c].size() == 1 && table[c][0] == static_cast<char>(c))
            continue;
        out.append(bytes.substr(run, i - run));
        out += table[c];
        run = i + 1;
    }
    out.append(bytes.substr(run));
    return out;
}

namespace {

// The declaration test over any text whose line breaks `breakAt` (text, index) -> length
// recognises.
template <typename BreakAt> bool declaresUtf8With(std::string_view text, BreakAt breakAt) {
    static constexpr std::string_view kOpen = "<?xml";
    static constexpr std::string_view kEncoding = "encoding=\"";
    static constexpr std::size_t kTokenLength = 16; // encoding="UTF-8"
    std::size_t pos = 0;
    while (true) {
        std::size_t open = text.find(kOpen, pos);
        if (open == std::string_view::npos)
            return false;
        std::size_t lineEnd = open;
        while (lineEnd < text.size() && !breakAt(text, lineEnd))
            ++lineEnd;
        std::string_view line = text.substr(0, lineEnd);
        // The first "<?xml" of a line and its last "?>" leave the widest room in between.
        std::size_t close = line.rfind("?>");
        if (close != std::string_view::npos && close > open) {
            std::size_t at = line.find(kEncoding, open + kOpen.size());
            while (at != std::string_view::npos && at + kTokenLength <= close) {
                std::string_view value = line.substr(at + kEncoding.size(), 6);
                if (equalsNoCase(value.substr(0, 3), "utf") && value.substr(3) == "-8\"")
                    return true;
                at = line.find(kEncoding, at + 1);
            }
        }
        pos = lineEnd;
    }
}

// For a code page read with the table of its characters: which bytes decode to a line
// break. Empty unless ASCII comes only from ASCII (our ASCII codec turns every byte above
// 0x7F into "?", which could make a "?>" the bytes do not have).
std::optional<std::array<bool, 256>> singleByteLineBreaks(const TextCodec& codec) {
    auto table = singleByteCharacters(codec);
    if (!table)
        return std::nullopt;
    std::array<bool, 256> breaks{};
    for (std::size_t b = 0; b < 256; ++b) {
        const std::string& c = (*table)[b];
        if (b >= 0x80 && static_cast<unsigned char>(c[0]) < 0x80)
            return std::nullopt;
        breaks[b] = lineBreakAt(c, 0) == c.size();
    }
    return breaks;
}

} // namespace

bool declaresUtf8(std::string_view text) {
    return declaresUtf8With(text, [](std::string_view s, std::size_t i) { return lineBreakAt(s, i); });
}

std::optional<bool> declaresUtf8Undecoded(std::string_view bytes, const TextCodec& codec) {
    std::string bom = codec.byteOrderMark();
    if (!bom.empty() && bytes.substr(0, bom.size()) == bom)
        bytes.remove_prefix(bom.size());
    // UTF-8 decoding only turns invalid bytes into U+FFFD: never into, or out of, an
    // ASCII character or a line break, so the bytes answer as the text would.
    if (codec.encoding() == TextEncoding::Utf8)
        return declaresUtf8(bytes);
    auto breaks = singleByteLineBreaks(codec);
    if (!breaks)
        return std::nullopt;
    // One byte, one character, ASCII only from ASCII: only the line breaks need the table.
    return declaresUtf8With(bytes, [&](std::string_view s, std::size_t i) {
        return (*breaks)[static_cast<unsigned char>(s[i])] ? std::size_t{1} : std::size_t{0};
    });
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

void fieldTooLongInLine(long long line) {
    throw Error(fmt(tr("Line %lld: a text field is longer than 64 KiB; the file is refused."), line));
}

void lineTooLong(long long line) {
    throw Error(fmt(tr("Line %lld is longer than 1 MiB; the file is refused."), line));
}

void fieldTooLongAtByte(long long offset) {
    throw Error(fmt(tr("The record at byte %lld has a name longer than 64 KiB; the file is refused."), offset));
}

} // namespace ardelon::poitext
