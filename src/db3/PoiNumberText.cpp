#include "db3/PoiNumberText.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace ardelon {

std::optional<double> parsePoiDegrees(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would also take "inf", "nan" and hex digits after a sign it does not
    // see; a coordinate is digits and a point, nothing else.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
        return std::nullopt;
    double value = 0;
    auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

std::string formatExtractDegrees(double degrees) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, degrees, std::chars_format::fixed, 7);
    std::string s(buf, res.ptr);
    const size_t point = s.find('.');
    if (point != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    const bool negative = !s.empty() && s[0] == '-';
    const std::string_view digits = std::string_view(s).substr(negative ? 1 : 0);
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
        const bool bad = u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == '<' || c == '>' || c == ':' ||
                         c == '"' || c == '|' || c == '?' || c == '*';
        out += bad ? '_' : c;
    }
    return out;
}

} // namespace ardelon
