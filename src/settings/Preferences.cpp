#include "settings/Preferences.h"

namespace ardelon {

long long Preferences::integer(std::string_view key) const {
    const auto& d = settingDefault(key);
    return m_settings.readInteger(std::string(key), static_cast<long long>(d.number));
}

bool Preferences::boolean(std::string_view key) const {
    const auto& d = settingDefault(key);
    return m_settings.readBool(std::string(key), d.number != 0);
}

long double Preferences::number(std::string_view key) const {
    const auto& d = settingDefault(key);
    return m_settings.readFloat(std::string(key), d.number);
}

std::string Preferences::text(std::string_view key) const {
    const auto& d = settingDefault(key);
    return m_settings.readString(std::string(key), std::string(d.text));
}

TextCodec Preferences::codec(std::string_view encodingKey) const {
    return TextCodec::fromIndex(static_cast<int>(integer(encodingKey)), ansiCodePage());
}

} // namespace ardelon
