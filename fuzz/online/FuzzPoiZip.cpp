// A downloaded POI archive on any bytes. extractGpxFromZip writes into a folder of this
// process (<tmp>/fuzz_poi_zip.XXXXXX/outer/out), emptied after each input. Besides "no
// crash, no hang" it checks the promise that matters for an archive from the network:
// nothing is ever written outside the folder (the two folders above it stay empty), the
// one file written is the returned plain name directly in it, a failed extraction leaves
// nothing behind, a second extraction replaces the file, and errors are one line.
#include "FuzzCheck.h"
#include "common/Error.h"
#include "common/TextCodec.h"
#include "online/PoiArchive.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <unistd.h>

using namespace ardelon;
namespace fs = std::filesystem;

namespace {

fs::path g_base;

const std::string& outFolder() {
    static const std::string folder = [] {
        std::string pattern = (fs::temp_directory_path() / "fuzz_poi_zip.XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr);
        g_base = pattern;
        fs::create_directories(g_base / "outer" / "out");
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(g_base, ec);
        });
        return (g_base / "outer" / "out").string();
    }();
    return folder;
}

// Every entry below the base folder is one of the two folders or the written file.
void checkOnlyWritten(const std::optional<std::string>& written) {
    for (const auto& entry : fs::recursive_directory_iterator(g_base)) {
        const fs::path& p = entry.path();
        const bool folder = p == g_base / "outer" || p == g_base / "outer" / "out";
        check(folder ||
              (written && p == fs::path(*written) && entry.is_regular_file() && !entry.is_symlink()));
    }
}

std::optional<std::string> extract(std::string_view archive, const std::string& folder) {
    try {
        const std::optional<std::string> written =
            extractGpxFromZip(archive, folder, ArchiveLimits{1000, 1 << 20});
        if (written) {
            const std::string name = fs::path(*written).filename().string();
            check(*written == folder + "/" + name && name != "." && name != ".." && !name.empty());
        }
        return written;
    } catch (const Error& e) {
        const std::string_view what = e.what();
        check(isBoundedMessage(what));
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& folder = outFolder();
    const std::string_view archive(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> written = extract(archive, folder);
    checkOnlyWritten(written);
    if (written) {
        // The same archive again: the file is replaced, not doubled.
        check(extract(archive, folder) == written);
        checkOnlyWritten(written);
    }
    for (const auto& entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path());
    return 0;
}
