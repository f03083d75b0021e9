#pragma once

#include "cli/CliContext.h"
#include "poifiles/PoiFileReader.h"

#include <CLI/CLI.hpp>
#include <string>

namespace ardelon::cli {

// A POI file named on the command line: a path, or "-" for standard input, read as the
// format --format names or else as its extension says.
class PoiInput {
public:
    // Standard input without --format is a wrong command line (ExitUsage); a file whose
    // extension names no format is refused when it is read, as the program refuses it.
    PoiInput(std::string path, const std::string& format);

    const std::string& path() const { return m_path; }
    bool isStdin() const { return isStdio(m_path); }
    PoiFileKind kind() const { return m_kind; }
    // The path a database remembers for later rebuilds, which read by the extension:
    // none for standard input, nor for a file whose extension names another format.
    std::string rememberedPath() const {
        return isStdin() || poiFileKind(m_path) != m_kind ? std::string() : m_path;
    }

    // Reads the records into `sink`; may be called again (standard input is kept after
    // the first read, since a pipe cannot be read twice). Returns how many were read.
    std::size_t read(const PoiFileEncodings& encodings, const PoiSink& sink, Progress& progress);

    // A path that reads as this input for code that takes only paths and goes by the
    // extension: the file itself when its extension names its format, else a copy of its
    // bytes (or of standard input) under a name with the right extension, in a folder of
    // its own that goes when this object does.
    std::string pathByExtension();

    PoiInput(const PoiInput&) = delete;
    PoiInput& operator=(const PoiInput&) = delete;
    ~PoiInput();

private:
    std::string m_path;
    PoiFileKind m_kind;
    std::string m_bytes;
    bool m_loaded = false;
    std::string m_copyFolder;
};

// Adds --format to a command that reads a POI file (checked against the known names).
CLI::Option* addFormatOption(CLI::App* cmd, std::string& format);
// A file argument that must exist, or "-".
const CLI::Validator& existingFileOrStdin();

} // namespace ardelon::cli
