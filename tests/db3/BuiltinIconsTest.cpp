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
    env.db.connection().exec("delete from String_BaseAttributes where String_ID in (select Name_String_ID "
                             "from Image_BaseAttributes);"
                             "delete from Image_BaseAttributes; delete from ImageBlob_BaseAttributes; delete "
                             "from Image_ImageBlob_Relation;");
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
        EXPECT_TRUE(env.db.addIconFile(path))
            << name << ": " << ::testing::PrintToString(env.messages("error"));
    }
    std::set<std::string> imported;
    for (const auto& e : env.db.refreshIconList())
        imported.insert(e.iconName);
    for (const std::string& name : builtinIconNames())
        EXPECT_TRUE(imported.count(name)) << name;
}

// The category dialog's offer and its import, over the template (which has icons of its
// own under some of the built-in names).
TEST(BuiltinIcons, OfferedWhereTheFileLacksThemAndImported) {
    Db3Env env;
    fs::copy(fs::path(ARDELON_DB3_TEMPLATE).parent_path() / "icons", env.paths.programDir + "icons");
    env.openCopy();
    const std::vector<IconEntry> own = env.db.categoryIconChoices();
    const std::vector<std::string> offered = env.db.builtinIconChoices(own);
    for (const char* name : {"fuel", "parking", "charging"})
        EXPECT_EQ(std::count(offered.begin(), offered.end(), name), 0) << name;
    ASSERT_EQ(std::count(offered.begin(), offered.end(), "police"), 1);

    const std::optional<int> police = env.db.addBuiltinIcon("police");
    ASSERT_TRUE(police);
    const auto choices = env.db.categoryIconChoices();
    const auto entry = std::find_if(choices.begin(), choices.end(),
                                    [&](const IconEntry& e) { return e.imageId == *police; });
    ASSERT_NE(entry, choices.end());
    EXPECT_EQ(entry->iconName, "police");
    const int category = env.db.editCategory(std::nullopt, std::nullopt, "Police stations", *police);
    EXPECT_EQ(env.scalar("select Icon_ID from Category_BaseAttributes where Category_ID = " +
                         std::to_string(category)),
              *police);

    // A name taken, and a name that is no built-in icon (never a path), are refused with a message.
    EXPECT_FALSE(env.db.addBuiltinIcon("fuel"));
    EXPECT_FALSE(env.db.addBuiltinIcon("../customPOI"));
    EXPECT_EQ(env.messages("error"),
              (std::vector<std::string>{"Icon name 'fuel' already exists!",
                                        "'../customPOI' is not one of the program's icons."}));
}

// Without the pictures beside the program nothing is offered.
TEST(BuiltinIcons, NothingOfferedWithoutThePictures) {
    Db3Env env;
    env.openCopy();
    EXPECT_TRUE(env.db.builtinIconChoices({}).empty());
}
