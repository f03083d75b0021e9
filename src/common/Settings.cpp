/*
 * Keeps the program's settings in an IniFile and reads and writes typed values by "Section\Key"
 * paths. Every accessor first splits the path into section and key, then asks or updates m_ini.
 * Texts are escaped on write and unescaped on read, so a value holding a line break still fits on
 * one INI line. Integers, Booleans and floats are all stored as text through writeString and
 * parsed back by their own readers, which fall back to the caller's default when the key is
 * missing.
 */
#include "common/Settings.h"

#include "common/Error.h"
#include "common/MessageText.h"
#include "common/Translator.h"

#include <cmath>
#include <cstdint>

namespace ardelon {

Settings::Settings(const std::string& path) : m_ini(path, "\n") {
    // A settings file is a few kilobytes; a huge one is a mistake (or a link to something
    // else) and is refused before it is copied into memory twice.
    m_ini.load(kMaxSettingsBytes);
    // Turned on only after the file is loaded, so every later write and remove reaches the file
    // without a separate save call.
    m_ini.setAutoSave(true);
}

// The section is everything before the last backslash. "A\B\Width" gives section "A\B" and key
// "Width"; a path with no backslash gives an empty section and the whole path as key.
std::pair<std::string, std::string> Settings::split(const std::string& keyPath) {
    size_t p = keyPath.rfind('\\');
    if (p == std::string::npos)
        return {"", keyPath};
    return {keyPath.substr(0, p), keyPath.substr(p + 1)};
}

bool Settings::has(const std::string& keyPath) const {
    auto [s, k] = split(keyPath);
    // A key that is present but empty still counts as present.
    return m_ini.value(s, k).has_value();
}

namespace {

// A text with a line break (a file name may hold one) cannot stand on one INI line as it
// is, or its second line would be read as keys or sections of its own. Such a text is
// written as "%%" and the text with '%', CR and LF as %25, %0D and %0A; so is a text
// that itself begins with "%%", so every text reads back exactly. Every other text is
// written as it is.
constexpr std::string_view kEscaped = "%%";

// "a\nb" becomes "%%a%0Ab", and "%%x" becomes "%%%25%25x", so decoding strips exactly one "%%"
// prefix. A text with neither a line break nor the prefix is returned unchanged.
std::string encodeSettingText(const std::string& value) {
    if (value.find_first_of("\r\n") == std::string::npos && value.rfind(kEscaped, 0) != 0)
        return value;
    std::string out(kEscaped);
    for (char c : value) {
        if (c == '%')
            out += "%25";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    // OR-ing 0x20 lower-cases 'A'..'F', so both cases map to 10..15. Any other character gives -1.
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Only a text that begins with "%%" is unescaped. A '%' that is not followed by two hex digits is
// copied as it is, so "%%5%" reads back as "5%".
std::string decodeSettingText(const std::string& stored) {
    if (stored.rfind(kEscaped, 0) != 0)
        return stored;
    std::string out;
    for (size_t i = kEscaped.size(); i < stored.size(); ++i) {
        int hi = 0, lo = 0;
        // The check i + 2 < size makes sure both digit positions exist before they are read.
        if (stored[i] == '%' && i + 2 < stored.size() && (hi = hexDigit(stored[i + 1])) >= 0 &&
            (lo = hexDigit(stored[i + 2])) >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += stored[i];
        }
    }
    return out;
}

} // namespace

std::string Settings::readString(const std::string& keyPath, const std::string& def) const {
    auto [s, k] = split(keyPath);
    auto v = m_ini.value(s, k);
    // A missing key gives the default, while an empty stored value gives an empty string.
    return v ? decodeSettingText(*v) : def;
}

long long Settings::readInteger(const std::string& keyPath, long long def) const {
    auto [s, k] = split(keyPath);
    auto v = m_ini.value(s, k);
    if (!v)
        return def;
    std::string t = trimBlanks(*v);
    if (t.empty())
        return def;
    // An optional sign may come first, then an optional '$' that switches to base 16. For example,
    // "-$1F" gives -31 and "+42" gives 42.
    size_t i = 0;
    bool neg = false;
    if (t[0] == '-' || t[0] == '+') {
        neg = t[0] == '-';
        i = 1;
    }
    bool hex = false;
    if (i < t.size() && t[i] == '$') { // Delphi's hexadecimal spelling
        hex = true;
        ++i;
    }
    // A sign or '$' with no digits after it, such as "-" or "$", is rejected and is not read as
    // zero.
    if (i >= t.size())
        throw Error(fmt(tr("'%s' is not a valid integer value (setting %s)"), quoteShort(t), keyPath));
    long long result = 0;
    for (; i < t.size(); ++i) {
        char c = t[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'))
            d = (c | 0x20) - 'a' + 10;
        else
            throw Error(fmt(tr("'%s' is not a valid integer value (setting %s)"), quoteShort(t), keyPath));
        // The bound is checked before multiplying, so result * base + d never exceeds INT64_MAX.
        // For example, in base 10 with d = 8, result may be at most 922337203685477579.
        if (result > (INT64_MAX - d) / (hex ? 16 : 10))
            throw Error(fmt(tr("'%s' is not a valid integer value (setting %s)"), quoteShort(t), keyPath));
        result = result * (hex ? 16 : 10) + d;
    }
    return neg ? -result : result;
}

// Blanks around the text are trimmed and case is ignored, so " yes " reads as true.
std::optional<bool> parseBool(const std::string& text) {
    std::string t = trimBlanks(text);
    for (const char* yes : {"TRUE", "YES", "Y"})
        if (equalsNoCase(t, yes))
            return true;
    for (const char* no : {"FALSE", "NO", "N"})
        if (equalsNoCase(t, no))
            return false;
    return std::nullopt;
}

bool Settings::readBool(const std::string& keyPath, bool def) const {
    auto [s, k] = split(keyPath);
    auto v = m_ini.value(s, k);
    if (!v)
        return def;
    // A stored value that is no Boolean spelling falls back to the default rather than throwing,
    // unlike readInteger.
    return parseBool(*v).value_or(def);
}

// Lays the value out as a 64-bit mantissa with an explicit integer bit, followed by a 16-bit
// sign-and-exponent word with bias 16383. The ten bytes come out low byte first. For 1.0, frexp
// gives m = 0.5 and e = 1, so the biased exponent is 0x3FFF and the mantissa is 2^63, and the text
// is "0000000000000080FF3F".
std::string encodeFloat80(long double value) {
    uint8_t bytes[10] = {};
    uint64_t mantissa = 0;
    uint16_t signExp = 0;
    if (std::signbit(value))
        signExp = 0x8000;
    long double a = std::fabs(value);
    if (std::isnan(value)) {
        signExp |= 0x7FFF;
        mantissa = 0xC000000000000000ULL;
    } else if (std::isinf(value)) {
        signExp |= 0x7FFF;
        mantissa = 0x8000000000000000ULL;
    } else if (a != 0) {
        int e = 0;
        long double m = std::frexp(a, &e); // a = m * 2^e, 0.5 <= m < 1
        int biased = e - 1 + 16383;
        // A value too small for a biased exponent of 1 or more is stored with exponent 0, and its
        // mantissa is scaled directly by 2^(16382+63).
        if (biased <= 0) { // denormal
            mantissa = static_cast<uint64_t>(std::ldexp(a, 16382 + 63));
            biased = 0;
        } else {
            mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
        }
        signExp |= static_cast<uint16_t>(biased);
    }
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(mantissa >> (8 * i));
    bytes[8] = static_cast<uint8_t>(signExp & 0xFF);
    bytes[9] = static_cast<uint8_t>(signExp >> 8);
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Only the first 20 characters after trimming are read, and anything after them is ignored. A
// shorter or non-hex text gives nullopt.
std::optional<long double> decodeFloat80(const std::string& hexText) {
    std::string hex = trimBlanks(hexText);
    if (hex.size() < 20)
        return std::nullopt;
    uint8_t bytes[10];
    for (int i = 0; i < 10; ++i) {
        int v = 0;
        for (int j = 0; j < 2; ++j) {
            int d = hexDigit(hex[static_cast<size_t>(2 * i + j)]);
            if (d < 0)
                return std::nullopt;
            v = v * 16 + d;
        }
        bytes[i] = static_cast<uint8_t>(v);
    }
    uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i)
        mantissa = (mantissa << 8) | bytes[i];
    uint16_t signExp = static_cast<uint16_t>(bytes[8] | (bytes[9] << 8));
    bool negative = signExp & 0x8000;
    int exponent = signExp & 0x7FFF;
    long double value;
    // With the exponent all ones, a mantissa that has any bit set besides the integer bit is a
    // NaN; otherwise the value is infinity.
    if (exponent == 0x7FFF)
        value = (mantissa << 1) ? NAN : INFINITY;
    else if (exponent == 0)
        value = std::ldexp(static_cast<long double>(mantissa), -16382 - 63);
    else
        value = std::ldexp(static_cast<long double>(mantissa), exponent - 16383 - 63);
    return negative ? -value : value;
}

long double Settings::readFloat(const std::string& keyPath, long double def) const {
    auto [s, k] = split(keyPath);
    auto v = m_ini.value(s, k);
    if (!v)
        return def;
    return decodeFloat80(*v).value_or(def);
}

void Settings::writeString(const std::string& keyPath, const std::string& value) {
    auto [s, k] = split(keyPath);
    m_ini.writeString(s, k, encodeSettingText(value));
}

void Settings::writeInteger(const std::string& keyPath, long long value) {
    // Goes through writeString, so the decimal text passes through encodeSettingText unchanged.
    writeString(keyPath, std::to_string(value));
}

// These are the spellings that parseBool accepts when the value is read back.
void Settings::writeBool(const std::string& keyPath, bool value) { writeString(keyPath, value ? "TRUE" : "FALSE"); }

void Settings::writeFloat(const std::string& keyPath, long double value) {
    writeString(keyPath, encodeFloat80(value));
}

void Settings::remove(const std::string& keyPath) {
    auto [s, k] = split(keyPath);
    m_ini.deleteKey(s, k);
}

} // namespace ardelon
