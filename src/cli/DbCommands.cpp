/*
 * Registers the top-level "coord" command group and the "db" command group with its database and
 * POI sub-commands. Each add function binds a fresh argument struct, held by a shared_ptr that the
 * CLI11 callback captures, so the parsed values outlive the function. When run, a callback opens a
 * DbSession with the prompter kind the command needs, resolves category or icon names to ids,
 * calls Db3Database or Db3Pois, and prints either text or JSON. Failures end the command by
 * throwing Error, or ExitError where the exit code must differ.
 */
#include <algorithm>
#include "cli/CliContext.h"
#include "cli/PoiInput.h"

#include "settings/Preferences.h"
#include "common/Error.h"
#include "common/IniFile.h"
#include "common/MessageText.h"
#include "common/TextCodec.h"
#include "common/Translator.h"
#include "db3/Coordinate.h"
#include "db3/Db3Database.h"
#include "db3/Db3Pois.h"
#include "db3/PoiListQuery.h"
#include "db3/PoiNumberText.h"
#include "poifiles/AscFormat.h"
#include "poifiles/PoiFileReader.h"
#include "poifiles/PoiPosition.h"
#include "poifiles/PoiWriters.h"
#include "cli/OsmOptions.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

namespace ardelon::cli {

namespace {

using ordered_json = nlohmann::ordered_json;

// std::to_chars without a precision writes the shortest text that reads back to the same double,
// e.g. 14.5 gives "14.5", with no padding zeros.
std::string shortest(double v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// Names are stored as UTF-8 bytes; a damaged one must not stop the JSON output.
std::string jsonDump(const ordered_json& j) {
    // Two-space indent, non-ASCII kept as UTF-8, and invalid UTF-8 bytes replaced by U+FFFD
    // instead of making dump throw.
    return j.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace);
}

// An unset value becomes JSON null, not 0, so a reader can tell "no parent" or "no partition" from
// an id.
ordered_json optionalJson(const std::optional<int>& v) {
    return v ? ordered_json(*v) : ordered_json(nullptr);
}

// A stored coordinate as a JSON number, rounded to the six decimals of the files it came
// from, so an imported 14.443444 is not printed as the stored code's 14.4434440269884.
ordered_json recordDegrees(const std::optional<double>& v) {
    // Example: 48.1371079 times 1e6 is 48137107.9, rounded to 48137108, divided back to 48.137108;
    // an absent coordinate becomes null.
    return v ? ordered_json(std::round(*v * 1e6) / 1e6) : ordered_json(nullptr);
}

// Something a command line may name by its id or by its name (categories, icons).
struct NamedId {
    int id;
    std::string name;
};

// Only ASCII A to Z are folded; bytes of UTF-8 letters such as "Ä" stay as they are, so those
// names match only exactly.
std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Messages for one kind of thing named on the command line.
struct NameMessages {
    // Format strings passed through tr before formatting: ambiguous and unknownNear take the typed
    // name and the candidate list, unknown only the typed name.
    const char* ambiguous; // "%s" the name, "%s" the candidates
    const char* unknownNear;
    const char* unknown;
};

// The id a command-line argument names: a number is taken as the id (the command
// checks that it exists); otherwise the one item with that name, matched exactly and
// then regardless of case. None or several are an error listing the candidates.
int resolveNameOrId(const std::vector<NamedId>& items, const std::string& text, const NameMessages& messages) {
    int id = 0;
    const char* end = text.data() + text.size();
    // Only text that is wholly a number counts as an id: "5" gives 5, while "5 cams" stops parsing
    // before the end and is looked up as a name; empty text is never an id.
    const auto parsed = std::from_chars(text.data(), end, id);
    if (!text.empty() && parsed.ec == std::errc() && parsed.ptr == end)
        return id;
    // Each candidate appears as its quoted name and id, joined by commas, so the user can retry
    // with the id.
    auto listed = [](const std::vector<const NamedId*>& found) {
        std::string list;
        for (const NamedId* n : found)
            list += (list.empty() ? "" : ", ") + quoteShort(n->name, 40) + " (id " + std::to_string(n->id) + ")";
        return list;
    };
    // exact matches byte for byte; folded matches after ASCII lower-casing, so an exact match is
    // also in folded; near holds names containing the lowered text.
    std::vector<const NamedId*> exact, folded, near;
    const std::string lowered = asciiLower(text);
    for (const NamedId& n : items) {
        if (n.name == text)
            exact.push_back(&n);
        const std::string name = asciiLower(n.name);
        if (name == lowered)
            folded.push_back(&n);
        else if (!lowered.empty() && name.find(lowered) != std::string::npos)
            near.push_back(&n);
    }
    // An exact match decides first, so with "Speed cameras" and "speed cameras" both present the
    // first is chosen for its exact spelling, but "SPEED CAMERAS" matches both after folding and
    // is ambiguous.
    for (const auto* found : {&exact, &folded}) {
        if (found->size() == 1)
            return found->front()->id;
        if (found->size() > 1)
            throw Error(fmt(tr(messages.ambiguous), quoteShort(text), listed(*found)));
    }
    // No whole-name match: substrings are offered as suggestions, e.g. "camera" lists "Speed
    // cameras" and "Cameras old"; either way the command fails.
    if (!near.empty())
        throw Error(fmt(tr(messages.unknownNear), quoteShort(text), listed(near)));
    throw Error(fmt(tr(messages.unknown), quoteShort(text)));
}

// The candidates are the rows db.categories() gives at the time of the call, named by catname.
int resolveCategory(Db3Database& db, const std::string& text) {
    std::vector<NamedId> items;
    for (const auto& r : db.categories())
        items.push_back({r.categoryId, r.catname});
    static const NameMessages messages{"The category name \"%s\" is ambiguous: %s. Give its id.",
                                       "No category is named \"%s\". Similar names: %s.",
                                       "No category is named \"%s\"."};
    return resolveNameOrId(items, text, messages);
}

int resolveIcon(const std::vector<IconEntry>& icons, const std::string& text) {
    std::vector<NamedId> items;
    for (const auto& i : icons)
        items.push_back({i.imageId, i.iconName});
    static const NameMessages messages{"The icon name \"%s\" is ambiguous: %s. Give its id.",
                                       "No icon is named \"%s\". Similar names: %s.",
                                       "No icon is named \"%s\"."};
    return resolveNameOrId(items, text, messages);
}

constexpr const char* kCategoryHelp = "The category: its Category_ID or its name";

// A database opened for one command, with the prompter of the kind the command needs
// (which it may ask afterwards, e.g. how many pictures were refused).
template <typename P> struct DbSession {
    // prompter is declared before db, so db is destroyed first; being on the heap, the prompter
    // keeps its address when the session is moved out of openSession, so the reference the
    // database was built with stays valid.
    std::unique_ptr<P> prompter;
    std::unique_ptr<Db3Database> db;
};

template <typename P> DbSession<P> openSession(CliContext& ctx, const std::string& file) {
    DbSession<P> s;
    s.prompter = std::make_unique<P>(ctx.prompter);
    s.db = std::make_unique<Db3Database>(ctx.paths, *ctx.settings, *s.prompter);
    // An empty file name leaves the database unopened, as db new needs before it creates one.
    if (!file.empty())
        s.db->open(file);
    return s;
}

int languagePosition(const Db3Database& db, int id) {
    // The hash set maps an id to its position; a negative result means the id is absent, which
    // ends the command. The position is what selectLanguage takes.
    int pos = db.DB3langHashSet().find(id);
    if (pos < 0)
        throw Error(fmt(tr("Language %d not found!"), id));
    return pos;
}

int imageSetPosition(const Db3Database& db, int id) {
    // Same as languagePosition for icon sets: id in, position for selectImageSet out.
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
        // A category whose parent id is missing or unknown is shown at the top level, so no row is
        // lost from the listing.
        if (r.parentCategoryId && db.findCategory(*r.parentCategoryId))
            children[*r.parentCategoryId].push_back(&r);
        else
            roots.push_back(&r);
    }
    // Depth-first in the query's order (parent name, then name), like the tree shows it.
    std::vector<std::pair<const CategoryRow*, int>> stack;
    // Roots are pushed in reverse, so the stack pops them in the original order: roots A, B are
    // pushed as B, A and A is printed first.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        stack.push_back({*it, 0});
    size_t guard = 0;
    // guard bounds the loop to at most one more step than there are rows, whatever the parent
    // links hold.
    while (!stack.empty() && guard++ <= rows.size()) {
        auto [r, depth] = stack.back();
        stack.pop_back();
        // One line a category, whatever a name holds (files from elsewhere may carry breaks).
        out << std::string(static_cast<size_t>(depth) * 2, ' ') << oneLine(r->catname) << "  [id "
            << r->categoryId << ", icon " << r->iconId << " " << oneLine(r->iconName);
        // The partition and its POI count are shown only when both the flag and the id are set;
        // the count is one query per such category.
        if (r->hasPartition && r->poiPartitionId)
            out << ", partition " << *r->poiPartitionId << ", " << db.countCategoryPois(r->categoryId)
                << " POIs";
        if (r->alert)
            out << ", alert";
        out << "]\n";
        auto c = children.find(r->categoryId);
        // Children are pushed in reverse too, so they print in query order right below their
        // parent, indented two spaces a level.
        if (c != children.end())
            for (auto it = c->second.rbegin(); it != c->second.rend(); ++it)
                stack.push_back({*it, depth + 1});
    }
}

void addCoordCommands(CLI::App& app) {
    // require_subcommand(1) makes exactly one of encode or decode mandatory.
    auto* coord = app.add_subcommand("coord", "Encode or decode the 64-bit position code of DB3 files");
    coord->require_subcommand(1);

    struct Args {
        double lat = 0, lon = 0;
        long long value = 0;
        // 180 is the default, matching DB3 files; IsMember allows only 180 or 0.
        int offsets = 180;
    };
    // encode and decode share one Args; only one of them runs per command line.
    auto a = std::make_shared<Args>();

    auto* enc = coord->add_subcommand("encode", "Print the stored (signed 64-bit) code of a position");
    enc->add_option("LAT", a->lat, "Latitude in decimal degrees")->required();
    enc->add_option("LON", a->lon, "Longitude in decimal degrees")->required();
    enc->add_option("--offsets", a->offsets, "180 for DB3 files, 0 for MIB2 TSD packages")
        ->check(CLI::IsMember({180, 0}));
    // The same offset is passed for latitude and longitude.
    enc->callback([a] { std::cout << encodeCoordinate(a->lat, a->lon, a->offsets, a->offsets) << "\n"; });

    auto* dec = coord->add_subcommand("decode", "Print latitude and longitude of a stored code");
    dec->add_option("VALUE", a->value, "The stored signed 64-bit value")->required();
    dec->add_option("--offsets", a->offsets, "180 for DB3 files, 0 for MIB2 TSD packages")
        ->check(CLI::IsMember({180, 0}));
    dec->callback([a] {
        LatLon p = decodeCoordinate(a->value, a->offsets, a->offsets);
        // Printed with shortest, so a decoded position shows no trailing zeros.
        std::cout << shortest(p.lat) << " " << shortest(p.lon) << "\n";
    });
}

// For the POI commands, whose flows both refuse and report: while `refusing`, every
// message is a refusal and ends the command; afterwards warnings (records left out)
// are shown and the command goes on.
class FlowPrompter : public StrictPrompter {
public:
    using StrictPrompter::StrictPrompter;
    // Starts refusing, so every check a command makes before its work ends the command at the
    // first message.
    bool refusing = true;
    void information(const std::string& text) override {
        // Unlike StrictPrompter, even information ends the command while refusing; error still
        // always throws, as in StrictPrompter.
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
    // categoryIcon gives nothing for an unknown id; this is the existence check that
    // resolveNameOrId skips for numeric ids.
    if (!pois.categoryIcon(categoryId))
        throw Error(fmt(tr("Category %d not found!"), categoryId));
}

// Each POI command makes its own instance; category is filled from categoryText when the callback
// runs.
struct PoiArgs {
    std::string file, poiFile, search, output, categoryText, format;
    int category = 0;
    long long poiId = 0;
    std::optional<int> zoom, priority, alert;
    bool replace = false, dedupe = false, json = false, jsonl = false, yes = false;
    std::string fields, sheet;
    OsmCliOptions osm;
};

// db import
void addDbImport(CLI::App* db, CliContext& ctx) {
    // The callback captures the shared_ptr, so the bound values live until CLI11 runs it after
    // parsing.
    auto a = std::make_shared<PoiArgs>();
    auto* cmdImport = db->add_subcommand(
        "import", "Add the POIs of a file (ASC, GPX, KML, OV2, OpenStreetMap extract with --tags) to a\n"
                  "category, as \"Add POIs\" does.\n"
                  "A category without POIs gets a partition with --zoom, --priority and --alert;\n"
                  "an existing partition keeps its properties. The file joins the database's batch\n"
                  "list (not standard input, POIFILE -, nor a file --format reads against its\n"
                  "extension: a rebuild reads by the extension). Prints how many POIs\n"
                  "were inserted, replaced (duplicates or --replace) and skipped (unreadable\n"
                  "coordinates).");
    cmdImport->add_option("FILE", a->file, "The .db3 file")->required();
    cmdImport->add_option("--category", a->categoryText, kCategoryHelp)->required();
    cmdImport->add_option("POIFILE", a->poiFile, "The POI file, - for standard input")->required();
    addFormatOption(cmdImport, a->format);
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
                          "(e.g. name=2,lat=5,lon=6,city=City) (default: guessed from the header)");
    cmdImport->add_option("--sheet", a->sheet, "XLSX and ODS: the sheet to read (default: the first)");
    addOsmOptions(cmdImport, a->osm);
    cmdImport->callback([a, &ctx] {
        auto s = openSession<FlowPrompter>(ctx, a->file);
        auto& prompter = *s.prompter;
        Db3Pois pois(*s.db, *ctx.settings);
        // A numeric --category is not checked by the resolver; the icon lookup below is what
        // rejects an unknown id.
        a->category = resolveCategory(*s.db, a->categoryText);
        const std::optional<int> icon = pois.categoryIcon(a->category);
        if (!icon)
            throw Error(fmt(tr("Category %d not found!"), a->category));
        // A refusal here reaches the FlowPrompter while it is still refusing and so ends the
        // command.
        pois.canAddPois(a->category);

        Preferences prefs(*ctx.settings);
        PoiFileEncodings encodings = PoiFileEncodings::fromPreferences(prefs);
        encodings.table.fields = a->fields;
        encodings.table.sheet = a->sheet;
        PoiInput input(a->poiFile, a->format);
        const PoiFileKind kind = input.kind();
        // The kind comes from --format or the file name; Unknown stops before any row is written.
        if (kind == PoiFileKind::Unknown)
            throw Error(tr("Unknown file extension!"));
        encodings.osm = osmQueryFor(a->osm, a->poiFile);
        // From here on warnings, such as records left out, are printed and the import goes on.
        prompter.refusing = false;

        AddPoisRequest request;
        request.batchOptions = encodings.batchOptions();
        // An existing partition keeps its own properties; the note on stderr is only written when
        // one of the three options was given and --quiet is off.
        if (const auto existing = pois.categoryPartition(a->category)) {
            request.properties = existing->properties;
            if (a->zoom || a->priority || a->alert)
                if (!ctx.quiet)
                    std::cerr << tr("note: the category's partition keeps its properties; --zoom, --priority and "
                                    "--alert apply only to a new one.")
                              << "\n";
        } else {
            // For a new partition, each option not given keeps the request's own default value.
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
        // The database side drives the read: it hands a put function to this producer, which
        // streams each parsed record straight into it; read keeps the record count for the
        // empty-file message.
        const AddPoisResult r = pois.addPoisToCategory(
            a->category, *icon, request,
            [&](const std::function<void(const TPOIStruct&)>& put) {
                read = input.read(encodings, [&](TPOIStruct& p) { put(p); }, ctx.progress);
            },
            input.rememberedPath());
        ctx.progress.finish();
        // Uses the count of parsed records, which may be zero for a file with no POI data.
        informIfNoPoiData(kind, read, prompter);
        // Replaced counts both the rows removed first and the duplicates replaced: 10 inserted, 5
        // removed by --replace and 2 duplicates give "10 POIs inserted, 7 replaced, 0 skipped."
        ctx.report() << fmt(tr("%d POIs inserted, %d replaced, %d skipped."), r.counts.inserted,
                         r.removed + r.counts.replaced, r.counts.skipped)
                  << "\n";
    });
}

// db pois
void addDbPois(CLI::App* db, CliContext& ctx) {
    auto a = std::make_shared<PoiArgs>();
    auto* cmdPois = db->add_subcommand("pois", "List the POIs of a category");
    cmdPois->add_option("FILE", a->file, "The .db3 file")->required();
    cmdPois->add_option("--category", a->categoryText, kCategoryHelp)->required();
    cmdPois->add_option("--search", a->search,
                        "Only names that begin with TEXT (\"%\" for any characters, \"_\" for one)\n"
                        "(default: every name)");
    auto* poisJson = cmdPois->add_flag(
        "--json", a->json, "One JSON document {\"file\", \"category_id\", \"search\", \"total\", \"pois\", \"count\"}");
    cmdPois->add_flag("--jsonl", a->jsonl, "One JSON object a POI and line (NDJSON): id, lat, lon, name")
        ->excludes(poisJson);
    cmdPois->callback([a, &ctx] {
        auto s = openSession<FlowPrompter>(ctx, a->file);
        Db3Pois pois(*s.db, *ctx.settings);
        a->category = resolveCategory(*s.db, a->categoryText);
        requireCategory(pois, a->category);
        PoiListQuery q(*s.db);
        q.setCategory(a->category);
        q.setSearchText(a->search);
        // The total ignores --search, so with a search the text output shows "shown of total".
        const int total = s.db->countCategoryPois(a->category);
        if (a->json || a->jsonl) {
            // Streamed a record at a time: a category may hold millions of POIs.
            std::string out;
            if (a->json) {
                // The head of the document is written by hand because the POI array is streamed;
                // strings are dumped with invalid UTF-8 replaced, as in jsonDump.
                out = "{\n  \"file\": " + ordered_json(s.db->fileName()).dump(-1, ' ', false, ordered_json::error_handler_t::replace) +
                      ",\n  \"category_id\": " + std::to_string(a->category) +
                      ",\n  \"search\": " + ordered_json(a->search).dump(-1, ' ', false, ordered_json::error_handler_t::replace) +
                      ",\n  \"total\": " + std::to_string(total) + ",\n  \"pois\": [";
            }
            long long count = 0;
            // Each row is appended as text while the callback returns true for every row.
            q.forEach([&](const PoiListRow& r) {
                if (a->json)
                    out += count ? ",\n    " : "\n    ";
                // The record {"id","lat","lon","name"} as its compact dump would write it,
                // member by member: no object per POI for millions of them.
                out += "{\"id\":";
                out += std::to_string(r.poiId);
                out += ",\"lat\":";
                // Six decimals via recordDegrees, or null when the row has no coordinate.
                out += recordDegrees(r.lat).dump();
                out += ",\"lon\":";
                out += recordDegrees(r.lon).dump();
                out += ",\"name\":";
                out += ordered_json(r.name).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
                out += '}';
                if (a->jsonl)
                    out += "\n";
                ++count;
                // The buffer is written out and cleared once it reaches 65536 bytes, so memory
                // stays bounded however many POIs there are.
                if (out.size() >= (1u << 16)) {
                    std::cout << out;
                    out.clear();
                }
                return true;
            });
            if (a->json)
                out += std::string(count ? "\n  ]" : "]") + ",\n  \"count\": " + std::to_string(count) + "\n}\n";
            std::cout << out;
            return;
        }
        std::cout << "PoiID       Latitude     Longitude    Name\n";
        long long shown = 0;
        q.forEach([&](const PoiListRow& r) {
            char head[64];
            // Fixed widths of 11, 12 and 12 characters keep the columns aligned; the name goes
            // last, on one line.
            std::snprintf(head, sizeof head, "%-11lld %-12s %-12s ", r.poiId,
                          formatListDegrees(r.lat).c_str(), formatListDegrees(r.lon).c_str());
            std::cout << head << oneLine(r.name) << "\n";
            ++shown;
            return true;
        });
        // Without a search every row is shown, so only the total is printed.
        if (a->search.empty())
            std::cout << tr("Total rec. count:") << " " << total << "\n";
        else
            std::cout << fmt(tr("%lld of %d POIs"), shown, total) << "\n";
    });
}

// db poi
void addDbPoi(CLI::App* db, CliContext& ctx) {
    auto a = std::make_shared<PoiArgs>();
    auto* cmdPoi = db->add_subcommand("poi", "Show the details of one POI");
    cmdPoi->add_option("FILE", a->file, "The .db3 file")->required();
    cmdPoi->add_option("POI_ID", a->poiId, "Poi_ID")->required();
    cmdPoi->add_flag("--json", a->json, "One JSON document (id, lat, lon, name and the address fields)");
    cmdPoi->callback([a, &ctx] {
        auto s = openSession<FlowPrompter>(ctx, a->file);
        Db3Pois pois(*s.db, *ctx.settings);
        // No details for the id ends the command with an error naming it.
        const auto d = pois.poiDetail(a->poiId);
        if (!d)
            throw Error(fmt(tr("No details for POI %lld!"), a->poiId));
        if (a->json) {
            // An alias so each coordinate below reads as degrees(...); missing values become null.
            const auto degrees = recordDegrees;
            ordered_json j = {{"id", d->poiId},          {"lat", degrees(d->lat)},
                              {"lon", degrees(d->lon)},  {"name", d->name},
                              {"phone", d->phoneNumber}, {"city", d->city},
                              {"country", d->country},   {"street", d->street},
                              {"house_no", d->houseNumber}, {"village", d->village},
                              {"region", d->region},     {"iso_country", d->isoCountry}};
            std::cout << jsonDump(j) << "\n";
            return;
        }
        // English labels, translated when printed, in the order of the text view.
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
            const size_t width = utf8Length(caption);
            // Captions are padded to 14 characters with at least one space: "Name:" has 5 and gets
            // 9 spaces.
            std::cout << caption << std::string(width < 14 ? 14 - width : 1, ' ')
                      << oneLine(value) << "\n";
        }
        // The position line appears only when both latitude and longitude are present.
        if (d->lat && d->lon)
            std::cout << tr("Position:") << "     " << formatListDegrees(*d->lat) << " "
                      << formatListDegrees(*d->lon) << "\n";
    });
}

// db extract
void addDbExtract(CLI::App* db, CliContext& ctx) {
    auto a = std::make_shared<PoiArgs>();
    auto* cmdExtract = db->add_subcommand(
        "extract",
        "Write the POIs of a category to a file: ASC (extended format, ASC encoding of the\n"
        "settings), GPX, KML, CSV or OV2, by --format or the output file's extension");
    cmdExtract->add_option("FILE", a->file, "The .db3 file")->required();
    cmdExtract->add_option("--category", a->categoryText, kCategoryHelp)->required();
    cmdExtract->add_option("-o,--output", a->output,
                           "Output file, a folder for <category name>.asc, or - for standard output (UTF-8,\n"
                           "LF line ends) (default: the current folder)");
    cmdExtract->add_option("--format", a->format, "asc, gpx, kml, csv or ov2 (default: by extension, else asc)")
        ->check(CLI::IsMember({"asc", "gpx", "kml", "csv", "ov2"}, CLI::ignore_case));
    cmdExtract->callback([a, &ctx] {
        // An empty category ends the command; the closing "Saved as" goes to stderr.
        auto s = openSession<StrictPrompter>(ctx, a->file);
        Db3Pois pois(*s.db, *ctx.settings);
        a->category = resolveCategory(*s.db, a->categoryText);
        requireCategory(pois, a->category);
        PoiList list;
        const std::optional<PoiWriteFormat> format = poiWriteFormatNamed(a->format);
        // Standard output skips the flow that picks a file name; an empty category is refused
        // before anything is written.
        if (isStdio(a->output)) {
            if (s.db->countCategoryPois(a->category) == 0)
                throw Error(tr("Category has no POIs!"));
            pois.extractPois(a->category, list);
            std::string out;
            // When no format comes back from the name, or it is ASC, each POI becomes one extended
            // ASC line ending in "\n".
            if (!format || *format == PoiWriteFormat::Asc) {
                for (const TPOIStruct& p : list) {
                    appendAscExtendedLine(out, p);
                    out += "\n";
                }
            } else {
                // The other formats go through PoiFileWriter: begin, one add per POI, end, all
                // into one string written at once.
                PoiFileWriter writer(*format, TextCodec(TextEncoding::Ansi, Preferences(*ctx.settings).ansiCodePage()));
                writer.begin(out);
                for (const TPOIStruct& p : list)
                    writer.add(out, p);
                writer.end(out);
            }
            std::cout << out;
            return;
        }
        // The flow may return no path; only when it returns one is that path printed on standard
        // output.
        if (const auto written = pois.extractPoisFlow(a->category, a->output, list, format))
            std::cout << *written << "\n";
    });
}

// db delete-poi
void addDbDeletePoi(CLI::App* db, CliContext& ctx) {
    auto a = std::make_shared<PoiArgs>();
    auto* cmdDeletePoi = db->add_subcommand("delete-poi", "Delete one POI with its strings");
    cmdDeletePoi->add_option("FILE", a->file, "The .db3 file")->required();
    cmdDeletePoi->add_option("POI_ID", a->poiId, "Poi_ID")->required();
    cmdDeletePoi->callback([a, &ctx] {
        auto s = openSession<FlowPrompter>(ctx, a->file);
        Db3Pois pois(*s.db, *ctx.settings);
        // A false result ends the command with "not found"; the report line goes through report(),
        // so --quiet drops it.
        if (!pois.db3DeletePOI(a->poiId, true))
            throw Error(fmt(tr("POI %lld not found!"), a->poiId));
        ctx.report() << fmt(tr("POI %lld deleted."), a->poiId) << "\n";
    });
}

// db delete-pois
void addDbDeletePois(CLI::App* db, CliContext& ctx) {
    auto a = std::make_shared<PoiArgs>();
    auto* cmdDeletePois = db->add_subcommand(
        "delete-pois", "Delete every POI of a category with its partition (\"Delete POIs\")");
    cmdDeletePois->add_option("FILE", a->file, "The .db3 file")->required();
    cmdDeletePois->add_option("--category", a->categoryText, kCategoryHelp)->required();
    cmdDeletePois->add_flag("--yes,-y", a->yes, "Confirm the deletion");
    cmdDeletePois->callback([a, &ctx] {
        // Set before the session opens so a confirmation the delete flow asks is answered yes;
        // without --yes the terminal prompter does not confirm.
        if (a->yes)
            ctx.prompter.assumeYes = true;
        auto s = openSession<FlowPrompter>(ctx, a->file);
        Db3Pois pois(*s.db, *ctx.settings);
        a->category = resolveCategory(*s.db, a->categoryText);
        requireCategory(pois, a->category);
        // Counted before the deletion, since the category is empty afterwards.
        const int count = s.db->countCategoryPois(a->category);
        if (pois.deletePoisFlow(a->category))
            ctx.report() << fmt(tr("%d POIs deleted."), count) << "\n";
    });
}

// db batch-rebuild
void addDbBatchRebuild(CLI::App* db, CliContext& ctx) {
    auto a = std::make_shared<PoiArgs>();
    auto* cmdBatch = db->add_subcommand(
        "batch-rebuild", "Replace the POIs of every category in the database's batch list by the current\n"
                         "content of its files (\"Batch POI rebuild...\"). The duplicate check follows the\n"
                         "setting of the batch option.");
    cmdBatch->add_option("FILE", a->file, "The .db3 file")->required();
    cmdBatch->add_flag("--yes,-y", a->yes, "Confirm the replacement");
    cmdBatch->callback([a, &ctx] {
        auto s = openSession<FlowPrompter>(ctx, a->file);
        auto& prompter = *s.prompter;
        Db3Pois pois(*s.db, *ctx.settings);
        // Called while the prompter is refusing, so any message it gives ends the command before
        // rows are loaded.
        pois.batchRebuildAvailable();
        std::vector<BatchRow> rows = pois.loadBatchRows();
        auto print = [&] {
            for (const auto& r : rows)
                std::cout << "  " << (r.categoryId ? std::to_string(*r.categoryId) : std::string("-")) << "  "
                          << oneLine(r.categoryName) << "  " << r.file << "  " << r.status << "\n";
        };
        // Either this command's --yes or an assumeYes already set lets the run go on; otherwise
        // the list is printed and the command ends with exit code 3 before anything changes.
        if (!a->yes && !ctx.prompter.assumeYes) {
            print();
            throw ExitError(
                tr("All POIs for categories listed below will be deleted and replaced with new one!") +
                    " (pass --yes to confirm)",
                ExitRefused);
        }
        // Past this point the batch runs, and warnings are printed rather than ending it.
        prompter.refusing = false;
        Preferences prefs(*ctx.settings);
        PoiFileReader reader(PoiFileEncodings::fromPreferences(prefs));
        pois.runBatch(rows, pois.batchDuplicates(), reader, ctx.progress);
        ctx.progress.finish();
        print();
        // A row counts as done only when its status equals the translated "Done." text.
        const auto done = std::count_if(rows.begin(), rows.end(),
                                        [](const BatchRow& r) { return r.status == tr("Done."); });
        const auto failed = static_cast<std::ptrdiff_t>(rows.size()) - done;
        // 5 rows with 3 done give "2 of 5 files were not imported." and exit code 4; none done
        // gives 1; an empty list counts as success.
        if (failed > 0)
            throw ExitError(fmt(tr("%d of %d files were not imported."), static_cast<int>(failed),
                                static_cast<int>(rows.size())),
                            done > 0 ? ExitPartial : ExitFailed);
    });
}

// Registers the POI sub-commands under the "db" group this file creates.
void addPoiCommands(CLI::App* db, CliContext& ctx) {
    addDbImport(db, ctx);
    addDbPois(db, ctx);
    addDbPoi(db, ctx);
    addDbExtract(db, ctx);
    addDbDeletePoi(db, ctx);
    addDbDeletePois(db, ctx);
    addDbBatchRebuild(db, ctx);
}

// Arguments of the database-level commands; each command makes its own instance.
struct DbArgs {
    std::string file, name, dir, parent, icon;
    std::optional<int> lang, iconSet;
    bool json = false;
    bool yes = false;
    std::vector<std::string> pictures;
};

// db new
void addDbNew(CLI::App* db, CliContext& ctx) {
    auto a = std::make_shared<DbArgs>();
    auto* cmdNew = db->add_subcommand("new", "Create a database from the template customPOI.base");
    cmdNew->add_option("NAME", a->name, "Name of the database (the file becomes NAME.db3)")->required();
    cmdNew->add_option("--dir", a->dir, "Folder of the new file (default: the program's folder, or\n"
                                              "$XDG_DATA_HOME/ardelon when that is not writable)");
    cmdNew->callback([a, &ctx] {
        auto s = openSession<StrictPrompter>(ctx, "");
        // Without --dir the folder comes from AppPaths; an empty result from createDatabase means
        // nothing was made, and ends the command.
        auto path = s.db->createDatabase(a->dir.empty() ? ctx.paths.newDatabaseDir() : a->dir, a->name);
        if (!path)
            throw Error(tr("No database was created."));
        std::cout << *path << "\n";
    });
}

// db info
void addDbInfo(CLI::App* db, CliContext& ctx) {
    auto a = std::make_shared<DbArgs>();
    auto* cmdInfo = db->add_subcommand("info", "Describe a database");
    cmdInfo->add_option("FILE", a->file, "The .db3 file")->required();
    cmdInfo->add_flag("--json", a->json, "One JSON document");
    cmdInfo->callback([a, &ctx] {
        auto s = openSession<StrictPrompter>(ctx, a->file);
        Db3Database& d = *s.db;
        // Row counts are read once and used by both the JSON and the text output.
        const long long categories = d.categoryRowCount();
        const long long pois = d.poiRowCount();
        const std::string name = d.databaseAttribute("DatabaseName");
        if (a->json) {
            ordered_json j;
            j["file"] = d.fileName();
            j["id"] = d.info().id;
            j["name"] = name;
            j["created"] = d.info().created;
            j["core_version"] = d.info().core;
            j["poi_version"] = d.info().poi;
            j["categories"] = categories;
            j["pois"] = pois;
            j["languages"] = ordered_json::array();
            for (const auto& l : d.languages())
                j["languages"].push_back({{"id", l.id}, {"name", l.name}});
            j["icon_sets"] = ordered_json::array();
            for (const auto& l : d.imageSets())
                j["icon_sets"].push_back({{"id", l.id}, {"name", l.name}});
            j["icons"] = d.iconImages().size();
            std::cout << jsonDump(j) << "\n";
            return;
        }
        std::cout << "Database:   " << d.labelDbId() << "\n"
                  << "Name:       " << name << "\n"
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
}

// db categories
void addDbCategories(CLI::App* db, CliContext& ctx) {
    auto a = std::make_shared<DbArgs>();
    auto* cmdCats = db->add_subcommand("categories", "List the category tree");
    cmdCats->add_option("FILE", a->file, "The .db3 file")->required();
    cmdCats->add_option("--lang", a->lang, "Language_ID of the names (default: the first language)");
    cmdCats->add_option("--icon-set", a->iconSet, "ImageSet_ID (default: the first icon set)");
    cmdCats->add_flag("--json", a->json, "One JSON document");
    cmdCats->callback([a, &ctx] {
        auto s = openSession<StrictPrompter>(ctx, a->file);
        Db3Database& d = *s.db;
        // The ids are turned into positions first, so the names and icons listed below follow the
        // chosen language and icon set.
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
            // One object per category in the order categories() gives; poi_count costs one count
            // per category.
            arr.push_back({{"id", r.categoryId},
                           {"parent_id", optionalJson(r.parentCategoryId)},
                           {"name", r.catname},
                           {"icon_id", r.iconId},
                           {"icon_name", r.iconName},
                           {"image_blob_id", r.imageBlobId},
                           {"alert", r.alert},
                           {"has_partition", r.hasPartition},
                           {"partition_id", optionalJson(r.poiPartitionId)},
                           {"poi_count", d.countCategoryPois(r.categoryId)}});
        }
        std::cout << jsonDump(arr) << "\n";
    });
}

// db add-category
void addDbAddCategory(CLI::App* db, CliContext& ctx) {
    auto a = std::make_shared<DbArgs>();
    auto* cmdAdd = db->add_subcommand("add-category", "Add a category");
    cmdAdd->add_option("FILE", a->file, "The .db3 file")->required();
    cmdAdd->add_option("NAME", a->name, "Name of the category")->required();
    cmdAdd->add_option("--parent", a->parent, "The parent: its Category_ID or its name (default: top level)");
    cmdAdd->add_option("--icon", a->icon, "The icon: its Image_ID or its name (default: the first icon by name)");
    cmdAdd->callback([a, &ctx] {
        auto s = openSession<StrictPrompter>(ctx, a->file);
        Db3Database& d = *s.db;
        std::optional<int> parent;
        if (!a->parent.empty()) {
            // A name resolves only to an existing category, but a numeric id must also be looked
            // up, hence the check below.
            parent = resolveCategory(d, a->parent);
            if (!d.findCategory(*parent))
                throw Error(fmt(tr("Category %d not found!"), *parent));
            if (!d.canAddChild(*parent))
                throw Error(tr("No category was added."));
        }
        const auto choices = d.categoryIconChoices();
        std::optional<int> icon;
        if (!a->icon.empty()) {
            // Checked against the choices, since a numeric --icon bypasses the name lookup.
            const int wanted = resolveIcon(choices, a->icon);
            for (const auto& c : choices)
                if (c.imageId == wanted)
                    icon = c.imageId;
            if (!icon)
                throw Error(fmt(tr("Icon %d not found!"), wanted));
        } else if (!choices.empty()) {
            // Without --icon the first choice is taken; with no choices icon stays empty and the
            // validation below is told so.
            icon = choices.front().imageId;
        }
        // The dereference below relies on this check having refused a category without an icon.
        if (!d.validateCategoryDialog(a->name, icon.has_value()))
            throw Error(tr("No category was added."));
        std::cout << d.editCategory(std::nullopt, parent, a->name, *icon) << "\n";
    });
}

// db icons [add | drop-unused]
void addDbIcons(CLI::App* db, CliContext& ctx) {
    auto a = std::make_shared<DbArgs>();
    auto* cmdIcons = db->add_subcommand("icons", "List, add or drop the icons of the first icon set");
    // FILE is optional here because the sub-commands take their own FILE, bound to the same field.
    cmdIcons->add_option("FILE", a->file, "The .db3 file");
    cmdIcons->add_flag("--json", a->json, "One JSON document");

    auto* cmdIconsAdd =
        cmdIcons->add_subcommand("add", "Add icons from PNG files or folders (searched with subfolders)");
    cmdIconsAdd->add_option("FILE", a->file, "The .db3 file")->required();
    cmdIconsAdd->add_option("PICTURES", a->pictures, "PNG files or folders")->required();
    cmdIconsAdd->callback([a, &ctx] {
        // Counting keeps the command going past a refused picture; refusals decide the exit code
        // at the end.
        auto s = openSession<CountingPrompter>(ctx, a->file);
        auto& counting = *s.prompter;
        int added = 0;
        for (const auto& p : a->pictures) {
            std::error_code ec;
            // The error_code form does not throw: a path that cannot be checked is passed to
            // addIconFile, which reports it.
            if (std::filesystem::is_directory(p, ec))
                added += s.db->importIconFolder(p, &ctx.progress);
            else if (s.db->addIconFile(p))
                ++added;
        }
        ctx.report() << fmt(tr("%d icons added."), added) << "\n";
        // Any refusal fails the command: exit code 4 when some icons were added, 1 when none.
        if (counting.refusals > 0)
            throw ExitError(fmt(tr("%d pictures were not added."), counting.refusals),
                            added > 0 ? ExitPartial : ExitFailed);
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
        // Dropped is the size before minus the size after; nothing is reported when
        // dropUnusedIcons returns false.
        if (s.db->dropUnusedIcons())
            ctx.report() << fmt(tr("%d icons dropped, %d kept."),
                             static_cast<int>(before - s.db->iconImages().size()),
                             static_cast<int>(s.db->iconImages().size()))
                      << "\n";
    });

    cmdIcons->callback([a, &ctx, cmdIcons] {
        // This callback also runs when add or drop-unused was given; it lists only when no
        // sub-command was parsed.
        if (!cmdIcons->get_subcommands().empty())
            return;
        // FILE is required only for the listing, so the check is made by hand with CLI11's own
        // error.
        if (a->file.empty())
            throw CLI::RequiredError("FILE");
        auto s = openSession<StrictPrompter>(ctx, a->file);
        const auto icons = s.db->refreshIconList();
        if (a->json) {
            ordered_json arr = ordered_json::array();
            for (const auto& i : icons)
                arr.push_back({{"id", i.imageId},
                               {"image_blob_id", i.imageBlobId},
                               {"image_set_id", i.imageSetId},
                               {"name", i.iconName},
                               {"used", i.used}});
            std::cout << jsonDump(arr) << "\n";
            return;
        }
        // One line per icon: name, its used value in brackets, then its id.
        for (const auto& i : icons)
            std::cout << oneLine(i.iconName) << " [" << i.used << "]  (id " << i.imageId << ")\n";
    });
}

// db vacuum
void addDbVacuum(CLI::App* db, CliContext& ctx) {
    auto a = std::make_shared<DbArgs>();
    auto* cmdVacuum = db->add_subcommand("vacuum", "Compact a database");
    cmdVacuum->add_option("FILE", a->file, "The .db3 file")->required();
    cmdVacuum->callback([a, &ctx] {
        auto s = openSession<StrictPrompter>(ctx, a->file);
        // Compacts the open file; nothing is printed on success.
        s.db->vacuumCurrent();
    });
}

} // namespace

void addDbCommands(CLI::App& app, CliContext& ctx) {
    // coord sits at the top level beside db, not under it.
    addCoordCommands(app);

    auto* db = app.add_subcommand("db", "Custom-POI databases (.db3)");
    // db needs exactly one sub-command; the order of the add calls below is the order in help,
    // completions and the manual page.
    db->require_subcommand(1);

    addDbNew(db, ctx);
    addDbInfo(db, ctx);
    addDbCategories(db, ctx);
    addDbAddCategory(db, ctx);
    addDbIcons(db, ctx);
    addDbVacuum(db, ctx);
    addPoiCommands(db, ctx);
}

} // namespace ardelon::cli
