#include "mapdisc/IconName.h"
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
        {"5×µ ÷ ±1‰", "5XM_/_+1%"},
        {"„Quote“ ‹a› …", "\"QUOTE\"_<A>_."},
        {"Señor\tTab", "SEñOR_TAB"},
        {"a\u00A0b", "A_B"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(makeIconName(c.name), c.icon) << c.name;
}

TEST(MakeIconName, KeepsThirtyTwoCharacters) {
    std::string forty = "Abcdefghij Klmnopqrst Uvwxyzabcd Éfghijk";
    ASSERT_EQ(utf8Length(forty), 40u);
    std::string icon = makeIconName(forty);
    EXPECT_EQ(utf8Length(icon), 32u);
    EXPECT_EQ(icon, "ABCDEFGHIJ_KLMNOPQRST_UVWXYZABCD");
    // Characters, not bytes: a name of accented letters that stay keeps 32 of them.
    EXPECT_EQ(utf8Length(makeIconName("ñññññññññññññññññññññññññññññññññññññññ")), 32u);
}

TEST(NewCategoryForm, CloseRules) {
    NewCategoryForm ok;
    ok.name = "Fuel";
    ok.iconName = "FUEL";
    ok.pictureLoaded = true;
    ok.poiFile = "/data/fuel.asc";
    ok.poiLines = 3;
    ok.existingIconNames = {"PARKING", "HOTEL"};
    EXPECT_EQ(newCategoryFormRefusal(ok), "");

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
    EXPECT_EQ(refused([](auto& f) { f.iconName = " HOTEL "; }), "Icon name 'HOTEL' already exist, select another name!");
    // A group category needs no POI data; an existing icon may be one of the list.
    EXPECT_EQ(refused([](auto& f) {
                  f.groupCategory = true;
                  f.poiFile.clear();
                  f.poiLines = 0;
              }),
              "");
    EXPECT_EQ(refused([](auto& f) {
                  f.iconFromFile = false;
                  f.existingIcon = "HOTEL";
                  f.iconName = "HOTEL";
              }),
              "");
}
