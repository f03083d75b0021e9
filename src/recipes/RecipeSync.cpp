/*
 * Runs a recipe from start to finish. It fetches and reads every source, sorts the POIs into
 * categories with a RuleEngine, drops near-duplicates, compares the result with the database,
 * writes all categories in one transaction, refreshes the cached source copies and can then export
 * to a card. It also writes and reads the JSON run report. run builds an Impl that holds the
 * report being filled, the cache folder, the previous report and the per-source data. loadSources
 * appends that data in the recipe's source order, and run relies on those indexes matching
 * m_recipe.sources. The previous report supplies per-source counts for detecting a sudden drop,
 * and cached copies stand in for sources that fail.
 */
#include "recipes/RecipeSync.h"

#include "cards/Card.h"
#include "common/BuiltinIcons.h"
#include "common/Error.h"
#include "common/MessageText.h"
#include "common/Progress.h"
#include "common/Prompter.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "db3/Coordinate.h"
#include "db3/Db3Database.h"
#include "db3/Db3PoiSql.h"
#include "db3/Db3Pois.h"
#include "db3/Sqlite.h"
#include "mibexport/PackageVerify.h"
#include "mibexport/SdTransfer.h"
#include "online/OnlineCatalogue.h"
#include "poifiles/PoiFileReader.h"
#include "poifiles/PoiPosition.h"
#include "settings/Preferences.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_map>

namespace ardelon::recipes {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

// ---- the report ------------------------------------------------------------------------------

std::string reportJson(const SyncReport& r) {
    // ordered_json keeps the keys in the order they are inserted, so the file always lists its
    // sections in this fixed order.
    ordered_json j;
    j["recipe"] = r.recipe;
    j["finished"] = r.finished;
    j["dry_run"] = r.dryRun;
    j["partial"] = r.partial;
    j["sources"] = ordered_json::array();
    for (const SourceOutcome& s : r.sources)
        j["sources"].push_back({{"name", s.name},
                                {"location", s.location},
                                {"status", s.status},
                                {"pois", s.pois},
                                {"message", s.message}});
    j["categories"] = ordered_json::array();
    for (const CategoryOutcome& c : r.categories)
        j["categories"].push_back({{"name", c.name},
                                   {"category_id", c.categoryId},
                                   {"pois", c.pois},
                                   {"added", c.added},
                                   {"removed", c.removed},
                                   {"unchanged", c.unchanged},
                                   {"duplicates", c.duplicates}});
    j["unassigned"] = r.unassigned;
    j["skipped"] = r.skipped;
    j["database"] = r.database;
    j["card"] = {{"folder", r.card},
                 {"unit", r.unit},
                 {"written", r.cardWritten},
                 {"verified", r.cardVerified},
                 {"checked_files", r.cardFiles}};
    j["warnings"] = r.warnings;
    // The report is indented by two spaces, non-ASCII text is written as it is, and invalid UTF-8
    // is replaced instead of making dump throw.
    return j.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace) + "\n";
}

// Missing scalar keys fall back to defaults. "sources" and "categories" must be present, because
// at() throws without them. A value of the wrong JSON type also throws. Every exception becomes
// nullopt, so a damaged report counts as no report.
std::optional<SyncReport> parseReport(const std::string& json) {
    try {
        const ordered_json j = ordered_json::parse(json);
        SyncReport r;
        r.recipe = j.value("recipe", "");
        r.finished = j.value("finished", "");
        r.dryRun = j.value("dry_run", false);
        r.partial = j.value("partial", false);
        for (const auto& s : j.at("sources"))
            r.sources.push_back({s.value("name", ""), s.value("location", ""), s.value("status", ""),
                                 s.value("pois", 0LL), s.value("message", "")});
        for (const auto& c : j.at("categories"))
            r.categories.push_back({c.value("name", ""), c.value("category_id", 0), c.value("pois", 0LL),
                                    c.value("added", 0LL), c.value("removed", 0LL), c.value("unchanged", 0LL),
                                    c.value("duplicates", 0LL)});
        r.unassigned = j.value("unassigned", 0LL);
        r.skipped = j.value("skipped", 0LL);
        r.database = j.value("database", "");
        if (j.contains("card") && j["card"].is_object()) {
            const auto& c = j["card"];
            r.card = c.value("folder", "");
            r.unit = c.value("unit", "");
            r.cardWritten = c.value("written", false);
            r.cardVerified = c.value("verified", false);
            r.cardFiles = c.value("checked_files", 0LL);
        }
        // Warnings that are not strings are skipped, not treated as an error.
        if (j.contains("warnings"))
            for (const auto& w : j["warnings"])
                if (w.is_string())
                    r.warnings.push_back(w.get<std::string>());
        return r;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// symlink_status does not follow links, so a symlink at the report path counts as no report. The
// 16 << 20 (16 MiB) limit is passed to readFileBytes, and any read or parse failure gives nullopt.
// A caller then simply has no previous counts.
std::optional<SyncReport> readReport(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec)))
        return std::nullopt;
    try {
        return parseReport(readFileBytes(path, 16 << 20));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string categoryLine(const CategoryOutcome& c) {
    std::string line = fmt(tr("%s: %lld POIs, %lld added, %lld removed, %lld unchanged"), c.name, c.pois, c.added,
                           c.removed, c.unchanged);
    // The note about duplicates appears only when at least one duplicate was dropped.
    if (c.duplicates > 0)
        line += " " + fmt(tr("(%lld duplicates dropped)"), c.duplicates);
    return line;
}

// An explicit cache folder is used as it is, with a trailing '/' added when missing. Otherwise the
// folder is userDataDir + "recipes/" + the recipe's stem + "-" + eight hex digits taken from the
// low 32 bits of a hash of the normalised absolute path. For example, "cams.toml" gives
// "recipes/cams-" followed by those digits and a '/'.
std::string cacheFolderOf(const Recipe& recipe, const AppPaths& paths) {
    if (!recipe.cacheFolder.empty())
        return recipe.cacheFolder.back() == '/' ? recipe.cacheFolder : recipe.cacheFolder + "/";
    std::error_code ec;
    const fs::path absolute = fs::absolute(recipe.file, ec).lexically_normal();
    // Two recipes of the same name in different folders keep their copies apart.
    const std::size_t hash = std::hash<std::string>{}(absolute.string());
    char tag[20];
    // "%08x" of a 32-bit value needs at most 8 characters plus the terminator, which fits in 20.
    std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(hash & 0xffffffffu));
    std::string stem = absolute.stem().string();
    // '/' and control characters in the stem become '_' so it stays a single, printable folder
    // name.
    for (char& c : stem)
        if (c == '/' || static_cast<unsigned char>(c) < 32)
            c = '_';
    return paths.userDataDir + "recipes/" + stem + "-" + tag + "/";
}

std::string lastReportPath(const std::string& cacheFolder) { return cacheFolder + "last-run.json"; }

// ---- the run --------------------------------------------------------------------------------

namespace {

// One POI as read, together with the table columns the rules asked for (empty for formats without
// columns).
struct Item {
    TPOIStruct poi;
    ExtraFields extras;
};

// `fresh` is true only when this run fetched and read the source itself. Only fresh bytes are
// written back as the cached copy.
struct SourceData {
    PoiFileKind kind = PoiFileKind::Unknown;
    std::string bytes;      // what was read; kept as the last good copy when fresh
    bool fresh = false;
    std::vector<Item> items;
};

// A POI that received a category, with its position already resolved so duplicate dropping and
// comparison need not look it up again.
struct Placed {
    TPOIStruct poi;
    double lat, lon;
};

// Skips a UTF-8 byte-order mark and leading whitespace, then lower-cases the first 14 bytes, the
// length of "<!doctype html". HTML that starts any other way, such as with a comment, is not
// detected.
bool startsWithHtml(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    while (!bytes.empty() && (bytes.front() == ' ' || bytes.front() == '\t' || bytes.front() == '\r' ||
                              bytes.front() == '\n'))
        bytes.remove_prefix(1);
    std::string head(bytes.substr(0, 14));
    for (char& c : head)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return head.rfind("<!doctype html", 0) == 0 || head.rfind("<html", 0) == 0;
}

// Local time without a zone offset, formatted for example as "2024-01-31T08:05:00"; localtime_r is
// the POSIX form.
std::string nowIso() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

// Drops every POI lying in the duplicate square (half-size `radius` metres) of one kept
// before it, as the import's duplicate check does; the first source's POI stays.
long long dropDuplicates(std::vector<Placed>& list, double radius) {
    // A radius of zero or less turns dropping off.
    if (radius <= 0 || list.size() < 2)
        return 0;
    constexpr double kMetresPerDegree = 111320.0;
    // Grid cells are `radius` metres tall in degrees of latitude, so a neighbour within range is
    // at most one row away.
    const double cell = radius / kMetresPerDegree;
    // The row goes into the high 32 bits and the column into the low 32 bits of a single map key.
    auto keyOf = [](long long row, long long col) { return (row << 32) ^ (col & 0xffffffffLL); };
    std::unordered_map<long long, std::vector<std::size_t>> grid;
    std::vector<Placed> kept;
    kept.reserve(list.size());
    long long dropped = 0;
    // Points are visited in list order, and an earlier point always beats a later one. Because the
    // list is built source by source, the first source's POI stays.
    for (Placed& p : list) {
        const long long row = static_cast<long long>(std::floor(p.lat / cell));
        const long long col = static_cast<long long>(std::floor(p.lon / cell));
        // The floor of 1e-6 avoids dividing by zero at the poles. The span cap of 1000 bounds the
        // column search there.
        const double lonScale = std::max(std::cos(p.lat * M_PI / 180.0), 1e-6);
        // A square `radius` wide in metres spans more degrees of longitude away from the equator.
        const long long span = std::min<long long>(static_cast<long long>(std::ceil(1.0 / lonScale)), 1000);
        bool duplicate = false;
        for (long long r = row - 1; r <= row + 1 && !duplicate; ++r)
            for (long long c = col - span; c <= col + span && !duplicate; ++c) {
                const auto it = grid.find(keyOf(r, c));
                if (it == grid.end())
                    continue;
                for (std::size_t k : it->second) {
                    const Placed& q = kept[k];
                    // The test is a square, not a circle: each axis is checked separately against
                    // the radius, and longitude metres are scaled by the cosine of the new point's
                    // latitude.
                    if (std::abs(q.lat - p.lat) * kMetresPerDegree <= radius &&
                        std::abs(q.lon - p.lon) * kMetresPerDegree * lonScale <= radius) {
                        duplicate = true;
                        break;
                    }
                }
            }
        if (duplicate) {
            ++dropped;
            continue;
        }
        // Only kept points enter the grid. If B is dropped as near A, a C near B but not near A is
        // still kept.
        grid[keyOf(row, col)].push_back(kept.size());
        kept.push_back(std::move(p));
    }
    list = std::move(kept);
    return dropped;
}

// The 0x1f separator keeps the coordinate and the name apart. Without it, code 12 with name "3ab"
// and code 123 with name "ab" would give the same key.
std::string comparisonKey(int64_t code, std::string_view name) {
    std::string key = std::to_string(code);
    key += '\x1f';
    key += name;
    return key;
}

} // namespace

// Holds the state of one run and reaches the options, settings, prompter and progress through the
// owning RecipeSync.
struct RecipeSync::Impl {
    RecipeSync& s;
    SyncReport report;
    std::string cache;
    std::optional<SyncReport> last;
    std::vector<SourceData> data;

    // Without a keepGoing callback, a run cannot be cancelled. run calls this for the last time
    // before the commit, so "nothing was changed" holds whenever it throws.
    void checkCancel() {
        if (s.m_options.keepGoing && !s.m_options.keepGoing())
            throw Error(tr("The recipe run was cancelled; nothing was changed."));
    }

    // Each warning is shortened to one line of at most 300 characters, stored in the report and
    // shown at once.
    void warn(const std::string& text) {
        report.warnings.push_back(messageLine(text, 300));
        s.m_prompter.warning(report.warnings.back());
    }

    // Tries each format name in poiFormatNames order and returns the first regular file (not a
    // symlink) named after the source, or "" when there is none.
    std::string cachedCopy(const RecipeSource& src) const {
        for (const std::string& format : poiFormatNames()) {
            const std::string path = cache + src.name + "." + format;
            std::error_code ec;
            if (fs::is_regular_file(fs::symlink_status(path, ec)))
                return path;
        }
        return {};
    }

    // The bytes of a source as it stands now, and the format they are read as.
    std::pair<std::string, PoiFileKind> fetch(const RecipeSource& src) {
        // The format comes from the source's `format` value. Only a catalogue download falls back
        // to the downloaded file's extension, and a kind still Unknown at the end throws.
        PoiFileKind kind = poiFormatFromName(src.format);
        std::string bytes;
        switch (src.kind) {
        case SourceKind::File: {
            std::error_code ec;
            if (!fs::is_regular_file(src.location, ec))
                throw Error(fmt(tr("File '%s' does not exist!"), quoteShort(src.location)));
            bytes = readFileBytes(src.location);
            break;
        }
        case SourceKind::Url: {
            HttpClient http(s.m_options.http);
            if (s.m_options.keepGoing)
                http.setProgressHook([this](long long, long long) { return s.m_options.keepGoing(); });
            HttpResponse r = http.download(src.location);
            // Any status other than 200, including other 2xx codes, counts as a failure of the
            // source.
            if (r.status != 200)
                throw Error(fmt(tr("%s answered with HTTP status %d."), quoteShort(addressForDisplay(src.location)),
                                static_cast<int>(r.status)));
            bytes = std::move(r.body);
            break;
        }
        case SourceKind::Catalogue: {
            HttpClient http(s.m_options.http);
            if (s.m_options.keepGoing)
                http.setProgressHook([this](long long, long long) { return s.m_options.keepGoing(); });
            OnlineCatalogue catalogue(http, s.m_options.catalogueBaseUrl, onlineTempFolder(),
                                      s.m_options.ansiCodePage);
            catalogue.loadCatalogue(s.m_progress, s.m_prompter);
            const CatalogueNode* root = nullptr;
            // The root is needed as well as the node, because the download address and the
            // compression flag come from it.
            const CatalogueNode* node = findNodeByPath(catalogue.roots(), src.location, &root);
            if (!node || !root || !isDownloadable(*node))
                throw Error(fmt(tr("No catalogue entry \"%s\"."), quoteShort(src.location, 120)));
            if (!catalogue.downloadPoiFile(downloadAddress(*root, *node), root->data->isCompressed, s.m_progress))
                throw Error(tr("The archive holds no .gpx file."));
            bytes = readFileBytes(catalogue.getPoiFileName());
            if (kind == PoiFileKind::Unknown)
                kind = poiFileKind(catalogue.getPoiFileName());
            break;
        }
        }
        if (kind == PoiFileKind::Unknown)
            throw Error(tr("Unknown file extension!"));
        return {std::move(bytes), kind};
    }

    // For tables, rowCells fills `row` for each row before the record callback moves it into the
    // new Item. That order is what pairs each POI with its own columns.
    std::vector<Item> read(const RecipeSource& src, PoiFileKind kind, std::string_view bytes,
                           const std::set<std::string>& columns) {
        // An error page where the data should be: a portal's login or "not found" page
        // served with status 200 must not become a category of nothing.
        if (startsWithHtml(bytes))
            throw Error(fmt(tr("%s gave an HTML page instead of %s data."), quoteShort(src.location),
                            std::string(poiFileKindName(kind))));
        PoiFileEncodings enc = PoiFileEncodings::fromPreferences(Preferences(s.m_settings));
        enc.table.fields = src.fields;
        enc.table.sheet = src.sheet;
        for (const std::string& t : src.tags)
            enc.osm.addTags(t);
        enc.osm.bbox = src.bbox;
        // Both lambdas hold `row` by reference, so it must stay alive until readPoiData returns.
        ExtraFields row;
        if (!columns.empty())
            enc.table.rowCells = [&](const PoiTableInfo& info, const std::vector<std::string>& cells) {
                // Clearing `row` first keeps a row with none of the needed columns from inheriting
                // the previous row's cells.
                row.clear();
                for (std::size_t c = 0; c < cells.size() && c < info.headers.size(); ++c) {
                    std::string header = info.headers[c];
                    for (char& ch : header)
                        if (ch >= 'A' && ch <= 'Z')
                            ch = static_cast<char>(ch - 'A' + 'a');
                    // Headers are lower-cased in ASCII to match the column names, which are lower
                    // case. Only wanted columns are kept.
                    if (columns.count(header))
                        row.emplace_back(std::move(header), cells[c]);
                }
            };
        std::vector<Item> items;
        readPoiData(kind, bytes, enc, [&](TPOIStruct& poi) { items.push_back({std::move(poi), std::move(row)}); },
                    s.m_progress);
        return items;
    }

    // Gives 0 when there is no previous report or it does not list this source, which turns the
    // drop check off.
    long long lastCount(const std::string& name) const {
        if (last)
            for (const SourceOutcome& o : last->sources)
                if (o.name == name)
                    return o.pois;
        return 0;
    }

    // Appends exactly one SourceData and one SourceOutcome per recipe source, in recipe order, or
    // throws. A source that fails without a cached copy aborts the whole run.
    void loadSources(const std::set<std::string>& columns) {
        for (const RecipeSource& src : s.m_recipe.sources) {
            checkCancel();
            SourceOutcome out{src.name, src.kind == SourceKind::Url ? addressForDisplay(src.location) : src.location,
                              "fetched", 0, {}};
            SourceData d;
            s.m_progress.setText(fmt(tr("Fetching %s..."), src.name));
            std::string failure;
            try {
                auto [bytes, kind] = fetch(src);
                checkCancel();
                s.m_progress.setText(fmt(tr("Reading %s..."), src.name));
                d.items = read(src, kind, bytes, columns);
                d.kind = kind;
                d.bytes = std::move(bytes);
                d.fresh = true;
            } catch (const TransferCancelled&) {
                throw Error(tr("The recipe run was cancelled; nothing was changed."));
            } catch (const Error& e) {
                failure = messageLine(e.what(), 300);
            }
            checkCancel();
            const long long before = lastCount(src.name);
            const std::string copy = cachedCopy(src);
            // A drop means fewer than half the previous count. With a previous count of 1000, 499
            // POIs triggers it (998 < 1000) but 500 does not (1000 is not < 1000).
            if (failure.empty() && before > 0 && static_cast<long long>(d.items.size()) * 2 < before) {
                const std::string drop = fmt(tr("Source %s gave %lld POIs where the last run had %lld."),
                                             quoteShort(src.name), static_cast<long long>(d.items.size()), before);
                // With keep-on-drop and a cached copy, the drop is handled like a failure. Without
                // a copy, it is only a warning and the new, smaller data is used.
                if (s.m_recipe.keepOnDrop && !copy.empty()) {
                    failure = drop;
                    out.status = "kept";
                } else {
                    warn(drop);
                }
            }
            if (!failure.empty()) {
                if (copy.empty())
                    throw Error(fmt(tr("Source %s failed and there is no earlier copy of it: %s"),
                                    quoteShort(src.name), failure));
                if (out.status != "kept")
                    out.status = "cached";
                out.message = failure;
                warn(out.status == "kept"
                         ? fmt(tr("%s The last good copy is used (keep-on-drop)."), failure)
                         : fmt(tr("Source %s failed, its last good copy is used: %s"), quoteShort(src.name), failure));
                // cachedCopy only finds names ending in a format name, so the extension without
                // its dot is a format name.
                const std::string ext = fs::path(copy).extension().string().substr(1);
                // Resetting the data clears `fresh`, so the cached copy is not written back over
                // itself at the end of the run.
                d = SourceData{};
                d.kind = poiFormatFromName(ext);
                const std::string bytes = readFileBytes(copy);
                d.items = read(src, d.kind, bytes, columns);
                // Any source served from its cached copy marks the whole report as partial.
                report.partial = true;
            }
            out.pois = static_cast<long long>(d.items.size());
            report.sources.push_back(std::move(out));
            data.push_back(std::move(d));
        }
    }

    // The category's radius comes first, then the recipe's, then the duplicate range from the
    // settings.
    double radiusOf(const RecipeCategory& c) const {
        if (c.duplicateRadius)
            return *c.duplicateRadius;
        if (s.m_recipe.duplicateRadius)
            return *s.m_recipe.duplicateRadius;
        return static_cast<double>(Preferences(s.m_settings).number(keys::DuplRange));
    }

    // The category of the database whose own name is `name`.
    static std::optional<int> findCategory(Db3Database& db, const std::string& name) {
        // Compares the stored name as text and takes the lowest Category_ID when several
        // categories share the name. The statement is cached, so it is reset before returning.
        auto& q = db.connection().cached(
            "select CB.Category_ID from Category_BaseAttributes CB join String_BaseAttributes S on "
            "S.String_ID=CB.Name_String_ID where cast(S.Value as text)=:name order by CB.Category_ID");
        q.bindText(":name", name);
        std::optional<int> id;
        if (q.step())
            id = static_cast<int>(q.int64(0));
        q.reset();
        return id;
    }

    // Keys are counted, not just collected, so two stored POIs with the same name and coordinate
    // must each be matched by a placed POI.
    static std::unordered_map<std::string, long long> storedKeys(Db3Database& db, int categoryId) {
        std::unordered_map<std::string, long long> keys;
        auto& q = db.connection().cached(db3sql::kQueryPoiList);
        q.bindInt(":Category_ID", categoryId);
        const int cName = q.column("Name");
        const int cCoord = q.column("Coordinate64");
        try {
            while (q.step())
                ++keys[comparisonKey(q.int64(cCoord), q.text(cName))];
        } catch (...) {
            q.reset();
            throw;
        }
        q.reset();
        return keys;
    }

    // Returns 0 when the category asks for no icon.
    int iconFor(Db3Database& db, const RecipeCategory& c) {
        if (c.icon.empty())
            return 0;
        const std::string file = c.iconIsFile ? c.icon : builtinIconPath(s.m_paths, c.icon);
        std::error_code ec;
        if (file.empty() || !fs::is_regular_file(file, ec))
            throw Error(c.iconIsFile ? fmt(tr("File '%s' does not exist!"), quoteShort(file))
                                     : fmt(tr("There is no built-in icon %s."), quoteShort(c.icon)));
        // The stem is the file name up to its first dot. For example, "camera.png" gives "camera",
        // which reuses an existing icon named "camera" or "camera@39" instead of adding the file
        // again.
        const std::string stem = fs::path(file).filename().string().substr(0, fs::path(file).filename().string().find('.'));
        for (const IconEntry& e : db.categoryIconChoices())
            if (e.iconName == stem || e.iconName == stem + "@39")
                return e.imageId;
        const std::optional<int> added = db.addIconFile(file);
        if (!added)
            throw Error(fmt(tr("The icon %s could not be added."), quoteShort(file)));
        return *added;
    }

    // A missing category is created with the requested icon or, failing that, the database's first
    // icon choice. An existing one has its icon changed only when the recipe names one. Both paths
    // then store the translations.
    int ensureCategory(Db3Database& db, const RecipeCategory& c) {
        const int icon = iconFor(db, c);
        std::optional<int> id = findCategory(db, c.name());
        if (!id) {
            int chosen = icon;
            if (!chosen) {
                const auto choices = db.categoryIconChoices();
                if (choices.empty())
                    throw Error(tr("The database has no icon for a new category."));
                chosen = choices.front().imageId;
            }
            id = db.editCategory(std::nullopt, std::nullopt, c.name(), chosen);
        } else if (icon) {
            db.connection().cached("update Category_BaseAttributes set Icon_ID=:iid where Category_ID=:id")
                .bindInt(":iid", icon)
                .bindInt(":id", *id)
                .exec();
        }
        // The names in the other languages the database has.
        for (std::size_t n = 1; n < c.names.size(); ++n) {
            // The language is looked up by its lower-case ISO code. A language the database lacks
            // is skipped with a warning instead of failing the run.
            auto& lang = db.connection().cached("select Language_ID from Language_BaseAttributes where "
                                                "lower(IsoLanguageCode)=:code");
            lang.bindText(":code", c.names[n].first);
            std::optional<int> languageId;
            if (lang.step())
                languageId = static_cast<int>(lang.int64(0));
            lang.reset();
            if (!languageId) {
                warn(fmt(tr("The database has no language %s; the name %s is not stored."),
                         quoteShort(c.names[n].first), quoteShort(c.names[n].second)));
                continue;
            }
            const int translated = db.DB3InsertString(c.names[n].second);
            db.connection()
                .cached("insert or replace into String_TranslationString_Relation (String_ID, Language_ID, "
                        "Translation_String_ID) select Name_String_ID, :lang, :sid from Category_BaseAttributes "
                        "where Category_ID=:id")
                .bindInt(":lang", *languageId)
                .bindInt(":sid", translated)
                .bindInt(":id", *id)
                .exec();
        }
        return *id;
    }

    // The target must be an existing folder, and the export works on the root of its disk.
    void exportCard(Db3Database& db, const std::string& dbFile) {
        const std::string& target = s.m_recipe.card;
        std::error_code ec;
        if (!fs::is_directory(target, ec))
            throw Error(fmt(tr("Folder '%s' does not exist!"), quoteShort(target)));
        const std::string disk = diskRoot(fs::absolute(target).string());
        std::unique_ptr<CardMergeCopy> merged;
        bool foreign = false;
        const bool rns = s.m_recipe.unit == "rns510";
        // An rns510 export skips the check for another program's package and the checksum
        // verification that follows.
        if (!rns) {
            const auto vendor = foreignPackageVendor(disk);
            // A foreign package without `merge = true` stops the export before anything on the
            // card is touched.
            if (vendor && !s.m_recipe.merge)
                throw Error(fmt(tr("The card holds a package written by %s, which the export would replace; set "
                                   "merge = true in the recipe to keep its categories."),
                                quoteShort(*vendor)));
            // The merge copy is created before the foreign package's files are removed, and it
            // lives until this method returns.
            if (vendor)
                merged = std::make_unique<CardMergeCopy>(db, s.m_settings, dbFile, disk);
            foreign = vendor.has_value();
        }
        s.m_progress.setText(tr("Writing the card..."));
        SdTransfer transfer(db, s.m_paths, s.m_settings, s.m_prompter);
        if (foreign)
            removeForeignPackageFiles(transfer.templateDir(), disk);
        const bool done = rns ? transfer.copyForRns510(disk)
                              : transfer.exportPackage(disk, s.m_recipe.unit == "mib2-pro", s.m_progress);
        s.m_progress.finish();
        if (!done)
            throw Error(tr("Nothing was written."));
        report.cardWritten = true;
        if (rns)
            return;
        s.m_progress.setText(tr("Checking the card..."));
        const PackageCheck check = verifyPackage(disk);
        // The number of checked files is recorded even when the check then fails.
        report.cardFiles = static_cast<long long>(check.checked.size());
        if (!check.ok())
            throw Error(fmt(tr("The package does not match its checksums (%d mismatches)."),
                            static_cast<int>(check.mismatches.size())));
        report.cardVerified = true;
    }
};

// Only references are stored, so the recipe, paths, settings, prompter and progress must outlive
// this object and its run.
RecipeSync::RecipeSync(const Recipe& recipe, const AppPaths& paths, const Settings& settings, Prompter& prompter,
                       Progress& progress, SyncOptions options)
    : m_recipe(recipe), m_paths(paths), m_settings(settings), m_prompter(prompter), m_progress(progress),
      m_options(std::move(options)) {}

SyncReport RecipeSync::run() {
    Impl run{*this, {}, cacheFolderOf(m_recipe, m_paths), {}, {}};
    SyncReport& report = run.report;
    report.recipe = m_recipe.file;
    report.dryRun = m_options.dryRun;
    report.database = m_recipe.database;
    report.card = m_recipe.card;
    report.unit = m_recipe.unit;
    // The previous report is read before anything is fetched, because loadSources needs its
    // per-source counts.
    run.last = readReport(lastReportPath(run.cache));

    RuleEngine rules(m_recipe, m_options.locator);
    run.loadSources(rules.columnsNeeded());

    // Into the categories, source by source in the recipe's order.
    std::vector<std::vector<Placed>> placed(m_recipe.categories.size());
    // Index i selects both run.data[i] and m_recipe.sources[i]; loadSources keeps the two in the
    // same order.
    for (std::size_t i = 0; i < run.data.size(); ++i) {
        const std::string& source = m_recipe.sources[i].name;
        for (Item& item : run.data[i].items) {
            const std::optional<PoiPosition> at = poiPosition(item.poi);
            // A POI without a resolvable position is counted as skipped and never classified.
            if (!at) {
                ++report.skipped;
                continue;
            }
            const int c = rules.classify(RulePoi{source, item.poi, at->lat, at->lon, item.extras});
            if (c < 0)
                ++report.unassigned;
            else
                placed[static_cast<std::size_t>(c)].push_back({std::move(item.poi), at->lat, at->lon});
        }
        // Items are freed once classified. The raw bytes stay in memory because they may still be
        // written to the cache.
        run.data[i].items.clear();
        run.data[i].items.shrink_to_fit();
    }
    for (std::size_t c = 0; c < placed.size(); ++c) {
        CategoryOutcome out;
        out.name = m_recipe.categories[c].name();
        // Duplicates are dropped before counting, so `pois` is the number that reaches the
        // database.
        out.duplicates = dropDuplicates(placed[c], run.radiusOf(m_recipe.categories[c]));
        out.pois = static_cast<long long>(placed[c].size());
        report.categories.push_back(out);
    }
    run.checkCancel();

    // The database: compared in any case, written unless this is a dry run.
    std::error_code ec;
    const bool exists = fs::exists(m_recipe.database, ec);
    // A dry run without a database has nothing to compare against, so every POI counts as added.
    if (m_options.dryRun && !exists) {
        for (CategoryOutcome& c : report.categories)
            c.added = c.pois;
    }
    std::unique_ptr<Db3Database> db;
    if (exists || !m_options.dryRun) {
        db = std::make_unique<Db3Database>(m_paths, m_settings, m_prompter);
        if (!exists) {
            const fs::path p(m_recipe.database);
            // A new database must have a .db3 name. It is created in the parent folder and named
            // by the stem.
            if (p.extension() != ".db3")
                throw Error(fmt(tr("File '%s' does not exist!"), quoteShort(m_recipe.database)));
            if (!db->createDatabase(p.parent_path().string(), p.stem().string()))
                throw Error(tr("No database was created."));
        }
        db->open(m_recipe.database);
        Db3Pois pois(*db, m_settings);
        std::vector<std::optional<int>> ids;
        // Each placed POI uses up one stored occurrence of its key, and occurrences left over
        // count as removed. For example, 2 stored under key K and 3 placed under K give 2
        // unchanged, 1 added and 0 removed.
        for (std::size_t c = 0; c < placed.size(); ++c) {
            CategoryOutcome& out = report.categories[c];
            const std::optional<int> id = Impl::findCategory(*db, out.name);
            std::unordered_map<std::string, long long> before;
            if (id) {
                before = Impl::storedKeys(*db, *id);
                out.categoryId = *id;
            }
            for (const Placed& p : placed[c]) {
                auto it = before.find(comparisonKey(encodeCoordinate(p.lat, p.lon), p.poi.POIName));
                if (it != before.end() && it->second > 0) {
                    --it->second;
                    ++out.unchanged;
                } else {
                    ++out.added;
                }
            }
            for (const auto& [key, left] : before)
                out.removed += left;
        }
        if (!m_options.dryRun) {
            // Every category in one transaction: a failure half-way leaves the database
            // as the last run left it.
            sqlite::Transaction transaction(db->connection());
            // The comparison above has already filled the added, removed and unchanged counts, so
            // writing only sets category ids.
            for (std::size_t c = 0; c < placed.size(); ++c) {
                run.checkCancel();
                const RecipeCategory& rc = m_recipe.categories[c];
                CategoryOutcome& out = report.categories[c];
                m_progress.setText(fmt(tr("Writing %s..."), out.name));
                const int id = run.ensureCategory(*db, rc);
                out.categoryId = id;
                // A category that has sub-categories cannot take POIs, and refusing it rolls back
                // the whole transaction.
                if (db->hasChildCategories(id))
                    throw Error(fmt(tr("The category %s has categories under it and cannot take POIs."),
                                    quoteShort(out.name)));
                // An emptied category loses its POIs, and nothing new is added to it.
                if (placed[c].empty()) {
                    if (pois.categoryPartition(id))
                        pois.DB3DeletePOIs(id, false);
                    continue;
                }
                AddPoisRequest request;
                // The new list replaces the category's current POIs. Zoom, priority and alert use
                // the recipe's value, or the request's default when the recipe gives none.
                request.deleteCurrent = true;
                request.properties.zoom = rc.zoom.value_or(request.properties.zoom);
                request.properties.priority = rc.priority.value_or(request.properties.priority);
                request.properties.alertDistance = rc.alert.value_or(request.properties.alertDistance);
                // If the category reports no icon, icon 1 is used.
                const int icon = pois.categoryIcon(id).value_or(1);
                const auto& list = placed[c];
                pois.addPoisToCategory(
                    id, icon, request,
                    [&list](const std::function<void(const TPOIStruct&)>& put) {
                        for (const Placed& p : list)
                            put(p.poi);
                    },
                    std::string());
            }
            run.checkCancel();
            transaction.commit();
            // The database's in-memory view is reloaded only after the commit.
            db->DB3Load();
        }
    }
    // A dry run returns without touching the cache or last-run.json, so the next run still
    // compares against the last real one.
    if (m_options.dryRun) {
        report.finished = nowIso();
        return report;
    }

    // The fresh copies become the last good ones only now that they are in the database.
    fs::create_directories(run.cache, ec);
    for (std::size_t i = 0; i < run.data.size(); ++i) {
        const SourceData& d = run.data[i];
        if (!d.fresh)
            continue;
        const RecipeSource& src = m_recipe.sources[i];
        const std::string old = run.cachedCopy(src);
        // The new copy is named by its format. An older copy in a different format is removed so
        // that cachedCopy cannot pick it up.
        const std::string path = run.cache + src.name + "." + poiFormatName(d.kind);
        writeFileBytes(path, d.bytes);
        if (!old.empty() && old != path)
            fs::remove(old, ec);
    }
    // Stamps the finish time and writes the report that the next run reads as `last`.
    auto finish = [&] {
        report.finished = nowIso();
        writeFileBytes(lastReportPath(run.cache), reportJson(report));
    };
    if (!m_recipe.card.empty()) {
        // If the card export fails, the database stays updated. The report is still saved with the
        // warning, and then the run throws.
        try {
            run.exportCard(*db, m_recipe.database);
        } catch (const Error& e) {
            report.warnings.push_back(messageLine(e.what(), 300));
            finish();
            throw Error(fmt(tr("The database was updated, but the card was not: %s"), messageLine(e.what(), 300)));
        }
    }
    finish();
    return report;
}

} // namespace ardelon::recipes
