/*
 * Checks the icon-name helpers and the closing rules of the new-category form. makeIconName maps a
 * category name to an upper-case icon name, as the cases show, and never yields a path separator
 * or a dot. isPlainIconName and hasControlCharacter judge typed names. newCategoryFormRefusal
 * returns "" when the form may close and a message otherwise.
 */
#include "mapdisc/IconName.h"
#include "common/TextCodec.h"
#include "mapdisc/NewCategoryForm.h"

#include <gtest/gtest.h>

using namespace ardelon;
using namespace ardelon::mapdisc;

TEST(MakeIconName, Examples) {
    struct Case {
        const char* name;
        const char* icon;
    } cases[] = {
        {"Café Müller (Nord)", "CAFE_MULLER__NORD"},
        {"  .Shell/Esso;  ", "SHELL_ESSO"},
        {"Straße €uro ©", "STRA@E_@URO_@"},
        {"Łódź – Żabka", "LODZ___ZABKA"},
        {"Šťávy Ďábla", "STAVY_DABLA"},
        {"5×µ ÷ ±1‰", "5XM___+1%"},
        {"„Quote“ ‹a› …", "\"QUOTE\"_<A>__"},
        {"Señor\tTab", "SEñOR_TAB"},
        {"a\u00A0b", "A_B"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(makeIconName(c.name), c.icon) << c.name;
}

TEST(MakeIconName, NeverProposesAPathOrADotRun) {
    // Signs that used to fold into "/" and "." must not make a name leave the icon folder.
    const char* names[] = {
        "÷÷÷÷÷÷ESCAPE", "……÷……÷ESCAPE", "•·…", "a\u2028b\u2029c", "x\x7Fy\xC2\x85z", "..\\..\\WIN", "\t../\r\n",
    };
    for (const char* name : names) {
        const std::string icon = makeIconName(name);
        // No result may contain "/", "\\" or ".", and any non-empty result must pass
        // isPlainIconName.
        EXPECT_EQ(icon.find_first_of("/\\."), std::string::npos) << name << " -> " << icon;
        EXPECT_TRUE(icon.empty() || isPlainIconName(icon)) << name << " -> " << icon;
    }
    // Each of the six signs becomes one "_".
    EXPECT_EQ(makeIconName("……÷……÷ESCAPE"), "______ESCAPE");
}

TEST(IconNameChecks, TypedNamesAndCategoryNames) {
    struct Case {
        const char* text;
        bool plainIcon;
        bool controls;
    } cases[] = {
        {"CAFE_MULLER", true, false},
        {"Ünïcode-1+2", true, false},
        {"A.B", true, false},
        {"../../../../PWNED", false, false},
        {"ICONS/X", false, false},
        {"..\\X", false, false},
        {"a..b", false, false},
        {".hidden", false, false},
        {"..", false, false},
        {"", false, false},
        {"A\nB", false, true},
        {"A\rB", false, true},
        {"A\tB", false, true},
        {"A\x7F", false, true},
        {"A\xC2\x85", false, true},   // NEL
        {"A\u2028B", false, true}, // line separator
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isPlainIconName(c.text), c.plainIcon) << c.text;
        EXPECT_EQ(hasControlCharacter(c.text), c.controls) << c.text;
    }
}

TEST(MakeIconName, KeepsThirtyTwoCharacters) {
    std::string forty = "Abcdefghij Klmnopqrst Uvwxyzabcd Éfghijk";
    ASSERT_EQ(utf8Length(forty), 40u);
    std::string icon = makeIconName(forty);
    EXPECT_EQ(utf8Length(icon), 32u);
    // The first 32 characters are 10 letters, a blank, 10 letters, a blank and 10 letters, with
    // the blanks as "_".
    EXPECT_EQ(icon, "ABCDEFGHIJ_KLMNOPQRST_UVWXYZABCD");
    // Characters, not bytes: a name of accented letters that stay keeps 32 of them.
    EXPECT_EQ(utf8Length(makeIconName("ñññññññññññññññññññññññññññññññññññññññ")), 32u);
}

TEST(NewCategoryForm, CloseRules) {
    // idFree and iconFromFile are not set here, yet setting either to false makes the form fail
    // below, so both default to true.
    NewCategoryForm ok;
    ok.name = "Fuel";
    ok.iconName = "FUEL";
    ok.pictureLoaded = true;
    ok.poiFile = "/data/fuel.asc";
    ok.poiLines = 3;
    ok.existingIconNames = {"PARKING", "HOTEL"};
    EXPECT_EQ(newCategoryFormRefusal(ok), "");

    // Copies the valid form, applies one change and returns the refusal text.
    auto refused = [&](auto change) {
        NewCategoryForm f = ok;
        change(f);
        return newCategoryFormRefusal(f);
    };
    const std::string fill = "Fill all required values!";
    EXPECT_EQ(refused([](auto& f) { f.idFree = false; }), fill);
    EXPECT_EQ(refused([](auto& f) { f.name.clear(); }), fill);
    EXPECT_EQ(refused([](auto& f) { f.pictureLoaded = false; }), fill);
    EXPECT_EQ(refused([](auto& f) { f.iconName = "   "; }), fill);
    EXPECT_EQ(refused([](auto& f) { f.poiLines = 0; }), fill);
    EXPECT_EQ(refused([](auto& f) { f.poiFile.clear(); }), fill);
    EXPECT_EQ(refused([](auto& f) { f.iconFromFile = false; }), fill); // nothing selected
    // The name is trimmed before it is compared with the existing names and quoted.
    EXPECT_EQ(refused([](auto& f) { f.iconName = " HOTEL "; }), "Icon name 'HOTEL' already exist, select another name!");
    // A name is one line; an icon name is a plain file name, typed or chosen.
    const std::string oneLine = "A category name cannot contain a line break or another control character.";
    // The embedded line break would start a second category line, so the name is refused.
    EXPECT_EQ(refused([](auto& f) { f.name = "Fuel\nTPD-CAT 5555 N evil"; }), oneLine);
    EXPECT_EQ(refused([](auto& f) { f.name = "Fuel\r"; }), oneLine);
    EXPECT_EQ(refused([](auto& f) { f.name = "Fu\x1B" "el"; }), oneLine);
    EXPECT_EQ(refused([](auto& f) { f.iconName = "../../../../PWNED"; }),
              "Icon name '../../../../PWNED' is not a plain file name (no /, \\, \"..\", leading dot or control "
              "character).");
    EXPECT_NE(refused([](auto& f) { f.iconName = "A\nB"; }), "");
    EXPECT_NE(refused([](auto& f) {
                  f.iconFromFile = false;
                  f.existingIcon = "../FUEL";
              }),
              "");
    // A group category needs no POI data; an existing icon may be one of the list.
    EXPECT_EQ(refused([](auto& f) {
                  f.groupCategory = true;
                  f.poiFile.clear();
                  f.poiLines = 0;
              }),
              "");
    // Picking an existing icon from the list may reuse a listed name, which a typed icon name may
    // not.
    EXPECT_EQ(refused([](auto& f) {
                  f.iconFromFile = false;
                  f.existingIcon = "HOTEL";
                  f.iconName = "HOTEL";
              }),
              "");
}
