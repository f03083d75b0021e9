#pragma once

#include "common/Error.h"

#include <array>
#include <string>
#include <string_view>

namespace ardelon {

// Every preference other parts of the program read directly, with the default a reader
// uses when the key is absent. One table, so no key or default is spelled twice.
namespace keys {
inline constexpr const char* StartId = "Preferences\\pStartID_Value";
inline constexpr const char* EncAsc = "Preferences\\pEncASC_ItemIndex";
inline constexpr const char* EncGpx = "Preferences\\pEncGPX_ItemIndex";
inline constexpr const char* EncKml = "Preferences\\pEncKML_ItemIndex";
inline constexpr const char* EncIdxUrl = "Preferences\\pEncIDXURL_ItemIndex";
inline constexpr const char* Language = "Preferences\\RadioGroupLang_ItemIndex";
inline constexpr const char* DuplRange = "Preferences\\JvSpinEditDuplRange_Value";
inline constexpr const char* ProxyServer = "Preferences\\editProxyServer_Text";
inline constexpr const char* ProxySystem = "Preferences\\cbProxySystem_Checked";
inline constexpr const char* ProxyPort = "Preferences\\editProxyPort_Value";
inline constexpr const char* DuplBatch = "Preferences\\cbDuplBatch_Checked";
inline constexpr const char* Enable39 = "Preferences\\cbEnable39_Checked";
inline constexpr const char* CatStore = "Preferences\\cbCatStore_Checked";
inline constexpr const char* ReopenLast = "Preferences\\cbReopenLast_Checked";
// The 8-bit code page that stands for the "ANSI" encoding, and the addresses and tools
// that are settings rather than constants.
inline constexpr const char* AnsiCodePage = "Preferences\\AnsiCodePage";
inline constexpr const char* MapPageUrl = "Preferences\\MapPageUrl";
inline constexpr const char* Asc2IdxUrlPath = "Preferences\\Asc2IdxUrlPath";
inline constexpr const char* CatalogueBaseUrl = "Preferences\\CatalogueBaseUrl";
inline constexpr const char* VersionCheckUrl = "Preferences\\VersionCheckUrl";
inline constexpr const char* DownloadPageUrl = "Preferences\\DownloadPageUrl";
inline constexpr const char* HttpUser = "Preferences\\HttpUser";
inline constexpr const char* HttpPassword = "Preferences\\HttpPassword";
} // namespace keys

enum class SettingType { Integer, Boolean, Float, Text };

struct SettingDefault {
    std::string_view key;
    SettingType type;
    std::string_view text;  // for Text
    long double number;     // for Integer, Float and Boolean (0/1)
};

inline constexpr std::array<SettingDefault, 22> kSettingDefaults = {{
    {keys::StartId, SettingType::Float, {}, 9000},
    {keys::EncAsc, SettingType::Integer, {}, 3},
    {keys::EncGpx, SettingType::Integer, {}, 3},
    {keys::EncKml, SettingType::Integer, {}, 0},
    {keys::EncIdxUrl, SettingType::Integer, {}, 5},
    {keys::Language, SettingType::Integer, {}, 0},
    {keys::DuplRange, SettingType::Float, {}, 1},
    {keys::ProxyServer, SettingType::Text, "", 0},
    {keys::ProxySystem, SettingType::Boolean, {}, 1},
    {keys::ProxyPort, SettingType::Integer, {}, 0},
    {keys::DuplBatch, SettingType::Boolean, {}, 0},
    {keys::Enable39, SettingType::Boolean, {}, 0},
    {keys::CatStore, SettingType::Boolean, {}, 0},
    {keys::ReopenLast, SettingType::Boolean, {}, 1},
    {keys::AnsiCodePage, SettingType::Text, "windows-1252", 0},
    {keys::MapPageUrl, SettingType::Text, "", 0}, // empty: the page beside the program
    {keys::Asc2IdxUrlPath, SettingType::Text, "", 0}, // empty: asc2idxurl beside the program
    // The servers are the user's to name; empty means not configured.
    {keys::CatalogueBaseUrl, SettingType::Text, "", 0},
    {keys::VersionCheckUrl, SettingType::Text, "", 0},
    {keys::DownloadPageUrl, SettingType::Text, "", 0},
    {keys::HttpUser, SettingType::Text, "", 0},
    {keys::HttpPassword, SettingType::Text, "", 0},
}};

constexpr const SettingDefault& settingDefault(std::string_view key) {
    for (const auto& d : kSettingDefaults)
        if (d.key == key)
            return d;
    // A compile-time error when used in a constant expression, the program's error otherwise.
    throw Error(std::string("Unknown setting: ") + std::string(key.substr(0, 80)));
}

} // namespace ardelon
