/*
 * Turns degrees into text in three fixed formats with std::to_chars, which ignores the process
 * locale, and turns characters that file names cannot hold into "_".
 */
#include "db3/PoiNumberText.h"

#include <charconv>

namespace ardelon {

std::string formatExtractDegrees(double degrees) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, degrees, std::chars_format::fixed, 7);
    std::string s(buf, res.ptr);
    const size_t point = s.find('.');
    // Zeros are stripped only back to the point, so 140.0000000 becomes "140." and then "140",
    // never "14".
    if (point != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    const bool negative = !s.empty() && s[0] == '-';
    const std::string_view digits = std::string_view(s).substr(negative ? 1 : 0);
    // A value like -0.00000001 trims to "-0"; the sign is dropped here, so it gives "0".
    if (digits == "0")
        return "0";
    if (digits.size() > 1 && digits[0] == '0' && digits[1] == '.') {
        std::string out = negative ? "-" : "";
        out.append(digits.substr(1));
        return out;
    }
    return s;
}

std::string formatListDegrees(double degrees) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, degrees, std::chars_format::fixed, 6);
    return std::string(buf, res.ptr);
}

std::string formatGeneralDegrees(double degrees) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, degrees, std::chars_format::general, 15);
    return std::string(buf, res.ptr);
}

std::string sanitizeFileName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above pass unchanged, so the multibyte characters of a UTF-8 name
        // survive whole.
        const bool bad = u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == '<' || c == '>' || c == ':' ||
                         c == '"' || c == '|' || c == '?' || c == '*';
        out += bad ? '_' : c;
    }
    return out;
}

} // namespace ardelon
