/*
 * Converts text between in-memory UTF-8 and six encodings. UTF-8 and ASCII are handled in-process,
 * and the other encodings go through iconv in convert, which hands every bad input sequence to a
 * callback that writes a replacement and says how far to skip. UTF-8 validation, repair and
 * counting helpers are built on utf8SequenceLength. A codec made without a code page copies the
 * process-wide default, which is guarded by g_ansiMutex.
 */
#include "common/TextCodec.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <mutex>

namespace ardelon {

namespace {

// Codecs may be made while other files' globals are initialised (a test's table of
// codecs), so the default code page is made on first use, not by static initialisation.
std::mutex g_ansiMutex; // constexpr constructor: ready before any dynamic initialisation
// A function-local static, so it is built on first call. Both callers hold g_ansiMutex while using
// it.
std::string& defaultAnsi() {
    static std::string ansi = "WINDOWS-1252";
    return ansi;
}

// Owns one iconv descriptor and closes it once. iconv_open signals failure with (iconv_t)-1, which
// is what ok() tests.
class Iconv {
public:
    Iconv(const std::string& to, const std::string& from) : m_cd(iconv_open(to.c_str(), from.c_str())) {}
    ~Iconv() {
        if (ok())
            iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Runs iconv over the whole input. When an input sequence is invalid or cannot be
// represented, `onBadInput(out, rest)` appends a stand-in to the output and returns how
// many bytes of the remaining input to skip.
template <typename OnBad>
std::string convert(const std::string& to, const std::string& from, std::string_view in, OnBad onBadInput) {
    Iconv cd(to, from);
    if (!cd.ok()) {
        // A charset iconv does not know: whatever comes out must still be valid UTF-8
        // when UTF-8 was asked for, or foreign bytes would reach databases and lists.
        return to == "UTF-8" ? sanitizeUtf8(in) : std::string(in);
    }
    std::string out;
    out.reserve(in.size() + in.size() / 2 + 16);
    char buffer[16384];
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    // Each iconv call converts as much as fits into buffer, and whatever was produced is appended
    // even on error. E2BIG only means the buffer filled, so the loop runs again with an empty
    // buffer.
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t rc = iconv(cd.get(), &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (rc != static_cast<size_t>(-1) || errno == E2BIG)
            continue;
        // EILSEQ, or EINVAL for a sequence cut off at the end
        size_t skip = std::min(std::max<size_t>(onBadInput(out, std::string_view(src, srcLeft)), 1), srcLeft);
        src += skip;
        srcLeft -= skip;
    }
    // Close a shift state (UTF-7).
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    // A call with null input writes any bytes needed to return the output to its initial shift
    // state.
    iconv(cd.get(), nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    return out;
}

// Returns the byte length of the well-formed sequence that starts at i, or 0 if it is not one. For
// example, E2 82 AC builds cp = 0x20AC, which is at least 0x800, so the result is 3. Lead bytes
// C0, C1 and F5..FF are refused at once, and overlong forms and surrogates are refused by the
// checks after the loop.
size_t utf8SequenceLength(std::string_view s, size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t len;
    unsigned min;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        min = 0x10000;
    } else
        return 0;
    if (i + len > s.size())
        return 0;
    // The mask keeps the lead byte's payload bits: 0x1F for 2 bytes, 0x0F for 3 and 0x07 for 4.
    unsigned cp = c & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

bool isValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        // Plain ASCII, eight bytes at a time: most POI files are mostly ASCII.
        while (i + 8 <= text.size()) {
            uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            // A set high bit in any of the eight bytes stops the fast path, and that position is
            // then checked sequence by sequence.
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= text.size())
            break;
        size_t n = utf8SequenceLength(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Each byte that cannot start a valid sequence becomes one U+FFFD. For example, "A\xFFB" becomes
// "A", EF BF BD, "B".
std::string sanitizeUtf8(std::string_view text) {
    if (isValidUtf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size();) {
        size_t n = utf8SequenceLength(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

TextCodec::TextCodec(TextEncoding encoding, std::string ansiCodePage)
    : m_encoding(encoding), m_ansi(ansiCodePage.empty() ? defaultAnsiCodePage() : std::move(ansiCodePage)) {}

TextCodec TextCodec::fromIndex(int index, std::string ansiCodePage) {
    if (index < 0 || index > 5)
        index = 0;
    // The index follows the enumerator order of TextEncoding.
    return TextCodec(static_cast<TextEncoding>(index), std::move(ansiCodePage));
}

bool TextCodec::isKnownCodePage(const std::string& codePage) {
    if (codePage.empty())
        return false;
    // Probes only the direction from this code page to UTF-8, and the descriptor is closed again
    // right away.
    Iconv cd("UTF-8", codePage);
    return cd.ok();
}

void TextCodec::setDefaultAnsiCodePage(const std::string& codePage) {
    std::lock_guard lock(g_ansiMutex);
    defaultAnsi() = codePage.empty() ? "WINDOWS-1252" : codePage;
}

std::string TextCodec::defaultAnsiCodePage() {
    std::lock_guard lock(g_ansiMutex);
    return defaultAnsi();
}

std::string TextCodec::charsetName() const {
    switch (m_encoding) {
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Utf7: return "UTF-7";
    case TextEncoding::Utf16LE: return "UTF-16LE";
    case TextEncoding::Ansi: return m_ansi;
    case TextEncoding::Utf16BE: return "UTF-16BE";
    case TextEncoding::Ascii: return "ASCII";
    }
    // Reached only by a value outside the six enumerators.
    return "UTF-8";
}

std::string TextCodec::byteOrderMark() const {
    switch (m_encoding) {
    case TextEncoding::Utf8: return "\xEF\xBB\xBF";
    case TextEncoding::Utf16LE: return std::string("\xFF\xFE", 2);
    case TextEncoding::Utf16BE: return std::string("\xFE\xFF", 2);
    default: return {};
    }
}

std::string TextCodec::decode(std::string_view bytes) const {
    switch (m_encoding) {
    case TextEncoding::Utf8: return sanitizeUtf8(bytes);
    // ASCII input replaces each byte above 0x7F with '?', not with U+FFFD.
    case TextEncoding::Ascii: {
        std::string out(bytes);
        for (char& c : out)
            if (static_cast<unsigned char>(c) > 0x7F)
                c = '?';
        return out;
    }
    default: break;
    }
    // A bad UTF-16 unit skips two bytes; every other encoding skips one byte per U+FFFD.
    size_t unit = (m_encoding == TextEncoding::Utf16LE || m_encoding == TextEncoding::Utf16BE) ? 2 : 1;
    return convert("UTF-8", charsetName(), bytes, [unit](std::string& out, std::string_view) {
        out += "\xEF\xBF\xBD";
        return unit;
    });
}

std::string TextCodec::encode(std::string_view utf8) const {
    // Sanitizing first means iconv sees only valid UTF-8, so its failures are characters the
    // target lacks.
    std::string clean = sanitizeUtf8(utf8);
    if (m_encoding == TextEncoding::Utf8)
        return clean;
    if (m_encoding == TextEncoding::Ascii) {
        std::string out;
        out.reserve(clean.size());
        for (size_t i = 0; i < clean.size();) {
            auto c = static_cast<unsigned char>(clean[i]);
            if (c < 0x80) {
                out += static_cast<char>(c);
                ++i;
            } else {
                out += '?';
                size_t n = utf8SequenceLength(clean, i);
                i += n ? n : 1;
            }
        }
        return out;
    }
    // A character the target lacks becomes '?', and its whole UTF-8 sequence is skipped.
    std::string question = convert(charsetName(), "UTF-8", "?", [](std::string&, std::string_view) { return 1; });
    return convert(charsetName(), "UTF-8", clean, [&question](std::string& out, std::string_view rest) {
        out += question;
        return utf8SequenceLength(rest, 0);
    });
}

// Counts every byte that is not a continuation byte (10xxxxxx). For example, "é" is C3 A9 and
// counts as 1.
size_t utf8Length(std::string_view text) {
    size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

} // namespace ardelon
