#pragma once

#include "common/IniFile.h"

#include <optional>
#include <string>

namespace ardelon {

// The settings file: an IniFile written through after every change, addressed by
// paths "Section\Key" (everything before the last backslash is the section).
// Value formats: integers as decimal text; Booleans TRUE/FALSE (TRUE, YES, Y, FALSE,
// NO, N read in any case); floats as the 20 hex digits of an 80-bit extended value.
class Settings {
public:
    static constexpr std::size_t kMaxSettingsBytes = 16u << 20;

    explicit Settings(const std::string& path);

    const std::string& path() const { return m_ini.path(); }
    // Re-reads the file (another process or window may have written it).
    void reload() { m_ini.load(kMaxSettingsBytes); }

    bool has(const std::string& keyPath) const;
    std::string readString(const std::string& keyPath, const std::string& def = {}) const;
    // A value that is not a decimal integer throws Error naming the key.
    long long readInteger(const std::string& keyPath, long long def) const;
    // A value that is no Boolean spelling gives the default.
    bool readBool(const std::string& keyPath, bool def) const;
    // A value shorter than 20 hex digits (or not hex) gives the default.
    long double readFloat(const std::string& keyPath, long double def) const;

    void writeString(const std::string& keyPath, const std::string& value);
    void writeInteger(const std::string& keyPath, long long value);
    void writeBool(const std::string& keyPath, bool value);
    void writeFloat(const std::string& keyPath, long double value);
    void remove(const std::string& keyPath);

    IniFile& ini() { return m_ini; }

private:
    static std::pair<std::string, std::string> split(const std::string& keyPath);
    IniFile m_ini;
};

// 80-bit extended value <-> its 20 hex digits (the ten bytes in memory order, upper case).
std::string encodeFloat80(long double value);
std::optional<long double> decodeFloat80(const std::string& hex);
// TRUE/YES/Y and FALSE/NO/N in any case; nullopt for anything else.
std::optional<bool> parseBool(const std::string& text);

} // namespace ardelon
