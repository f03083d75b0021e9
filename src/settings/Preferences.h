#pragma once

#include "settings/SettingsKeys.h"
#include "common/Settings.h"
#include "common/TextCodec.h"

#include <string>

namespace ardelon {

// Typed reads of the preferences with their defaults from the one table.
class Preferences {
public:
    explicit Preferences(const Settings& settings) : m_settings(settings) {}

    long long integer(std::string_view key) const;
    bool boolean(std::string_view key) const;
    long double number(std::string_view key) const;
    std::string text(std::string_view key) const;

    // The codec an encoding preference selects (EncAsc, EncGpx, EncKml, EncIdxUrl).
    TextCodec codec(std::string_view encodingKey) const;
    // The code page of the "Default" encoding; a name iconv does not know throws Error
    // naming the setting.
    std::string ansiCodePage() const;

private:
    const Settings& m_settings;
};

} // namespace ardelon
