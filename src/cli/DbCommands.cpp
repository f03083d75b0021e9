#include <algorithm>
#include "cli/CliContext.h"

#include "settings/Preferences.h"
#include "common/Error.h"
#include "common/Translator.h"
#include "db3/Coordinate.h"
#include "db3/Db3Database.h"
#include "db3/Db3Pois.h"
#include "db3/PoiListQuery.h"
#include "db3/PoiNumberText.h"
#include "poifiles/PoiFileReader.h"
#include "poifiles/PoiWriters.h"
#include "cli/OsmOptions.h"

#include <charconv>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

namespace ardelon::cli {

namespace {

using ordered_json = nlohmann::ordered_json;

std::string shortest(double v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// Names are stored as UTF-8 bytes; a damaged one must not stop the JSON output.
std::string jsonDump(const ordered_json& j) {
    return j.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace);
}

ordered_json optionalJson(const std::optional<int>& v) {
    return v ? ordered_json(*v) : ordered_json(nullptr);
}

struct DbSession {
    std::unique_ptr<Prompter> prompter;
    std::unique_ptr<Db3Database> db;
};

template <typename P> DbSession openSession(CliContext& ctx, const std::string& file) {
    DbSession s;
    s.prompter = std::make_unique<P>(ctx.prompter);
    s.db = std::make_unique<Db3Database>(ctx.paths, *ctx.settings, *s.prompter);
    if (!file.empty())
        s.db->open(file);
    return s;
}

int languagePosition(const Db3Database& db, int id) {
    int pos = db.DB3langHashSet().find(id);
    if (pos < 0)
        throw Error(fmt(tr("Language %d not found!"), id));
    return pos;
}

int imageSetPosition(const Db3Database& db, int id) {
    int pos = db.DB3iconsetHashSet().find(id);
    if (pos < 0)
        throw Error(fmt(tr("Icon set %d not found!"), id));
    return pos;
}

void printCategoryTree(Db3Database& db, std::ostream& out) {
    const auto& rows = db.categories();
    std::map<int, std::vector<const CategoryRow*>> children;
    std::vector<const CategoryRow*> roots;
    for (const auto& r : rows) {
        if (r.parentCategoryId && db.findCategory(*r.parentCategoryId))
            children[*r.parentCategoryId].push_back(&r);
        else
            roots.push_back(&r);
    }
    // Depth-first in the query's order (parent name, then name), like the tree shows it.
    std::vector<std::pair<const CategoryRow*, int>> stack;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        stack.push_back({*it, 0});
    size_t guard = 0;
    while (!stack.empty() && guard++ <= rows.size()) {
        auto [r, depth] = stack.back();
        stack.pop_back();
        // One line a category, whatever a name holds (files from elsewhere may carry breaks).
        out << std::string(static_cast<size_t>(depth) * 2, ' ') << oneLine(r->catname) << "  [id "
            << r->categoryId << ", icon " << r->iconId << " " << oneLine(r->iconName);
        if (r->hasPartition && r->poiPartitionId)
            out << ", partition " << *r->poiPartitionId << ", " << db.countCategoryPois(r->categoryId)
                << " POIs";
        if (r->alert)
            out << ", alert";
        out << "]\n";
        auto c = children.find(r->categoryId);
        if (c != children.end())
            for (auto it = c->second.rbegin(); it != c->second.rend(); ++it)
                stack.push_back({*it, depth + 1});
    }
}

void addCoordCommands(CLI::App& app) {
    auto* coord = app.add_subcommand("coord", "Encode or decode the 64-bit position code of DB3 files");
    coord->require_subcommand(1);

    struct Args {
        double lat = 0, lon = 0;
        long long value = 0;
        int offsets = 180;
    };
    auto a = std::make_shared<Args>();

    auto* enc = coord->add_subcommand("encode", "Print the stored (signed 64-bit) code of a position");
    enc->add_option("LAT", a->lat, "Latitude in decimal degrees")->required();
    enc->add_option("LON", a->lon, "Longitude in decimal degrees")->required();
    enc->add_option("--offsets", a->offsets, "180 for DB3 files, 0 for MIB2 TSD packages")
        ->check(CLI::IsMember({180, 0}));
    enc->callback([a] { std::cout << encodeCoordinate(a->lat, a->lon, a->offsets, a->offsets) << "\n"; });

    auto* dec = coord->add_subcommand("decode", "Print latitude and longitude of a stored code");
    dec->add_option("VALUE", a->value, "The stored signed 64-bit value")->required();
    dec->add_option("--offsets", a->offsets, "180 for DB3 files, 0 for MIB2 TSD packages")
        ->check(CLI::IsMember({180, 0}));
    dec->callback([a] {
        LatLon p = decodeCoordinate(a->value, a->offsets, a->offsets);
        std::cout << shortest(p.lat) << " " << shortest(p.lon) << "\n";
    });
}

// For the POI commands, whose flows both refuse and report: while `refusing`, every
// message is a refusal and ends the command; afterwards warnings (records left out)
// are shown and the command goes on.
class FlowPrompter : public StrictPrompter {
public:
    using StrictPrompter::StrictPrompter;
    bool refusing = true;
    void information(const std::string& text) override {
        if (refusing)
            throw Error(text);
        StrictPrompter::information(text);
    }
    void warning(const std::string& text) override {
        if (refusing)
            throw Error(text);
        printMessage("warning: ", text);
    }
};

void requireCategory(Db3Pois& pois, int categoryId) {
    if (!pois.categoryIcon(categoryId))
        throw Error(fmt(tr("Category %d not found!"), categoryId));
}

void addPoiCommands(CLI::App* db, CliContext& ctx) {
    struct Args {
        std::string file, poiFile, search, output;
        int category = 0;
        long long poiId = 0;
        std::optional<int> zoom, priority, alert;
        bool replace = false, dedupe = false, json = false, yes = false;
        std::string fields, sheet, format;
        OsmCliOptions osm;
    };
    auto a = std::make_shared<Args>();

    // ---- db import ------------------------------------------------------------------------
    auto* cmdImport = db->add_subcommand(
        "import", "Add the POIs of a file (ASC, GPX, KML, OV2, OpenStreetMap extract with --tags) to a\n"
                  "category, as \"Add POIs\" does.\n"
                  "A category without POIs gets a partition with --zoom, --priority and --alert;\n"
                  "an existing partition keeps its properties. The file joins the database's batch\n"
                  "list. Prints how many POIs were inserted, replaced (duplicates or --replace)\n"
                  "and skipped (unreadable coordinates).");
    cmdImport->add_option("FILE", a->file, "The .db3 file")->required();
    cmdImport->add_option("--category", a->category, "Category_ID")->required();
    cmdImport->add_option("POIFILE", a->poiFile, "The POI file")->required();
    cmdImport->add_option("--zoom", a->zoom, "Map zoom level in metres (default 4000)")
        ->check(CLI::Range(0, 20000000));
    cmdImport->add_option("--priority", a->priority, "Map priority (default 3)");
    cmdImport->add_option("--alert", a->alert, "Alert distance in metres, 0 = none (default 0)")
        ->check(CLI::Range(0, 1000000));
    auto* replace = cmdImport->add_flag(
        "--replace", a->replace,
        "Delete the category's POIs and partition first (\"Delete current POIs before add!\")");
    cmdImport
        ->add_flag("--dedupe", a->dedupe,
                   "Replace POIs within the duplicate range (\"Check for duplicate coordinates\")")
        ->excludes(replace);
    cmdImport->add_option("--fields", a->fields,
                          "CSV and spreadsheets: which column holds which field, by position or header\n"
                          "(e.g. name=2,lat=5,lon=6,city=City); the rest is guessed");
    cmdImport->add_option("--sheet", a->sheet, "XLSX and ODS: the sheet to read (default: the first)");
    addOsmOptions(cmdImport, a->osm);
    cmdImport->callback([a, &ctx] {
        auto s = openSession<FlowPrompter>(ctx, a->file);
        auto& prompter = static_cast<FlowPrompter&>(*s.prompter);
        Db3Pois pois(*s.db, *ctx.settings);
        const std::optional<int> icon = pois.categoryIcon(a->category);
        if (!icon)
            throw Error(fmt(tr("Category %d not found!"), a->category));
        pois.canAddPois(a->category);

        Preferences prefs(*ctx.settings);
        PoiFileEncodings encodings = PoiFileEncodings::fromPreferences(prefs);
        encodings.table.fields = a->fields;
        encodings.table.sheet = a->sheet;
        const PoiFileKind kind = poiFileKind(a->poiFile);
        if (kind == PoiFileKind::Unknown)
            throw Error(tr("Unknown file extension!"));
        encodings.osm = osmQueryFor(a->osm, a->poiFile);
        prompter.refusing = false;

        AddPoisRequest request;
        request.batchOptions = encodings.osm.toBatchOptions();
        if (const auto existing = pois.categoryPartition(a->category)) {
            request.properties = existing->properties;
            if (a->zoom || a->priority || a->alert)
                std::cerr << tr("note: the category's partition keeps its properties; --zoom, --priority and "
                                "--alert apply only to a new one.")
                          << "\n";
        } else {
            request.properties.zoom = a->zoom.value_or(request.properties.zoom);
            request.properties.priority = a->priority.value_or(request.properties.priority);
            request.properties.alertDistance = a->alert.value_or(request.properties.alertDistance);
        }
        request.deleteCurrent = a->replace;
        request.checkDuplicates = a->dedupe;
        // The file is read as its records are stored, so no list of them is ever held; a
        // file that turns out unreadable half-way leaves the database as it was.
        ctx.progress.setText(tr("Parsing..."));
        std::size_t read = 0;
        const AddPoisResult r = pois.addPoisToCategory(
            a->category, *icon, request,
            [&](const std::function<void(const TPOIStruct&)>& put) {
                read = readPoiFile(a->poiFile, encodings, [&](TPOIStruct& p) { put(p); }, ctx.progress);
            },
            a->poiFile);
        ctx.progress.finish();
        informIfNoPoiData(kind, read, prompter);
        std::cout << fmt(tr("%d POIs inserted, %d replaced, %d skipped."), r.counts.inserted,
                         r.removed + r.counts.replaced, r.counts.skipped)
                  << "\n";
    });

    // ---- db pois ----------------------------------------------------------------------------
    auto* cmdPois = db->add_subcommand("pois", "List the POIs of a category");
    cmdPois->add_option("FILE", a->file, "The .db3 file")->required();
    cmdPois->add_option("--category", a->category, "Category_ID")->required();
    cmdPois->add_option("--search", a->search,
                        "Only names that begin with TEXT (\"%\" for any characters, \"_\" for one)");
    cmdPois->add_flag("--json", a->json, "One JSON document");
    cmdPois->callback([a, &ctx] {
        auto s = openSession<FlowPrompter>(ctx, a->file);
        Db3Pois pois(*s.db, *ctx.settings);
        requireCategory(pois, a->category);
        PoiListQuery q(*s.db);
        q.setCategory(a->category);
        q.setSearchText(a->search);
        const int total = s.db->countCategoryPois(a->category);
        if (a->json) {
            ordered_json arr = ordered_json::array();
            q.forEach([&](const PoiListRow& r) {
                const TPOIStruct p = currentPoiRecord(r);
                arr.push_back({{"Poi_ID", r.poiId}, {"Lon", p.Lon}, {"Lat", p.Lat}, {"POIName", p.POIName}});
                return true;
            });
            ordered_json j;
            j["file"] = s.db->fileName();
            j["category"] = a->category;
            j["search"] = a->search;
            j["total"] = total;
            j["count"] = arr.size();
            j["pois"] = std::move(arr);
            std::cout << jsonDump(j) << "\n";
            return;
        }
        std::cout << "PoiID       Latitude     Longitude    Name\n";
        long long shown = 0;
        q.forEach([&](const PoiListRow& r) {
            char head[64];
            std::snprintf(head, sizeof head, "%-11lld %-12s %-12s ", r.poiId,
                          formatListDegrees(r.lat).c_str(), formatListDegrees(r.lon).c_str());
            std::cout << head << oneLine(r.name) << "\n";
            ++shown;
            return true;
        });
        if (a->search.empty())
            std::cout << tr("Total rec. count:") << " " << total << "\n";
        else
            std::cout << fmt(tr("%lld of %d POIs"), shown, total) << "\n";
    });

    // ---- db poi ------------------------------------------------------------------------------
    auto* cmdPoi = db->add_subcommand("poi", "Show the details of one POI");
    cmdPoi->add_option("FILE", a->file, "The .db3 file")->required();
    cmdPoi->add_option("POI_ID", a->poiId, "Poi_ID")->required();
    cmdPoi->add_flag("--json", a->json, "One JSON document (TPOIStruct field names)");
    cmdPoi->callback([a, &ctx] {
        auto s = openSession<FlowPrompter>(ctx, a->file);
        Db3Pois pois(*s.db, *ctx.settings);
        const auto d = pois.poiDetail(a->poiId);
        if (!d)
            throw Error(fmt(tr("No details for POI %lld!"), a->poiId));
        const auto degrees = [](const std::optional<double>& v) {
            return v ? ordered_json(formatGeneralDegrees(*v)) : ordered_json(nullptr);
        };
        if (a->json) {
            ordered_json j = {
                {"Poi_ID", d->poiId},     {"Lon", degrees(d->lon)},   {"Lat", degrees(d->lat)},
                {"POIName", d->name},     {"FPhone", d->phoneNumber}, {"FCity", d->city},
                {"FCountry", d->country}, {"FStreet", d->street},     {"FHouseNo", d->houseNumber},
                {"FVillage", d->village}, {"FRegion", d->region},     {"FIsoCountry", d->isoCountry}};
            std::cout << jsonDump(j) << "\n";
            return;
        }
        const std::pair<const char*, std::string> lines[] = {{"_ID", std::to_string(d->poiId)},
                                                             {"Name", d->name},
                                                             {"House#", d->houseNumber},
                                                             {"Street", d->street},
                                                             {"Village", d->village},
                                                             {"City", d->city},
                                                             {"Region", d->region},
                                                             {"Country", d->country},
                                                             {"ISO Country", d->isoCountry},
                                                             {"Phone#", d->phoneNumber}};
        for (const auto& [label, value] : lines) {
            const std::string caption = tr(label) + ":";
            // Pad by characters, not bytes: translated captions hold letters like "ß".
            const size_t width = static_cast<size_t>(std::count_if(
                caption.begin(), caption.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
            std::cout << caption << std::string(width < 14 ? 14 - width : 1, ' ')
                      << oneLine(value) << "\n";
        }
        if (d->lat && d->lon)
            std::cout << tr("Position:") << "     " << formatListDegrees(*d->lat) << " "
                      << formatListDegrees(*d->lon) << "\n";
    });

    // ---- db extract -----------------------------------------------------------------------------
    auto* cmdExtract = db->add_subcommand(
        "extract",
        "Write the POIs of a category to a file: ASC (extended format, ASC encoding of the\n"
        "settings), GPX, KML, CSV or OV2, by --format or the output file's extension");
    cmdExtract->add_option("FILE", a->file, "The .db3 file")->required();
    cmdExtract->add_option("--category", a->category, "Category_ID")->required();
    cmdExtract->add_option("-o,--output", a->output,
                           "Output file, or a folder for <category name>.asc (default: the current folder)");
    cmdExtract->add_option("--format", a->format, "asc, gpx, kml, csv or ov2 (default: by extension, else asc)")
        ->check(CLI::IsMember({"asc", "gpx", "kml", "csv", "ov2"}, CLI::ignore_case));
    cmdExtract->callback([a, &ctx] {
        // An empty category ends the command; the closing "Saved as" goes to stderr.
        auto s = openSession<StrictPrompter>(ctx, a->file);
        Db3Pois pois(*s.db, *ctx.settings);
        requireCategory(pois, a->category);
        PoiList list;
        if (const auto written = pois.extractPoisFlow(a->category, a->output, list, poiWriteFormatNamed(a->format)))
            std::cout << *written << "\n";
    });

    // ---- db delete-poi ----------------------------------------------------------------------------
    auto* cmdDeletePoi = db->add_subcommand("delete-poi", "Delete one POI with its strings");
    cmdDeletePoi->add_option("FILE", a->file, "The .db3 file")->required();
    cmdDeletePoi->add_option("POI_ID", a->poiId, "Poi_ID")->required();
    cmdDeletePoi->callback([a, &ctx] {
        auto s = openSession<FlowPrompter>(ctx, a->file);
        Db3Pois pois(*s.db, *ctx.settings);
        if (!pois.db3DeletePOI(a->poiId, true))
            throw Error(fmt(tr("POI %lld not found!"), a->poiId));
        std::cout << fmt(tr("POI %lld deleted."), a->poiId) << "\n";
    });

    // ---- db delete-pois ---------------------------------------------------------------------------
    auto* cmdDeletePois = db->add_subcommand(
        "delete-pois", "Delete every POI of a category with its partition (\"Delete POIs\")");
    cmdDeletePois->add_option("FILE", a->file, "The .db3 file")->required();
    cmdDeletePois->add_option("--category", a->category, "Category_ID")->required();
    cmdDeletePois->add_flag("--yes,-y", a->yes, "Confirm the deletion");
    cmdDeletePois->callback([a, &ctx] {
        if (a->yes)
            ctx.prompter.assumeYes = true;
        auto s = openSession<FlowPrompter>(ctx, a->file);
        Db3Pois pois(*s.db, *ctx.settings);
        requireCategory(pois, a->category);
        const int count = s.db->countCategoryPois(a->category);
        if (pois.deletePoisFlow(a->category))
            std::cout << fmt(tr("%d POIs deleted."), count) << "\n";
    });

    // ---- db batch-rebuild ---------------------------------------------------------------------------
    auto* cmdBatch = db->add_subcommand(
        "batch-rebuild", "Replace the POIs of every category in the database's batch list by the current\n"
                         "content of its files (\"Batch POI rebuild...\"). The duplicate check follows the\n"
                         "setting of the batch option.");
    cmdBatch->add_option("FILE", a->file, "The .db3 file")->required();
    cmdBatch->add_flag("--yes,-y", a->yes, "Confirm the replacement");
    cmdBatch->callback([a, &ctx] {
        auto s = openSession<FlowPrompter>(ctx, a->file);
        auto& prompter = static_cast<FlowPrompter&>(*s.prompter);
        Db3Pois pois(*s.db, *ctx.settings);
        pois.batchRebuildAvailable();
        std::vector<BatchRow> rows = pois.loadBatchRows();
        auto print = [&] {
            for (const auto& r : rows)
                std::cout << "  " << (r.categoryId ? std::to_string(*r.categoryId) : std::string("-")) << "  "
                          << oneLine(r.categoryName) << "  " << r.file << "  " << r.status << "\n";
        };
        if (!a->yes && !ctx.prompter.assumeYes) {
            print();
            throw Error(
                tr("All POIs for categories listed below will be deleted and replaced with new one!") +
                " (pass --yes to confirm)");
        }
        prompter.refusing = false;
        Preferences prefs(*ctx.settings);
        PoiFileReader reader(PoiFileEncodings::fromPreferences(prefs));
        pois.runBatch(rows, pois.batchDuplicates(), reader, ctx.progress);
        ctx.progress.finish();
        print();
    });
}

} // namespace

void addDbCommands(CLI::App& app, CliContext& ctx) {
    addCoordCommands(app);

    auto* db = app.add_subcommand("db", "Custom-POI databases (.db3)");
    db->require_subcommand(1);

    struct Args {
        std::string file, name, dir;
        std::optional<int> parent, icon, lang, iconSet;
        bool json = false;
        bool yes = false;
        std::vector<std::string> pictures;
    };
    auto a = std::make_shared<Args>();

    // ---- db new ---------------------------------------------------------------------------
    auto* cmdNew = db->add_subcommand("new", "Create a database from the template customPOI.base");
    cmdNew->add_option("NAME", a->name, "Name of the database (the file becomes NAME.db3)")->required();
    cmdNew->add_option("--dir", a->dir, "Folder of the new file (default: the program's folder, or\n"
                                              "$XDG_DATA_HOME/ardelon when that is not writable)");
    cmdNew->callback([a, &ctx] {
        auto s = openSession<StrictPrompter>(ctx, "");
        auto path = s.db->createDatabase(a->dir.empty() ? ctx.paths.newDatabaseDir() : a->dir, a->name);
        if (!path)
            throw Error(tr("No database was created."));
        std::cout << *path << "\n";
    });

    // ---- db info --------------------------------------------------------------------------
    auto* cmdInfo = db->add_subcommand("info", "Describe a database");
    cmdInfo->add_option("FILE", a->file, "The .db3 file")->required();
    cmdInfo->add_flag("--json", a->json, "One JSON document");
    cmdInfo->callback([a, &ctx] {
        auto s = openSession<StrictPrompter>(ctx, a->file);
        Db3Database& d = *s.db;
        auto count = [&](const char* sql) {
            auto& q = d.connection().cached(sql);
            long long n = q.step() ? q.int64(0) : 0;
            q.reset();
            return n;
        };
        auto attr = [&](const char* name) {
            auto& q = d.connection().cached("select Value from DatabaseAttribute where Name=:name");
            q.bindText(":name", name);
            std::string v = q.step() ? q.text(0) : std::string();
            q.reset();
            return v;
        };
        const long long categories = count("select count(*) from Category_BaseAttributes");
        const long long pois = count("select count(*) from Poi_BaseAttributes");
        if (a->json) {
            ordered_json j;
            j["file"] = d.fileName();
            j["id"] = d.info().id;
            j["name"] = attr("DatabaseName");
            j["created"] = d.info().created;
            j["coreVersion"] = d.info().core;
            j["poiVersion"] = d.info().poi;
            j["categories"] = categories;
            j["pois"] = pois;
            j["languages"] = ordered_json::array();
            for (const auto& l : d.languages())
                j["languages"].push_back({{"id", l.id}, {"name", l.name}});
            j["iconSets"] = ordered_json::array();
            for (const auto& l : d.imageSets())
                j["iconSets"].push_back({{"id", l.id}, {"name", l.name}});
            j["icons"] = d.iconImages().size();
            std::cout << jsonDump(j) << "\n";
            return;
        }
        std::cout << "Database:   " << d.labelDbId() << "\n"
                  << "Name:       " << attr("DatabaseName") << "\n"
                  << "Created:    " << d.info().created << "\n"
                  << "Core ver.:  " << d.info().core << "\n"
                  << "POI ver.:   " << d.info().poi << "\n"
                  << "Categories: " << categories << "\n"
                  << "POIs:       " << pois << "\n"
                  << "Icons:      " << d.iconImages().size() << "\n";
        std::cout << "Languages: ";
        for (const auto& l : d.languages())
            std::cout << " " << l.name << " (" << l.id << ")";
        std::cout << "\nIcon sets: ";
        for (const auto& l : d.imageSets())
            std::cout << " " << l.name << " (" << l.id << ")";
        std::cout << "\n";
    });

    // ---- db categories ------------------------------------------------------------------
    auto* cmdCats = db->add_subcommand("categories", "List the category tree");
    cmdCats->add_option("FILE", a->file, "The .db3 file")->required();
    cmdCats->add_option("--lang", a->lang, "Language_ID of the names (default: the first language)");
    cmdCats->add_option("--icon-set", a->iconSet, "ImageSet_ID (default: the first icon set)");
    cmdCats->add_flag("--json", a->json, "One JSON document");
    cmdCats->callback([a, &ctx] {
        auto s = openSession<StrictPrompter>(ctx, a->file);
        Db3Database& d = *s.db;
        if (a->lang)
            d.selectLanguage(languagePosition(d, *a->lang));
        if (a->iconSet)
            d.selectImageSet(imageSetPosition(d, *a->iconSet));
        if (!a->json) {
            printCategoryTree(d, std::cout);
            return;
        }
        ordered_json arr = ordered_json::array();
        for (const auto& r : d.categories()) {
            arr.push_back({{"id", r.categoryId},
                           {"parent", optionalJson(r.parentCategoryId)},
                           {"name", r.catname},
                           {"iconId", r.iconId},
                           {"iconName", r.iconName},
                           {"imageBlobId", r.imageBlobId},
                           {"alert", r.alert},
                           {"hasPartition", r.hasPartition},
                           {"partitionId", optionalJson(r.poiPartitionId)},
                           {"pois", d.countCategoryPois(r.categoryId)}});
        }
        std::cout << jsonDump(arr) << "\n";
    });

    // ---- db add-category ------------------------------------------------------------------
    auto* cmdAdd = db->add_subcommand("add-category", "Add a category");
    cmdAdd->add_option("FILE", a->file, "The .db3 file")->required();
    cmdAdd->add_option("NAME", a->name, "Name of the category")->required();
    cmdAdd->add_option("--parent", a->parent, "Category_ID of the parent (default: top level)");
    cmdAdd->add_option("--icon", a->icon, "Image_ID of the icon (default: the first icon by name)");
    cmdAdd->callback([a, &ctx] {
        auto s = openSession<StrictPrompter>(ctx, a->file);
        Db3Database& d = *s.db;
        if (a->parent) {
            if (!d.findCategory(*a->parent))
                throw Error(fmt(tr("Category %d not found!"), *a->parent));
            if (!d.canAddChild(*a->parent))
                throw Error(tr("No category was added."));
        }
        const auto choices = d.categoryIconChoices();
        std::optional<int> icon;
        if (a->icon) {
            for (const auto& c : choices)
                if (c.imageId == *a->icon)
                    icon = c.imageId;
            if (!icon)
                throw Error(fmt(tr("Icon %d not found!"), *a->icon));
        } else if (!choices.empty()) {
            icon = choices.front().imageId;
        }
        if (!d.validateCategoryDialog(a->name, icon.has_value()))
            throw Error(tr("No category was added."));
        std::cout << d.editCategory(std::nullopt, a->parent, a->name, *icon) << "\n";
    });

    // ---- db icons [add | drop-unused] -----------------------------------------------------
    auto* cmdIcons = db->add_subcommand("icons", "List, add or drop the icons of the first icon set");
    cmdIcons->add_option("FILE", a->file, "The .db3 file");
    cmdIcons->add_flag("--json", a->json, "One JSON document");

    auto* cmdIconsAdd =
        cmdIcons->add_subcommand("add", "Add icons from PNG files or folders (searched with subfolders)");
    cmdIconsAdd->add_option("FILE", a->file, "The .db3 file")->required();
    cmdIconsAdd->add_option("PICTURES", a->pictures, "PNG files or folders")->required();
    cmdIconsAdd->callback([a, &ctx] {
        auto s = openSession<CountingPrompter>(ctx, a->file);
        auto& counting = static_cast<CountingPrompter&>(*s.prompter);
        int added = 0;
        for (const auto& p : a->pictures) {
            std::error_code ec;
            if (std::filesystem::is_directory(p, ec))
                added += s.db->importIconFolder(p, &ctx.progress);
            else if (s.db->addIconFile(p))
                ++added;
        }
        std::cout << fmt(tr("%d icons added."), added) << "\n";
        if (counting.refusals > 0)
            throw Error(fmt(tr("%d pictures were not added."), counting.refusals));
    });

    auto* cmdIconsDrop =
        cmdIcons->add_subcommand("drop-unused", "Delete the icons no category uses and renumber the rest");
    cmdIconsDrop->add_option("FILE", a->file, "The .db3 file")->required();
    cmdIconsDrop->add_flag("--yes,-y", a->yes, "Confirm the deletion");
    cmdIconsDrop->callback([a, &ctx] {
        if (a->yes)
            ctx.prompter.assumeYes = true;
        auto s = openSession<StrictPrompter>(ctx, a->file);
        const size_t before = s.db->iconImages().size();
        if (s.db->dropUnusedIcons())
            std::cout << fmt(tr("%d icons dropped, %d kept."),
                             static_cast<int>(before - s.db->iconImages().size()),
                             static_cast<int>(s.db->iconImages().size()))
                      << "\n";
    });

    cmdIcons->callback([a, &ctx, cmdIcons] {
        if (!cmdIcons->get_subcommands().empty())
            return;
        if (a->file.empty())
            throw CLI::RequiredError("FILE");
        auto s = openSession<StrictPrompter>(ctx, a->file);
        const auto icons = s.db->refreshIconList();
        if (a->json) {
            ordered_json arr = ordered_json::array();
            for (const auto& i : icons)
                arr.push_back({{"imageId", i.imageId},
                               {"imageBlobId", i.imageBlobId},
                               {"imageSetId", i.imageSetId},
                               {"name", i.iconName},
                               {"used", i.used}});
            std::cout << jsonDump(arr) << "\n";
            return;
        }
        for (const auto& i : icons)
            std::cout << oneLine(i.iconName) << " [" << i.used << "]  (id " << i.imageId << ")\n";
    });

    // ---- db vacuum ------------------------------------------------------------------------
    auto* cmdVacuum = db->add_subcommand("vacuum", "Compact a database");
    cmdVacuum->add_option("FILE", a->file, "The .db3 file")->required();
    cmdVacuum->callback([a, &ctx] {
        auto s = openSession<StrictPrompter>(ctx, a->file);
        s.db->vacuumCurrent();
    });

    addPoiCommands(db, ctx);
}

} // namespace ardelon::cli
