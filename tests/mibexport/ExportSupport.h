#pragma once

#include "Db3TestSupport.h"
#include "common/ScriptedPrompter.h"
#include "db3/Coordinate.h"
#include "mibexport/DiscoverExport.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

// A program folder with both templates, an open copy of the database template and a
// staging folder standing for the SD card. The fixture has two exported categories:
//   q = 0: "Favourites" (id 1), alert 500 m, zoom 400000, four POIs (0/0, Sydney, Munich
//          with a quote and "&", New York);
//   q = 1: "Fuel & "Fish" <b>" (id 2), no alert, zoom 4000, a partition without POIs.
// The other template categories have no partition and are not exported.
struct ExportEnv : Db3Env {
    std::string card = dir.file("card") + "/";
    ardelon::RecordingProgress progress;

    static constexpr const char* kOddName = "Fuel & \"Fish\" <b>";
    static constexpr const char* kMunich = "M\xC3\xBCnchen's \"Caf\xC3\xA9\" & Co";

    ExportEnv() {
        std::filesystem::copy(ARDELON_DISCOVER_TEMPLATE, paths.programDir + "discover",
                              std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(card);
        openCopy();
        const int p1 = partition(1, "500", "400000");
        poi(p1, "Zero", 0, 0);
        poi(p1, "Sydney", -33.8688, 151.2093);
        poi(p1, kMunich, 48.1, 11.5);
        poi(p1, "New York", 40.7128, -74.006);
        partition(2, "NULL", "4000");
        db.DB3UpdStringsTable(41, kOddName);
    }

    int partition(int categoryId, const std::string& alert, const std::string& zoom) {
        auto& c = db.connection();
        c.exec("insert into PoiPartition_BaseAttributes (Icon_ID,MapZoomLevel,MapPriority,AlertDistance) values (1," +
               zoom + ",3," + alert + ")");
        const int pid = static_cast<int>(c.lastInsertRowId());
        c.exec("insert into PoiPartition_Category_Relation (PoiPartition_ID,Category_ID) values (" +
               std::to_string(pid) + "," + std::to_string(categoryId) + ")");
        return pid;
    }
    void poi(int pid, const std::string& name, double lat, double lon) {
        const int sid = db.DB3InsertString(name);
        ardelon::sqlite::Statement st(db.connection(), "insert into Poi_BaseAttributes "
                                                       "(PoiPartition_ID,Name_String_ID,Coordinate,Name) values "
                                                       "(:p,:s,:c,:n)");
        st.bindInt(":p", pid).bindInt(":s", sid).bindInt(":c", ardelon::encodeCoordinate(lat, lon));
        st.bindBlob(":n", name);
        st.exec();
    }

    ardelon::DiscoverExportRequest request(bool mib2h, bool store = false) const {
        ardelon::DiscoverExportRequest r;
        r.templateDir = paths.programDir + "discover";
        r.path = card;
        r.mib2h = mib2h;
        r.storeCategoryProps = store;
        r.date = "2026-12-15";
        return r;
    }
    bool exportTo(bool mib2h, bool store = false) {
        return ardelon::export2discovery(db, request(mib2h, store), progress, prompter);
    }

    std::string file(const std::string& rel) const { return ardelon::readFileBytes(card + rel); }
    bool exists(const std::string& rel) const { return std::filesystem::exists(card + rel); }

    // Every file of the card with its bytes.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(card))
            if (e.is_regular_file())
                out[e.path().lexically_relative(card).generic_string()] = ardelon::readFileBytes(e.path().string());
        return out;
    }
};
