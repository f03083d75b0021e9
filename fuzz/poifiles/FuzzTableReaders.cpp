// The table readers: CSV/TSV (FUZZ_KIND 5; byte 0 picks the delimiter or detection) and
// XLSX/ODS (FUZZ_KIND 6; byte 0 picks the format and the sheet). Besides "no crash, no
// hang, no undefined behaviour" it checks what every caller relies on: a failure is an
// Error with a one-line message, each record has a name and valid UTF-8 in every field,
// and every writer takes every record.
#include "FuzzCheck.h"
#include "common/Error.h"
#include "common/TextCodec.h"
#include "poifiles/PoiTables.h"
#include "poifiles/PoiWriters.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace ardelon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t selector = data[0];
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const TextCodec ansi(TextEncoding::Ansi, "WINDOWS-1252");
    PoiTableOptions options;
    options.info = std::make_shared<PoiTableInfo>();
    if (selector & 0x80)
        options.fields = "name=1,lat=2,lon=3";
    PoiList list;
    NullProgress progress;
    try {
        if (FUZZ_KIND == 5) {
            static constexpr char kDelimiters[] = {0, ',', ';', '\t', '|'};
            parseCSV(bytes, ansi, options, appendingTo(list), progress, kDelimiters[(selector & 0x7F) % 5]);
        } else {
            if (selector & 0x40)
                options.sheet = "POIs";
            if (selector & 1)
                parseODS(bytes, options, appendingTo(list), progress);
            else
                parseXLSX(bytes, options, appendingTo(list), progress);
        }
    } catch (const Error& e) {
        check(isBoundedMessage(e.what()));
        return 0;
    }
    check(options.info->columns.size() == options.info->headers.size());
    std::string out;
    for (const PoiWriteFormat format :
         {PoiWriteFormat::Asc, PoiWriteFormat::Gpx, PoiWriteFormat::Kml, PoiWriteFormat::Csv, PoiWriteFormat::Ov2}) {
        PoiFileWriter writer(format, ansi);
        out.clear();
        writer.begin(out);
        for (const auto& p : list) {
            check(!p.POIName.empty());
            for (const std::string* f : {&p.Lon, &p.Lat, &p.POIName, &p.FPhone, &p.FCity, &p.FCountry, &p.FStreet,
                                         &p.FHouseNo, &p.FVillage, &p.FRegion, &p.FIsoCountry})
                check(isValidUtf8(*f));
            writer.add(out, p);
        }
        writer.end(out);
        check(writer.written() + writer.skipped() == list.size());
    }
    return 0;
}
