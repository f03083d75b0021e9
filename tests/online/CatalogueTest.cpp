#include "OnlineTestSupport.h"

#include "common/Error.h"
#include "common/TextCodec.h"
#include "online/Catalogue.h"
#include "online/PoiArchive.h"
#include "online/HttpClient.h"
#include "online/VersionCheck.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ardelon;

TEST(UrlEncode, PassesTheQuerySafeCharactersAndEncodesTheRestInTheCodePage) {
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"2026/01 x", "2026/01+x"},
        {"\xC3\xA4", "%E4"}, // ä in windows-1252
        {"aZ09$-_@.&+!*\"'(),;/#?:", "aZ09$-_@.&+!*\"'(),;/#?:"},
        {"a=b%c~", "a%3Db%25c%7E"},
        {"\xE2\x82\xAC", "%80"}, // the euro sign has a byte in 1252
        {"\t\n", "%09%0A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlEncode(c.text, "windows-1252"), c.encoded) << c.text;
    // Another code page, another byte.
    EXPECT_EQ(urlEncode("\xC3\xA4", "ISO-8859-2"), "%E4");
    EXPECT_EQ(urlEncode("\xC5\xA1", "ISO-8859-2"), "%B9"); // š
}

TEST(QueryValueEncode, AlsoEncodesWhatWouldEndOrSplitTheValue) {
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"2026/01 x", "2026/01+x"},
        {"a&b #1+2", "a%26b+%231%2B2"},
        {"x=y?z", "x%3Dy?z"},
        {"\xC3\xA4", "%E4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(queryValueEncode(c.text, "windows-1252"), c.encoded) << c.text;
}

TEST(EncodeAddress, EncodesWhatMayNotStandInThePathOrQueryAndKeepsTheRest) {
    const struct {
        const char* address;
        const char* wire;
    } cases[] = {
        {"http://h/files/de camp.gpx", "http://h/files/de%20camp.gpx"},
        {"http://h/f/\xC3\xA4\t.gpx", "http://h/f/%C3%A4%09.gpx"},
        {"http://h/a%20b.gpx", "http://h/a%20b.gpx"},      // already encoded
        {"http://h/100%.gpx", "http://h/100%25.gpx"},      // a lone percent sign
        {"http://h/x\\y\"<>.gpx", "http://h/x%5Cy%22%3C%3E.gpx"},
        {"http://h/check.php?filename=a.json&date=2026/01+%E4", "http://h/check.php?filename=a.json&date=2026/01+%E4"},
        {"http://u:p@h:8080/x y?q=a b", "http://u:p@h:8080/x%20y?q=a%20b"},
        {"https://h", "https://h"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeAddress(c.address), c.wire) << c.address;
}

TEST(ParseCatalogue, BuildsTheTreeInDocumentOrderFromTheFirstMember) {
    const std::string doc = R"({"Zeta": {"url": "http://h/", "poitype": "gpx", "compression": true,
        "updated": "today", "categories": [
          {"name": "Zulu", "url": "z/", "child": [{"name": "Leaf", "descr": "d", "gpx": "f.gpx", "url": "l"}],
           "nodes": [{"name": "ignored"}]},
          {"name": "Alpha", "nodes": [{"name": "Bare"}]},
          {"name": "Mike", "child": []}]},
        "Alpha": {}})";
    const std::optional<CatalogueNode> root = parseCatalogue(doc);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text, "Zeta");
    EXPECT_EQ(root->image, ImageCatalogue);
    EXPECT_EQ(root->data->url, "http://h/");
    EXPECT_EQ(root->data->poitype, "gpx");
    EXPECT_EQ(root->data->hint, "today");
    EXPECT_TRUE(root->data->isCompressed);
    ASSERT_EQ(root->children.size(), 3u);
    const CatalogueNode& zulu = root->children[0];
    EXPECT_EQ(zulu.text, "Zulu"); // document order, not sorted
    EXPECT_EQ(root->children[1].text, "Alpha");
    EXPECT_EQ(zulu.image, ImageGroup);
    ASSERT_EQ(zulu.children.size(), 1u); // "child" wins over "nodes"
    const CatalogueNode& leaf = zulu.children[0];
    EXPECT_EQ(leaf.image, ImageLeaf);
    EXPECT_EQ(leaf.data->hint, "d");
    EXPECT_EQ(leaf.data->download, "f.gpx");
    EXPECT_TRUE(isDownloadable(leaf));
    EXPECT_EQ(nodeLink(*root, leaf), "http://h/l");
    EXPECT_EQ(downloadAddress(*root, leaf), "http://h/f.gpx");

    // OK rules: a group with a link, a group without record, a leaf without the member.
    EXPECT_FALSE(isDownloadable(zulu));
    EXPECT_EQ(nodeLink(*root, zulu), "http://h/z/");
    EXPECT_FALSE(root->children[1].data);
    EXPECT_EQ(nodeLink(*root, root->children[1]), "");
    const CatalogueNode& bare = root->children[1].children[0];
    EXPECT_EQ(bare.image, ImageLeaf);
    EXPECT_FALSE(isDownloadable(bare));
    EXPECT_EQ(nodeLink(*root, *root), "http://h/");
    // A group with an empty list has no children but is no leaf with a file either.
    EXPECT_FALSE(isDownloadable(root->children[2]));
}

TEST(ParseCatalogue, RefusesBrokenDocumentsWithAMessageAndNeverCrashes) {
    EXPECT_FALSE(parseCatalogue("{}")); // no first member: no catalogue, no message
    const char* bad[] = {
        "",
        "not json",
        "[1,2]",
        R"({"A": 5})",
        R"({"A": {"poitype": "gpx", "compression": false, "updated": ""}})",
        R"({"A": {"url": "u", "poitype": "gpx", "compression": "yes", "updated": ""}})",
        R"({"A": {"url": 1, "poitype": "gpx", "compression": false, "updated": ""}})",
        R"({"A": {"url": "u", "poitype": "gpx", "compression": false, "updated": "", "categories": {}}})",
        R"({"A": {"url": "u", "poitype": "gpx", "compression": false, "updated": "", "categories": [7]}})",
        R"({"A": {"url": "u", "poitype": "gpx", "compression": false, "updated": "", "categories": [{"url": "x"}]}})",
        R"({"A": {"url": "u", "poitype": "gpx", "compression": false, "updated": "",
                  "categories": [{"name": "n", "gpx": 3}]}})",
    };
    for (const char* doc : bad)
        EXPECT_THROW(parseCatalogue(doc), Error) << doc;

    // Nesting deeper than any catalogue: refused, not a stack overflow.
    std::string deep = R"({"A": {"url": "u", "poitype": "gpx", "compression": false, "updated": "", "categories": )";
    for (int i = 0; i < 5000; ++i)
        deep += R"([{"name": "n", "child": )";
    deep += "[]";
    for (int i = 0; i < 5000; ++i)
        deep += "}]";
    deep += "}}";
    EXPECT_THROW(parseCatalogue(deep), Error);

    // Every cut of a valid document: a catalogue or an Error, nothing else.
    const std::string good = R"({"A": {"url": "u", "poitype": "gpx", "compression": false, "updated": "x",
        "categories": [{"name": "g", "child": [{"name": "l", "gpx": "f"}]}]}})";
    for (size_t n = 0; n < good.size(); ++n) {
        try {
            parseCatalogue(good.substr(0, n));
        } catch (const Error&) {
        }
    }
}

TEST(ParseCatalogue, TheMessageOfABrokenDocumentIsOneLineOfText) {
    // The JSON parser quotes the bytes where it stopped, and those can be anything.
    const std::string docs[] = {"{\"A\": \xFF\xFE}", "{\"A\": tru\xC3" + std::string(300, 'e')};
    for (const std::string& doc : docs) {
        try {
            parseCatalogue(doc);
            ADD_FAILURE() << doc;
        } catch (const Error& e) {
            const std::string what = e.what();
            EXPECT_TRUE(isValidUtf8(what)) << what;
            EXPECT_EQ(what.find_first_of("\r\n"), std::string::npos);
            EXPECT_LT(what.size(), 400u);
            EXPECT_EQ(what.rfind("not a JSON document (", 0), 0u) << what;
        }
    }
}

TEST(SearchTree, FindsTheNextMatchAfterTheSelectionAndWrapsAround) {
    const std::vector<std::string> texts = {"Ardelon", "Speed cameras", "\xC3\x84PFEL", "Fuel", "Camps"};
    EXPECT_EQ(searchTree(texts, std::nullopt, "cam"), 1u);
    EXPECT_EQ(searchTree(texts, 1u, "cam"), 4u);
    EXPECT_EQ(searchTree(texts, 4u, "cam"), 1u);            // wrap-around
    EXPECT_EQ(searchTree(texts, 3u, "speed"), 1u);          // only above the selection
    EXPECT_EQ(searchTree(texts, 2u, "\xC3\xA4pf"), 2u);     // the selected one itself, last
    EXPECT_EQ(searchTree(texts, std::nullopt, "xyz"), std::nullopt);
    EXPECT_EQ(searchTree(texts, std::nullopt, ""), std::nullopt);
    EXPECT_EQ(searchTree({}, std::nullopt, "a"), std::nullopt);
}

TEST(FindNodeByPath, FollowsTheTextsFromTheRootDown) {
    std::vector<CatalogueNode> roots(1);
    roots[0].text = "Cat";
    roots[0].children.resize(2);
    roots[0].children[0].text = "A/B"; // a text with a slash still matches
    roots[0].children[0].children.resize(1);
    roots[0].children[0].children[0].text = "Leaf";
    roots[0].children[1].text = "A";
    const CatalogueNode* root = nullptr;
    EXPECT_EQ(findNodeByPath(roots, "Cat/A/B/Leaf", &root), &roots[0].children[0].children[0]);
    EXPECT_EQ(root, &roots[0]);
    EXPECT_EQ(findNodeByPath(roots, "Cat/A", &root), &roots[0].children[1]);
    EXPECT_EQ(findNodeByPath(roots, "Cat/Nope", &root), nullptr);
    EXPECT_EQ(findNodeByPath(roots, "Ca", &root), nullptr);
}

TEST(CompareVersions, ComparesNumbersAsNumbersAndTheRestAsText) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"6.10", "6.9", 1},  {"6.9", "6.10", -1}, {"6.9", "6.9", 0},   {"6.1", "6.1.0", 0},
        {"6.1.1", "6.1", 1}, {"10", "9", 1},      {"6.p", "6.p", 0},   {"6.q", "6.p", 1},
        {"007", "7", 0},     {"", "0", 0},        {"1.0", "0.99", 1},  {"99999999999999999999", "1", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareVersions(c.a, c.b), c.sign) << c.a << " vs " << c.b;
}

class PoiArchiveTest : public ::testing::Test {
protected:
    TestDir dir;
    std::string out() const { return dir.file("out"); }
    void SetUp() override { std::filesystem::create_directories(out()); }
    std::vector<std::string> filesIn(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            names.push_back(std::filesystem::relative(e.path(), folder).string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(PoiArchiveTest, ExtractsTheFirstLowerCaseGpxEntryUnderItsPlainName) {
    const std::string zip = makeZip(dir, {{"POIS.GPX", "upper"}, {"dir/first.gpx", "one"}, {"second.gpx", "two"}});
    const std::optional<std::string> path = extractGpxFromZip(zip, out());
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, out() + "/first.gpx");
    EXPECT_EQ(readFileBytes(*path), "one");
    EXPECT_EQ(filesIn(out()), std::vector<std::string>{"first.gpx"});

    // Only upper case: the extension test is exact.
    EXPECT_FALSE(extractGpxFromZip(makeZip(dir, {{"POIS.GPX", "x"}, {"a.Gpx", "y"}}), out()));
}

TEST_F(PoiArchiveTest, EntryNamesCannotWriteOutsideTheFolder) {
    for (const std::string& name : {std::string("../../evil.gpx"), std::string("/tmp/evil.gpx"),
                                     std::string("..\\..\\evil.gpx"), std::string("C:evil.gpx")}) {
        const std::optional<std::string> path = extractGpxFromZip(makeZip(dir, {{name, "bad"}}), out());
        ASSERT_TRUE(path) << name;
        EXPECT_EQ(*path, out() + "/evil.gpx") << name;
    }
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"made.zip", "out", "out/evil.gpx"}));
}

TEST_F(PoiArchiveTest, BrokenArchivesAndHugeEntriesFailWithTheirMessage) {
    try {
        extractGpxFromZip("PK\x03\x04 this is no archive", out());
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Invalid zip file: ", 0), 0u) << e.what();
    }
    // A cut archive: its directory is gone.
    const std::string zip = makeZip(dir, {{"a.gpx", std::string(5000, 'x')}});
    EXPECT_THROW(extractGpxFromZip(zip.substr(0, zip.size() / 2), out()), Error);

    // An entry larger than allowed: "Unzip error", and no file (not even half of one) is left.
    ArchiveLimits small;
    small.maxEntryBytes = 100000;
    try {
        extractGpxFromZip(makeZip(dir, {{"big.gpx", std::string(300000, 'a')}}), out(), small);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Unzip error: ", 0), 0u) << e.what();
    }
    EXPECT_TRUE(filesIn(out()).empty());

    // Thousands of entries are fine; more than the limit are refused before any work.
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 3000; ++i)
        many.emplace_back("n" + std::to_string(i) + ".txt", "");
    many.emplace_back("last.gpx", "end");
    const std::string manyZip = makeZip(dir, many);
    EXPECT_EQ(readFileBytes(*extractGpxFromZip(manyZip, out())), "end");
    small.maxEntries = 1000;
    EXPECT_THROW(extractGpxFromZip(manyZip, out(), small), Error);

    // Any bytes: an archive, none, or an Error.
    for (size_t n = 0; n < zip.size(); n += 7) {
        std::string damaged = zip;
        damaged[n] = static_cast<char>(damaged[n] ^ 0x5A);
        try {
            extractGpxFromZip(damaged, out());
        } catch (const Error&) {
        }
    }
}

TEST(PlainFileName, KeepsOnlyTheLastPart) {
    EXPECT_EQ(plainFileName("http://h/dir/file.gpx"), "file.gpx");
    EXPECT_EQ(plainFileName("a\\b.gpx"), "b.gpx");
    EXPECT_EQ(plainFileName("http://h/dir/"), "");
    EXPECT_EQ(plainFileName("http://h/.."), "");
    EXPECT_EQ(plainFileName("."), "");
}
