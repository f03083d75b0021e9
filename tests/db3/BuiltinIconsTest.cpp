#include "Db3TestSupport.h"

#include "common/BuiltinIcons.h"
#include "common/TextFile.h"
#include "db3/PngImage.h"

#include <filesystem>
#include <set>

using namespace ardelon;

namespace fs = std::filesystem;

// The list the program offers is the set of drawings in the sources: an SVG added without
// its name, or a name without its SVG, shows here.
TEST(BuiltinIcons, NamesAreTheDrawings) {
    std::set<std::string> drawn;
    for (const auto& e : fs::directory_iterator(ARDELON_ICON_SOURCES))
        if (e.path().extension() == ".svg")
            drawn.insert(e.path().stem().string());
    const auto& names = builtinIconNames();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), drawn);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST(BuiltinIcons, PathsOnlyForTheirNames) {
    const AppPaths paths = AppPaths::forFolder("/opt/ardelon/");
    EXPECT_EQ(builtinIconPath(paths, "fuel"), "/opt/ardelon/icons/fuel.png");
    for (const char* name : {"", "Fuel", "../fuel", "fuel.png", "icons/fuel", "nosuchicon"})
        EXPECT_EQ(builtinIconPath(paths, name), "") << name;
}

// Every drawing rendered to a picture of the units' icon size with something on it, and
// the icon import takes each one under its own name (into a file without icons: the
// template has its own "fuel" and "parking").
TEST(BuiltinIcons, RenderedAtIconSizeAndImportable) {
    const AppPaths staged = AppPaths::forFolder(fs::path(ARDELON_DB3_TEMPLATE).parent_path().string() + "/");
    Db3Env env;
    env.openCopy();
    env.db.connection().exec(
        "delete from String_BaseAttributes where String_ID in (select Name_String_ID from Image_BaseAttributes);"
        "delete from Image_BaseAttributes; delete from ImageBlob_BaseAttributes; delete from Image_ImageBlob_Relation;");
    env.db.DB3LoadMasterData();
    env.db.DB3Load();
    for (const std::string& name : builtinIconNames()) {
        const std::string path = builtinIconPath(staged, name);
        ASSERT_TRUE(fs::is_regular_file(path)) << path;
        const DecodedPng png = decodePng(readFileBytes(path), path);
        EXPECT_EQ(png.image.width, 34) << name;
        EXPECT_EQ(png.image.height, 39) << name;
        // Drawn, not blank: the sign is opaque in its middle, and there are at least two
        // colours on it (the pictogram on the sign).
        const uint8_t* middle = png.image.at(17, 16);
        EXPECT_EQ(middle[3], 255) << name;
        std::set<uint32_t> colours;
        for (int y = 0; y < 39; ++y)
            for (int x = 0; x < 34; ++x) {
                const uint8_t* p = png.image.at(x, y);
                if (p[3] == 255)
                    colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
            }
        EXPECT_GE(colours.size(), 2u) << name;
        EXPECT_TRUE(env.db.addIconFile(path)) << name << ": " << ::testing::PrintToString(env.messages("error"));
    }
    std::set<std::string> imported;
    for (const auto& e : env.db.refreshIconList())
        imported.insert(e.iconName);
    for (const std::string& name : builtinIconNames())
        EXPECT_TRUE(imported.count(name)) << name;
}
