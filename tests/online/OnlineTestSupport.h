/*
 * Builds fixtures for the online tests: zip archives written with libzip, a one-waypoint GPX
 * document, and two JSON catalogue texts whose download URLs point at a CatalogueServer.
 * serveCatalogues puts both catalogues, the GPX and two zips on the server under the relative
 * paths the catalogues name, so every served entry a catalogue refers to resolves to real content.
 * Zips are made in the given TestDir and returned as bytes.
 */
#pragma once

#include "CatalogueServer.h"
#include "common/TextFile.h"

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

// A zip archive with these entries (stored name, content), in this order.
inline std::string makeZip(const TestDir& dir, const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string path = dir.file("made.zip");
    // Every call writes to the same file name, so the previous archive is removed before a new one
    // is opened.
    std::remove(path.c_str());
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, content] : entries) {
        // With freep 0, libzip does not free the buffer, and it reads the bytes when zip_close
        // runs. The entries' strings outlive the loop, so they are still there at that point.
        zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
        zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    }
    zip_close(z);
    // The bytes are returned rather than the path because they are passed straight to server.put.
    // The file is left behind and replaced by the next call.
    return ardelon::readFileBytes(path);
}

inline const char* const kGpx =
    "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"test\">"
    "<wpt lat=\"48.1\" lon=\"11.5\"><name>Camp one</name></wpt></gpx>";

// The two catalogues: plain GPX downloads and zip downloads, on `server`.
inline std::string ardelonCatalogue(const CatalogueServer& server, const std::string& updated = "2026/01 \xC3\xA4 x") {
    // The catalogue mixes the shapes a reader meets: categories nested under child and under
    // nodes, an entry with a gpx member and one without it, and a second top-level entry with no
    // categories at all. updated is spliced in raw.
    return R"({"Ardelon POIs": {"url": ")" + server.url("files/") + R"(", "poitype": "gpx",
        "compression": false, "updated": ")" + updated + R"(",
        "categories": [
          {"name": "Speed cameras", "url": "cams/", "child": [
            {"name": "Germany", "descr": "Fixed cameras", "gpx": "de.gpx", "url": "cams/de.html"},
            {"name": "No file", "descr": "lacks the member"}]},
          {"name": "Fuel", "nodes": [{"name": "Austria fuel", "gpx": "at.gpx"}]}]},
      "Ignored": {"url": "x", "poitype": "gpx", "compression": false, "updated": ""}})";
}

inline std::string velmoraCatalogue(const CatalogueServer& server) {
    // Both entries name zip files: camps.zip holds a text entry before its GPX, and upper.zip
    // names its only GPX entry in upper case.
    return R"({"Velmora": {"url": ")" + server.url("zips/") + R"(", "poitype": "file",
        "compression": true, "updated": "2026-02-01",
        "categories": [{"name": "Zipped", "child": [{"name": "Camps", "file": "camps.zip"},
                                                   {"name": "Upper case", "file": "upper.zip"}]}]}})";
}

inline void serveCatalogues(const CatalogueServer& server, const TestDir& dir) {
    server.put("ardelon.json", ardelonCatalogue(server));
    server.put("velmora_com.json", velmoraCatalogue(server));
    server.put("files/de.gpx", kGpx);
    server.put("zips/camps.zip", makeZip(dir, {{"readme.txt", "hello"}, {"camps.gpx", kGpx}}));
    server.put("zips/upper.zip", makeZip(dir, {{"POIS.GPX", kGpx}}));
}
