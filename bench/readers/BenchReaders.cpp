// Reads synthetic 100,000-waypoint GPX, KML and OV2 files with our readers and with
// gpsbabel (-o unicsv -F /dev/null) and prints both times and their ratio. With --cli it
// also measures end to end, output into a pipe: `ardelon-cli poi read FILE --asc` against
// `gpsbabel ... -o unicsv -F -`, `--json` against `--asc`, and the memory of reading
// (the command's peak above its idle peak) against the file's size.
//
//   bench_readers [--count N] [--runs R] [--dir FOLDER] [--keep] [--cli PATH]
#include "BenchProcess.h"
#include "common/Process.h"
#include "common/TextFile.h"
#include "poifiles/PoiFileReader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>


using namespace ardelon;
namespace fs = std::filesystem;

namespace {

// Integer coordinates let one value go both into the text formats through degrees() and into OV2
// as a raw int32.
struct Waypoint {
    std::string name; // UTF-8
    int lat, lon;     // hundred-thousandths of a degree
};

// The name cycles through eight words with the index appended, so i=9 takes the second word and "
// 9". The fixed seed keeps the files the same from run to run. Latitude stays within ±85° and
// longitude within ±179.99999°.
std::vector<Waypoint> makeWaypoints(int count) {
    static const char* words[] = {"Speed camera",
                                  "Caf\xC3\xA9",
                                  "Fuel & Service",
                                  "B\xC3\xBC"
                                  "cke",
                                  "Parking",
                                  "Hotel \"Zur Post\"",
                                  "Rest area",
                                  "Museum"};
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> lat(-8500000, 8500000), lon(-17999999, 17999999);
    std::vector<Waypoint> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        out.push_back({std::string(words[i % 8]) + " " + std::to_string(i), lat(rng), lon(rng)});
    return out;
}

// Divides by 100000 and keeps five decimals, so 4812345 becomes "48.12345" and -123 becomes
// "-0.00123".
std::string degrees(int v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.5f", v / 100000.0);
    return buf;
}

// Only &, < and " are replaced, which covers the characters the generated names contain, both in
// element text and in double-quoted attributes.
std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

std::string gpxOf(const std::vector<Waypoint>& w) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
                    "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    for (const auto& p : w)
        s += "  <wpt lat=\"" + degrees(p.lat) + "\" lon=\"" + degrees(p.lon) + "\">\n    <name>" +
             xmlEscape(p.name) + "</name>\n    <desc>Open 8-18</desc>\n  </wpt>\n";
    return s + "</gpx>\n";
}

// KML puts longitude before latitude and adds an altitude of 0. The description is CDATA holding
// markup, so the reader has to pass over it intact.
std::string kmlOf(const std::vector<Waypoint>& w) {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
        "<Document>\n<name>bench</name>\n<Folder>\n<name>Waypoints</name>\n";
    for (const auto& p : w)
        s += "<Placemark>\n  <name>" + xmlEscape(p.name) +
             "</name>\n  <description><![CDATA[<b>Open</b> 8-18<br/>]]></description>\n"
             "  <Point><coordinates>" +
             degrees(p.lon) + "," + degrees(p.lat) + ",0</coordinates></Point>\n</Placemark>\n";
    return s + "</Folder>\n</Document>\n</kml>\n";
}

// Little-endian, whatever the host: 21 is appended as bytes 0x15, 0, 0, 0, and negative values
// keep their two's-complement bytes.
void put32(std::string& s, std::int32_t v) {
    for (int k = 0; k < 4; ++k)
        s += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xFF);
}

// Names are converted to Windows-1252 before their lengths are taken. The skipper record's length
// 21 is 1 type byte + 4 length + four zero int32s.
std::string ov2Of(const std::vector<Waypoint>& w) {
    std::string s;
    TextCodec ansi(TextEncoding::Ansi, "WINDOWS-1252");
    // One skipper record up front, as writers put them before blocks of records.
    s += '\x01';
    put32(s, 21);
    for (int i = 0; i < 4; ++i)
        put32(s, 0);
    for (const auto& p : w) {
        std::string name = ansi.encode(p.name);
        s += '\x02';
        // Record length = 1 type byte + 4 length + 4 lon + 4 lat (the 13) + the name + its
        // terminating zero. So "Parking 4" (9 bytes) gives 23.
        put32(s, static_cast<std::int32_t>(13 + name.size() + 1));
        put32(s, p.lon);
        put32(s, p.lat);
        s += name;
        s += '\0';
    }
    return s;
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Keeps the shortest wall time of the runs. Side effects that f leaves behind are those of its
// last run.
template <typename F> double bestOf(int runs, F&& f) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, seconds(std::chrono::steady_clock::now() - start));
    }
    return best;
}

// Walks PATH and returns the first executable gpsbabel, or an empty string if none is found. An
// unset PATH falls back to /usr/bin, and an empty entry means the current folder, so "/a::/b"
// tries /a, . and /b.
std::string findGpsbabel() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin";
    std::size_t start = 0;
    // The <= also tries the empty entry after a trailing ':'. The break after the last entry ends
    // the loop.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        fs::path candidate = fs::path(dir.empty() ? "." : dir) / "gpsbabel";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    int count = 100000, runs = 3;
    std::string dir;
    bool keep = false;
    std::string cli;
    // Any unknown option, or a value-taking option given last without its value, prints the usage
    // line and exits with 2.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--count") && i + 1 < argc)
            count = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--dir") && i + 1 < argc)
            dir = argv[++i];
        else if (!std::strcmp(argv[i], "--keep"))
            keep = true;
        else if (!std::strcmp(argv[i], "--cli") && i + 1 < argc)
            cli = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--count N] [--runs R] [--dir FOLDER] [--keep] [--cli PATH]\n",
                         argv[0]);
            return 2;
        }
    }
    // A folder passed with --dir is never removed. Only the bench's own pid-named temporary folder
    // is deleted, and only without --keep.
    bool ownDir = dir.empty();
    if (ownDir)
        dir = (fs::temp_directory_path() / ("ardelon-bench-readers-" + std::to_string(::getpid()))).string();
    fs::create_directories(dir);

    auto waypoints = makeWaypoints(count);
    struct Format {
        const char* label;
        const char* file;
        const char* babelFormat;
        std::string data;
    };
    std::vector<Format> formats = {{"GPX", "bench.gpx", "gpx", gpxOf(waypoints)},
                                   {"KML", "bench.kml", "kml", kmlOf(waypoints)},
                                   {"OV2", "bench.ov2", "tomtom", ov2Of(waypoints)}};
    // A missing gpsbabel is not an error: our readers are still timed and checked for the record
    // count.
    std::string gpsbabel = findGpsbabel();
    if (gpsbabel.empty())
        std::printf("gpsbabel not found: only our times are shown\n");

    std::printf("%d waypoints, best of %d runs\n", count, runs);
    std::printf("%-6s %10s %12s %14s %8s  %s\n", "format", "MB", "ours (ms)", "gpsbabel (ms)", "ratio",
                "target >= 3x");
    int failures = 0;
    // The program's defaults: ASC and GPX in the ANSI code page, KML in UTF-8.
    PoiFileEncodings encodings;
    for (const auto& f : formats) {
        std::string path = (fs::path(dir) / f.file).string();
        writeFileBytes(path, f.data);
        // The readers as poi read and an import use them: records handed on one by one.
        NullProgress progress;
        std::size_t read = 0;
        // The callback drops each record, so the time covers reading and parsing, not storing.
        double ours = bestOf(runs, [&] {
            read = readPoiFile(path, encodings, [](TPOIStruct&) {}, progress);
        });
        // A wrong record count ends the run with 1 before any ratio is printed, since a reader
        // that skips records would look fast.
        if (read != static_cast<std::size_t>(count)) {
            std::fprintf(stderr, "%s: read %zu records, expected %d\n", f.label, read, count);
            return 1;
        }
        if (gpsbabel.empty()) {
            std::printf("%-6s %10.1f %12.1f %14s %8s\n", f.label, f.data.size() / 1e6, ours * 1000, "-", "-");
            continue;
        }
        int rc = 0;
        double theirs = bestOf(runs, [&] {
            // Output goes to /dev/null so gpsbabel's writing costs as little as possible. rc holds
            // only the last run's status.
            rc = runAndWait(gpsbabel, {"-i", f.babelFormat, "-f", path, "-o", "unicsv", "-F", "/dev/null"},
                            dir);
        });
        // The ratio is how many times faster our reader is. For example, gpsbabel at 300 ms
        // against ours at 90 ms gives 3.3x, which meets the target of 3.
        double ratio = theirs / ours;
        bool ok = rc == 0 && ratio >= 3.0;
        failures += ok ? 0 : 1;
        std::printf("%-6s %10.1f %12.1f %14.1f %7.1fx  %s%s\n", f.label, f.data.size() / 1e6, ours * 1000,
                    theirs * 1000, ratio, ok ? "met" : "MISSED", rc == 0 ? "" : " (gpsbabel failed)");
    }
    if (!cli.empty()) {
        // The command line's own settings file: the program's default encodings.
        const std::string settings = (fs::path(dir) / "bench.INI").string();
        std::printf("\nEnd to end, output into a pipe\n");
        // What the program takes before it reads anything (its libraries): the memory of
        // reading is the peak above this.
        long idleKb = 0;
        // The peak of a --version run is the baseline that reading peaks are measured above.
        bench::runIntoPipe(cli, {"--version"}, idleKb);
        std::printf("%-6s %12s %14s %8s %12s %8s %10s %12s\n", "format", "--asc (ms)", "gpsbabel (ms)", "ratio",
                    "--json (ms)", "ratio", "peak (MB)", "read / file");
        for (const auto& f : formats) {
            const std::string path = (fs::path(dir) / f.file).string();
            long peak = 0, ignored = 0;
            int rc = 0;
            auto poiRead = [&](const char* mode, long& kb) {
                // The statuses are ORed across every command and run, so a single failure anywhere
                // marks the format MISSED.
                rc |= bench::runIntoPipe(cli, {"--settings", settings, "poi", "read", path, mode}, kb);
            };
            // The three commands take turns, so a busy moment of the machine hits all of them.
            double asc = 1e30, json = 1e30, theirs = gpsbabel.empty() ? 0 : 1e30;
            for (int r = 0; r < runs; ++r) {
                // Only the --asc runs record a peak. The --json and gpsbabel peaks go into
                // ignored.
                asc = std::min(asc, bestOf(1, [&] { poiRead("--asc", peak); }));
                json = std::min(json, bestOf(1, [&] { poiRead("--json", ignored); }));
                if (!gpsbabel.empty())
                    theirs = std::min(theirs, bestOf(1, [&] {
                        rc |= bench::runIntoPipe(gpsbabel, {"-i", f.babelFormat, "-f", path, "-o", "unicsv", "-F", "-"},
                                          ignored);
                    }));
            }
            const double peakMb = peak / 1024.0;
            // The peak above idle, in bytes, per byte of file. For example, a 90,000 kB peak,
            // 20,000 kB idle and a 20,000,000-byte file give about 3.58, which misses the target
            // of 3. The max keeps a peak below idle from going negative.
            const double perFile = static_cast<double>(std::max(0L, peak - idleKb)) * 1024.0 /
                                   static_cast<double>(f.data.size());
            const bool ok = rc == 0 && (gpsbabel.empty() || theirs / asc >= 4.0) && json / asc <= 1.5 &&
                            perFile <= 3.0;
            failures += ok ? 0 : 1;
            std::printf("%-6s %12.1f %14.1f %7.1fx %12.1f %7.2fx %10.1f %11.2fx  %s\n", f.label, asc * 1000,
                        theirs * 1000, gpsbabel.empty() ? 0.0 : theirs / asc, json * 1000, json / asc, peakMb,
                        perFile, ok ? "met" : "MISSED");
        }
        std::printf("idle: %.1f MB; targets: gpsbabel / --asc >= 4x, --json / --asc <= 1.5x, "
                    "memory of reading (peak above idle) <= 3x the file\n",
                    idleKb / 1024.0);
    }
    if (ownDir && !keep)
        fs::remove_all(dir);
    else
        std::printf("files kept in %s\n", dir.c_str());
    // Exits with 1 if any format missed a target in either table.
    return failures == 0 ? 0 : 1;
}
