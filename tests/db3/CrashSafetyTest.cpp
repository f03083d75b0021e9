// A database must survive the end of the process that changes it at any moment: after a
// SIGKILL before, during or after an import, a category deletion or a batch rebuild,
// the file passes SQLite's integrity check and each category holds either its old POIs
// or its new ones, never a mix. The same holds when the disk fills up half-way, and the
// message then says so.
#include "CliRunner.h"
#include "TestDir.h"
#include "common/TextFile.h"
#include "db3/Sqlite.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <signal.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The sanitizer build runs ardelon-cli several times slower; it kills a smaller import.
#ifndef ARDELON_CRASH_TEST_POIS
#define ARDELON_CRASH_TEST_POIS 100000
#endif
constexpr int kOld = 1000;
constexpr int kNew = ARDELON_CRASH_TEST_POIS;

// `count` POIs named "<prefix> <n>" on a grid around Munich, with an address each.
std::string ascFile(const std::string& prefix, int count) {
    std::string out;
    out.reserve(static_cast<size_t>(count) * 80);
    for (int i = 0; i < count; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "%.6f, %.6f, \"%s %d\", DE, 089 %d, Munich, Germany, Main St, %d\r\n",
                      11.0 + (i % 1000) * 0.001, 48.0 + (i / 1000) * 0.001, prefix.c_str(), i, i, i % 300);
        out += line;
    }
    return out;
}

struct CategoryState {
    std::string integrity;
    long long oldPois = 0;
    long long newPois = 0;
    long long total = 0;
};

CategoryState inspect(const std::string& db, int categoryId) {
    ardelon::sqlite::Database d;
    d.open(db); // a journal left by the killed process is rolled back here
    CategoryState s;
    auto& check = d.cached("pragma integrity_check");
    while (check.step())
        s.integrity += check.text(0);
    // The template's schema keeps the name in Poi_BaseAttributes; older ones in a string row.
    auto& q = d.cached("select count(*), total(N like 'old %'), total(N like 'new %') from (select "
                       "coalesce(cast(PBA.Name as text), cast(S.Value as text)) N "
                       "from PoiPartition_Category_Relation PCR join Poi_BaseAttributes PBA on "
                       "PBA.PoiPartition_ID=PCR.PoiPartition_ID and PCR.Category_ID=:c "
                       "left join String_BaseAttributes S on S.String_ID=PBA.Name_String_ID)");
    q.bindInt(":c", categoryId);
    if (q.step()) {
        s.total = q.int64(0);
        s.oldPois = static_cast<long long>(q.real(1));
        s.newPois = static_cast<long long>(q.real(2));
    }
    q.reset();
    return s;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// One command against a copy of a prepared database, killed at a chosen moment.
enum class Moment { AtStart, Fraction, JournalAppears, JournalGone, Never };

struct KillPoint {
    Moment moment;
    double fraction = 0;
};

std::string describe(const KillPoint& k) {
    switch (k.moment) {
    case Moment::AtStart:
        return "at start";
    case Moment::Fraction:
        return "after " + std::to_string(static_cast<int>(k.fraction * 100)) + "% of a full run";
    case Moment::JournalAppears:
        return "when the journal appears";
    case Moment::JournalGone:
        return "when the journal is gone again (committed)";
    case Moment::Never:
        return "not killed";
    }
    return "";
}

class CrashSafety : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TestDir;
        ardelon::writeFileBytes(s_dir->file("new.asc"), ascFile("new", kNew));
    }
    static void run(std::vector<std::string> args) {
        Cli c(s_dir->file("cli.INI"), s_dir->file("setup.log"), std::move(args));
        ASSERT_EQ(c.wait(), 0) << ardelon::readFileBytes(s_dir->file("setup.log"));
    }
    // small.db3: category 1 holds 1,000 old POIs.
    static void makeSmall() {
        if (exists(s_dir->file("small.db3")))
            return;
        ardelon::writeFileBytes(s_dir->file("old.asc"), ascFile("old", kOld));
        run({"db", "new", "small", "--dir", s_dir->path()});
        run({"db", "import", s_dir->file("small.db3"), "--category", "1", s_dir->file("old.asc")});
    }
    // full.db3: category 1 holds as many old POIs as an import brings, from source.asc,
    // which the batch list remembers and which then changes to new POIs.
    static void makeFull() {
        if (exists(s_dir->file("full.db3")))
            return;
        ardelon::writeFileBytes(s_dir->file("source.asc"), ascFile("old", kNew));
        run({"db", "new", "full", "--dir", s_dir->path()});
        run({"db", "import", s_dir->file("full.db3"), "--category", "1", s_dir->file("source.asc")});
        ardelon::writeFileBytes(s_dir->file("source.asc"), ascFile("new", kNew));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    // Copies `database` (and its batch list) into a fresh folder, runs the command with
    // the copy in place of "DB" and kills it at `k`. Returns the copy's path.
    std::string runKilled(const std::string& database, std::vector<std::string> args, const KillPoint& k,
                          double fullRunSeconds, int* exitCode = nullptr) {
        static int s_case = 0;
        const std::string folder = s_dir->file("case" + std::to_string(++s_case));
        fs::create_directories(folder);
        const std::string db = folder + "/" + database;
        fs::copy_file(s_dir->file(database), db);
        const std::string list = s_dir->file("batch." + database + ".lst");
        if (exists(list))
            fs::copy_file(list, folder + "/batch." + database + ".lst");
        for (auto& a : args)
            if (a == "DB")
                a = db;
        const std::string journal = db + "-journal";
        Cli c(s_dir->file("cli.INI"), folder + "/out.log", args);
        const auto start = Clock::now();
        auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
        switch (k.moment) {
        case Moment::AtStart:
            c.kill();
            break;
        case Moment::Fraction:
            while (c.running() && elapsed() < k.fraction * fullRunSeconds)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            c.kill();
            break;
        case Moment::JournalAppears:
        case Moment::JournalGone: {
            bool seen = false;
            while (c.running()) {
                const bool now = exists(journal);
                if (now && k.moment == Moment::JournalAppears)
                    break;
                if (seen && !now)
                    break;
                seen = seen || now;
            }
            c.kill();
            break;
        }
        case Moment::Never:
            break;
        }
        const int rc = c.wait();
        if (exitCode)
            *exitCode = rc;
        if (k.moment == Moment::Never) {
            EXPECT_EQ(rc, 0) << ardelon::readFileBytes(folder + "/out.log");
        }
        return db;
    }

    // Runs the command once to the end, then kills it at every moment; `check` gets the
    // state after each run and says whether it was the old one.
    template <typename Check>
    void killEverywhere(const std::string& database, const std::vector<std::string>& args, int category,
                        Check check) {
        const auto start = Clock::now();
        runKilled(database, args, {Moment::Never}, 0);
        const double full = std::chrono::duration<double>(Clock::now() - start).count();
        std::set<bool> outcomes;
        std::vector<KillPoint> points = {{Moment::Never},          {Moment::AtStart},
                                         {Moment::JournalAppears}, {Moment::JournalGone}};
        for (double f : {0.1, 0.3, 0.5, 0.7, 0.9, 1.1})
            points.push_back({Moment::Fraction, f});
        for (const auto& k : points) {
            SCOPED_TRACE(describe(k));
            int rc = 0;
            const std::string db = runKilled(database, args, k, full, &rc);
            const CategoryState s = inspect(db, category);
            EXPECT_EQ(s.integrity, "ok");
            const std::optional<bool> old = check(s);
            ASSERT_TRUE(old.has_value()) << "a mix: " << s.total << " POIs, " << s.oldPois << " old, "
                                         << s.newPois << " new (exit " << rc << ")";
            outcomes.insert(*old);
            if (k.moment == Moment::JournalAppears && rc < 0) {
                EXPECT_TRUE(*old) << "killed inside the transaction, yet the change stayed";
            }
        }
        // Both outcomes occurred, so the kills did land before and after the commit.
        EXPECT_EQ(outcomes.size(), 2u);
    }

    static TestDir* s_dir;
};

TestDir* CrashSafety::s_dir = nullptr;

TEST_F(CrashSafety, ImportIntoCategoryWithPois) {
    makeSmall();
    killEverywhere("small.db3", {"db", "import", "DB", "--category", "1", s_dir->file("new.asc")}, 1,
                   [](const CategoryState& s) -> std::optional<bool> {
                       if (s.total == kOld && s.oldPois == kOld)
                           return true;
                       if (s.total == kOld + kNew && s.oldPois == kOld && s.newPois == kNew)
                           return false;
                       return std::nullopt;
                   });
}

TEST_F(CrashSafety, ImportReplacingThePois) {
    makeSmall();
    killEverywhere("small.db3", {"db", "import", "DB", "--category", "1", s_dir->file("new.asc"), "--replace"},
                   1, [](const CategoryState& s) -> std::optional<bool> {
                       if (s.total == kOld && s.oldPois == kOld)
                           return true;
                       if (s.total == kNew && s.newPois == kNew)
                           return false;
                       return std::nullopt;
                   });
}

TEST_F(CrashSafety, DeletePois) {
    makeFull();
    killEverywhere("full.db3", {"db", "delete-pois", "DB", "--category", "1", "--yes"}, 1,
                   [](const CategoryState& s) -> std::optional<bool> {
                       if (s.total == kNew && s.oldPois == kNew)
                           return true;
                       if (s.total == 0)
                           return false;
                       return std::nullopt;
                   });
}

TEST_F(CrashSafety, BatchRebuild) {
    makeFull();
    killEverywhere("full.db3", {"db", "batch-rebuild", "DB", "--yes"}, 1,
                   [](const CategoryState& s) -> std::optional<bool> {
                       if (s.total == kNew && s.oldPois == kNew)
                           return true;
                       if (s.total == kNew && s.newPois == kNew)
                           return false;
                       return std::nullopt;
                   });
}

// A disk that fills up during the import: the command fails with one line that names
// the cause, and the database keeps its old POIs. A small tmpfs is the full disk; only
// root may mount one, so elsewhere the test is skipped.
TEST_F(CrashSafety, FullDiskKeepsTheOldState) {
    makeSmall();
    TestDir mnt;
    const auto dbSize = fs::file_size(s_dir->file("small.db3"));
    const std::string size = "size=" + std::to_string(dbSize + 256 * 1024);
    if (::mount("tmpfs", mnt.path().c_str(), "tmpfs", 0, size.c_str()) != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mnt.path()};
    const std::string db = mnt.file("small.db3");
    fs::copy_file(s_dir->file("small.db3"), db);
    const std::string before = ardelon::readFileBytes(db);

    Cli c(s_dir->file("cli.INI"), s_dir->file("full-disk.log"),
          {"db", "import", db, "--category", "1", s_dir->file("new.asc")});
    EXPECT_EQ(c.wait(), 1);
    const std::string err = ardelon::readFileBytes(s_dir->file("full-disk.log"));
    EXPECT_NE(err.find("disk is full"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const CategoryState s = inspect(db, 1);
    EXPECT_FALSE(exists(db + "-journal"));
    EXPECT_EQ(s.integrity, "ok");
    EXPECT_EQ(s.total, kOld);
    EXPECT_EQ(s.oldPois, kOld);
    EXPECT_EQ(ardelon::readFileBytes(db), before);
}

} // namespace
