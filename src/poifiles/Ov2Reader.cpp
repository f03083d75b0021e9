#include "poifiles/PoiReaders.h"
#include "poifiles/PoiText.h"

#include <algorithm>
#include <cstdint>

namespace ardelon {

namespace {

constexpr std::size_t kHeaderSize = 5;   // type byte + 32-bit length
constexpr std::size_t kSkipperBody = 16; // four 32-bit bounds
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

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

void parseOV2(std::string_view bytes, const TextCodec& ansi, PoiList& list, Progress& progress) {
    // Progress runs over the bytes: the record count is not known before the end.
    const std::size_t size = bytes.size();
    progress.setMaximum(static_cast<long long>(size));
    // Pure ASCII names need no conversion in any 8-bit code page; most names are.
    const bool asciiCompatible = ansi.encoding() == TextEncoding::Ansi ||
                                 ansi.encoding() == TextEncoding::Ascii ||
                                 ansi.encoding() == TextEncoding::Utf8;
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
            if (length < static_cast<std::int32_t>(kPoiFixedSize)) {
                // Too short to hold coordinates: nothing to make a POI of.
                pos = std::min(declaredEnd, size);
                break;
            }
            const std::size_t payloadStart = pos + kHeaderSize;
            const std::size_t payloadEnd = std::min(declaredEnd, size);
            std::string_view payload = bytes.substr(payloadStart, payloadEnd - payloadStart);
            TPOIStruct poi;
            poi.Lon = poitext::formatOv2Coordinate(le32(payload, 0));
            poi.Lat = poitext::formatOv2Coordinate(le32(payload, 4));
            std::string_view name = payload.size() > 8 ? payload.substr(8) : std::string_view();
            name = name.substr(0, name.find('\0')); // type 3 carries more texts after the name
            std::string decoded = asciiCompatible && isAscii(name) ? std::string(name) : ansi.decode(name);
            poi.POIName = poitext::trimBlanks(decoded);
            if (poi.POIName.empty())
                poi.POIName = kNoName;
            list.push_back(std::move(poi));
            pos = payloadEnd;
            break;
        }
        default: // unknown record type: step over its header only
            pos += kHeaderSize;
            break;
        }
        progress.setPosition(static_cast<long long>(pos));
    }
}

} // namespace ardelon
