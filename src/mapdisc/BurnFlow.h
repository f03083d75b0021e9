#pragma once

#include "mapdisc/TCJDosExecute.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ardelon {
class Prompter;
}

namespace ardelon::mapdisc {

// What building an image needs of a loaded disc.
struct BurnDisc {
    std::string dvdpath;      // the disc's root folder
    std::string overlay;      // LocalDirRoot/vol: the disc's overlay folder
    std::string tpdpath;      // the disc's tpd/UPI folder
    std::string fullLocalDir; // its counterpart in the overlay
};

// Copies every file of `source` whose name matches `mask` (any case) into `target` under
// the same name, never over an existing file; a copy is left writable. Files that
// cannot be copied are skipped.
void copyNamedFiles(const std::string& source, const std::string& mask, const std::string& target);

// The disc file an overlay file replaces: `relative` (an overlay path relative to the
// overlay folder) spelled as the disc spells it. The disc's names ignore case while this
// file system's do not, so each part is matched without regard to case; parts the disc
// does not have keep the overlay's spelling.
std::string discSpelling(const std::string& discRoot, const std::string& relative);

// The disc root as the image tools get it on the command line: no trailing separator.
std::string discRootArgument(const std::string& dvdpath);

// The exclusion list: for every file of the overlay, the disc file it replaces, spelled as
// the disc path on the command line followed by the disc's own spelling of the file. The
// image tool reads each line as a shell pattern, so its pattern characters are escaped.
std::vector<std::string> exclusionList(const BurnDisc& disc);
// A path as a shell pattern that matches only itself.
std::string literalPattern(const std::string& path);

// The first overlay folder the disc spells otherwise (case aside), as the overlay's and the
// disc's relative path; empty when every folder of the overlay follows the disc. Such a
// folder would stand beside the disc's in the image, renamed, and its files be lost.
std::pair<std::string, std::string> misspelledOverlayFolder(const BurnDisc& disc);

// A private folder in the temporary folder for the exclusion list while an image is built,
// removed with its content at the end: the program's own folder may be read-only.
class ImageWorkFolder {
public:
    ImageWorkFolder(); // throws Error
    ~ImageWorkFolder();
    ImageWorkFolder(const ImageWorkFolder&) = delete;
    ImageWorkFolder& operator=(const ImageWorkFolder&) = delete;
    const std::string& path() const { return m_path; }
    std::string excludeListPath() const { return m_path + "/replace.tmp"; }

private:
    std::string m_path;
};

// Prepares the overlay for an image: "Nothing to burn!" (false) without an overlay folder;
// otherwise drops stale temporary files of interrupted writes, refuses (Error) an overlay
// folder spelled otherwise than on the disc or a path the list cannot hold, copies the
// disc's cdrom.toc and INFO25.PSC into it when it has none, and writes the exclusion list
// to `excludeListPath` (LF line ends, ANSI code page).
bool prepareImage(const BurnDisc& disc, const std::string& excludeListPath, Prompter& prompter);

// The cdrom.toc text naming volume `n`, or nothing when it already does (or has no
// Volume line of the CD_ form).
std::optional<std::string> rewriteVolume(const std::string& tocText, int n);
// The INFO25.PSC text with default language `id` ("TPD-DEF", a tab, the number), or
// nothing when it already has it or has no TPD-DEF line.
std::optional<std::string> rewriteDefaultLanguage(const std::string& pscText, const std::string& id);
// Applies both to the overlay's files (UTF-8, LF line ends).
void rewriteVolumeAndLanguage(const BurnDisc& disc, int volume, const std::string& defaultLangId);

std::vector<std::string> mkisofsArguments(const std::string& isoPath, int volume, int volset,
                                          const std::string& excludeListPath, const BurnDisc& disc);
std::vector<std::string> growisofsArguments(const std::string& device, const std::string& isoPath);

// Whether an mkisofs output line belongs in the log (warnings stay out).
bool isoLogLine(const std::string& line);
// The ISO gauge (0..1000) an mkisofs progress line sets.
std::optional<int> isoProgress(const std::string& line);
// The burn gauge (0..1000) a growisofs progress line sets.
std::optional<int> burnProgress(const std::string& line);

// The optical drives: /dev/sr0, /dev/sr1, ...
std::vector<std::string> opticalDrives(const std::string& devFolder = "/dev");

struct BurnOptions {
    int volume = 0;            // the new volume number n
    int volset = 6672;         // the original disc's volume-set number
    std::string defaultLangId; // the number of the new default language; empty keeps it
    bool burn = false;
    std::string device;        // /dev/srN
    std::string isoPath;       // the image file
    std::string excludeListPath;
    std::string workingFolder;
    std::string mkisofs = "mkisofs";
    std::string growisofs = "growisofs";
};

struct BurnEvents {
    std::function<void(const std::string& line)> log;
    std::function<void(int gauge)> isoGauge;
    std::function<void(int gauge, const std::string& line)> burnGauge;
};

struct BurnResult {
    uint32_t imageExit = 0;
    bool imageBuilt = false;
    // A name the image tool had to change ("Using X for Y (Z)"): the file or folder and its
    // new name. Such an image misses files and is removed.
    std::string renamed, renamedTo;
    uint32_t burnExit = 0;
    bool burned = false;
};

// Why the image was not built, as one line.
std::string imageFailureText(const BurnResult& result);

// Rewrites the overlay's volume and default language, builds the image with mkisofs and,
// when asked, burns it with growisofs, on `runner`. A tool that cannot be started throws
// the runner's error. A tool that fails is not burned after and not reported as done: see
// BurnResult. The gauges reach 1000 only after a successful run.
BurnResult runImageAndBurn(const BurnDisc& disc, const BurnOptions& options, TCJDosExecute& runner,
                           const BurnEvents& events);

} // namespace ardelon::mapdisc
