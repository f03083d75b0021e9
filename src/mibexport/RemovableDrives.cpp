/*
 * Finds the mounted volumes that sit on removable block devices. A mountinfo table is split into
 * lines and fields, and each entry gives a mount point, a file system type and a source device,
 * with octal escapes undone. Each source that is under /dev/ is resolved to its device node and
 * looked up under sysRoot/class/block. It counts as removable when its own "removable" flag or its
 * parent disk's flag is set, or when its resolved sysfs path runs through a USB or MMC bus. The
 * overload without arguments reads this process's mount table and fills in sizes through statvfs.
 */
#include "mibexport/RemovableDrives.h"

#include "common/TextFile.h"

#include <filesystem>
#include <sstream>
#include <sys/statvfs.h>

namespace fs = std::filesystem;

namespace ardelon {

namespace {

// Only a first byte of '1' counts. A missing or unreadable file gives false, so a partition
// without its own flag falls back to its disk's flag.
bool flagSet(const fs::path& file) {
    try {
        std::string v = readFileBytes(file.string());
        return !v.empty() && v[0] == '1';
    } catch (...) {
        return false;
    }
}

// mountinfo writes blanks, tabs, line breaks and backslashes in paths as \ooo.
std::string unescapeMountPath(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' &&
            s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            // The three digits are read as octal: "\040" gives 0*64 + 4*8 + 0 = 32, a blank, so
            // "a\040b" becomes "a b". Allowing only 0–3 as the first digit keeps the value at or
            // below 3*64 + 7*8 + 7 = 255.
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

bool isRemovableBlockDevice(const std::string& device, const std::string& sysRoot) {
    // rfind with position 0 is a prefix test, so sources such as "tmpfs" or "proc" are rejected
    // here.
    if (device.rfind("/dev/", 0) != 0)
        return false;
    std::error_code ec;
    // /dev/disk/by-label/... and similar links name the real node.
    fs::path node = fs::weakly_canonical(device, ec);
    if (ec)
        node = device;
    const std::string name = node.filename().string();
    if (name.empty())
        return false;
    // For "/dev/sdb1" this is sysRoot/class/block/sdb1. canonical follows that link into the
    // device tree, where a partition's parent directory is its whole disk (…/sdb/sdb1 has parent
    // …/sdb).
    fs::path sys = fs::path(sysRoot) / "class" / "block" / name;
    fs::path real = fs::canonical(sys, ec);
    if (ec)
        return false;
    if (flagSet(real / "removable") || flagSet(real.parent_path() / "removable"))
        return true;
    const std::string p = real.generic_string();
    // The bus fallback is a plain substring test on the resolved sysfs path.
    return p.find("/usb") != std::string::npos || p.find("/mmc") != std::string::npos;
}

std::vector<RemovableVolume> removableVolumes(std::string_view mountinfo, const std::string& sysRoot) {
    std::vector<RemovableVolume> out;
    std::istringstream in{std::string(mountinfo)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        std::string w;
        // Splitting on whitespace keeps the fields aligned only because mountinfo escapes blanks
        // inside paths.
        while (fields >> w)
            f.push_back(w);
        // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
        size_t dash = 0;
        // Scanning starts at index 6 to skip the six fixed fields. In "36 35 98:0 /mnt1 /mnt2
        // rw,noatime master:1 - ext3 /dev/root rw" the dash is at 7, the fs type at 8, the source
        // at 9 and the mount point at 4.
        for (size_t i = 6; i < f.size(); ++i)
            if (f[i] == "-") {
                dash = i;
                break;
            }
        // Lines without a separator, or without both a type and a source after it, are skipped
        // rather than failing the whole table.
        if (dash == 0 || dash + 2 >= f.size())
            continue;
        RemovableVolume v;
        v.mountPoint = unescapeMountPath(f[4]);
        v.fsType = f[dash + 1];
        v.device = unescapeMountPath(f[dash + 2]);
        if (isRemovableBlockDevice(v.device, sysRoot))
            out.push_back(std::move(v));
    }
    return out;
}

std::vector<RemovableVolume> removableVolumes() {
    std::string table;
    try {
        // When the table cannot be read, the result is simply an empty list.
        table = readFileBytes("/proc/self/mountinfo");
    } catch (...) {
        return {};
    }
    auto vols = removableVolumes(table);
    for (auto& v : vols) {
        // The struct starts zeroed, and a failed statvfs leaves both sizes at 0.
        struct statvfs st {};
        if (::statvfs(v.mountPoint.c_str(), &st) == 0) {
            // f_frsize is the unit of both block counts. Widening to 64 bits before multiplying
            // avoids overflow on large cards. f_bavail counts only the space available to
            // unprivileged processes.
            v.totalBytes = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
            v.freeBytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
        }
    }
    return vols;
}

} // namespace ardelon
