#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ardelon {

// The square around a new POI in which an existing POI of the partition counts as its
// duplicate. A POI is in it when its position code lies between the corner codes (as
// the partition/coordinate index is searched) and, for a square of some size, its
// decoded position lies inside; for a range of 0 or less only the very same code.
struct DuplicateSquare {
    double minLat = 0, maxLat = 0, minLon = 0, maxLon = 0;
    bool checkBox = false;
    // Signed code ranges to search: one, or two where the square's codes pass the sign
    // bit (it crosses the equator).
    std::vector<std::pair<int64_t, int64_t>> ranges;

    static DuplicateSquare around(double lat, double lon, double rangeMetres);
    bool holds(int64_t code) const;
};

// The POIs of one partition by grid cell of their position codes, kept in step with
// the partition during an import with the duplicate check: every new POI asks it for
// the POIs in its square instead of a query of its own, which made re-importing a file
// into its own category several times slower than the import.
class DuplicateIndex {
public:
    explicit DuplicateIndex(double rangeMetres);

    void add(int64_t poiId, int64_t code);
    void remove(int64_t poiId, int64_t code);
    // The POIs the square holds as (code, id), in code order; nothing when the square covers too many cells (near a pole, a huge range),
    // where the caller searches the database instead.
    std::optional<std::vector<std::pair<int64_t, int64_t>>> find(const DuplicateSquare& square) const;

private:
    struct Entry {
        int64_t id;
        int64_t code;
        int32_t next; // the cell's previous entry, -1 at its end
    };
    struct Slot {
        uint64_t key;
        int32_t head; // -1: free
    };
    uint64_t cellOf(int64_t code) const;
    // The slot that holds the cell, else the free one where it would go.
    std::size_t slotIndex(uint64_t key) const;

    int m_shift = 6;
    std::vector<Entry> m_entries;
    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
};

} // namespace ardelon
