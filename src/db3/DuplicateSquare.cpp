#include "db3/DuplicateSquare.h"

#include "db3/Coordinate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace ardelon {

namespace {

constexpr double kDegreesPerMetre = 8.983152841195214e-6;
// A square that needs more cells than this is searched in the database.
constexpr uint64_t kMaxCells = 64;

// The step count range whose decoded degrees may fall in [from, to]: a step or two of
// slack for the rounding of the decoding, cut to the 32 bits a step count has.
std::pair<uint64_t, uint64_t> stepSpan(double from, double to) {
    const long double k = static_cast<long double>(kCoordinateScale);
    const long double lo = std::floor(k * (static_cast<long double>(from) + 180)) - 2;
    const long double hi = std::ceil(k * (static_cast<long double>(to) + 180)) + 2;
    const long double top = 4294967295.0L;
    return {static_cast<uint64_t>(std::clamp(lo, 0.0L, top)), static_cast<uint64_t>(std::clamp(hi, 0.0L, top))};
}

} // namespace

DuplicateSquare DuplicateSquare::around(double lat, double lon, double range) {
    DuplicateSquare s;
    s.minLat = s.maxLat = lat;
    s.minLon = s.maxLon = lon;
    if (range > 0) {
        const double d = range * kDegreesPerMetre;
        const double dLon = d / std::cos(lat * std::numbers::pi / 180.0);
        s.minLat = lat - d;
        s.maxLat = lat + d;
        s.minLon = lon - dLon;
        s.maxLon = lon + dLon;
        s.checkBox = true;
    }
    const int64_t low = encodeCoordinate(s.minLat, s.minLon);
    const int64_t high = encodeCoordinate(s.maxLat, s.maxLon);
    // Every point of the square has a code between the corners' codes as unsigned
    // numbers. The column holds them signed, so a square whose codes pass the sign bit
    // (it crosses the equator, where latitude + 180 reaches 2^31 steps) would give an
    // empty signed range: it is searched as its two signed halves instead.
    if (low > high && static_cast<uint64_t>(low) <= static_cast<uint64_t>(high)) {
        s.ranges.push_back({low, std::numeric_limits<int64_t>::max()});
        s.ranges.push_back({std::numeric_limits<int64_t>::min(), high});
    } else {
        s.ranges.push_back({low, high});
    }
    return s;
}

bool DuplicateSquare::holds(int64_t code) const {
    const bool inRange = std::any_of(ranges.begin(), ranges.end(),
                                     [code](const auto& r) { return code >= r.first && code <= r.second; });
    if (!inRange)
        return false;
    if (!checkBox)
        return true;
    const LatLon p = decodeCoordinate(code);
    return !(p.lat < minLat || p.lat > maxLat || p.lon < minLon || p.lon > maxLon);
}

DuplicateIndex::DuplicateIndex(double range) {
    // A cell at least as tall as the square, so a square touches two cells by two at
    // most where a degree of longitude is not much shorter than one of latitude.
    const double halfSteps = std::max(0.0, range) * kDegreesPerMetre * static_cast<double>(kCoordinateScale);
    while (m_shift < 31 && std::ldexp(1.0, m_shift) < 2 * halfSteps + 8)
        ++m_shift;
    m_slots.assign(1024, Slot{0, -1});
}

uint64_t DuplicateIndex::cellOf(int64_t code) const {
    uint32_t a = 0, b = 0;
    splitCoordinate(code, a, b);
    return (static_cast<uint64_t>(a >> m_shift) << 32) | (b >> m_shift);
}

std::size_t DuplicateIndex::slotIndex(uint64_t key) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = ((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;; i = (i + 1) & mask)
        if (m_slots[i].head < 0 || m_slots[i].key == key)
            return i;
}

void DuplicateIndex::add(int64_t poiId, int64_t code) {
    if (2 * (m_used + 1) > m_slots.size()) {
        std::vector<Slot> old(2 * m_slots.size(), Slot{0, -1});
        old.swap(m_slots);
        for (const Slot& s : old)
            if (s.head >= 0)
                m_slots[slotIndex(s.key)] = s;
    }
    const uint64_t key = cellOf(code);
    Slot& s = m_slots[slotIndex(key)];
    if (s.head < 0) {
        s.key = key;
        ++m_used;
    }
    // A removed entry stays in its cell's chain as a gap, so a cell once taken stays taken.
    m_entries.push_back(Entry{poiId, code, s.head});
    s.head = static_cast<int32_t>(m_entries.size() - 1);
}

void DuplicateIndex::remove(int64_t poiId, int64_t code) {
    for (int32_t e = m_slots[slotIndex(cellOf(code))].head; e >= 0; e = m_entries[static_cast<std::size_t>(e)].next) {
        Entry& entry = m_entries[static_cast<std::size_t>(e)];
        if (entry.id == poiId && entry.code == code) {
            entry.id = -1;
            return;
        }
    }
}

std::optional<std::vector<std::pair<int64_t, int64_t>>> DuplicateIndex::find(const DuplicateSquare& square) const {
    std::vector<std::pair<int64_t, int64_t>> found; // (code, id)
    auto scan = [&](uint64_t key) {
        for (int32_t e = m_slots[slotIndex(key)].head; e >= 0; e = m_entries[static_cast<std::size_t>(e)].next) {
            const Entry& entry = m_entries[static_cast<std::size_t>(e)];
            if (entry.id >= 0 && square.holds(entry.code))
                found.push_back({entry.code, entry.id});
        }
    };
    if (!square.checkBox) {
        // Only the very code matches: it lies in one cell.
        scan(cellOf(square.ranges.front().first));
    } else {
        const auto [a0, a1] = stepSpan(square.minLat, square.maxLat);
        const auto [b0, b1] = stepSpan(square.minLon, square.maxLon);
        const uint64_t rows = (a1 >> m_shift) - (a0 >> m_shift) + 1, cols = (b1 >> m_shift) - (b0 >> m_shift) + 1;
        if (rows * cols > kMaxCells)
            return std::nullopt;
        for (uint64_t a = a0 >> m_shift; a <= a1 >> m_shift; ++a)
            for (uint64_t b = b0 >> m_shift; b <= b1 >> m_shift; ++b)
                scan(a << 32 | b);
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace ardelon
