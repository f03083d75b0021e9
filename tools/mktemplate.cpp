// Build-time tool: turns customPOI.sql into the database template customPOI.base and
// draws the template's starter icons (34 x 39 RGBA map pins with a white symbol).
//
//   ardelon-mktemplate customPOI.sql customPOI.base [--icons DIR]
//
// The script creates the schema and every row; the pictures' ImageData is NULL there
// and is filled here with the icon drawn under the icon's name. The output is written
// to a temporary file and renamed, so a failed build never leaves half a template.

#include "common/Error.h"
#include "common/TextFile.h"
#include "db3/PngImage.h"
#include "db3/Sqlite.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

using namespace ardelon;

namespace {

// The pin is drawn to fill this frame: its centre kCx (17) is half of kW (34), and the outer tip
// at y 38.9 falls inside the last row, which spans y 38 to 39.
constexpr int kW = 34;
constexpr int kH = 39;
// With 16 samples per pixel, a pixel's alpha can take only 17 levels, in steps of 255 / 16.
constexpr int kSuper = 4; // 4 x 4 samples per pixel for smooth edges

struct Rgb {
    uint8_t r, g, b;
};

using Shape = std::function<bool(double x, double y)>;

// Layers are tested in list order, and where several contain a sample the last one decides its
// colour.
struct Layer {
    Shape shape;
    Rgb colour;
};

struct Pt {
    double x, y;
};

// Even-odd ray casting: each edge that a ray running right from (x, y) crosses flips the result. j
// trails i, so the first pass tests the closing edge from the last point to the first. Every
// caller passes at least three points.
bool inPolygon(const std::vector<Pt>& poly, double x, double y) {
    bool inside = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        // The first test admits only edges with one end above y and one not, so poly[j].y -
        // poly[i].y is never zero in the division.
        if ((poly[i].y > y) != (poly[j].y > y) &&
            x < (poly[j].x - poly[i].x) * (y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
            inside = !inside;
    }
    return inside;
}

// The circle includes its rim (<=), while rect is half-open, taking x0 and y0 but not x1 and y1.
Shape circle(double cx, double cy, double r) {
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}
Shape rect(double x0, double y0, double x1, double y1) {
    return [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
}
Shape polygon(std::vector<Pt> pts) {
    return [pts = std::move(pts)](double x, double y) { return inPolygon(pts, x, y); };
}
// Both shapes are captured by value, so the result keeps working after the arguments go out of
// scope.
Shape unite(Shape a, Shape b) {
    return [=](double x, double y) { return a(x, y) || b(x, y); };
}

// The pin outline: a circle on a pointer whose tip touches the bottom row.
constexpr double kCx = 17.0, kCy = 16.0;
// The head circle is joined by a triangle with its base inside the circle and its apex at tipY.
// For radius 16.4 the base runs at y 25.02, from x 5.19 to 28.81, and the apex is at y 38.9.
Shape pin(double radius, double tipY) {
    const double half = radius * 0.72;
    return unite(circle(kCx, kCy, radius),
                 polygon({{kCx - half, kCy + radius * 0.55}, {kCx + half, kCy + radius * 0.55}, {kCx, tipY}}));
}

// A 5 x 7 bitmap letter, scaled and centred on the pin's head.
Shape letter(const std::array<const char*, 7>& rows) {
    // The 5 x 7 grid covers 13 x 18.2 units, from x0 = 10.5, y0 = 6.9. rows[row][col] is read as a
    // string per row, and '#' marks a filled cell.
    constexpr double cell = 2.6;
    const double x0 = kCx - 2.5 * cell, y0 = kCy - 3.5 * cell;
    return [=](double x, double y) {
        int col = static_cast<int>(std::floor((x - x0) / cell));
        int row = static_cast<int>(std::floor((y - y0) / cell));
        return col >= 0 && col < 5 && row >= 0 && row < 7 && rows[row][col] == '#';
    };
}

// Ten points alternate between radius 10 and radius 4.2, 36 degrees apart, starting straight up
// from a centre moved 0.5 down.
Shape star() {
    std::vector<Pt> pts;
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double r = (i % 2 == 0) ? 10.0 : 4.2;
        pts.push_back({kCx + r * std::cos(a), kCy + 0.5 + r * std::sin(a)});
    }
    return polygon(pts);
}

// A lens circle of radius 4.3 is cut from the body (a box plus a small top bump). cameraLens,
// painted after it, refills the centre to radius 2.2, which leaves a ring in the pin colour.
Shape camera() {
    Shape body = unite(rect(8, 11, 26, 23), rect(11, 8.5, 17, 11.5));
    Shape lens = circle(kCx, 17, 4.3);
    return [=](double x, double y) { return body(x, y) && !lens(x, y); };
}

Shape cameraLens() { return circle(kCx, 17, 2.2); }

Shape bolt() { return polygon({{19.5, 5}, {10, 18}, {16, 18}, {13.5, 28}, {24, 14}, {18, 14}, {21.5, 5}}); }

// The door is cut from both roof and body, so the pin colour shows through there.
Shape house() {
    Shape roof = polygon({{kCx, 5.5}, {6.5, 15.5}, {27.5, 15.5}});
    Shape body = rect(9.5, 15, 24.5, 26);
    Shape door = rect(15, 19.5, 19, 26);
    return [=](double x, double y) { return (roof(x, y) || body(x, y)) && !door(x, y); };
}

Shape cross() { return unite(rect(14, 7, 20, 25), rect(8, 13, 26, 19)); }

// name must equal the Value of exactly one picture's name string in the template, or run throws.
struct IconDef {
    const char* name;
    Rgb colour;
    std::vector<Shape> glyph; // painted white, in order
};

// Three pins of shrinking size are stacked: a dark edge, then a white rim, then the icon colour.
// The glyph layers go on top in white.
RgbaImage draw(const IconDef& def) {
    const Rgb edge{40, 40, 40};
    const Rgb white{255, 255, 255};
    std::vector<Layer> layers = {
        {pin(16.4, 38.9), edge},
        {pin(15.4, 37.4), white},
        {pin(13.4, 34.6), def.colour},
    };
    for (const auto& g : def.glyph)
        layers.push_back({g, white});

    RgbaImage img;
    img.width = kW;
    img.height = kH;
    // Zero bytes leave every pixel that no sample hits fully transparent.
    img.pixels.assign(static_cast<size_t>(kW) * kH * 4, 0);
    for (int py = 0; py < kH; ++py) {
        for (int px = 0; px < kW; ++px) {
            double acc[3] = {0, 0, 0};
            int covered = 0;
            for (int sy = 0; sy < kSuper; ++sy) {
                for (int sx = 0; sx < kSuper; ++sx) {
                    // Samples sit at sub-cell centres, so for kSuper 4 the offsets are 0.125,
                    // 0.375, 0.625 and 0.875.
                    const double x = px + (sx + 0.5) / kSuper;
                    const double y = py + (sy + 0.5) / kSuper;
                    const Rgb* c = nullptr;
                    for (const auto& l : layers)
                        if (l.shape(x, y))
                            c = &l.colour;
                    if (c) {
                        acc[0] += c->r;
                        acc[1] += c->g;
                        acc[2] += c->b;
                        ++covered;
                    }
                }
            }
            uint8_t* p = img.at(px, py);
            if (covered) {
                // Straight (not premultiplied) alpha: the colour is the mean of the
                // covered samples, the alpha their share.
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>(std::lround(acc[c] / covered));
                // For example, 12 of 16 samples covered gives lround(191.25) = 191.
                p[3] = static_cast<uint8_t>(std::lround(255.0 * covered / (kSuper * kSuper)));
            }
        }
    }
    return img;
}

std::vector<IconDef> iconDefs() {
    const Rgb red{198, 40, 40};
    return {
        {"favourite", {230, 168, 0}, {star()}},
        {"fuel", {46, 125, 50}, {letter({"#####", "#....", "#....", "####.", "#....", "#....", "#...."})}},
        {"parking", {21, 101, 192}, {letter({"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."})}},
        {"camera", red, {camera(), cameraLens()}},
        {"camera_mobile", {239, 108, 0}, {camera(), cameraLens()}},
        {"hotel", {106, 27, 154}, {letter({"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"})}},
        {"restaurant", {141, 85, 36}, {letter({"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"})}},
        {"cafe", {121, 85, 72}, {letter({".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."})}},
        {"hospital", {229, 57, 53}, {cross()}},
        {"info", {2, 119, 189}, {letter({"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."})}},
        {"warning", {230, 140, 0}, {letter({"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."})}},
        {"shop", {0, 137, 123}, {letter({".####", "#....", "#....", ".###.", "....#", "....#", "####."})}},
        {"charging", {67, 160, 71}, {bolt()}},
        {"home", {69, 90, 100}, {house()}},
        {"pin", {96, 125, 139}, {circle(kCx, kCy, 5.0)}},
    };
}

int run(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: ardelon-mktemplate customPOI.sql customPOI.base [--icons DIR]\n";
        return 2;
    }
    const std::string sqlPath = argv[1];
    const std::string outPath = argv[2];
    std::string iconsDir;
    // Only the value after the last "--icons" counts. A final "--icons" with no value after it,
    // and any other argument, are ignored.
    for (int i = 3; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--icons")
            iconsDir = argv[i + 1];

    const std::string tmp = outPath + ".tmp";
    // Any leftover from an earlier failed run is removed so create starts on an empty file. If
    // nothing is there, the call only returns false.
    std::filesystem::remove(tmp);
    {
        sqlite::Database db;
        db.create(tmp);
        db.exec(readFileBytes(sqlPath));

        // The picture's blob is found through its image and name string. The cast makes the match
        // work even when Value is stored as a blob.
        sqlite::Statement update(db, "update ImageBlob_BaseAttributes set ImageData=:png where ImageBlob_ID in "
                                     "(select R.ImageBlob_ID from Image_ImageBlob_Relation R join "
                                     "Image_BaseAttributes I on I.Image_ID=R.Image_ID join String_BaseAttributes S "
                                     "on S.String_ID=I.Name_String_ID where cast(S.Value as text)=:name)");
        // commit is reached only after every icon has matched, so a throw in the loop skips it.
        sqlite::Transaction t(db);
        for (const auto& def : iconDefs()) {
            const std::string png = encodePng(draw(def));
            update.bindBlob(":png", png).bindText(":name", def.name).exec();
            // Zero changed rows means no picture carries the name, and more than one means several
            // do. Both are rejected.
            if (db.changes() != 1)
                throw Error(std::string("the template has no single picture for the icon ") + def.name);
            if (!iconsDir.empty()) {
                std::filesystem::create_directories(iconsDir);
                writeFileBytes(iconsDir + "/" + def.name + ".png", png);
            }
        }
        t.commit();

        // The icon list and the script are checked against each other: a picture the loop never
        // filled still holds NULL.
        sqlite::Statement missing(db, "select count(*) from ImageBlob_BaseAttributes where ImageData is null");
        if (missing.step() && missing.int64(0) != 0)
            throw Error("the template has pictures without an icon drawn for them");
        // The reset leaves no read pending on the connection when VACUUM runs.
        missing.reset();
        // VACUUM rewrites the file compactly before it ships as the template.
        db.exec("VACUUM;");
    }
    // The rename runs only after the block has closed db. A throw anywhere above skips it, so
    // outPath keeps its old content.
    std::filesystem::rename(tmp, outPath);
    return 0;
}

} // namespace

// Errors thrown during the build end with exit code 1 and a message; a usage error returns 2 from
// run.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "ardelon-mktemplate: " << e.what() << "\n";
        return 1;
    }
}
