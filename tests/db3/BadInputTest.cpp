// Hostile and broken input through the command line, one table: every case ends with
// exit code 1 and one error line on standard error, and no file that was there before
// changes (the database, its batch list, the input itself).
#include "CliRunner.h"
#include "TestDir.h"
#include "common/TextFile.h"
#include "db3/Sqlite.h"

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kGpxHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"t\">\n";
const std::string kGoodGpx = kGpxHead + "<wpt lat=\"48.1\" lon=\"11.5\"><name>Cafe</name></wpt>\n"
                                        "<wpt lat=\"48.2\" lon=\"11.6\"><name>Bar</name></wpt>\n</gpx>\n";
const std::string kGoodKml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark><name>A</name>"
                             "<Point><coordinates>11.5,48.1,0</coordinates></Point></Placemark></Document></kml>\n";

// Entity a is 36 characters and each of b to j holds ten references to the one before, so the &j;
// in the name would expand to 36 × 10^9 characters.
std::string entityBomb() {
    std::string s = "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [\n<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n";
    for (int i = 1; i < 10; ++i) {
        s += "<!ENTITY " + std::string(1, static_cast<char>('a' + i)) + " \"";
        for (int k = 0; k < 10; ++k)
            s += "&" + std::string(1, static_cast<char>('a' + i - 1)) + ";";
        s += "\">\n";
    }
    return s + "]>\n<gpx><wpt lat=\"1\" lon=\"2\"><name>&j;</name></wpt></gpx>\n";
}

// Every regular file under `root` with its bytes and permission bits.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().extension() == ".log")
            continue;
        const auto perms = static_cast<int>(fs::status(e.path()).permissions());
        files[e.path().string()] = std::to_string(perms) + ":" + ardelon::readFileBytes(e.path().string());
    }
    return files;
}

struct BadCase {
    const char* name;
    // Writes the input and returns the command's arguments; "DB" stands for good.db3.
    std::function<std::vector<std::string>(const TestDir&)> setUp;
    const char* message; // a regular expression the error line must match
    bool permissionsBind = false; // root's power to override file permissions is dropped for the run
};

// The import goes into good.db3 through the "DB" placeholder, so any write the failed import
// leaves behind shows in the snapshot.
std::vector<std::string> importOf(const TestDir& dir, const std::string& name, const std::string& bytes) {
    ardelon::writeFileBytes(dir.file(name), bytes);
    return {"db", "import", "DB", "--category", "1", dir.file(name)};
}

// Reading with --json touches no database, so only the input file and the error line are checked.
std::vector<std::string> readOf(const TestDir& dir, const std::string& name, const std::string& bytes) {
    ardelon::writeFileBytes(dir.file(name), bytes);
    return {"poi", "read", dir.file(name), "--json"};
}

const BadCase kCases[] = {
    {"not a database",
     [](const TestDir& d) {
         // Four kilobytes of text with no SQLite header, under a database's name.
         ardelon::writeFileBytes(d.file("text.db3"), std::string(4096, 'x'));
         return std::vector<std::string>{"db", "import", d.file("text.db3"), "--category", "1", d.file("ok.gpx")};
     },
     "not a database"},
    {"a SQLite file of another schema",
     [](const TestDir& d) {
         // A real SQLite file whose only table is t, so the import fails at its first query
         // against the program's own tables.
         ardelon::sqlite::Database db;
         db.create(d.file("other.db3"));
         db.exec("create table t(x); insert into t values (1);");
         return std::vector<std::string>{"db", "import", d.file("other.db3"), "--category", "1", d.file("ok.gpx")};
     },
     "no such table"},
    {"a read-only database",
     [](const TestDir& d) {
         fs::create_directories(d.file("ro"));
         // The file allows only reading while its folder allows everything, so only the file
         // itself stands in the way of the import.
         fs::copy_file(d.file("good.db3"), d.file("ro/ro.db3"));
         fs::permissions(d.file("ro/ro.db3"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         fs::permissions(d.file("ro"), fs::perms::all);
         return std::vector<std::string>{"db", "import", d.file("ro/ro.db3"), "--category", "1", d.file("ok.gpx")};
     },
     "readonly|read-only", true},
    {"a database in a read-only folder",
     [](const TestDir& d) {
         // The reverse of the case above: the database allows writing but its folder lacks the
         // write bit, so creating any file beside the database fails.
         fs::create_directories(d.file("rofolder"));
         fs::copy_file(d.file("good.db3"), d.file("rofolder/db.db3"));
         fs::permissions(d.file("rofolder/db.db3"), fs::perms::all);
         fs::permissions(d.file("rofolder"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                                 fs::perms::group_exec | fs::perms::others_read |
                                                 fs::perms::others_exec);
         return std::vector<std::string>{"db", "import", d.file("rofolder/db.db3"), "--category", "1",
                                         d.file("ok.gpx")};
     },
     "folder|directory|unable to open", true},
    {"a truncated GPX file",
     [](const TestDir& d) { return importOf(d, "cut.gpx", kGoodGpx.substr(0, kGoodGpx.size() / 2)); }, "cut.gpx|XML"},
    {"a truncated KML file",
     [](const TestDir& d) { return importOf(d, "cut.kml", kGoodKml.substr(0, kGoodKml.size() - 30)); }, "XML|kml"},
    {"a GPX file of garbage",
     [](const TestDir& d) {
         // The same bytes every run; the multiplier is odd, so every 256 consecutive values of i
         // give each byte value once, NULs and control bytes included. The pattern "." accepts any
         // error text.
         std::string g;
         for (int i = 0; i < 5000; ++i)
             g += static_cast<char>((i * 7919 + 13) % 256);
         return importOf(d, "garbage.gpx", g);
     },
     "."},
    {"a KML file of garbage", [](const TestDir& d) { return readOf(d, "garbage.kml", "<kml><<<>>>&&&\x01\x02"); },
     "."},
    {"a GPX file with NUL bytes in its markup",
     [](const TestDir& d) {
         // The size taken from sizeof keeps the NUL inside the markup and drops only the
         // terminator; building the string from the pointer alone would stop at that NUL.
         static constexpr char markup[] = "<wpt lat=\"1\"\0 lon=\"2\"><name>x</name></wpt></gpx>";
         return importOf(d, "nul.gpx", kGpxHead + std::string(markup, sizeof markup - 1));
     },
     "."},
    {"an ASC file with a field longer than 64 KiB",
     [](const TestDir& d) {
         return importOf(d, "long.asc", "11.5, 48.1, \"ok\"\r\n11.6, 48.2, \"" + std::string(70000, 'n') + "\"\r\n");
     },
     "^error: Line 2: a text field is longer than 64 KiB"},
    {"a GPX file with a name longer than 64 KiB",
     [](const TestDir& d) {
         return readOf(d, "long.gpx", kGpxHead + "<wpt lat=\"1\" lon=\"2\">\n<name>" + std::string(70000, 'n') +
                                          "</name></wpt></gpx>\n");
     },
     "Line 4: a text field is longer than 64 KiB"},
    {"a KML file with a name longer than 64 KiB",
     [](const TestDir& d) {
         std::string kml = kGoodKml;
         kml.replace(kml.find("<name>A</name>"), 14, "<name>" + std::string(70000, 'k') + "</name>");
         return readOf(d, "long.kml", kml);
     },
     "Line 2: a text field is longer than 64 KiB"},
    {"an OV2 record with a name longer than 64 KiB",
     [](const TestDir& d) {
         // The record has one byte set to 2, a four-byte size and eight zero bytes (13 bytes),
         // then the name and its NUL (70001 bytes). 13 + 70001 = 70014 = 0x1117E is written least
         // significant byte first: 7E 11 01 00.
         std::string ov2(1 + 4 + 8, '\0');
         const std::uint32_t size = 13 + 70001;
         ov2[0] = 2;
         for (int k = 0; k < 4; ++k)
             ov2[1 + k] = static_cast<char>((size >> (8 * k)) & 0xFF);
         ov2 += std::string(70000, 'o') + '\0';
         return importOf(d, "long.ov2", ov2);
     },
     "record at byte 0 has a name longer than 64 KiB"},
    {"a link to /dev/zero named .asc",
     [](const TestDir& d) {
         // Reading /dev/zero never ends, so the link has to be refused by the kind of file it
         // points to, not by what it contains.
         fs::create_symlink("/dev/zero", d.file("zero.asc"));
         return std::vector<std::string>{"db", "import", "DB", "--category", "1", d.file("zero.asc")};
     },
     "is not a regular file"},
    {"a FIFO named .gpx",
     [](const TestDir& d) {
         ::mkfifo(d.file("fifo.gpx").c_str(), 0644);
         // A FIFO with no writer would block any read, so it too has to be refused by its type
         // before it is read.
         return std::vector<std::string>{"poi", "read", d.file("fifo.gpx")};
     },
     "is not a regular file"},
};

class BadInput : public ::testing::TestWithParam<BadCase> {};

// Every case starts from a filled good.db3 and a valid ok.gpx, so a broken input cannot pass just
// because nothing usable was there to change.
TEST_P(BadInput, OneErrorLineExitOneNothingChanged) {
    const BadCase& c = GetParam();
    TestDir dir;
    ASSERT_EQ(cli(dir, {"db", "new", "good", "--dir", dir.path()}).code, 0);
    ardelon::writeFileBytes(dir.file("ok.gpx"), kGoodGpx);
    ASSERT_EQ(cli(dir, {"db", "import", dir.file("good.db3"), "--category", "1", dir.file("ok.gpx")}).code, 0);
    // The placeholder is replaced after setUp, so the path of this test's own folder is filled in.
    std::vector<std::string> args = c.setUp(dir);
    for (auto& a : args)
        if (a == "DB")
            a = dir.file("good.db3");
    // The snapshot is taken after setUp, so only what the failing run itself does can make it
    // differ.
    const auto before = snapshot(dir.path());

    // Standard error goes to err.log on its own; both logs end in .log and stay out of the
    // snapshots.
    Cli run(dir.file("cli.INI"), dir.file("out.log"), args, c.permissionsBind, dir.file("err.log"));
    EXPECT_EQ(run.wait(), 1);
    const std::string err = ardelon::readFileBytes(dir.file("err.log"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // rfind from position 0 returns 0 only when err begins with "error: ".
    EXPECT_EQ(err.rfind("error: ", 0), 0u) << err;
    // Keeps the line short, so it cannot echo a 70000-character field back.
    EXPECT_LE(err.size(), 400u) << err;
    EXPECT_TRUE(std::regex_search(err, std::regex(c.message, std::regex::icase))) << err;
    EXPECT_EQ(snapshot(dir.path()), before);
}

// Parameter names may hold only letters, digits and underscores; every other character becomes
// '_', so "a FIFO named .gpx" becomes a_FIFO_named__gpx.
INSTANTIATE_TEST_SUITE_P(Cli, BadInput, ::testing::ValuesIn(kCases), [](const auto& testCase) {
    std::string n;
    for (const char* p = testCase.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
});

// Entities are never expanded and never fetched: a "billion laughs" file and a file whose
// entity names a local file read as plain text, quickly and without the file's content.
TEST(HostileXml, EntitiesAreNeitherExpandedNorRead) {
    TestDir dir;
    ardelon::writeFileBytes(dir.file("secret.txt"), "top secret content");
    ardelon::writeFileBytes(dir.file("bomb.gpx"), entityBomb());
    // The entity points to secret.txt in this test's folder, so a parser that fetched it would put
    // "top secret content" into the output.
    ardelon::writeFileBytes(dir.file("xxe.gpx"), "<?xml version=\"1.0\"?>\n<!DOCTYPE gpx [<!ENTITY x SYSTEM \"file://" +
                                                     dir.file("secret.txt") +
                                                     "\">]>\n<gpx><wpt lat=\"1\" lon=\"2\"><name>&x;</name></wpt></gpx>\n");
    for (const char* file : {"bomb.gpx", "xxe.gpx"}) {
        SCOPED_TRACE(file);
        const CliResult r = cli(dir, {"poi", "read", dir.file(file), "--json"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out.find("top secret"), std::string::npos);
        // A single expansion of a gives only 36 characters, so a run of 80 means some entity built
        // on a was expanded.
        EXPECT_EQ(r.out.find("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), std::string::npos);
        // The bomb fully expanded would be gigabytes; under 2000 bytes means the name held the
        // entity as plain text or was left out.
        EXPECT_LT(r.out.size(), 2000u);
    }
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ under the address sanitizer, and Clang reports it through
// __has_feature.
#define ARDELON_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARDELON_ASAN 1
#endif
#endif

namespace {

// The largest resident size any child of this test reached, in MB.
double childrenPeakMb() {
    // RUSAGE_CHILDREN covers only children that have ended and been waited for, and gives the
    // largest single peak, not a sum. ru_maxrss is in kilobytes on Linux, so dividing by 1024
    // gives MB.
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

// Reading and importing hand records on one by one and give the file's pages back as they
// go: a large file costs a few megabytes, not a multiple of its size.
TEST(LargeFile, ReadingAndImportingStayFarBelowTheFileSize) {
#ifdef ARDELON_ASAN
    GTEST_SKIP() << "the address sanitizer's own memory would swamp the figure";
#endif
    TestDir dir;
    const std::string gpx = dir.file("large.gpx");
    {
        // Written in pieces, so this process stays small (a child starts from its size).
        std::FILE* f = std::fopen(gpx.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(kGpxHead.c_str(), f);
        const std::string desc(400, 'd');
        // Each record is about 475 bytes with its 400-character desc, so 80,000 of them give about
        // 38 MB, or 36 MiB, enough for the check below. Taking i modulo 80 and 170 keeps every
        // latitude and longitude in range.
        for (int i = 0; i < 80'000; ++i)
            std::fprintf(f, "<wpt lat=\"%d.5\" lon=\"%d.25\"><name>Caf\xC3\xA9 %d</name><desc>%s</desc></wpt>\n",
                         i % 80, i % 170, i, desc.c_str());
        std::fputs("</gpx>\n", f);
        std::fclose(f);
    }
    const double fileMb = static_cast<double>(fs::file_size(gpx)) / (1024.0 * 1024.0);
    ASSERT_GT(fileMb, 35.0);

    // Reading writes the records to an ASC file, then a fresh database takes the same file, so
    // both paths are measured.
    Cli read(dir.file("cli.INI"), dir.file("read.log"), {"poi", "read", gpx, "--asc", "-o", dir.file("out.asc")});
    ASSERT_EQ(read.wait(), 0) << ardelon::readFileBytes(dir.file("read.log"));
    ASSERT_EQ(cli(dir, {"db", "new", "large", "--dir", dir.path()}).code, 0);
    Cli import(dir.file("cli.INI"), dir.file("import.log"),
               {"db", "import", dir.file("large.db3"), "--category", "1", gpx});
    ASSERT_EQ(import.wait(), 0) << ardelon::readFileBytes(dir.file("import.log"));
    // Checks that every record arrived, so the small figure below cannot come from stopping early.
    EXPECT_NE(ardelon::readFileBytes(dir.file("import.log")).find("80000 POIs inserted"), std::string::npos);

    // The program's libraries and the database's page cache (16 MB) come on top of what
    // reading takes; holding the records would take several times the file.
    EXPECT_LT(childrenPeakMb(), 48.0) << "file: " << fileMb << " MB";
}

// A file that no sensible input can need that large is refused before it is copied: a
// one-line ASC file of 96 MiB, and a settings file of 96 MiB, each cost a few megabytes
// and give one line naming the limit.
TEST(LargeFile, OverlongLinesAndSettingsAreRefusedBeforeTheyAreCopied) {
#ifdef ARDELON_ASAN
    GTEST_SKIP() << "the address sanitizer's own memory would swamp the figure";
#endif
    TestDir dir;
    // 96 << 20 is 100,663,296 bytes, written as 96 blocks of 1 MiB.
    const std::size_t size = 96u << 20;
    {
        std::FILE* f = std::fopen(dir.file("line.asc").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("11.5, 48.1, \"ok\"\r\n11.6, 48.2, \"", f);
        const std::string block(1 << 20, 'n');
        for (std::size_t written = 0; written < size; written += block.size())
            std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
        // The same 96 MiB become the settings file, six times the 16 MiB limit.
        fs::copy_file(dir.file("line.asc"), dir.file("huge.INI"));
    }
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--settings", dir.file("cli.INI"), "poi", "read", dir.file("line.asc"), "--json"},
         "^error: Line 2 is longer than 1 MiB; the file is refused\\.\n$"},
        {{"--settings", dir.file("huge.INI"), "paths"}, "^error: '.*huge\\.INI' is larger than 16 MiB; it is not read\\.\n$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        // Each case brings its own --settings, so the command is built here rather than through
        // cli(), which adds the test's settings file. Standard output is discarded and only the
        // error line is kept.
        std::string cmd = std::string(ARDELON_CLI);
        for (const auto& a : c.args)
            cmd += " '" + a + "'";
        cmd += " >/dev/null 2>'" + dir.file("err.log") + "'";
        const int status = std::system(cmd.c_str());
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string err = ardelon::readFileBytes(dir.file("err.log"));
        EXPECT_TRUE(std::regex_search(err, std::regex(c.message))) << err;
    }
    // Copying either file would take its size at least once more.
    EXPECT_LT(childrenPeakMb(), 48.0);
}
