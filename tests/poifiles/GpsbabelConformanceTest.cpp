// Our readers against an independent implementation: GPX files we generate are converted
// by gpsbabel to OV2 and KML, and what our readers make of those must match what
// gpsbabel itself reports (unicsv) for the same waypoints.
#include "PoiTestSupport.h"
#include "TestDir.h"
#include "common/Process.h"
#include "poifiles/PoiReaders.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>

using namespace ardelon;

namespace {

struct Waypoint {
    std::string name;
    double lat, lon;
};

std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Names with the characters that trip up writers and readers: XML specials, quotes,
// commas, and letters outside ASCII that OV2 stores in an 8-bit code page.
std::vector<Waypoint> makeWaypoints(int count) {
    static const char* words[] = {"Cafe",
                                  "B\xC3\xBC"
                                  "cke",
                                  "Tank & Rast",
                                  "Say \"cheese\"",
                                  "<Camera>",
                                  "O'Brien",
                                  "Stra\xC3\x9F"
                                  "e 5, links",
                                  "\xC3\xA9t\xC3\xA9",
                                  "A;B",
                                  "50 km/h"};
    std::mt19937 rng(4711);
    std::uniform_int_distribution<int> lat(-8999999, 8999999), lon(-17999999, 17999999);
    std::vector<Waypoint> out;
    // Small and signed values near zero first: they have the most formatting pitfalls.
    for (int v : {0, 1, -1, 50000, -25000, 150, -50})
        out.push_back({"edge " + std::to_string(v), v / 100000.0, -v / 100000.0});
    for (int i = static_cast<int>(out.size()); i < count; ++i)
        out.push_back(
            {std::string(words[i % 10]) + " " + std::to_string(i), lat(rng) / 100000.0, lon(rng) / 100000.0});
    return out;
}

std::string gpxOf(const std::vector<Waypoint>& wpts) {
    std::string gpx =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"ardelon tests\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    char buf[128];
    for (const auto& w : wpts) {
        std::snprintf(buf, sizeof buf, "<wpt lat=\"%.5f\" lon=\"%.5f\">", w.lat, w.lon);
        gpx += buf;
        gpx += "<name>" + xmlEscape(w.name) + "</name></wpt>\n";
    }
    return gpx + "</gpx>\n";
}

// The fields of one CSV line as gpsbabel writes them (quotes doubled inside quotes).
std::vector<std::string> csvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

class GpsbabelConformance : public ::testing::Test {
protected:
    void SetUp() override {
        m_gpsbabel = ARDELON_GPSBABEL;
        if (m_gpsbabel.empty() || !std::filesystem::exists(m_gpsbabel))
            GTEST_SKIP() << "gpsbabel is not installed; the conformance tests are skipped";
        writeFileBytes(m_dir.file("in.gpx"), gpxOf(makeWaypoints(400)));
        ASSERT_EQ(convert("unicsv", "ref.csv"), 0);
        auto lines = splitLines(readFileBytes(m_dir.file("ref.csv")));
        ASSERT_FALSE(lines.empty());
        auto head = csvFields(lines[0]);
        auto column = [&](const std::string& name) {
            auto it = std::find(head.begin(), head.end(), name);
            return static_cast<std::size_t>(it - head.begin());
        };
        std::size_t latCol = column("Latitude"), lonCol = column("Longitude"), nameCol = column("Name");
        ASSERT_LT(std::max({latCol, lonCol, nameCol}), head.size()) << lines[0];
        for (std::size_t i = 1; i < lines.size(); ++i) {
            auto f = csvFields(lines[i]);
            ASSERT_EQ(f.size(), head.size()) << lines[i];
            m_reference.push_back({f[nameCol], std::stod(f[latCol]), std::stod(f[lonCol])});
        }
        ASSERT_EQ(m_reference.size(), 400u);
    }

    int convert(const std::string& format, const std::string& out) {
        return runAndWait(m_gpsbabel,
                          {"-i", "gpx", "-f", m_dir.file("in.gpx"), "-o", format, "-F", m_dir.file(out)},
                          m_dir.path());
    }

    // The text must be a plain number that says the same. OV2 keeps five decimals and
    // gpsbabel cuts rather than rounds when it writes them; its OV2 writer also groups
    // records by area, so there the order is not compared.
    void expectSameAsReference(PoiList list, double tolerance, bool sameOrder = true) {
        ASSERT_EQ(list.size(), m_reference.size());
        if (!sameOrder) {
            auto byName = [](const auto& a, const auto& b) { return a.name < b.name; };
            std::sort(m_reference.begin(), m_reference.end(), byName);
            std::sort(list.begin(), list.end(),
                      [](const TPOIStruct& a, const TPOIStruct& b) { return a.POIName < b.POIName; });
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(m_reference[i].name);
            EXPECT_EQ(list[i].POIName, m_reference[i].name);
            EXPECT_NEAR(std::stod(list[i].Lat), m_reference[i].lat, tolerance) << list[i].Lat;
            EXPECT_NEAR(std::stod(list[i].Lon), m_reference[i].lon, tolerance) << list[i].Lon;
        }
    }

    TestDir m_dir;
    std::string m_gpsbabel;
    std::vector<Waypoint> m_reference;
    NullProgress m_progress;
};

} // namespace

TEST_F(GpsbabelConformance, Ov2WrittenByGpsbabel) {
    ASSERT_EQ(convert("tomtom", "out.ov2"), 0);
    PoiList list;
    parseOV2(readFileBytes(m_dir.file("out.ov2")), TextCodec(TextEncoding::Ansi, "WINDOWS-1252"), list,
             m_progress);
    expectSameAsReference(list, 1.1e-5, false);
}

TEST_F(GpsbabelConformance, KmlWrittenByGpsbabel) {
    ASSERT_EQ(convert("kml", "out.kml"), 0);
    PoiList list;
    parseKML(readFileBytes(m_dir.file("out.kml")), TextCodec(TextEncoding::Utf8), list, m_progress);
    expectSameAsReference(list, 1e-9);
}

TEST_F(GpsbabelConformance, GpxReadLikeGpsbabelReadsIt) {
    PoiList list;
    parseGPX(readFileBytes(m_dir.file("in.gpx")), TextCodec(TextEncoding::Ansi),
             TextCodec(TextEncoding::Ansi), list, m_progress);
    expectSameAsReference(list, 1e-9);
}
