#pragma once

#include "TestDir.h"
#include "common/AppPaths.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "db3/Db3Database.h"
#include "db3/PngImage.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

// A program folder in a temporary directory with the built template beside the
// "program", a settings file, a scripted prompter and a database object over them.
struct Db3Env {
    TestDir dir;
    ardelon::AppPaths paths = ardelon::AppPaths::forFolder(dir.path());
    ardelon::Settings settings{paths.settingsFile};
    ardelon::ScriptedPrompter prompter;
    ardelon::Db3Database db{paths, settings, prompter};

    Db3Env() { std::filesystem::copy_file(ARDELON_DB3_TEMPLATE, paths.programDir + "customPOI.base"); }

    // A fresh copy of the template, not yet opened.
    std::string copyTemplate(const std::string& name) {
        std::string path = dir.file(name);
        std::filesystem::copy_file(ARDELON_DB3_TEMPLATE, path);
        return path;
    }
    // A fresh copy, opened.
    std::string openCopy(const std::string& name = "test.db3") {
        std::string path = copyTemplate(name);
        db.open(path);
        return path;
    }
    // Runs statements on a second connection, as another program would.
    static void execOn(const std::string& path, const std::string& sql) {
        ardelon::sqlite::Database other;
        other.open(path);
        other.exec(sql);
    }
    long long scalar(const std::string& sql) {
        ardelon::sqlite::Statement q(db.connection(), sql);
        return q.step() ? q.int64(0) : -1;
    }
    std::string text(const std::string& sql) {
        ardelon::sqlite::Statement q(db.connection(), sql);
        return q.step() ? q.text(0) : std::string("<no row>");
    }
    bool isNull(const std::string& sql) {
        ardelon::sqlite::Statement q(db.connection(), sql);
        return q.step() && q.isNull(0);
    }
    // A partition for a category with `pois` POIs, written the way POI import does.
    int addPois(int categoryId, int pois, int iconId = 1) {
        auto& c = db.connection();
        c.exec("insert into PoiPartition_BaseAttributes (Icon_ID,MapZoomLevel,MapPriority,AlertDistance) values (" +
               std::to_string(iconId) + ",400000,3,NULL)");
        int pid = static_cast<int>(c.lastInsertRowId());
        c.exec("insert into PoiPartition_Category_Relation (PoiPartition_ID,Category_ID) values (" +
               std::to_string(pid) + "," + std::to_string(categoryId) + ")");
        for (int i = 0; i < pois; ++i) {
            int sid = db.DB3InsertString("POI " + std::to_string(i));
            c.exec("insert into Poi_BaseAttributes (PoiPartition_ID,Name_String_ID,Coordinate,Name) values (" +
                   std::to_string(pid) + "," + std::to_string(sid) + "," + std::to_string(1000 + i) + ",'x')");
        }
        return pid;
    }
    std::vector<std::string> messages(const std::string& kind) const { return prompter.texts(kind); }
};

// A PNG of the given size in one colour, written to `path`; returns its bytes.
inline std::string writePng(const std::string& path, int width, int height, uint8_t r = 200, uint8_t g = 30,
                            uint8_t b = 30, uint8_t a = 255) {
    ardelon::RgbaImage img;
    img.width = width;
    img.height = height;
    img.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < img.pixels.size(); i += 4) {
        img.pixels[i] = r;
        img.pixels[i + 1] = g;
        img.pixels[i + 2] = b;
        img.pixels[i + 3] = a;
    }
    std::string bytes = ardelon::encodePng(img);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ardelon::writeFileBytes(path, bytes);
    return bytes;
}
