#pragma once

#include <array>
#include <string>
#include <string_view>

namespace ardelon {

// The six text encodings every encoding setting indexes, in this order.
enum class TextEncoding { Utf8 = 0, Utf7 = 1, Utf16LE = 2, Ansi = 3, Utf16BE = 4, Ascii = 5 };

// Converts between UTF-8 (our in-memory form) and one of the six encodings.
// "Ansi" is the 8-bit code page the user chose in the preferences (windows-1252
// unless changed). Bytes that cannot be decoded become U+FFFD; characters the
// target cannot hold become '?'. Neither direction ever fails.
class TextCodec {
public:
    explicit TextCodec(TextEncoding encoding = TextEncoding::Utf8, std::string ansiCodePage = {});

    // An index out of 0..5 falls back to UTF-8.
    static TextCodec fromIndex(int index, std::string ansiCodePage = {});

    TextEncoding encoding() const { return m_encoding; }
    // The iconv name of the encoding ("UTF-8", "UTF-16LE", "WINDOWS-1252", ...).
    std::string charsetName() const;
    // Byte-order mark of the encoding, empty for 8-bit encodings and UTF-7.
    std::string byteOrderMark() const;

    std::string decode(std::string_view bytes) const;
    std::string encode(std::string_view utf8) const;

    // Whether iconv converts from this code page name.
    static bool isKnownCodePage(const std::string& codePage);
    // The process-wide ANSI code page used when a codec is made without one.
    static void setDefaultAnsiCodePage(const std::string& codePage);
    static std::string defaultAnsiCodePage();

private:
    TextEncoding m_encoding;
    std::string m_ansi;
};

// Display names of the encodings, in index order, as the preferences list them.
inline constexpr std::array<const char*, 6> kEncodingNames = {"UTF8",    "UTF7",             "Unicode",
                                                              "Default", "BigEndianUnicode", "ASCII"};

// Replaces invalid UTF-8 sequences with U+FFFD; valid text comes back unchanged.
std::string sanitizeUtf8(std::string_view text);
// Appends one code point (below 0x110000) as UTF-8.
void appendUtf8(std::string& out, char32_t cp);
bool isValidUtf8(std::string_view text);
// Number of characters (code points) of a UTF-8 text: the bytes that start one.
size_t utf8Length(std::string_view text);

} // namespace ardelon
