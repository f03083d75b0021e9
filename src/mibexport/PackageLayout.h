#pragma once

#include <string>

// Where the personal-POI package keeps its files. Paths are relative to the package base
// (the drive root followed by "PersonalPOI"), with '/' as separator.
namespace ardelon::package {

inline constexpr const char* kBase = "PersonalPOI";
// The folder beside the program that holds the package template.
inline constexpr const char* kTemplateFolder = "discover";

inline constexpr const char* kDeMeta = "MIB2DE/metainfo2.txt";
inline constexpr const char* kHighMeta = "MIB2HIGH/metainfo2.txt";
inline constexpr const char* kHighRoot = "MIB2HIGH";
inline constexpr const char* kHighPackage = "MIB2HIGH/PersonalPOI/Package/0/default";
inline constexpr const char* kHighDb = "MIB2HIGH/PersonalPOI/Package/0/default/poidata.db";
inline constexpr const char* kHighBitmaps = "MIB2HIGH/PersonalPOI/Package/0/default/bitmaps";
inline constexpr const char* kHighUpdate = "MIB2HIGH/PersonalPOI/InfoFile/0/default/Update.txt";

inline constexpr const char* kTsdMeta = "MIB2TSD/metainfo2.txt";
inline constexpr const char* kTsdPackage = "MIB2TSD/personalpoi/ppoidb/1/default";
inline constexpr const char* kTsdDb = "MIB2TSD/personalpoi/ppoidb/1/default/poidata.db3";
inline constexpr const char* kTsdIcons = "MIB2TSD/personalpoi/ppoidb/1/default/icon";
inline constexpr const char* kTsdUpdate = "MIB2TSD/personalpoi/InfoFile/1/default/Update.txt";

// The metainfo2.txt sections the export fills.
inline constexpr const char* kHighDirSection = "PersonalPOI\\Package\\0\\default\\Dir";
inline constexpr const char* kHighFileSection = "PersonalPOI\\InfoFile\\0\\default\\File";
inline constexpr const char* kTsdDirSection = "personalpoi\\ppoidb\\1\\default\\Dir";
inline constexpr const char* kTsdFileSection = "personalpoi\\InfoFile\\1\\default\\File";

inline constexpr const char* kHashes = "hashes.txt";
inline constexpr const char* kBitmapsXml = "bitmaps.xml";
inline constexpr const char* kCategoriesPc = "categories.pc";
inline constexpr const char* kStringsXml = "strings_de-DE.xml";
inline constexpr const char* kVersionsXml = "versions.xml";
inline constexpr const char* kLangMapXml = "lang_map.xml";

// "%.3d_image.png": 000_image.png, 001_image.png, ... 1000_image.png.
std::string iconFileName(int q);

} // namespace ardelon::package
