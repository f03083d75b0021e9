/*
 * Checks the lookup that turns a latitude and longitude into a two-letter country code. A small
 * quantized TopoJSON topology covers arc decoding, reversed shared arcs, holes, enclaves, a
 * country known only by name, an unknown code and the tolerance just off a coast. Broken and
 * missing files must fail with one line that names the file. The borders staged beside the build
 * are loaded once per suite into a shared locator, which the last tests query for real places and
 * from four threads at once.
 */
#include "geo/CountryLocator.h"

#include "TestDir.h"
#include "common/AppPaths.h"
#include "common/Error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace ardelon;

namespace {

// A small quantized topology (scale 0.5 x 0.25, origin 10 E 40 N):
//   276 (DE): 10..14 E x 40..44 N, with a hole at 11..12 E x 41..42 N that is
//   674 (SM), an enclave walked the other way round;
//   040 (AT): 14..18 E, sharing the line 14 E with DE (arc 0, used backwards by AT);
//   Kosovo, without a numeric id: 20..21 E x 40..41 N;
//   "999", a code of no country: 22..23 E x 40..41 N.
const char* kTopology = R"({
  "type": "Topology",
  "transform": {"scale": [0.5, 0.25], "translate": [10, 40]},
  "objects": {"countries": {"type": "GeometryCollection", "geometries": [
    {"type": "Polygon", "arcs": [[1, 0], [3]], "id": "276", "properties": {"name": "Germany"}},
    {"type": "Polygon", "arcs": [[-4]], "id": "674", "properties": {"name": "San Marino"}},
    {"type": "MultiPolygon", "arcs": [[[2, -1]]], "id": "040", "properties": {"name": "Austria"}},
    {"type": "Polygon", "arcs": [[4]], "properties": {"name": "Kosovo"}},
    {"type": "Polygon", "arcs": [[5]], "id": "999", "properties": {"name": "Nowhere"}}
  ]}},
  "arcs": [
    [[8, 0], [0, 16]],
    [[8, 16], [-8, 0], [0, -16], [8, 0]],
    [[8, 0], [8, 0], [0, 16], [-8, 0]],
    [[2, 4], [2, 0], [0, 4], [-2, 0], [0, -4]],
    [[20, 0], [2, 0], [0, 4], [-2, 0], [0, -4]],
    [[24, 0], [2, 0], [0, 4], [-2, 0], [0, -4]]
  ]
})";

// One lookup and its expectation: a label printed on failure, the point in degrees, and the
// expected ISO code, which is empty where no country should be found.
struct PointCase {
    const char* what;
    double lat;
    double lon;
    const char* iso;
};

// A latitude that is no number at all; the lookup must answer with an empty code rather than fail.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Path that the default-file rule gives when the build's binary folder is the program folder,
// which is where the staged borders are expected.
std::string stagedCountries() {
    return CountryLocator::defaultFile(AppPaths::forFolder(std::string(ARDELON_BIN_DIR) + "/"));
}

} // namespace

// Positions are quantized deltas. Arc 0 starts at (8, 0), which is 10 + 8 × 0.5 = 14 E at 40 N,
// and its delta (0, 16) adds 16 × 0.25 = 4 degrees to reach 44 N: the line DE and AT share. Arc
// index -1 means arc 0 walked backwards.
TEST(CountryLocator, DecodesArcsHolesAndCodesOfATopology) {
    const CountryLocator locator = CountryLocator::fromText(kTopology, "small.json");
    const PointCase cases[] = {
        {"inside, beside the hole", 43, 10.5, "DE"},
        {"in the enclave", 41.5, 11.5, "SM"},
        {"inside the country drawn with a reversed shared arc", 42, 16, "AT"},
        {"a country known by its name only", 40.5, 20.5, "XK"},
        {"a code of no country", 40.5, 22.5, ""},
        {"just off a coast: the nearest country", 42, 18.02, "AT"},
        {"out at sea", 42, 18.2, ""},
        {"far from everything", 60, 15, ""},
        {"latitude beyond the pole", 91, 12, ""},
        {"no number", kNaN, 12, ""},
    };
    // The two sea cases bracket the coast tolerance: 18.02 E, 0.02 degrees east of AT's edge at 18
    // E, still gives AT, while 18.2 E gives nothing.
    for (const PointCase& c : cases)
        EXPECT_EQ(locator.isoAt(c.lat, c.lon), c.iso) << c.what;
    // A point on the shared border belongs to one of the two, never to none.
    const std::string onBorder = locator.isoAt(42, 14);
    // Which side wins on a shared edge is left open; only an empty answer fails.
    EXPECT_TRUE(onBorder == "DE" || onBorder == "AT") << onBorder;
    // Five geometries give four countries: "999" maps to no ISO code and is not counted, while
    // Kosovo, which has no id, is.
    EXPECT_EQ(locator.countryCount(), 4u);
}

// Each broken text is loaded under a name that contains a line break. The message must state the
// specific fault and name the file.
TEST(CountryLocator, BrokenFilesGiveOneLineNamingTheFile) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"", "not a JSON document"},
        {R"({"type": "Topology", "objects": )", "not a JSON document"},
        {"[1, 2]", "not a TopoJSON topology"},
        {R"({"type": "Topology", "objects": {"land": {}}, "arcs": []})", "no country borders"},
        {R"({"type": "Topology", "objects": {"countries": {"geometries": []}}, "arcs": []})",
         "no country borders"},
        {R"({"type": "Topology", "objects": {"countries": {"geometries": [
            {"type": "Polygon", "arcs": [[7]], "id": "276"}]}}, "arcs": []})",
         "arc 7"},
        {R"({"type": "Topology", "objects": {"countries": {"geometries": []}}, "arcs": "none"})", "no arcs"},
        {R"({"type": "Topology", "objects": {"countries": {"geometries": []}}, "arcs": [[[0, "x"]]]})",
         "list of positions"},
        {R"({"type": "Topology", "objects": {"countries": {"geometries": [
            {"type": 5, "arcs": [[0]], "id": "276"}]}}, "arcs": [[[0, 0], [1, 0], [0, 1], [-1, -1]]]})",
         "wrong kind"},
        {R"({"type": "Topology", "objects": {"countries": {"geometries": [
            {"type": "Point", "coordinates": [1, 2], "id": "276"}]}}, "arcs": []})",
         "not a polygon"},
    };
    for (const auto& c : cases) {
        try {
            CountryLocator::fromText(c.text, "/data/countries\nbroken.json");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
            // The newline in the name must appear as a blank, so that no file name can split the
            // message into two lines.
            EXPECT_NE(message.find("/data/countries broken.json"), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

// A file that does not exist and a folder given as a file must both fail with the path in a
// single-line message.
TEST(CountryLocator, MissingOrUnreadableFileGivesOneLine) {
    TestDir dir;
    for (const std::string& path : {dir.file("absent.json"), dir.path()}) {
        try {
            CountryLocator::fromFile(path);
            ADD_FAILURE() << "read " << path;
        } catch (const Error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

// The borders staged beside the program, at the 1:50m scale: towns a few kilometres from a
// border must land on their own side of it.
class StagedCountries : public ::testing::Test {
protected:
    // The file is parsed once, because every test of the suite reads the same locator.
    static void SetUpTestSuite() {
        s_locator = std::make_unique<CountryLocator>(CountryLocator::fromFile(stagedCountries()));
    }
    // Releases the shared locator after the last test, instead of at static destruction.
    static void TearDownTestSuite() { s_locator.reset(); }
    static std::unique_ptr<CountryLocator> s_locator;
};
std::unique_ptr<CountryLocator> StagedCountries::s_locator;

// Towns are paired across borders (Strasbourg and Kehl, Salzburg and Traunstein, Aachen and
// Maastricht, San Marino and Rimini), so a coarse or shifted border fails one town of a pair.
TEST_F(StagedCountries, KnownPlaces) {
    const PointCase cases[] = {
        {"Berlin", 52.5200, 13.4050, "DE"},
        {"Vienna", 48.2082, 16.3738, "AT"},
        {"Paris", 48.8566, 2.3522, "FR"},
        {"North Atlantic", 45.0, -30.0, ""},
        {"middle of the North Sea", 56.0, 3.0, ""},
        {"Strasbourg, west of the Rhine", 48.5734, 7.7521, "FR"},
        {"Kehl, east of the Rhine", 48.5729, 7.8155, "DE"},
        {"Salzburg", 47.8095, 13.0550, "AT"},
        {"Traunstein", 47.8686, 12.6433, "DE"},
        {"Geneva", 46.2044, 6.1432, "CH"},
        {"Aachen", 50.7753, 6.0839, "DE"},
        {"Maastricht", 50.8514, 5.6910, "NL"},
        {"San Marino, inside Italy", 43.9424, 12.4578, "SM"},
        {"Rimini, beside it", 44.0678, 12.5695, "IT"},
        // Places the coarse coast leaves in the sea: an island, a lagoon, an estuary.
        {"Tromsø", 69.6492, 18.9553, "NO"},
        {"Venice", 45.4375, 12.3358, "IT"},
        {"Anadyr", 64.7337, 177.5089, "RU"},
        {"Chukotka, west of the date line", 65.6, -171.0, "RU"},
        {"Honolulu", 21.3069, -157.8583, "US"},
        {"Cape Town", -33.9249, 18.4241, "ZA"},
        {"Pristina", 42.6629, 21.1655, "XK"},
    };
    for (const PointCase& c : cases)
        EXPECT_EQ(s_locator->isoAt(c.lat, c.lon), c.iso) << c.what;
}

// Locators in several threads have their own GEOS contexts; one locator shared by
// threads serialises its lookups. Either way every answer is the one a single thread gets.
TEST_F(StagedCountries, ThreadsGetTheSameAnswers) {
    const double lats[] = {52.52, 48.2082, 48.8566, 45.0};
    const char* expected[] = {"DE", "AT", "FR", ""};
    std::vector<std::thread> threads;
    // One counter per thread: no two threads write the same element, so no lock is needed.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const double lons[] = {13.405, 16.3738, 2.3522, -30.0};
            for (int i = 0; i < 200; ++i) {
                // Thread t starts at point t, so the threads ask for different points at the same
                // step. For example, at i = 0 thread 2 asks for Paris while thread 3 asks for the
                // Atlantic point.
                const int k = (i + t) % 4;
                if (s_locator->isoAt(lats[k], lons[k]) != expected[k])
                    ++wrong[static_cast<size_t>(t)];
            }
        });
    }
    // Every thread is joined before any counter is read.
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << "thread " << t;
}
