// CSV, TSV, XLSX and ODS: detection, the column mapping and its overrides, coordinates
// in every notation people use, and the refusals of hostile files.
#include "PoiTestSupport.h"
#include "TableFixtures.h"
#include "TestDir.h"
#include "common/Error.h"
#include "common/ScriptedPrompter.h"
#include "poifiles/PoiFileReader.h"
#include "poifiles/PoiPosition.h"
#include "poifiles/PoiTables.h"

#include <gtest/gtest.h>

using namespace ardelon;

namespace {

// Holds what one parse yields: the records, and the detection result copied out of the options.
struct Read {
    PoiList list;
    PoiTableInfo info;
};

// A fresh PoiTableInfo is placed in the options for parseCSV to fill, with WINDOWS-1252 as the
// codec passed in. The detection cases leave delimiter at 0, and the delimiter they expect is then
// found from the text. An Error from parseCSV reaches the caller.
Read readCsv(const std::string& bytes, PoiTableOptions options = {}, char delimiter = 0) {
    Read r;
    options.info = std::make_shared<PoiTableInfo>();
    NullProgress progress;
    parseCSV(bytes, TextCodec(TextEncoding::Ansi, "WINDOWS-1252"), options, appendingTo(r.list), progress, delimiter);
    r.info = *options.info;
    return r;
}

// Each byte becomes one code unit with a zero high byte, zero first for big-endian. This holds
// only for ASCII input.
std::string utf16(const std::string& ascii, bool bigEndian) {
    std::string out;
    for (char c : ascii) {
        if (bigEndian)
            out += '\0';
        out += c;
        if (!bigEndian)
            out += '\0';
    }
    return out;
}

// Returns the message of an Error, or "(no error)" so a find check fails with readable output.
// Other exception types pass through.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(CsvDetection, DelimiterEncodingDecimalCommaAndHeader) {
    struct Case {
        const char* what;
        std::string bytes;
        char delimiter;
        const char* encoding;
        bool header;
        const char* name;
        const char* lat;
        const char* lon;
    };
    // Each case gives the delimiter, encoding and header flag that detection must report, plus the
    // first record. A mark fixes the encoding even over invalid bytes. UTF-16LE is found without a
    // mark too. Text that is not UTF-8 falls back to the codec passed in. Decimal commas become
    // points. Without a header, a value beyond 90 marks its column as longitude. Inside quotes,
    // doubled quotes become one, and the delimiter and line break stay text.
    const Case cases[] = {
        {"comma", "Name,Lat,Lon\r\nCafe,48.137,11.575\r\n", ',', "UTF-8", true, "Cafe", "48.137", "11.575"},
        {"semicolon, decimal comma, German headers",
         "Bezeichnung;Breite;L\xC3\xA4nge\nCaf\xC3\xA9;48,137;11,575\n", ';', "UTF-8", true, "Caf\xC3\xA9",
         "48.137", "11.575"},
        {"tab", "lat\tlon\tname\n48.1\t11.5\tA\n", '\t', "UTF-8", true, "A", "48.1", "11.5"},
        {"pipe", "name|y|x\nA|48.1|11.5\n", '|', "UTF-8", true, "A", "48.1", "11.5"},
        {"UTF-8 mark", "\xEF\xBB\xBFname,lat,lon\nA,1.5,2.5\n", ',', "UTF-8", true, "A", "1.5", "2.5"},
        {"UTF-8 mark with broken bytes", "\xEF\xBB\xBFname,lat,lon\nA\xFF\xC3,1.5,2.5\n", ',', "UTF-8", true,
         "A\xEF\xBF\xBD\xEF\xBF\xBD", "1.5", "2.5"},
        {"UTF-16LE mark", "\xFF\xFE" + utf16("name;lat;lon\nA;1.5;2.5\n", false), ';', "UTF-16LE", true, "A",
         "1.5", "2.5"},
        {"UTF-16LE bare", utf16("name;lat;lon\nA;1.5;2.5\n", false), ';', "UTF-16LE", true, "A", "1.5", "2.5"},
        {"UTF-16BE mark", "\xFE\xFF" + utf16("name,lat,lon\nA,1.5,2.5\n", true), ',', "UTF-16BE", true, "A",
         "1.5", "2.5"},
        {"code page", "name;lat;lon\nCaf\xE9;1.5;2.5\n", ';', "WINDOWS-1252", true, "Caf\xC3\xA9", "1.5", "2.5"},
        {"no header: lon, lat, name", "11.575,48.137,Cafe\n13.4,52.5,Bar\n", ',', "UTF-8", false, "Cafe",
         "48.137", "11.575"},
        {"no header, latitude told by a value beyond 90", "48.137;11.575;Cafe\n52.5;113.4;Bar\n", ';', "UTF-8",
         false, "Cafe", "48.137", "11.575"},
        {"quoted delimiter and line break", "name,lat,lon\n\"Tank, Rast\nund \"\"Mehr\"\"\",1.5,2.5\n", ',',
         "UTF-8", true, "Tank, Rast\nund \"Mehr\"", "1.5", "2.5"},
        {"last line without a break", "name,lat,lon\nA,1.5,2.5", ',', "UTF-8", true, "A", "1.5", "2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = readCsv(c.bytes);
        EXPECT_EQ(r.info.delimiter, c.delimiter);
        EXPECT_EQ(r.info.encoding, c.encoding);
        EXPECT_EQ(r.info.hasHeader, c.header);
        ASSERT_FALSE(r.list.empty());
        EXPECT_EQ(r.list[0].POIName, c.name);
        EXPECT_EQ(r.list[0].Lat, c.lat);
        EXPECT_EQ(r.list[0].Lon, c.lon);
    }
}

TEST(CsvDetection, AliasTable) {
    // Headers match regardless of letter case, in English and German, including the single letters
    // x and y. Unknown and empty headers map to None.
    const std::pair<const char*, PoiField> cases[] = {
        {"Name", PoiField::Name},          {"Bezeichnung", PoiField::Name},     {"title", PoiField::Name},
        {"LAT", PoiField::Lat},            {"Breitengrad", PoiField::Lat},      {"y", PoiField::Lat},
        {"lng", PoiField::Lon},            {"L\xC3\x84NGE", PoiField::Lon},     {"long", PoiField::Lon},
        {"x", PoiField::Lon},              {"Stra\xC3\x9F" "e", PoiField::Street}, {"House No.", PoiField::HouseNo},
        {"Hausnummer", PoiField::HouseNo}, {"Ort", PoiField::City},             {"PLZ", PoiField::Zip},
        {"zip_code", PoiField::Zip},       {"Telefon", PoiField::Phone},        {"comment", PoiField::Description},
        {"lat/lon", PoiField::LatLon},     {"Koordinaten", PoiField::LatLon},   {"Land", PoiField::Country},
        {"Speed", PoiField::None},         {"", PoiField::None},
    };
    for (const auto& [header, field] : cases)
        EXPECT_EQ(poiFieldForHeader(header), field) << header;
}

TEST(CsvDetection, CoordinateNotations) {
    // Accepted forms: decimal comma, degrees-minutes-seconds with spaces, primes or colons,
    // degrees with decimal minutes, and a hemisphere letter before or after. S and W negate the
    // value; a trailing O leaves it positive.
    const std::pair<const char*, double> cases[] = {
        {"48.1375", 48.1375},
        {"-11,5", -11.5},
        {"48\xC2\xB0" "8'15.2\"N", 48 + 8 / 60.0 + 15.2 / 3600},
        {"48\xC2\xB0 8' 15.2\" S", -(48 + 8 / 60.0 + 15.2 / 3600)},
        {"N 48 8.25", 48 + 8.25 / 60},
        {"11\xC2\xB0" "34\xE2\x80\xB2" "30\xE2\x80\xB3W", -(11 + 34 / 60.0 + 30 / 3600.0)},
        {"11:34:30", 11 + 34 / 60.0 + 30 / 3600.0},
        {"E 11\xC2\xB0" "34.5'", 11 + 34.5 / 60},
        {"11.5O", 11.5},
    };
    for (const auto& [text, degrees] : cases) {
        const auto p = parseCoordinate(text);
        ASSERT_TRUE(p) << text;
        EXPECT_NEAR(p->degrees, degrees, 1e-9) << text;
    }
    // Refused: not-a-number, infinity, exponents, a second decimal point, minutes of 60 or more, a
    // minus sign together with a hemisphere letter, and four parts.
    for (const char* bad : {"", "abc", "nan", "inf", "48.1.2", "48 61 0", "1e5", "-48 S", "4 8 1 2"})
        EXPECT_FALSE(parseCoordinate(bad)) << bad;

    // In a table: written as decimal degrees, both orders of the letters in one cell.
    const Read r = readCsv("Name;Lat;Lon;Position\n"
                           "DMS;48\xC2\xB0" "8'15.2\"N;11\xC2\xB0" "34'30\"E;\n"
                           "pair;;;48.5 11.25\n"
                           "pair letters;;;11\xC2\xB0" "30'E 48\xC2\xB0" "15'N\n");
    // The DMS row is stored as decimal text. 48 + 8/60 + 15.2/3600 rounds to 48.13755556 at eight
    // decimals, and 11 + 34/60 + 30/3600 gives 11.575 with no trailing zeros. When Lat and Lon are
    // empty, Position fills both, and the letters decide which is which even when east comes
    // first.
    ASSERT_EQ(r.list.size(), 3u);
    EXPECT_EQ(r.list[0].Lat, "48.13755556");
    EXPECT_EQ(r.list[0].Lon, "11.575");
    EXPECT_EQ(r.list[1].Lat, "48.5");
    EXPECT_EQ(r.list[1].Lon, "11.25");
    EXPECT_EQ(r.list[2].Lat, "48.25");
    EXPECT_EQ(r.list[2].Lon, "11.5");
}

TEST(CsvDetection, OneColumnWithBothCoordinates) {
    // The three inputs are a quoted pair split by a comma, a pair split by a space, and a
    // headerless file with decimal commas split by a space. In the headerless file both lines are
    // records.
    for (const char* csv : {"name;coords\nA;\"48.1,11.5\"\n", "name,position\nA,48.1 11.5\n",
                            "A;48,1 11,5\nB;50,0 12,0\n"}) {
        const Read r = readCsv(csv);
        ASSERT_EQ(r.list.size(), r.info.hasHeader ? 1u : 2u) << csv;
        EXPECT_EQ(r.list[0].POIName, "A") << csv;
        EXPECT_EQ(r.list[0].Lat, "48.1") << csv;
        EXPECT_EQ(r.list[0].Lon, "11.5") << csv;
    }
}

// Kommentar is appended to the name after ", ". PLZ and Ort join into the city as zip, space,
// city. The unknown Speed column maps to None.
TEST(CsvMapping, AddressFieldsAndDescription) {
    const Read r = readCsv("Name,Lat,Lon,Stra\xC3\x9F" "e,Hausnummer,PLZ,Ort,Telefon,Kommentar,Speed\n"
                           "Cafe,48.1,11.5,Hauptstr.,5,80331,M\xC3\xBCnchen,+49 89 1,open late,50\n");
    ASSERT_EQ(r.list.size(), 1u);
    const TPOIStruct& p = r.list[0];
    EXPECT_EQ(p.POIName, "Cafe, open late");
    EXPECT_EQ(p.FStreet, "Hauptstr.");
    EXPECT_EQ(p.FHouseNo, "5");
    EXPECT_EQ(p.FCity, "80331 M\xC3\xBCnchen");
    EXPECT_EQ(p.FPhone, "+49 89 1");
    EXPECT_EQ(r.info.columns.back(), PoiField::None);
}

TEST(CsvMapping, FieldsOverrideByPositionAndHeader) {
    const std::string csv = "id,Titel,A,B,Stadt\n1,Cafe,48.1,11.5,Berlin\n";
    struct Case {
        const char* fields;
        const char* name;
        const char* lat;
        const char* lon;
        const char* city;
    };
    // A number picks a column counting from 1, so name=2 takes Titel; a name picks the column with
    // that header. Fields left out keep their detected columns, as city and name show.
    const Case cases[] = {
        {"name=2,lat=3,lon=4", "Cafe", "48.1", "11.5", "Berlin"},
        {"lat=B,lon=A,name=id,city=Titel", "1", "11.5", "48.1", "Cafe"},
        {"lat=b,lon=a", "Cafe", "11.5", "48.1", "Berlin"}, // headers in any case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        PoiTableOptions options;
        options.fields = c.fields;
        const Read r = readCsv(csv, options);
        ASSERT_EQ(r.list.size(), 1u);
        EXPECT_EQ(r.list[0].POIName, c.name);
        EXPECT_EQ(r.list[0].Lat, c.lat);
        EXPECT_EQ(r.list[0].Lon, c.lon);
        EXPECT_EQ(r.list[0].FCity, c.city);
    }
    // Each of these raises Error: a position past the last column, an unknown header, an unknown
    // field, and an entry without "=".
    for (const char* bad : {"lat=9,lon=4", "lat=Nope,lon=A", "height=3", "lat"}) {
        PoiTableOptions options;
        options.fields = bad;
        EXPECT_THROW(readCsv(csv, options), Error) << bad;
    }
}

TEST(CsvMapping, UnmappableFileListsItsHeaders) {
    // The message names every header, joined with ", ", on a single line.
    const std::string message = errorOf([] { readCsv("Shop,Town,Speed\nA,B,C\n"); });
    EXPECT_NE(message.find("Shop, Town, Speed"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

TEST(CsvMapping, BadRowsAreHandedOnWithoutPosition) {
    // Rows that fail still yield records, only without a position: latitude 95, nan, an empty row
    // and longitude 200. The empty row is named kNoName.
    const Read r = readCsv("name,lat,lon\nok,48.1,11.5\nfar,95,11.5\nnan,nan,11.5\n,,\nwide,48.1,200\n");
    ASSERT_EQ(r.list.size(), 5u);
    EXPECT_EQ(countWithoutPosition(r.list), 4u);
    EXPECT_EQ(r.list[3].POIName, kNoName);
}

TEST(CsvErrors, NameRowAndColumn) {
    struct Case {
        std::string bytes;
        const char* expected;
    };
    // Rows and columns count from 1. An unterminated quote is reported at the cell where it opens,
    // even after 200,000 bytes. A closed but 70,000-byte field is refused at its own cell.
    const Case cases[] = {
        {"name,lat,lon\nA,1,2\nB,1,\"2", "Row 3, column 3"},
        {"name,lat,lon\nA,1,2\n\"" + std::string(200000, 'x'), "Row 3, column 1"},
        {"name,lat,lon\nA,1," + std::string(70000, 'y') + "\n", "Row 2, column 3"},
    };
    for (const Case& c : cases) {
        const std::string message = errorOf([&] { readCsv(c.bytes); });
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}

TEST(CsvReading, TsvExtensionForcesTabAndFileKindsDispatch) {
    TestDir dir;
    // The .tsv extension forces the tab, so the comma stays inside the name. The upper-case .CSV
    // still reads as CSV, with its semicolons and decimal commas detected.
    writeFileBytes(dir.file("a.tsv"), "name\tlat\tlon\nA,B\t1.5\t2.5\n");
    writeFileBytes(dir.file("b.CSV"), "name;lat;lon\nC;1,5;2,5\n");
    PoiList list;
    NullProgress progress;
    readPoiFile(dir.file("a.tsv"), {}, appendingTo(list), progress);
    readPoiFile(dir.file("b.CSV"), {}, appendingTo(list), progress);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].POIName, "A,B");
    EXPECT_EQ(list[1].Lat, "1.5");
    EXPECT_EQ(poiFileKind("x.xlsx"), PoiFileKind::Xlsx);
    EXPECT_EQ(poiFileKind("x.ODS"), PoiFileKind::Ods);
}

TEST(CsvReading, ReaderRemapsColumnsOfTheFileReadLast) {
    TestDir dir;
    writeFileBytes(dir.file("a.csv"), "Name,Lat,Lon\nA,48.1,11.5\nB,95,12\n");
    PoiFileReader reader;
    NullProgress progress;
    ScriptedPrompter prompter;
    // The reader keeps the table info of the file it read; remapColumns parses that file again
    // with the new mapping.
    reader.setFileName(dir.file("a.csv"), progress, prompter);
    ASSERT_TRUE(reader.tableInfo());
    EXPECT_EQ(countWithoutPosition(reader.getPoiStruct()), 1u);
    // Swapping the coordinates gives row B latitude 12 and longitude 95, both in range, so no
    // record lacks a position.
    reader.remapColumns({PoiField::Name, PoiField::Lon, PoiField::Lat}, progress, prompter);
    EXPECT_EQ(reader.getPoiStruct()[0].Lat, "11.5");
    EXPECT_EQ(countWithoutPosition(reader.getPoiStruct()), 0u);
    EXPECT_EQ(reader.tableInfo()->columns[1], PoiField::Lon);
    // A mapping without coordinates is refused and the list stays.
    EXPECT_THROW(reader.remapColumns({PoiField::Name}, progress, prompter), Error);
    EXPECT_EQ(reader.getPoiStruct()[0].Lat, "11.5");
}

// ---- spreadsheets -------------------------------------------------------------------------

TEST(SheetReading, XlsxStringsNumbersDatesAndSheets) {
    TestDir dir;
    const std::string file = dir.file("a.xlsx");
    // Of the two sheets, options.sheet picks the second. Cells with t="s" refer to shared strings
    // by index, and D2 carries style 1 with serial 45352. Row 3 lists C3 before B3, so columns
    // must come from the cell references, not from their order.
    writeFileBytes(file, xlsxOf({{"Other", {{"<c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c>"}}},
                                 {"POIs",
                                  {{"<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                                    "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"inlineStr\"><is><t>Datum</t></is></c>"},
                                   {"<c r=\"A2\" t=\"s\"><v>3</v></c><c r=\"B2\"><v>48.137154</v></c>"
                                    "<c r=\"C2\"><v>11.576124</v></c><c r=\"D2\" s=\"1\"><v>45352</v></c>"},
                                   {"<c r=\"A3\" t=\"inlineStr\"><is><t>Inline</t></is></c>"
                                    "<c r=\"C3\"><v>12.5</v></c><c r=\"B3\"><v>50.25</v></c>"}}}},
                                {"Name", "Lat", "Lon", "Caf\xC3\xA9 <&>"}));
    PoiTableOptions options;
    options.sheet = "POIs";
    // desc=Datum maps column D by its header. Its value is appended to the name; row 3 has no D
    // cell and gets nothing appended.
    options.fields = "desc=Datum";
    options.info = std::make_shared<PoiTableInfo>();
    PoiList list;
    NullProgress progress;
    parseXLSX(readFileBytes(file), options, appendingTo(list), progress);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].POIName, "Caf\xC3\xA9 <&>, 2024-03-01");
    EXPECT_EQ(list[0].Lat, "48.137154");
    EXPECT_EQ(list[0].Lon, "11.576124");
    EXPECT_EQ(list[1].POIName, "Inline");
    EXPECT_EQ(list[1].Lat, "50.25");
    EXPECT_EQ(options.info->sheet, "POIs");
    EXPECT_EQ(options.info->headers[3], "Datum");

    // An unknown sheet name raises Error listing the sheet names.
    options.sheet = "Missing";
    const std::string message = errorOf([&] { parseXLSX(readFileBytes(file), options, appendingTo(list), progress); });
    EXPECT_NE(message.find("Other, POIs"), std::string::npos) << message;
}

TEST(SheetReading, OdsRepeatedCellsAndRows) {
    TestDir dir;
    const std::string file = dir.file("a.ods");
    // The header row ends in 16,000 repeated empty cells, and the table ends in 1,048,000 repeated
    // rows of 1,024 empty cells, about a billion in all. Only the row repeated twice holds data,
    // and it yields two records.
    writeFileBytes(
        file,
        odsOf("<table:table table:name=\"Tabelle1\">"
              "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Name</text:p></table:table-cell>"
              "<table:table-cell office:value-type=\"string\"><text:p>Breite</text:p></table:table-cell>"
              "<table:table-cell office:value-type=\"string\"><text:p>L\xC3\xA4nge</text:p></table:table-cell>"
              "<table:table-cell table:number-columns-repeated=\"16000\"/></table:table-row>"
              "<table:table-row table:number-rows-repeated=\"2\">"
              "<table:table-cell office:value-type=\"string\"><text:p>Tw<text:span text:style-name=\"T1\">ice</text:span>"
              "<text:span> </text:span><text:a>Cafe</text:a></text:p></table:table-cell>"
              "<table:table-cell office:value-type=\"float\" office:value=\"48.5\"><text:p>48,50</text:p></table:table-cell>"
              "<table:table-cell office:value-type=\"float\" office:value=\"11.25\"><text:p>11,25</text:p></table:table-cell>"
              "</table:table-row>"
              "<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
              "table:number-columns-repeated=\"1024\"/></table:table-row>"
              "</table:table>"));
    PoiList list;
    NullProgress progress;
    parseODS(readFileBytes(file), {}, appendingTo(list), progress);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].POIName, "Twice Cafe"); // styled words sit in spans and links
    // The coordinates come from office:value, not from the displayed text with its decimal comma.
    EXPECT_EQ(list[1].Lat, "48.5");
    EXPECT_EQ(list[1].Lon, "11.25");
}

TEST(SheetReading, HostileWorkbooksAreRefusedWithRowAndColumn) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* expected;
    };
    // XFE is one column past XFD, the last column the format allows.
    std::string wide = "<c r=\"A1\" t=\"inlineStr\"><is><t>lat</t></is></c><c r=\"XFE1\"><v>1</v></c>";
    // 80 MiB of spaces compress to a small zip; the error must mention MB.
    std::string bomb(80u << 20, ' ');
    // Each hostile file must raise Error with the given text in its message: a shared-string index
    // of 7 when only one string exists, a cell past the last column, an oversized part, and bytes
    // that are not a zip.
    const Case cases[] = {
        {"shared string out of range",
         xlsxOf({{"S", {{"<c r=\"A1\" t=\"s\"><v>7</v></c>"}}}}, {"only"}), "Row 1, column A: shared string"},
        {"beyond the last column", xlsxOf({{"S", {{wide}}}}, {}), "Row 1, column"},
        {"zip bomb", zipOf({{"xl/workbook.xml", "<workbook><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>"},
                            {"xl/worksheets/sheet1.xml", "<worksheet>" + bomb + "</worksheet>"}}),
         "MB"},
        {"not a zip", "name,lat,lon\n", "Not a spreadsheet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PoiList list;
        NullProgress progress;
        const std::string message = errorOf([&] { parseXLSX(c.bytes, {}, appendingTo(list), progress); });
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}
