// One harness for the four POI file readers; FUZZ_KIND picks the reader (1 ASC, 2 GPX,
// 3 KML, 4 OV2). Besides "no crash, no hang, no undefined behaviour" it checks what every
// caller relies on: each record has a name, valid UTF-8 in every field, and the OV2
// coordinates are numbers in the "#.000000" form.
#include "FuzzCheck.h"
#include "common/Error.h"
#include "common/TextCodec.h"
#include "poifiles/AscFormat.h"
#include "poifiles/PoiReaders.h"
#include "poifiles/PoiText.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace ardelon;

namespace {

bool isOv2Number(const std::string& s) {
    std::size_t i = s[0] == '-' ? 1 : 0;
    std::size_t dot = s.find('.');
    if (dot == std::string::npos || s.size() - dot != 7)
        return false;
    for (std::size_t k = i; k < s.size(); ++k)
        if (k != dot && (s[k] < '0' || s[k] > '9'))
            return false;
    return true;
}

void checkRecords(const PoiList& list) {
    for (const auto& p : list) {
        check(!p.POIName.empty());
        for (const std::string* f : {&p.Lon, &p.Lat, &p.POIName, &p.FPhone, &p.FCity, &p.FCountry, &p.FStreet,
                                     &p.FHouseNo, &p.FRegion})
            check(isValidUtf8(*f));
        if (FUZZ_KIND == 4)
            check(isOv2Number(p.Lon) && isOv2Number(p.Lat));
        (void)ascExtendedLine(p);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the configured encoding, the rest is the file.
    const TextCodec codec = TextCodec::fromIndex(data[0] % 6, "WINDOWS-1252");
    const TextCodec ansi(TextEncoding::Ansi, "WINDOWS-1252");
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    PoiList list;
    NullProgress progress;
    try {
        switch (FUZZ_KIND) {
        case 1:
            parseASC(bytes, codec, list, progress);
            break;
        case 2:
            parseGPX(bytes, codec, ansi, list, progress);
            break;
        case 3:
            parseKML(bytes, codec, list, progress);
            break;
        default:
            parseOV2(bytes, ansi, list, progress);
            break;
        }
    } catch (const Error&) {
        // Malformed XML, or a field longer than any POI field may be: an error with a
        // message is the expected outcome.
        check(FUZZ_KIND == 2 || FUZZ_KIND == 3 || bytes.size() > poitext::kMaxFieldBytes);
        return 0;
    }
    checkRecords(list);
    if (FUZZ_KIND == 1) {
        // The reader's one-pass field split must cut as getAscField does.
        std::array<std::string_view, kAscFieldCount> fields;
        ascFields(bytes, fields);
        for (int n = 1; n <= static_cast<int>(kAscFieldCount); ++n)
            check(cleanAscField(fields[static_cast<std::size_t>(n - 1)]) == getAscField(n, bytes));
    }
    return 0;
}
