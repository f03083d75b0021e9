/*
 * Tests the settings layer. encodeFloat80 and decodeFloat80 turn a long double into a 20-digit hex
 * text and back. Settings reads and writes typed values under "Section\\Key" names and writes each
 * change to its file at once. IniFile edits INI bytes in place, keeping untouched lines, line ends
 * and a leading UTF-8 mark. Settings exposes its IniFile through ini(), so the list of sections
 * can be checked after a reload.
 */
#include "common/Error.h"
#include "common/IniFile.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "TestDir.h"

#include <cstring>
#include <vector>
#include <gtest/gtest.h>

using namespace ardelon;

TEST(Float80, KnownEncodingsRoundTripBitIdentical) {
    struct Case {
        long double value;
        const char* hex;
    };
    // Each value is encoded to its fixed text, then decoded and compared over the 10 bytes of the
    // 80-bit format, so any padding in the long double is ignored.
    for (Case c : {Case{9000, "000000000000A08C0C40"}, Case{1, "0000000000000080FF3F"},
                   Case{10, "00000000000000A00240"}, Case{0, "00000000000000000000"},
                   Case{-2.5L, "00000000000000A000C0"}}) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(encodeFloat80(c.value), c.hex);
        auto back = decodeFloat80(encodeFloat80(c.value));
        ASSERT_TRUE(back);
        EXPECT_EQ(std::memcmp(&*back, &c.value, 10), 0);
    }
    // A value with a long binary fraction must survive the round trip exactly.
    long double odd = 0.1L / 3;
    EXPECT_EQ(decodeFloat80(encodeFloat80(odd)).value(), odd);
    // A text that is too short, one with 19 digits, and one with a non-hex digit all give no
    // value.
    EXPECT_FALSE(decodeFloat80("1234"));
    EXPECT_FALSE(decodeFloat80("0000000000000080FF3"));
    EXPECT_FALSE(decodeFloat80("00000000000000X0FF3F"));
}

TEST(Settings, ValueFormats) {
    TestDir dir;
    std::string path = dir.file("a.INI");
    writeFileBytes(path, "[Preferences]\npStartID_Value=1234\nf2=0000000000000080FF3F\n"
                         "b1=yes\nb2=N\nb3=True\nb4=maybe\nbad=12a\nneg=-7\n");
    Settings s(path);
    EXPECT_EQ(s.readFloat("Preferences\\pStartID_Value", 9000), 9000);  // too short: the default
    EXPECT_EQ(s.readFloat("Preferences\\f2", 9000), 1);
    // Booleans accept yes, N and True whatever their case; 'maybe', read with a default of true,
    // reads true.
    EXPECT_TRUE(s.readBool("Preferences\\b1", false));
    EXPECT_FALSE(s.readBool("Preferences\\b2", true));
    EXPECT_TRUE(s.readBool("Preferences\\b3", false));
    EXPECT_TRUE(s.readBool("Preferences\\b4", true));
    EXPECT_EQ(s.readInteger("Preferences\\neg", 0), -7);
    EXPECT_EQ(s.readInteger("Preferences\\missing", 42), 42);
    // A value that is not a number raises Error instead of returning the default, and the message
    // names the key.
    try {
        s.readInteger("Preferences\\bad", 0);
        FAIL() << "no error for a non-numeric integer";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Preferences\\bad"), std::string::npos);
    }
}

TEST(Settings, WritesThroughAtOnce) {
    TestDir dir;
    std::string path = dir.file("b.INI");
    Settings s(path);
    s.writeBool("TMForm\\TV_Width", true);
    s.writeFloat("Preferences\\pStartID_Value", 9000);
    s.writeInteger("Preferences\\pEncASC_ItemIndex", 2);
    // Sections and keys appear in the order they were first set, with LF line ends; booleans are
    // written as TRUE and floats in the hex form.
    EXPECT_EQ(readFileBytes(path),
              "[TMForm]\nTV_Width=TRUE\n[Preferences]\npStartID_Value=000000000000A08C0C40\npEncASC_ItemIndex=2\n");
    Settings again(path);
    EXPECT_EQ(again.readFloat("Preferences\\pStartID_Value", 0), 9000);
}

TEST(IniFile, EditsKeepUntouchedBytes) {
    IniFile ini({}, "\r\n");
    const std::string original = "; comment\r\n[common]\r\nvendor = \"VW\"\r\n  Size = \"1\"\r\n\r\n"
                                 "[Other]\r\nA=1\r\n";
    ini.loadFromBytes(original);
    // Names without regard to case and blanks; values as they stand after '='.
    EXPECT_EQ(ini.readString(" COMMON ", "size"), " \"1\"");
    ini.writeString("Common", "SIZE", " \"2\"");         // replaced in place
    ini.writeString("common", "New", " \"x\"");          // after the last entry, before the blank line
    ini.writeString("Fresh", "K", "v");                  // a new section at the end
    EXPECT_TRUE(ini.deleteKey("other", "a"));
    EXPECT_FALSE(ini.deleteKey("other", "a"));
    // Added lines end in CR LF like the rest. The replaced key takes the spelling and layout of
    // the write, losing its leading blanks, while the comment and untouched lines stay byte for
    // byte. Deleting A leaves the Other section empty.
    EXPECT_EQ(ini.toBytes(), "; comment\r\n[common]\r\nvendor = \"VW\"\r\nSIZE= \"2\"\r\nNew= \"x\"\r\n\r\n"
                             "[Other]\r\n[Fresh]\r\nK=v\r\n");
    // With true the name is written as given, trailing blank included, so the line reads
    // 'MetafileChecksum = "ab"'; reading still finds it with blanks and case ignored.
    ini.writeString("Fresh", "MetafileChecksum ", " \"ab\"", true);
    EXPECT_EQ(ini.readString("fresh", "metafilechecksum"), " \"ab\"");
    EXPECT_NE(ini.toBytes().find("MetafileChecksum = \"ab\""), std::string::npos);
}

TEST(IniFile, LastLineWithoutLineEnd) {
    IniFile ini;
    // The last line has no line end, so one is added before the new key to keep the two apart; the
    // default line end is LF.
    ini.loadFromBytes("[s]\na=1");
    ini.writeString("s", "b", "2");
    EXPECT_EQ(ini.toBytes(), "[s]\na=1\nb=2\n");
}

TEST(IniFile, Utf8ByteOrderMarkIsNoPartOfTheFirstSection) {
    TestDir dir;
    std::string path = dir.file("bom.INI");
    // The file starts with the UTF-8 byte order mark, directly before the first section header.
    writeFileBytes(path, "\xEF\xBB\xBF[Preferences]\r\nRadioGroupLang_ItemIndex=1\r\n");
    Settings s(path);
    EXPECT_EQ(s.readInteger("Preferences\\RadioGroupLang_ItemIndex", 0), 1);
    s.writeInteger("Preferences\\RadioGroupLang_ItemIndex", 2);
    s.writeString("Preferences\\editProxyServer_Text", "proxy");
    // One section, the mark kept where it was.
    EXPECT_EQ(readFileBytes(path), "\xEF\xBB\xBF[Preferences]\r\nRadioGroupLang_ItemIndex=2\r\n"
                                   "editProxyServer_Text=proxy\r\n");
}

TEST(Settings, TextsWithLineBreaksReadBackAndInjectNothing) {
    TestDir dir;
    std::string path = dir.file("c.INI");
    Settings s(path);
    // Written raw, the line breaks in this text would start a section header and a key of their
    // own. The percent signs and the trailing CR check that whatever form Settings stores reads
    // back unchanged.
    const std::string crafted = "/tmp/a\n[Preferences]\neditProxyServer_Text=evil:8080\r\nb.db3";
    const std::string texts[] = {crafted, "ends with\n", "%%looks escaped", "%%", "100%\r", "plain 100%"};
    for (const std::string& t : texts) {
        s.writeString("TMForm\\JvFilenameEditDB3_Text", t);
        Settings again(path);
        EXPECT_EQ(again.readString("TMForm\\JvFilenameEditDB3_Text"), t);
        // After each reload the key inside the text must not exist, and TMForm must stay the only
        // section.
        EXPECT_FALSE(again.has("Preferences\\editProxyServer_Text"));
        EXPECT_EQ(again.ini().sections(), std::vector<std::string>{"TMForm"});
    }
    // A text without line break is written as it is.
    EXPECT_EQ(readFileBytes(path), "[TMForm]\nJvFilenameEditDB3_Text=plain 100%\n");
    IniFile ini;
    // IniFile itself rejects a line break in a value or in a section name with Error, whereas
    // Settings stores such texts.
    EXPECT_THROW(ini.writeString("s", "k", "a\nb"), Error);
    EXPECT_THROW(ini.writeString("s\n[x]", "k", "v"), Error);
}
