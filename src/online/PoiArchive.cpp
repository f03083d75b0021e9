/*
 * Takes a zip archive held in memory and writes its first ".gpx" entry into a folder with libzip.
 * The file name comes from plainFileName, which reduces an entry name to its last part. The entry
 * count and the entry size are held to ArchiveLimits. The entry is copied in chunks through
 * writeFileChunks, and the unique_ptr deleters release libzip handles on every exit.
 */
#include "online/PoiArchive.h"

#include "common/Error.h"
#include "common/TextFile.h"
#include "common/Translator.h"

#include <zip.h>

#include <memory>
#include <vector>

namespace ardelon {

namespace {

struct ZipCloser {
    // zip_discard closes the archive without writing anything back and also frees the source the
    // archive took over.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Case-sensitive: "camps.GPX" does not match.
bool endsWithGpx(std::string_view name) {
    return name.size() >= 4 && name.substr(name.size() - 4) == ".gpx";
}

} // namespace

std::string plainFileName(std::string_view name) {
    // Both separators count: "a/b\\c.gpx" gives "c.gpx", and "dir/" gives "".
    const size_t slash = name.find_last_of("/\\");
    std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (base == "." || base == "..")
        return {};
    // A drive prefix ("C:evil.gpx") means nothing here, but keep the name free of it.
    if (base.size() >= 2 && base[1] == ':')
        base.remove_prefix(2);
    return std::string(base);
}

std::optional<std::string> extractGpxFromZip(std::string_view archive, const std::string& folder,
                                             const ArchiveLimits& limits) {
    zip_error_t error;
    zip_error_init(&error);
    // Flag 0 means libzip does not free `archive`. The bytes stay valid because the archive is
    // discarded before this function returns.
    zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    if (!source) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw Error(tr("Invalid zip file:") + " " + text);
    }
    std::unique_ptr<zip_t, ZipCloser> zip(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!zip) {
        // On failure the source still belongs to the caller, so it is freed here; on success the
        // archive owns it. The error text is copied before zip_error_fini releases it.
        zip_source_free(source);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw Error(tr("Invalid zip file:") + " " + text);
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    // The entry count is checked before any entry is read.
    if (count > limits.maxEntries)
        throw Error(tr("Invalid zip file:") + " " + fmt(tr("more than %lld entries"), limits.maxEntries));
    for (zip_int64_t i = 0; i < count; ++i) {
        // ZIP_FL_ENC_RAW returns the stored name bytes unconverted.
        const char* stored = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!stored || !endsWithGpx(stored))
            continue;
        const std::string name = plainFileName(stored);
        if (name.empty())
            continue;
        const std::string target = folder + "/" + name;

        std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(i), 0));
        if (!file)
            throw Error(tr("Unzip error:") + " " + zip_strerror(zip.get()));
        std::vector<char> buffer(64 * 1024);
        long long written = 0;
        writeFileChunks(target, [&]() -> std::string_view {
            const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
            if (n < 0)
                throw Error(tr("Unzip error:") + " " + zip_file_strerror(file.get()));
            written += n;
            // The total is checked after each read of up to 64 KiB, so an oversized entry is
            // stopped within one chunk past the limit, in the middle of writing.
            if (written > limits.maxEntryBytes)
                throw Error(tr("Unzip error:") + " " +
                            fmt(tr("the entry is larger than %lld bytes"), limits.maxEntryBytes));
            return {buffer.data(), static_cast<size_t>(n)};
        });
        // Only the first usable ".gpx" entry is written; later ones are never read.
        return target;
    }
    return std::nullopt;
}

} // namespace ardelon
