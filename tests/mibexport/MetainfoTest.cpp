/*
 * Tests for updateMetainfo on a CRLF template whose Dir section has empty FileSize and CheckSum
 * entries. The expected text shows the rules. Each value is written as "Key= \"value\"". The Dir
 * entries are filled in place, and the File section gains its entries after FileName. A metafile
 * checksum line is inserted right after the [common] entries. Its value is the SHA-1 hex of the
 * file text without that line, which parseMetainfo must read back the same way. Running the update
 * again must reproduce the file exactly.
 */
#include "TestDir.h"
#include "common/TextFile.h"
#include "mibexport/Digest.h"
#include "mibexport/Metainfo.h"
#include "mibexport/PackageVerify.h"

#include <gtest/gtest.h>

using namespace ardelon;

namespace {

const char* kTemplate = "[common]\r\n"
                        "vendor = \"Ardelon\"\r\n"
                        "\r\n"
                        "[PersonalPOI\\Package\\0\\default\\Dir]\r\n"
                        "FileSize = \"\"\r\n"
                        "CheckSum = \"\"\r\n"
                        "\r\n"
                        "[PersonalPOI\\InfoFile\\0\\default\\File]\r\n"
                        "FileName = \"Update.txt\"\r\n";

MetainfoValues values() {
    MetainfoValues v;
    v.dirSection = "PersonalPOI\\Package\\0\\default\\Dir";
    v.dirSize = 1234;
    v.dirCheckSum = "0123456789abcdef0123456789abcdef01234567";
    v.fileSection = "PersonalPOI\\InfoFile\\0\\default\\File";
    v.fileSize = 56;
    v.fileCheckSum = "";
    // The key ends in a space, which gives the line "MetafileChecksum = ".
    v.checksumKey = "MetafileChecksum ";
    return v;
}

} // namespace

TEST(Metainfo, WritesEntriesAndItsOwnChecksum) {
    TestDir dir;
    const std::string path = dir.file("metainfo2.txt");
    writeFileBytes(path, kTemplate);
    updateMetainfo(path, values());
    const std::string text = readFileBytes(path);

    const std::string head = "[common]\r\n"
                             "vendor = \"Ardelon\"\r\n";
    const std::string rest = "\r\n"
                             "[PersonalPOI\\Package\\0\\default\\Dir]\r\n"
                             "FileSize= \"1234\"\r\n"
                             "CheckSum= \"0123456789abcdef0123456789abcdef01234567\"\r\n"
                             "\r\n"
                             "[PersonalPOI\\InfoFile\\0\\default\\File]\r\n"
                             "FileName = \"Update.txt\"\r\n"
                             "FileSize= \"56\"\r\n"
                             "CheckSum= \"\"\r\n";
    // The digest covers head plus rest, which is the whole file minus the checksum line itself,
    // and the line sits before the blank line that ends [common].
    const std::string expected = head + "MetafileChecksum = \"" + sha1Hex(head + rest) + "\"\r\n" + rest;
    EXPECT_EQ(text, expected);

    // The checker reads it the same way.
    const ParsedMetainfo parsed = parseMetainfo(text);
    ASSERT_TRUE(parsed.metafileChecksum);
    EXPECT_EQ(*parsed.metafileChecksum, parsed.expectedMetafileChecksum);
}

TEST(Metainfo, RunningTwiceGivesTheSameFile) {
    TestDir dir;
    const std::string path = dir.file("metainfo2.txt");
    writeFileBytes(path, kTemplate);
    MetainfoValues v = values();
    // Without the trailing space, the test expects the same "MetafileChecksum = " line to be
    // written.
    v.checksumKey = "MetafileChecksum"; // the MIB2TSD spelling gives the same line
    updateMetainfo(path, v);
    const std::string once = readFileBytes(path);
    // The second run must replace the existing checksum line and entries rather than add to them,
    // so the bytes stay identical.
    updateMetainfo(path, v);
    EXPECT_EQ(readFileBytes(path), once);
    EXPECT_NE(once.find("\r\nMetafileChecksum = \""), std::string::npos);
}
