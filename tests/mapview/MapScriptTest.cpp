/*
 * Checks the text that map script calls carry to the page: strict validation and normalisation of
 * coordinate numbers, the exact argument form for one POI, title cleaning and escaping, the gate
 * on a ready page titled GMap, the map page address, and batched marker runs. The helpers decode
 * generated text the way a script engine would. titleSeenByPage cuts the title literal out of a
 * fixed argument frame and parses it as JSON. singleQuotedString and decodeRun unpack the two
 * single-quoted JSON strings of an addMarkers call, so that the run test can compare each batched
 * entry with the single call for the same POI.
 */
#include "mapview/MapScript.h"
#include "mapview/MapPageAddress.h"
#include "mapview/RecordingMapPage.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <optional>
#include <nlohmann/json.hpp>

using namespace ardelon;

namespace {

// Copies the three strings into the record as given, with no checks, so tests can feed any
// coordinate text.
TPOIStruct poi(std::string lat, std::string lon, std::string name) {
    TPOIStruct p;
    p.Lat = std::move(lat);
    p.Lon = std::move(lon);
    p.POIName = std::move(name);
    return p;
}

// The title literal of a call made for `name`, decoded the way a script engine reads it
// (the literal is valid JSON as well).
std::string titleSeenByPage(const std::string& name) {
    // The coordinates are fixed plain numbers so that the head below matches exactly and only the
    // title varies.
    TPOIStruct p = poi("50.1", "14.2", name);
    std::string args = mapScriptArgs(&p, 10);
    const std::string head = "{poi : {lat: 50.1, lon: 14.2, title: ";
    const std::string tail = "},zoom : 10}";
    // A match at position 0 of rfind means the text starts with the head.
    EXPECT_EQ(args.rfind(head, 0), 0u) << args;
    // Makes sure the text can hold both head and tail before the slicing below depends on it.
    EXPECT_GE(args.size(), head.size() + tail.size());
    EXPECT_EQ(args.substr(args.size() - tail.size()), tail) << args;
    // Keeps only the title literal. For "Speed cam, 50kmh" that is "\"Speed cam, 50kmh\"", quotes
    // included.
    std::string literal = args.substr(head.size(), args.size() - head.size() - tail.size());
    // JSON decoding turns escapes such as \n back into the characters the page would show.
    return nlohmann::json::parse(literal).get<std::string>();
}

// The content of the single-quoted script string that starts at `text[at]`, as a script
// engine reads it; `at` ends past the closing quote. Any escape but \\ and \' fails the
// test: the run's texts use no other.
std::string singleQuotedString(const std::string& text, size_t& at) {
    EXPECT_EQ(text[at], '\'');
    std::string out;
    // Stops at the first quote that is not consumed by a backslash; an escaped quote never ends
    // the string because the escape step already moved past it.
    for (++at; at < text.size() && text[at] != '\''; ++at) {
        if (text[at] == '\\') {
            ++at;
            // Only the two escapes a single-quoted string needs are accepted here.
            EXPECT_TRUE(text[at] == '\\' || text[at] == '\'') << text.substr(at - 1, 10);
        }
        // A raw line break inside a single-quoted script string would end it, so none may appear.
        EXPECT_NE(text[at], '\n');
        out += text[at];
    }
    // If the loop ran off the end, no closing quote was found.
    EXPECT_LT(at, text.size()) << "string not closed";
    // Leaves at on the first character after the closing quote, where the caller continues
    // matching.
    ++at;
    return out;
}

// Two parsed JSON values from one addMarkers call: the pois object of parallel columns and the
// titles array.
struct DecodedRun {
    nlohmann::json pois, titles;
};

// Expects exactly addMarkers({pois : '<json>', titles : '<json>',zoom : N}). The parts are matched
// in that order, and each quoted part is decoded before it is parsed.
DecodedRun decodeRun(const std::string& call, int zoom) {
    const std::string head = "addMarkers({pois : ", middle = ", titles : ",
                      tail = ",zoom : " + std::to_string(zoom) + "})";
    DecodedRun run;
    EXPECT_EQ(call.rfind(head, 0), 0u) << call.substr(0, 40);
    size_t at = head.size();
    // The pois JSON lies inside the first single-quoted string; at then points just past it.
    run.pois = nlohmann::json::parse(singleQuotedString(call, at));
    EXPECT_EQ(call.compare(at, middle.size(), middle), 0);
    at += middle.size();
    run.titles = nlohmann::json::parse(singleQuotedString(call, at));
    // The rest must equal the tail exactly, so nothing can follow the zoom.
    EXPECT_EQ(call.substr(at), tail);
    return run;
}

} // namespace

// Accepts an optional leading minus, then digits with at most one dot and at least one digit;
// leading zeros and values like 180 pass here. Range is checked separately, when arguments are
// built. Signs other than minus, exponents, whitespace, commas, hex, words, script fragments and
// non-ASCII bytes all fail.
TEST(MapScript, NumbersAreValidatedStrictly) {
    for (const char* ok : {"0", "-1", "14.443444", "-50.050892", ".5", "-.5", "5.", "050.1", "180"})
        EXPECT_TRUE(isMapNumber(ok)) << ok;
    for (const char* bad :
         {"",    "-",   ".",    "-.",  "1.2.3", "1e5",      "+1",  " 1",         "1 ",   "\t1",
          "1,5", "abc", "0x10", "--1", "1-",    "Infinity", "NaN", "1;alert(1)", "1)//", "\xd9\xa1"})
        EXPECT_FALSE(isMapNumber(bad)) << bad;
}

// Normalisation drops extra leading zeros of the integer part but keeps one before a dot: "-00.25"
// becomes "-0.25" and "00" becomes "0". A bare ".5" and "-0" are left as they are.
TEST(MapScript, NumberLiteralsKeepTheirValue) {
    const std::pair<const char*, const char*> cases[] = {
        {"14.443444", "14.443444"},
        {"050.1", "50.1"},
        {"-007", "-7"},
        {"0", "0"},
        {"00", "0"},
        {"0.5", "0.5"},
        {"00.5", "0.5"},
        {".5", ".5"},
        {"-0", "-0"},
        {"-00.25", "-0.25"},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(mapNumberLiteral(in), out) << in;
}

// The exact spacing matters: a comma but no space before zoom. A null POI gives the empty ppoi
// object, and mapScriptCall only wraps the arguments in name(...).
TEST(MapScript, ArgumentsHaveTheExactTextForm) {
    TPOIStruct p = poi("50.050892", "14.443444", "Speed cam, 50kmh");
    EXPECT_EQ(mapScriptArgs(&p, 10),
              "{poi : {lat: 50.050892, lon: 14.443444, title: \"Speed cam, 50kmh\"},zoom : 10}");
    EXPECT_EQ(mapScriptArgs(nullptr, 12), "{ppoi : {},zoom : 12}");
    EXPECT_EQ(mapScriptCall("doZoom", nullptr, 7), "doZoom({ppoi : {},zoom : 7})");
    EXPECT_EQ(mapScriptCall("placeMarker", &p, 3),
              "placeMarker({poi : {lat: 50.050892, lon: 14.443444, title: \"Speed cam, 50kmh\"},zoom : 3})");
}

// Each pair fails either the plain number check or the range check: 91, -181 and 2900.000000 are
// plain numbers outside latitude or longitude range.
TEST(MapScript, RecordWithoutPlainCoordinatesIsSentWithoutPosition) {
    // Coordinates pass from the files unchecked; anything but a plain number keeps the
    // whole record (and its text) out of the call.
    const std::pair<const char*, const char*> cases[] = {
        {"50.1", "word"},        {"word", "14.2"},        {"", "14.2"},      {"50,1", "14.2"},
        {"50.1", "1});alert(1"}, {"50.1", "14.2\nalert"}, {" 50.1", "14.2"}, {"91", "14.2"},
        {"50.1", "-181"},        {"2900.000000", "-16140.000000"},
    };
    for (auto [lat, lon] : cases) {
        TPOIStruct p = poi(lat, lon, "Secret name");
        // The whole text equals the position-less form, so the name "Secret name" never reaches
        // the page either.
        EXPECT_EQ(mapScriptArgs(&p, 10), "{ppoi : {},zoom : 10}") << lat << " / " << lon;
    }
}

// The visible column shows the cleaning rules. Single and double quotes are removed. Backslashes,
// line breaks, angle brackets, control characters and the two line-separator characters survive as
// text but are escaped in the call. Each invalid UTF-8 byte, including a cut-off trailing lead
// byte, becomes one replacement character.
TEST(MapScript, TitlesAreCleanedAndCanNeverBreakOutOfTheirString) {
    struct Case {
        std::string name;
        std::string visible; // what the page shows
    };
    const Case cases[] = {
        {"Joe's \"Diner\"", "Joes Diner"},
        {"Line 1\nLine 2\r\nLine 3", "Line 1\nLine 2\r\nLine 3"},
        {"C:\\path\\", "C:\\path\\"},
        {"\\\"});alert(1);//", "\\});alert(1);//"},
        {"\\'+alert(1)+\\'", "\\+alert(1)+\\"},
        {"</script><script>alert(1)</script>", "</script><script>alert(1)</script>"},
        {"<img src=x onerror=alert(1)>", "<img src=x onerror=alert(1)>"},
        {"a\xe2\x80\xa8"
         "b\xe2\x80\xa9"
         "c",
         "a\xe2\x80\xa8"
         "b\xe2\x80\xa9"
         "c"},
        {"tab\there\x01\x7f", "tab\there\x01\x7f"},
        {"Caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x9a\x97",
         "Caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x9a\x97"},
        {"bad \xff\xfe utf8 \xc3", "bad \xef\xbf\xbd\xef\xbf\xbd utf8 \xef\xbf\xbd"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Checks what the page decodes, not the raw call text.
        EXPECT_EQ(titleSeenByPage(c.name), c.visible) << c.name;
        TPOIStruct p = poi("1", "2", c.name);
        std::string args = mapScriptArgs(&p, 10);
        // Nothing in the call text can end the string, the statement or a script element.
        EXPECT_EQ(args.find('\n'), std::string::npos) << args;
        EXPECT_EQ(args.find('\r'), std::string::npos) << args;
        EXPECT_EQ(args.find('<'), std::string::npos) << args;
        EXPECT_EQ(args.find('\''), std::string::npos) << args;
        EXPECT_EQ(args.find("\xe2\x80\xa8"), std::string::npos) << args;
    }
}

// Line breaks are written as the two-character escapes; quotes are dropped rather than escaped.
TEST(MapScript, LineBreaksAreSentAsBackslashNAndR) {
    TPOIStruct p = poi("1", "2", "a\nb\rc\"d'e");
    EXPECT_EQ(mapScriptArgs(&p, 10), "{poi : {lat: 1, lon: 2, title: \"a\\nb\\rcde\"},zoom : 10}");
    // cleanMapTitle applies the same quote removal on its own.
    EXPECT_EQ(cleanMapTitle("it's \"x\""), "its x");
}

// The page must be ready, and its title must equal GMap exactly: case and a trailing space both
// matter. The return value tells whether a script was recorded.
TEST(MapScript, CallsReachOnlyAReadyPageTitledGMap) {
    struct Case {
        bool ready;
        const char* title;
        bool sent;
    };
    const Case cases[] = {
        {false, "GMap", false}, {true, "", false},    {true, "gmap", false},
        {true, "GMap ", false}, {true, "GMap", true},
    };
    TPOIStruct p = poi("50", "14", "x");
    for (const auto& c : cases) {
        RecordingMapPage page;
        page.ready = c.ready;
        page.pageTitle = c.title;
        EXPECT_EQ(callMapScript(page, "placeMarker", &p, 10), c.sent) << c.ready << " " << c.title;
        // Exactly one script is recorded when the call is sent, and none otherwise.
        EXPECT_EQ(page.scripts.size(), c.sent ? 1u : 0u);
    }
    RecordingMapPage page;
    // Neither a function name carrying a statement nor an empty name leaves any script behind.
    EXPECT_FALSE(callMapScript(page, "alert(1);placeMarker", &p, 10));
    EXPECT_FALSE(callMapScript(page, "", &p, 10));
    EXPECT_TRUE(page.scripts.empty());
}

// With no configured address, the bundled map/index.html under the program folder becomes a file
// URL, with a space as %20 and # as %23. A configured address gets v appended with ? or &, placed
// before any fragment.
TEST(MapPageAddress, BundledPageOrConfiguredAddressWithVersion) {
    EXPECT_EQ(mapPageAddress("", "/opt/ardelon/", "1.2.3"), "file:///opt/ardelon/map/index.html?v=1.2.3");
    EXPECT_EQ(mapPageAddress("", "/home/me/My Apps/#1/", "1.2.3"),
              "file:///home/me/My%20Apps/%231/map/index.html?v=1.2.3");
    EXPECT_EQ(mapPageAddress("https://maps.example.org/gmap.html", "/x/", "0.1.0"),
              "https://maps.example.org/gmap.html?v=0.1.0");
    EXPECT_EQ(mapPageAddress("https://maps.example.org/gmap.html?key=abc", "/x/", "0.1.0"),
              "https://maps.example.org/gmap.html?key=abc&v=0.1.0");
    EXPECT_EQ(mapPageAddress("https://maps.example.org/gmap.html#top", "/x/", "0.1.0"),
              "https://maps.example.org/gmap.html?v=0.1.0#top");
}

// A run collects POIs one by one. add reports the same acceptance as the single-call form (poi
// versus ppoi), and take builds one addMarkers call and empties the run. The decoded columns lat,
// lon and id and the titles array must line up index by index with the accepted cases.
TEST(MapScript, ARunHoldsWhatTheCallsPerPoiWouldGive) {
    struct Case {
        const char* lat;
        const char* lon;
        std::string name;
        // An empty id must come out as null in the id column.
        std::optional<long long> id;
    };
    const Case cases[] = {
        {"50.050892", "14.443444", "Speed cam, 50kmh", 7},
        {"-.5", "5.", "Joe's \"Diner\"", std::nullopt},
        {"050.1", "-0", "C:\\path\\ \\' \\\" end\\", 0},
        {"word", "14.2", "no position", 9},
        {"91", "14.2", "off the earth", 9},
        {"-90", "180", "Line 1\nLine 2\r\n</script>\xe2\x80\xa8", -12},
        {"1", "2", "bad \xff utf8 \xf0\x9f\x9a\x97", std::nullopt},
        {"3", "4", "caf\xc3'\xa9 \\u0041", 5},
    };
    MapMarkerRun run;
    std::vector<const Case*> kept;
    for (const Case& c : cases) {
        const TPOIStruct p = poi(c.lat, c.lon, c.name);
        // True when the single call for this POI carries a position, which is the case add must
        // accept.
        const bool single = mapScriptArgs(&p, 10).rfind("{poi :", 0) == 0;
        EXPECT_EQ(run.add(p, c.id), single) << c.lat << " " << c.lon;
        if (single)
            kept.push_back(&c);
    }
    ASSERT_EQ(run.size(), kept.size());
    const std::string call = run.take(11);
    // take leaves the run empty.
    EXPECT_EQ(run.size(), 0u);
    for (const char* never : {"\n", "\r", "<", "\xe2\x80\xa8"})
        EXPECT_EQ(call.find(never), std::string::npos) << never;

    const DecodedRun decoded = decodeRun(call, 11);
    ASSERT_EQ(decoded.pois.at("lat").size(), kept.size());
    ASSERT_EQ(decoded.pois.at("lon").size(), kept.size());
    ASSERT_EQ(decoded.pois.at("id").size(), kept.size());
    ASSERT_EQ(decoded.titles.size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        const Case& c = *kept[i];
        SCOPED_TRACE(c.name);
        // The same values the number literals of a single call stand for.
        EXPECT_EQ(decoded.pois["lat"][i].get<double>(), std::strtod(mapNumberLiteral(c.lat).c_str(), nullptr));
        EXPECT_EQ(decoded.pois["lon"][i].get<double>(), std::strtod(mapNumberLiteral(c.lon).c_str(), nullptr));
        EXPECT_EQ(decoded.titles[i].get<std::string>(), titleSeenByPage(c.name));
        if (c.id)
            EXPECT_EQ(decoded.pois["id"][i].get<long long>(), *c.id);
        else
            EXPECT_TRUE(decoded.pois["id"][i].is_null());
    }

    // Without any id the run has no id column; an empty run is an empty call.
    const TPOIStruct p = poi("1", "2", "x");
    // Added without an id.
    run.add(p);
    // A run whose POIs have no id has no id column at all.
    EXPECT_FALSE(decodeRun(run.take(10), 10).pois.contains("id"));
    // Taking from the emptied run still gives a well-formed call, with empty columns and an empty
    // title list.
    const DecodedRun none = decodeRun(run.take(10), 10);
    EXPECT_TRUE(none.pois.at("lat").empty());
    EXPECT_TRUE(none.titles.empty());
}
