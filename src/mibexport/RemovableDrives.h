#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ardelon {

// A mounted volume on a removable block device (an SD card, a USB stick).
struct RemovableVolume {
    std::string mountPoint;
    std::string device; // "/dev/sdb1"
    std::string fsType;
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
};

// Whether a block device ("/dev/sdb1", "/dev/mmcblk0p1") is removable: the device or the
// disk it is a partition of has the "removable" flag set in sysfs, or it sits on a USB
// or MMC bus. `sysRoot` is "/sys" except in tests.
bool isRemovableBlockDevice(const std::string& device, const std::string& sysRoot = "/sys");

// The removable volumes of a mount table in /proc/self/mountinfo form, in its order.
std::vector<RemovableVolume> removableVolumes(std::string_view mountinfo, const std::string& sysRoot = "/sys");
// The same for this machine, with sizes.
std::vector<RemovableVolume> removableVolumes();

} // namespace ardelon
