// The memory and time of reading a large online catalogue: a synthetic catalogue of
// about --mb megabytes is written to a file, then read and parsed into the tree in a
// child process; its peak memory above what it held before is set against the file's size.
// Two kinds of entries: short ones (a name and a file name) and full ones (with a
// description and a link), as the catalogues hold them.
//
//   bench_catalogue [--mb N] [--dir FOLDER] [--keep]
#include "BenchSupport.h"
#include "common/TextFile.h"
#include "online/Catalogue.h"

#include <fstream>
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

// A figure of /proc/self/status in kB ("VmRSS", "VmHWM"), -1 when it cannot be read.
long statusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

// Reads and parses the file as the catalogue loader reads its cache and writes the peak
// above what the process held before (kB, -1 on failure) and the microseconds taken to
// `fd`. It runs in a process of its own (the program started again): a forked child
// would start with its parent's peak and could reuse its parent's freed memory unseen.
int loadAndReport(const std::string& file, int fd) {
    const long idle = statusKb("VmRSS");
    std::optional<CatalogueNode> root;
    const double t = bench::seconds([&] {
        MappedFile mapped(file);
        root = parseCatalogue(mapped);
    });
    const long peak = statusKb("VmHWM");
    const long result[2] = {root && idle >= 0 && peak >= 0 ? peak - idle : -1, static_cast<long>(t * 1e6)};
    return ::write(fd, result, sizeof result) == sizeof result ? 0 : 1;
}

// Runs loadAndReport in a fresh process; its peak in kB (-1 on failure).
long loadInChild(const std::string& file, double& secondsTaken) {
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execl("/proc/self/exe", "bench_catalogue", "--load", file.c_str(), fd.c_str(), static_cast<char*>(nullptr));
        ::_exit(1);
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
    if (argc == 4 && std::strcmp(argv[1], "--load") == 0)
        return loadAndReport(argv[2], std::atoi(argv[3]));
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
