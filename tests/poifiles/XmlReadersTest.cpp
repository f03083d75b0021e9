#include "PoiTestSupport.h"
#include "common/Error.h"
#include "poifiles/PoiReaders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace ardelon;
using ::testing::HasSubstr;

namespace {
const TextCodec kUtf8(TextEncoding::Utf8);
const TextCodec kAnsi(TextEncoding::Ansi, "WINDOWS-1252");

PoiList readGpx(std::string_view bytes, const TextCodec& configured = kAnsi) {
    PoiList list;
    NullProgress progress;
    parseGPX(bytes, configured, kAnsi, list, progress);
    return list;
}

PoiList readKml(std::string_view bytes) {
    PoiList list;
    NullProgress progress;
    parseKML(bytes, kUtf8, list, progress);
    return list;
}

std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}
} // namespace

TEST(GpxReader, WaypointsNamesAndDescriptions) {
    // Declared as utf-8 in lower case: UTF-8 whatever the setting.
    for (const TextCodec& setting : {kAnsi, kUtf8, TextCodec(TextEncoding::Ascii)}) {
        PoiList list;
        CheckingProgress progress;
        parseGPX(fixture("declared-utf8.gpx"), setting, kAnsi, list, progress);
        ASSERT_EQ(list.size(), 4u); // route and track points are not read
        EXPECT_EQ(list[0].POIName, "Caf\xC3\xA9 <Open 8-18>");
        EXPECT_EQ(list[0].Lon, "14.421");
        EXPECT_EQ(list[0].Lat, "50.087");
        EXPECT_EQ(list[1].POIName, "Opera & Harbour");
        EXPECT_EQ(list[1].Lat, "-33.8568");
        // A name of blanks alone is trimmed first and then replaced, so no POI is nameless.
        EXPECT_EQ(list[2].POIName, "N/A");
        EXPECT_EQ(list[3].POIName, "Spaced <b>CDATA</b>");
        EXPECT_EQ(progress.maximum, static_cast<long long>(fixture("declared-utf8.gpx").size()));
        EXPECT_EQ(progress.position, progress.maximum);
    }
}

TEST(GpxReader, UndeclaredFileWithUtf8SettingIsReadAsAnsi) {
    for (const TextCodec& setting : {kUtf8, kAnsi}) {
        auto list = readGpx(fixture("undeclared-ansi.gpx"), setting);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].POIName, "Tour Eiffel \xC3\xA9t\xC3\xA9");
    }
    // The mark of the setting's own encoding is skipped before the declaration test.
    std::string utf16 =
        TextCodec(TextEncoding::Utf16LE)
            .encode("<?xml version=\"1.0\" encoding=\"UTF-16\"?><gpx><wpt lat=\"1\" lon=\"2\">"
                    "<name>\xC3\xA9</name></wpt></gpx>");
    auto wide = readGpx("\xFF\xFE" + utf16, TextCodec(TextEncoding::Utf16LE));
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].POIName, "\xC3\xA9");
}

TEST(GpxReader, OtherShapesOfGpx) {
    EXPECT_TRUE(readGpx(fixture("no-waypoints.gpx")).empty());
    // GPX 1.0 and prefixed names are accepted; another root element gives nothing.
    EXPECT_EQ(readGpx("<gpx version=\"1.0\" xmlns=\"http://www.topografix.com/GPX/1/0\">"
                      "<wpt lat=\"1\" lon=\"2\"><name>old</name></wpt></gpx>")
                  .size(),
              1u);
    EXPECT_EQ(
        readGpx("<g:gpx xmlns:g=\"http://www.topografix.com/GPX/1/1\"><g:wpt lat=\"1\" lon=\"2\"/></g:gpx>")
            .at(0)
            .POIName,
        "N/A");
    EXPECT_TRUE(readGpx("<kml><wpt lat=\"1\" lon=\"2\"/></kml>").empty());
    // Only direct children of the root are waypoints.
    EXPECT_TRUE(readGpx("<gpx><extensions><wpt lat=\"1\" lon=\"2\"/></extensions></gpx>").empty());
    // Attributes missing: empty coordinates, passed on unchecked.
    auto bare = readGpx("<gpx><wpt><name>x</name></wpt></gpx>");
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_TRUE(bare[0].Lon.empty() && bare[0].Lat.empty());
}

TEST(GpxReader, DoctypeNeverPullsInOtherFiles) {
    auto list =
        readGpx("<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY x SYSTEM \"file:///etc/hostname\">"
                "<!ENTITY y \"expanded\">]><gpx><wpt lat=\"1\" lon=\"2\"><name>&x;&y;</name></wpt></gpx>");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].POIName, "&x;&y;");
}

TEST(XmlReaders, MalformedXmlIsAnErrorWithTheLine) {
    PoiList list;
    EXPECT_THAT(errorOf([&] { list = readGpx(fixture("broken.gpx")); }), HasSubstr("line 4"));
    EXPECT_THAT(errorOf([&] { list = readKml("<kml>\n<Placemark>\n<name>x</Placemark></kml>"); }),
                HasSubstr("line 3"));
    EXPECT_NE(errorOf([] { readGpx(""); }), "no error");
    EXPECT_NE(errorOf([] { readKml("just text"); }), "no error");
    // A zero byte cannot be part of XML: an error, never a crash or a silent cut.
    EXPECT_THAT(errorOf([] { readGpx(bytesOf("<gpx><wpt lat=\"1\" lon=\"2\">\0</wpt></gpx>")); }),
                HasSubstr("line 1"));
    EXPECT_NE(errorOf([] { readKml(bytesOf("<kml><Placemark>\0</Placemark></kml>")); }), "no error");
    EXPECT_TRUE(list.empty());
}

TEST(KmlReader, NestingDescriptionsAndCoordinates) {
    PoiList list;
    CheckingProgress progress;
    parseKML(fixture("nested.kml"), kUtf8, list, progress);
    ASSERT_EQ(list.size(), 4u); // the Placemark inside ExtendedData is not searched for
    EXPECT_EQ(list[0].POIName, "Top level");
    EXPECT_EQ(list[0].Lon, "1");
    EXPECT_EQ(list[0].Lat, "2");

    // The leading separator of a description that starts with a tag stays.
    EXPECT_EQ(list[1].POIName, "Cafe, , Shop, Open");
    EXPECT_EQ(list[1].FPhone, "+49 30 1234");
    EXPECT_EQ(list[1].Lon, "13.4");
    EXPECT_EQ(list[1].Lat, "52.5");

    EXPECT_EQ(list[2].POIName, "Deep"); // "placemark" in lower case still counts
    EXPECT_EQ(list[2].Lon, "-3.7");
    EXPECT_EQ(list[2].Lat, "40.4");

    // Trailing tags leave no separators; the description alone makes the name.
    EXPECT_EQ(list[3].POIName, "Only , text");
    EXPECT_TRUE(list[3].Lon.empty() && list[3].Lat.empty());

    EXPECT_EQ(progress.position, progress.maximum);
    EXPECT_FALSE(progress.wentBackwards);
}

TEST(KmlReader, DescriptionAndNameVariants) {
    auto list = readKml("<kml><Document>"
                        "<Placemark><name>A</name><description>x, , \ny, </description></Placemark>"
                        "<Placemark><name>B</name><description><b>mixed</b> content</description></Placemark>"
                        "<Placemark><description>   </description></Placemark>"
                        "<Placemark><name>C</name><phoneNumber></phoneNumber>"
                        "<Point><coordinates>7.5</coordinates></Point></Placemark>"
                        "</Document></kml>");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].POIName, "A, x\ny"); // trailing separators go on every line
    EXPECT_EQ(list[1].POIName, "B");       // not a text-only description: ignored
    EXPECT_EQ(list[2].POIName, "N/A");
    EXPECT_EQ(list[3].Lon, "7.5");
    EXPECT_TRUE(list[3].Lat.empty() && list[3].FPhone.empty());
    EXPECT_TRUE(readKml("<kml/>").empty());
    EXPECT_TRUE(readKml("<kml><NetworkLink><Placemark/></NetworkLink></kml>").empty());
}

TEST(KmlReader, DeepNestingDoesNotExhaustTheStack) {
    std::string kml = "<kml>";
    for (int i = 0; i < 200'000; ++i)
        kml += "<Folder>";
    kml += "<Placemark><name>bottom</name></Placemark>";
    for (int i = 0; i < 200'000; ++i)
        kml += "</Folder>";
    kml += "</kml>";
    auto list = readKml(kml);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].POIName, "bottom");
}

// Text is taken as a tree of text nodes would give it: white space alone between markup
// is no text, a comment splits a text in two (both parts count), and a description counts
// only when it is one piece of text.
TEST(XmlReaders, TextPiecesAroundMarkup) {
    auto gpx = readGpx("<gpx><wpt lat=\"1\" lon=\"2\"><name>\n  Ca<!-- c -->fe<?pi x?>!</name>"
                       "<desc>  <![CDATA[ open ]]>  </desc></wpt></gpx>");
    ASSERT_EQ(gpx.size(), 1u);
    EXPECT_EQ(gpx[0].POIName, "Cafe! < open >");

    auto kml = readKml("<kml><Placemark><name>A</name><description>\n  <![CDATA[x]]>\n</description></Placemark>"
                       "<Placemark><name>B</name><description>x<!-- c -->y</description></Placemark></kml>");
    ASSERT_EQ(kml.size(), 2u);
    EXPECT_EQ(kml[0].POIName, "A, x"); // one CDATA section between white space: plain text
    EXPECT_EQ(kml[1].POIName, "B");    // split by a comment: not one piece, left out
}
