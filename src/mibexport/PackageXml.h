#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ardelon {

// One exported category as the MIB2 High description files list it.
struct PackageCategory {
    int q = 0;            // the category's position in the export, from 0
    std::string name;     // UTF-8, as stored
    bool warnable = false; // alert distance above 0
};

// The text of bitmaps.xml, categories.pc and strings_de-DE.xml: lines joined with LF,
// ending with LF. Names are escaped for XML, so "&", "<" and quotes keep the files
// well-formed.
std::string bitmapsXml(const std::vector<PackageCategory>& categories);
std::string categoriesPc(const std::vector<PackageCategory>& categories);
std::string stringsXml(const std::vector<PackageCategory>& categories);

// "&", "<", ">", and both quotes as entities; control characters XML cannot carry
// (anything below 0x20 but tab and line feed) become blanks.
std::string xmlEscape(std::string_view text);

} // namespace ardelon
