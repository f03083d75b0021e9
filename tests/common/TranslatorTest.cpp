/*
 * Tests the shared Translator and the text helpers: a successful load of a language's catalogue
 * from the build folder makes tr return its translations, and a failed load leaves tr returning
 * each text as given. fmt fills printf-style placeholders from its arguments. All tests use one
 * singleton, so a load or clear changes what tr returns in later tests.
 */
#include "common/TextFile.h"
#include "common/Translator.h"
#include "TestDir.h"

#include <gtest/gtest.h>

using namespace ardelon;

TEST(Translator, GermanCatalogueAndEnglishFallback) {
    Translator& t = Translator::instance();
    ASSERT_TRUE(t.load(ARDELON_BIN_DIR, "de"));
    EXPECT_EQ(tr("Preferences"), "Einstellungen");
    EXPECT_EQ(tr("A text nobody translated"), "A text nobody translated");
    // A missing catalogue and English leave every text as it is.
    EXPECT_FALSE(t.load(ARDELON_BIN_DIR, "cs"));
    EXPECT_EQ(tr("Preferences"), "Preferences");
    EXPECT_FALSE(t.load(ARDELON_BIN_DIR, "en"));
    EXPECT_EQ(tr("Preferences"), "Preferences");
}

TEST(Translator, BrokenCatalogueMeansEnglish) {
    TestDir dir;
    std::string mo = dir.file("bad.mo");
    // Right magic, tables pointing far outside the file.
    writeFileBytes(mo, std::string("\xde\x12\x04\x95\0\0\0\0\x05\0\0\0\xff\xff\xff\x7f\xff\xff\xff\x7f", 20));
    Translator& t = Translator::instance();
    // Clearing first means the English result below cannot come from the German catalogue loaded
    // by the earlier test.
    t.clear();
    EXPECT_FALSE(t.loadFile(mo));
    EXPECT_EQ(tr("Preferences"), "Preferences");
}

TEST(Fmt, FormatsStringsAndNumbers) {
    EXPECT_EQ(fmt("%s has %d POIs", std::string("Cat"), 5), "Cat has 5 POIs");
    EXPECT_EQ(fmt("plain"), "plain");
}
