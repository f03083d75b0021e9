#include "poifiles/PoiReaders.h"
#include "poifiles/PoiText.h"

#include <algorithm>
#include <cstdint>

namespace ardelon {

namespace {

constexpr std::size_t kHeaderSize = 5;    // type byte + 32-bit length
constexpr std::size_t kSkipperBody = 16;  // four 32-bit bounds
constexpr std::size_t kPoiFixedSize = 13; // header + longitude + latitude

// Little-endian 32-bit value at `at`; bytes past the end of `data` count as zero, which is
// how a record cut off by the end of the file is read.
std::int32_t le32(std::string_view data, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k)
        if (at + k < data.size())
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + k])) << (8 * k);
    return static_cast<std::int32_t>(v);
}

// Walks the records from the start of the file to its end and calls onPoi(payload) for
// every POI record (types 2 and 3), then onRecord(end offset) for every record. Reading
// always moves forward and never leaves the file, whatever the length fields say.
template <typename OnPoi, typename OnRecord>
void walkRecords(std::string_view bytes, OnPoi&& onPoi, OnRecord&& onRecord) {
    const std::size_t size = bytes.size();
    std::size_t pos = 0;
    while (size - pos >= kHeaderSize) {
        const auto type = static_cast<unsigned char>(bytes[pos]);
        const std::int32_t length = le32(bytes, pos + 1);
        // Where the next record starts according to the length field. A length too small
        // to cover its own header is taken as the header alone, so reading always moves on.
        const std::size_t declaredEnd =
            pos + std::max<std::size_t>(kHeaderSize, length > 0 ? static_cast<std::size_t>(length) : 0);
        switch (type) {
        case 0: // deleted record
            pos = std::min(declaredEnd, size);
            break;
        case 1: // skipper: its length field is a block size, the record itself is fixed
            pos = std::min(pos + kHeaderSize + kSkipperBody, size);
            break;
        case 2:
        case 3: {
            const std::size_t end = std::min(declaredEnd, size);
            // A record too short to hold coordinates has nothing to make a POI of.
            if (length >= static_cast<std::int32_t>(kPoiFixedSize))
                onPoi(bytes.substr(pos + kHeaderSize, end - pos - kHeaderSize));
            pos = end;
            break;
        }
        default: // unknown record type: step over its header only
            pos += kHeaderSize;
            break;
        }
        onRecord(pos);
    }
}

} // namespace

void parseOV2(std::string_view bytes, const TextCodec& ansi, const PoiSink& sink, Progress& progress) {
    // Progress runs over the bytes: the record count means nothing to a person.
    progress.setMaximum(static_cast<long long>(bytes.size()));
    // Names are single-byte text: a table decodes them without a converter per name.
    const auto table = poitext::singleByteCharacters(ansi);
    std::size_t reported = 0;
    walkRecords(
        bytes,
        [&](std::string_view payload) {
            TPOIStruct poi;
            poi.Lon = poitext::formatOv2Coordinate(le32(payload, 0));
            poi.Lat = poitext::formatOv2Coordinate(le32(payload, 4));
            std::string_view name = payload.size() > 8 ? payload.substr(8) : std::string_view();
            name = name.substr(0, name.find('\0')); // type 3 carries more texts after the name
            if (name.size() > poitext::kMaxFieldBytes)
                poitext::fieldTooLongAtByte(static_cast<long long>(payload.data() - bytes.data() - kHeaderSize));
            std::string decoded = table ? poitext::decodeSingleByte(name, *table) : ansi.decode(name);
            poi.POIName = poitext::trimBlanks(decoded);
            if (poi.POIName.empty())
                poi.POIName = kNoName;
            sink(poi);
        },
        [&](std::size_t pos) {
            // Told every 64 KiB: a position per record would cost more than the record.
            if (pos - reported >= 65536 || pos == bytes.size()) {
                progress.setPosition(static_cast<long long>(pos));
                reported = pos;
            }
        });
}

} // namespace ardelon
