// The memory and time of reading a large online catalogue: a synthetic catalogue of
// about --mb megabytes is written to a file, then read and parsed into the tree in a
// child process; its peak memory above its idle peak is set against the file's size.
// Two kinds of entries: short ones (a name and a file name) and full ones (with a
// description and a link), as the catalogues hold them.
//
//   bench_catalogue [--mb N] [--dir FOLDER] [--keep]
#include "BenchSupport.h"
#include "common/TextFile.h"
#include "online/Catalogue.h"

#include <sys/resource.h>
#include <sys/wait.h>

using namespace ardelon;

namespace {

std::string catalogueText(size_t bytes, bool full) {
    std::string out;
    out.reserve(bytes + 4096);
    out += R"({"Bench": {"url": "http://pois.example.org/files/", "poitype": "gpx", "compression": false,)"
           R"( "updated": "2026-01-01", "categories": [)";
    for (int group = 0; out.size() < bytes; ++group) {
        out += group ? ",\n" : "\n";
        out += R"({"name": "Region )" + std::to_string(group) + R"(", "url": "regions/", "child": [)";
        for (int i = 0; i < 1000 && out.size() < bytes; ++i) {
            const std::string n = std::to_string(group * 1000 + i);
            out += i ? ",\n " : "\n ";
            if (full)
                out += R"({"name": "Campsite )" + n + R"( Lakeside", "descr": "Camping with showers, site )" + n +
                       R"(", "gpx": "camps/c)" + n + R"(.gpx", "url": "camps/c)" + n + R"(.html"})";
            else
                out += R"({"name": "Camp )" + n + R"(", "gpx": "c)" + n + R"(.gpx"})";
        }
        out += "]}";
    }
    out += "]}}\n";
    return out;
}

long peakKb() {
    rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Reads and parses the file in a child; its peak above its idle peak in kB (-1 on failure).
long loadInChild(const std::string& file, double& secondsTaken) {
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const long idle = peakKb();
        std::optional<CatalogueNode> root;
        const double t = bench::seconds([&] {
            const std::string text = readFileBytes(file);
            root = parseCatalogue(text);
        });
        const long result[2] = {root ? peakKb() - idle : -1, static_cast<long>(t * 1e6)};
        if (::write(fds[1], result, sizeof result) != sizeof result)
            ::_exit(1);
        ::_exit(0);
    }
    ::close(fds[1]);
    long result[2] = {-1, 0};
    if (::read(fds[0], result, sizeof result) != sizeof result)
        result[0] = -1;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    secondsTaken = static_cast<double>(result[1]) / 1e6;
    return result[0];
}

} // namespace

int main(int argc, char** argv) {
    bench::Options o;
    long mb = 60;
    if (!bench::parseOptions(argc, argv, o, "bench_catalogue [--mb N] [--dir FOLDER] [--keep]",
                             [&](char** av, int& i) {
                                 if (std::strcmp(av[i], "--mb") || i + 1 >= argc)
                                     return false;
                                 mb = std::max(1L, std::atol(av[++i]));
                                 return true;
                             }))
        return 2;
    const std::string dir = bench::workFolder(o, "catalogue");
    int rc = 0;
    for (const bool full : {false, true}) {
        const std::string file = dir + (full ? "/full.json" : "/short.json");
        writeFileBytes(file, catalogueText(static_cast<size_t>(mb) * 1024 * 1024, full));
        const double size = static_cast<double>(std::filesystem::file_size(file));
        double t = 0;
        const long kb = loadInChild(file, t);
        const double ratio = kb * 1024.0 / size;
        std::printf("%-6s entries: %6.1f MB catalogue, peak %7.1f MB = %.2fx its size (target <= 3x), %.2f s %s\n",
                    full ? "full" : "short", size / 1048576, kb / 1024.0, ratio, t,
                    kb >= 0 && ratio <= 3 ? "" : "MISSED");
        if (kb < 0 || ratio > 3)
            rc = 1;
    }
    if (!o.keep)
        std::filesystem::remove_all(dir);
    return rc;
}
