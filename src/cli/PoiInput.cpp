/*
 * Gives a POI file named on the command line one way to be read, whether it is a path or "-" for
 * standard input. The constructor settles the format from --format or else the extension. `read`
 * hands each record to a sink: a path goes to the file readers, and standard input goes to
 * readPoiData over bytes held in memory. `pathByExtension` writes those bytes under a fitting name
 * in a temporary folder, which the destructor removes. `read` and `pathByExtension` share m_bytes
 * and m_loaded, so standard input is drained at most once, whichever is called first.
 */
#include "cli/PoiInput.h"

#include "common/Error.h"
#include "common/TextFile.h"
#include "common/Translator.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace ardelon::cli {

namespace {

std::string joinedFormatNames() {
    std::string names;
    for (const std::string& n : poiFormatNames())
        names += (names.empty() ? "" : ", ") + n;
    return names;
}

// Reads to end of file in 64 KiB chunks. A read cut short by a signal (EINTR) is tried again; any
// other failure throws with the system's message.
std::string readStandardInput() {
    std::string bytes;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n > 0) {
            bytes.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return bytes;
        } else if (errno != EINTR) {
            throw Error(fmt(tr("Cannot read standard input: %s"), std::strerror(errno)));
        }
    }
}

} // namespace

// The format lookup gets an empty path for "-", so only --format can name the kind of standard
// input. For a real file an Unknown kind passes here.
PoiInput::PoiInput(std::string path, const std::string& format)
    : m_path(std::move(path)), m_kind(poiFormatOfPath(isStdio(m_path) ? std::string() : m_path, format)) {
    if (isStdin() && m_kind == PoiFileKind::Unknown)
        throw ExitError(fmt(tr("Standard input needs --format (%s)."), joinedFormatNames().c_str()), ExitUsage);
}

// For a file, the count comes from readPoiFile; for standard input it is counted here, around the
// caller's sink.
std::size_t PoiInput::read(const PoiFileEncodings& encodings, const PoiSink& sink, Progress& progress) {
    if (!isStdin())
        return readPoiFile(m_path, m_kind, encodings, sink, progress);
    // Loaded on the first call only; later calls, and pathByExtension, reuse the same bytes.
    if (!m_loaded) {
        m_bytes = readStandardInput();
        m_loaded = true;
    }
    std::size_t count = 0;
    readPoiData(
        m_kind, m_bytes, encodings,
        [&](TPOIStruct& poi) {
            ++count;
            sink(poi);
        },
        progress);
    return count;
}

PoiInput::~PoiInput() {
    if (!m_copyFolder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_copyFolder, ec);
    }
}

// Each call writes the copy again, to the same name in the same folder.
std::string PoiInput::pathByExtension() {
    if (!isStdin() && poiFileKind(m_path) == m_kind)
        return m_path;
    if (m_kind == PoiFileKind::Unknown)
        return m_path; // refused by the reader, naming the file
    if (!m_loaded) {
        m_bytes = isStdin() ? readStandardInput() : readFileBytes(m_path);
        m_loaded = true;
    }
    if (m_copyFolder.empty()) {
        // mkdtemp replaces the trailing X's in place, so the string it is given must be writable.
        // On success that string is the new folder's path.
        std::string pattern = (std::filesystem::temp_directory_path() / "ardelon-input-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw Error(fmt(tr("Cannot create folder '%s': %s"), pattern, std::string(std::strerror(errno))));
        m_copyFolder = pattern;
    }
    std::string name = poiFileKindName(m_kind);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string copy = m_copyFolder + "/input." + name;
    writeFileBytes(copy, m_bytes);
    return copy;
}

CLI::Option* addFormatOption(CLI::App* cmd, std::string& format) {
    return cmd
        ->add_option("--format", format,
                     "Read the POI file as this format, whatever its extension (" + joinedFormatNames() +
                         "; needed for standard input) (default: from the extension)")
        ->check(CLI::IsMember(poiFormatNames(), CLI::ignore_case));
}

const CLI::Validator& existingFileOrStdin() {
    static const CLI::Validator v(
        [](std::string& s) { return isStdio(s) ? std::string() : CLI::ExistingFile(s); }, "FILE");
    return v;
}

} // namespace ardelon::cli
