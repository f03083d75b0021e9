// Tables in and POI files out, 100,000 rows. Reading end to end with --cli PATH:
// `ardelon-cli poi read big.csv --asc` into a pipe against `gpsbabel -i unicsv -f big.csv
// -o unicsv -F -`, the XLSX of the same rows against the CSV, and the peak memory of
// reading (above the idle program) against the file's size. Writing, in process: GPX,
// KML, CSV and OV2 of 100,000 POIs against ASC, each through the safe writer to a file.
//
//   bench_tables [--count N] [--runs R] [--dir FOLDER] [--keep] [--cli PATH]
#include "BenchProcess.h"
#include "BenchSupport.h"
#include "TableFixtures.h"
#include "common/TextFile.h"
#include "poifiles/PoiFileReader.h"
#include "poifiles/PoiTables.h"
#include "poifiles/PoiWriters.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <unistd.h>

using namespace ardelon;
namespace fs = std::filesystem;

namespace {

// Coordinates are plain degrees here; the five-decimal text comes from deg().
struct Row {
    std::string name, street, city;
    double lat, lon;
};

// Latitudes and longitudes are drawn as integers and divided by 100000, so deg() prints them
// without rounding loss. Streets repeat every 200 rows and cities every 4.
std::vector<Row> makeRows(int count) {
    static const char* words[] = {"Speed camera", "Caf\xC3\xA9", "Fuel & Service", "Parking", "Hotel \"Zur Post\"",
                                  "Rest area, A9", "Museum"};
    static const char* cities[] = {"M\xC3\xBCnchen", "Berlin", "Praha", "Wien"};
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> lat(-8500000, 8500000), lon(-17999999, 17999999);
    std::vector<Row> out;
    for (int i = 0; i < count; ++i)
        out.push_back({std::string(words[i % 7]) + " " + std::to_string(i), "Hauptstra\xC3\x9F" "e " + std::to_string(i % 200),
                       cities[i % 4], lat(rng) / 100000.0, lon(rng) / 100000.0});
    return out;
}

std::string deg(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.5f", v);
    return buf;
}

// Quotes a field only when it holds a comma or a double quote, doubling each quote inside. So
// Hotel "Zur Post" 4 becomes "Hotel ""Zur Post"" 4".
std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"") == std::string::npos)
        return s;
    std::string out = "\"";
    for (char c : s)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Rows end in CRLF. Only the name goes through csvField; street and city are written as they are.
std::string csvOf(const std::vector<Row>& rows) {
    std::string s = "Name,Latitude,Longitude,Street,City\r\n";
    for (const Row& r : rows)
        s += csvField(r.name) + "," + deg(r.lat) + "," + deg(r.lon) + "," + r.street + "," + r.city + "\r\n";
    return s;
}

// Names and streets as shared strings; the four cities once each, as spreadsheet programs
// store a repeated text.
std::string xlsxRowsOf(const std::vector<Row>& rows) {
    // Shared strings 0 to 4 are the header texts, which row 1 refers to.
    std::vector<std::string> shared = {"Name", "Latitude", "Longitude", "Street", "City"};
    std::map<std::string, std::size_t> cityIndex;
    std::vector<std::string> sheetRows;
    sheetRows.push_back("<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
                        "<c r=\"D1\" t=\"s\"><v>3</v></c><c r=\"E1\" t=\"s\"><v>4</v></c>");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string n = std::to_string(i + 2);
        // Each row's name sits at index at and its street at at+1. A city gets the next index only
        // the first time it appears. Row 0 takes 5, 6 and city 7; row 1 takes 8, 9 and city 10;
        // row 4 takes 17, 18 and reuses city 7.
        const std::size_t at = shared.size();
        shared.push_back(rows[i].name);
        shared.push_back(rows[i].street);
        auto [it, added] = cityIndex.emplace(rows[i].city, shared.size());
        if (added)
            shared.push_back(rows[i].city);
        const std::size_t city = it->second;
        // Latitude and longitude cells carry no t attribute, so they are numeric cells, not shared
        // strings.
        sheetRows.push_back("<c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(at) + "</v></c><c r=\"B" + n + "\"><v>" +
                            deg(rows[i].lat) + "</v></c><c r=\"C" + n + "\"><v>" + deg(rows[i].lon) + "</v></c><c r=\"D" +
                            n + "\" t=\"s\"><v>" + std::to_string(at + 1) + "</v></c><c r=\"E" + n + "\" t=\"s\"><v>" +
                            std::to_string(city) + "</v></c>");
    }
    return xlsxOf({{"POIs", sheetRows}}, shared);
}

} // namespace

int main(int argc, char** argv) {
    bench::Options o;
    std::string cli;
    if (!bench::parseOptions(argc, argv, o, "bench_tables [--count N] [--runs R] [--dir D] [--keep] [--cli PATH]",
                             [&](char** a, int& i) {
                                 // Only --cli is handled here. Every other argument is left to
                                 // parseOptions, and returning false passes it on.
                                 if (std::string(a[i]) == "--cli" && i + 1 < argc) {
                                     cli = a[++i];
                                     return true;
                                 }
                                 return false;
                             }))
        return 2;
    const std::string dir = bench::workFolder(o, "tables");
    const std::vector<Row> rows = makeRows(o.count);
    const std::string csv = (fs::path(dir) / "big.csv").string(), xlsx = (fs::path(dir) / "big.xlsx").string();
    writeFileBytes(csv, csvOf(rows));
    writeFileBytes(xlsx, xlsxRowsOf(rows));
    std::printf("%d rows: CSV %.1f MB, XLSX %.1f MB\n", o.count, fs::file_size(csv) / 1e6, fs::file_size(xlsx) / 1e6);

    // In process: the readers alone.
    std::size_t n = 0;
    NullProgress quiet;
    // Empty encodings, so the readers use their defaults. n keeps the count of the last call, so
    // the CSV count is saved before the XLSX reading overwrites it.
    auto readFile = [&](const std::string& f) {
        n = readPoiFile(f, {}, [](TPOIStruct&) {}, quiet);
    };
    const double csvIn = bench::best(o.runs, [] {}, [&] { readFile(csv); });
    const std::size_t csvCount = n;
    const double xlsxIn = bench::best(o.runs, [] {}, [&] { readFile(xlsx); });
    std::printf("readers alone: CSV %.0f ms (%zu records), XLSX %.0f ms (%zu records), XLSX / CSV %.2fx\n",
                csvIn * 1000, csvCount, xlsxIn * 1000, n, xlsxIn / csvIn);

    if (!cli.empty()) {
        // Idle is the peak of reading a two-row CSV through the same command, so perFile counts
        // only what the large file adds.
        long peak = 0, idle = 0;
        const std::string tiny = (fs::path(dir) / "tiny.csv").string();
        writeFileBytes(tiny, "name,lat,lon\nA,1,2\n");
        bench::runIntoPipe(cli, {"poi", "read", tiny, "--asc"}, idle);
        auto endToEnd = [&](const std::string& f, long& peakKb) {
            return bench::best(o.runs, [] {}, [&] { bench::runIntoPipe(cli, {"poi", "read", f, "--asc"}, peakKb); });
        };
        long csvPeak = 0, xlsxPeak = 0;
        // Each end-to-end read leaves the peak of its last run in its own variable.
        const double ours = endToEnd(csv, csvPeak);
        const double xlsxOurs = endToEnd(xlsx, xlsxPeak);
        const double theirs = bench::best(o.runs, [] {}, [&] {
            bench::runIntoPipe("gpsbabel", {"-i", "unicsv", "-f", csv, "-o", "unicsv", "-F", "-"}, peak);
        });
        std::printf("poi read --asc into a pipe: CSV %.0f ms, gpsbabel unicsv %.0f ms: %.1fx faster (>= 4x)\n",
                    ours * 1000, theirs * 1000, theirs / ours);
        std::printf("poi read --asc: XLSX %.0f ms = %.2fx the CSV (<= 3x)\n", xlsxOurs * 1000, xlsxOurs / ours);
        // Same measure as in the readers bench: kB above idle × 1024 / file bytes, with a floor of
        // 0.
        auto perFile = [&](long p, const std::string& f) {
            return static_cast<double>(std::max(0L, p - idle)) * 1024.0 / static_cast<double>(fs::file_size(f));
        };
        std::printf("peak above idle / file size: CSV %.2fx, XLSX %.2fx (<= 3x)\n", perFile(csvPeak, csv),
                    perFile(xlsxPeak, xlsx));
    }

    // Writing 100,000 POIs: each format against ASC.
    PoiList list;
    // The list is read once and shared by every writer run, so reading is not part of any write
    // time.
    readPoiFile(csv, {}, appendingTo(list), quiet);
    double asc = 0;
    // ASC comes first, so asc is set before any ratio is printed. Its own line therefore shows
    // 1.00x.
    for (PoiWriteFormat f : {PoiWriteFormat::Asc, PoiWriteFormat::Gpx, PoiWriteFormat::Kml, PoiWriteFormat::Csv,
                             PoiWriteFormat::Ov2}) {
        const std::string out = (fs::path(dir) / (std::string("out.") + poiWriteFormatExtension(f))).string();
        const double t = bench::best(o.runs, [] {}, [&] { writePoiFile(out, f, list); });
        if (f == PoiWriteFormat::Asc)
            asc = t;
        std::printf("write %s: %.0f ms, %.2fx ASC (<= 1.5x)\n", poiWriteFormatExtension(f), t * 1000, t / asc);
    }
    if (!o.keep)
        fs::remove_all(dir);
    // Returns 0 whatever the ratios: here the targets are only printed.
    return 0;
}
