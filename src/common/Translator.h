#pragma once

#include <cstdio>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace ardelon {

// User-interface translation from gettext catalogues
// (<program folder>/locale/<code>/LC_MESSAGES/default.mo). The English text is the key;
// a text without translation stays English. Independent of the process locale.
class Translator {
public:
    static Translator& instance();

    // Loads the catalogue of a language code ("de", "cs", ...). "en", a missing or a
    // broken catalogue leave every text in English; returns whether a catalogue loaded.
    bool load(const std::string& programDir, const std::string& code);
    // Loads a catalogue file directly.
    bool loadFile(const std::string& moPath);
    void clear();

    const std::string& code() const { return m_code; }
    std::string translate(const std::string& english) const;
    size_t size() const { return m_messages.size(); }

private:
    std::string m_code = "en";
    std::unordered_map<std::string, std::string> m_messages;
};

inline std::string tr(const std::string& english) { return Translator::instance().translate(english); }

namespace detail {
template <typename T> auto fmtArg(const T& v) {
    if constexpr (std::is_same_v<T, std::string>)
        return v.c_str();
    else
        return v;
}
} // namespace detail

// printf-style formatting that accepts std::string arguments for %s.
template <typename... Args> std::string fmt(const std::string& format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return format;
    } else {
        int n = std::snprintf(nullptr, 0, format.c_str(), detail::fmtArg(args)...);
        if (n < 0)
            return format;
        std::string out(static_cast<size_t>(n) + 1, '\0');
        std::snprintf(out.data(), out.size(), format.c_str(), detail::fmtArg(args)...);
        out.resize(static_cast<size_t>(n));
        return out;
    }
}

} // namespace ardelon
