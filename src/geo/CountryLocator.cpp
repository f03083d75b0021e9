/*
 * Answers which ISO 3166-1 alpha-2 country a latitude and longitude lie in, using the country
 * polygons of a TopoJSON world atlas. fromText parses the JSON, and Impl::load decodes the shared
 * arcs, joins them into rings and GEOS polygons, assigns each polygon a country index, prepares it
 * and indexes it in an STR tree. locate first tests the tree's candidates for containment, then
 * falls back to the nearest polygon within kCoastTolerance. Any problem with the file is raised as
 * BrokenFile and turned into a single Error naming the source. A mutex serializes lookups, because
 * the GEOS context, the error text and the candidate list are shared.
 */
#include "geo/CountryLocator.h"

#include "common/AppPaths.h"
#include "common/Error.h"
#include "common/MessageText.h"
#include "common/TextFile.h"
#include "common/Translator.h"

#include <geos_c.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ardelon {

namespace {

// ISO 3166-1 numeric -> alpha-2, for every country the world-atlas files name.
struct NumericCode {
    int numeric;
    const char* alpha2;
};
// The entries are kept in ascending order of the numeric code, which the binary search in
// alpha2FromNumeric depends on. A new entry must go in its sorted place.
constexpr NumericCode kNumericCodes[] = {
    {4, "AF"},   {8, "AL"},   {10, "AQ"},  {12, "DZ"},  {16, "AS"},  {20, "AD"},  {24, "AO"},  {28, "AG"},
    {31, "AZ"},  {32, "AR"},  {36, "AU"},  {40, "AT"},  {44, "BS"},  {48, "BH"},  {50, "BD"},  {51, "AM"},
    {52, "BB"},  {56, "BE"},  {60, "BM"},  {64, "BT"},  {68, "BO"},  {70, "BA"},  {72, "BW"},  {76, "BR"},
    {84, "BZ"},  {86, "IO"},  {90, "SB"},  {92, "VG"},  {96, "BN"},  {100, "BG"}, {104, "MM"}, {108, "BI"},
    {112, "BY"}, {116, "KH"}, {120, "CM"}, {124, "CA"}, {132, "CV"}, {136, "KY"}, {140, "CF"}, {144, "LK"},
    {148, "TD"}, {152, "CL"}, {156, "CN"}, {158, "TW"}, {170, "CO"}, {174, "KM"}, {178, "CG"}, {180, "CD"},
    {184, "CK"}, {188, "CR"}, {191, "HR"}, {192, "CU"}, {196, "CY"}, {203, "CZ"}, {204, "BJ"}, {208, "DK"},
    {212, "DM"}, {214, "DO"}, {218, "EC"}, {222, "SV"}, {226, "GQ"}, {231, "ET"}, {232, "ER"}, {233, "EE"},
    {234, "FO"}, {238, "FK"}, {239, "GS"}, {242, "FJ"}, {246, "FI"}, {248, "AX"}, {250, "FR"}, {258, "PF"},
    {260, "TF"}, {262, "DJ"}, {266, "GA"}, {268, "GE"}, {270, "GM"}, {275, "PS"}, {276, "DE"}, {288, "GH"},
    {296, "KI"}, {300, "GR"}, {304, "GL"}, {308, "GD"}, {316, "GU"}, {320, "GT"}, {324, "GN"}, {328, "GY"},
    {332, "HT"}, {334, "HM"}, {336, "VA"}, {340, "HN"}, {344, "HK"}, {348, "HU"}, {352, "IS"}, {356, "IN"},
    {360, "ID"}, {364, "IR"}, {368, "IQ"}, {372, "IE"}, {376, "IL"}, {380, "IT"}, {384, "CI"}, {388, "JM"},
    {392, "JP"}, {398, "KZ"}, {400, "JO"}, {404, "KE"}, {408, "KP"}, {410, "KR"}, {414, "KW"}, {417, "KG"},
    {418, "LA"}, {422, "LB"}, {426, "LS"}, {428, "LV"}, {430, "LR"}, {434, "LY"}, {438, "LI"}, {440, "LT"},
    {442, "LU"}, {446, "MO"}, {450, "MG"}, {454, "MW"}, {458, "MY"}, {462, "MV"}, {466, "ML"}, {470, "MT"},
    {478, "MR"}, {480, "MU"}, {484, "MX"}, {492, "MC"}, {496, "MN"}, {498, "MD"}, {499, "ME"}, {500, "MS"},
    {504, "MA"}, {508, "MZ"}, {512, "OM"}, {516, "NA"}, {520, "NR"}, {524, "NP"}, {528, "NL"}, {531, "CW"},
    {533, "AW"}, {534, "SX"}, {540, "NC"}, {548, "VU"}, {554, "NZ"}, {558, "NI"}, {562, "NE"}, {566, "NG"},
    {570, "NU"}, {574, "NF"}, {578, "NO"}, {580, "MP"}, {583, "FM"}, {584, "MH"}, {585, "PW"}, {586, "PK"},
    {591, "PA"}, {598, "PG"}, {600, "PY"}, {604, "PE"}, {608, "PH"}, {612, "PN"}, {616, "PL"}, {620, "PT"},
    {624, "GW"}, {626, "TL"}, {630, "PR"}, {634, "QA"}, {642, "RO"}, {643, "RU"}, {646, "RW"}, {652, "BL"},
    {654, "SH"}, {659, "KN"}, {660, "AI"}, {662, "LC"}, {663, "MF"}, {666, "PM"}, {670, "VC"}, {674, "SM"},
    {678, "ST"}, {682, "SA"}, {686, "SN"}, {688, "RS"}, {690, "SC"}, {694, "SL"}, {702, "SG"}, {703, "SK"},
    {704, "VN"}, {705, "SI"}, {706, "SO"}, {710, "ZA"}, {716, "ZW"}, {724, "ES"}, {728, "SS"}, {729, "SD"},
    {732, "EH"}, {740, "SR"}, {748, "SZ"}, {752, "SE"}, {756, "CH"}, {760, "SY"}, {762, "TJ"}, {764, "TH"},
    {768, "TG"}, {776, "TO"}, {780, "TT"}, {784, "AE"}, {788, "TN"}, {792, "TR"}, {795, "TM"}, {796, "TC"},
    {800, "UG"}, {804, "UA"}, {807, "MK"}, {818, "EG"}, {826, "GB"}, {831, "GG"}, {832, "JE"}, {833, "IM"},
    {834, "TZ"}, {840, "US"}, {850, "VI"}, {854, "BF"}, {858, "UY"}, {860, "UZ"}, {862, "VE"}, {876, "WF"},
    {882, "WS"}, {887, "YE"}, {894, "ZM"},
};

// Natural Earth areas without a numeric code. Kosovo has no ISO code; "XK" is the one the
// European Union and most navigation data use. Northern Cyprus and Somaliland are, for
// ISO, parts of Cyprus and Somalia; Christmas Island and the Cocos Islands are Australian.
// The Siachen Glacier is claimed by two countries and stays without one.
const std::unordered_map<std::string, std::string>& codesByName() {
    // A function-local static is built once, on the first call. The keys must equal the geometry's
    // "name" property exactly.
    static const std::unordered_map<std::string, std::string> names = {
        {"Kosovo", "XK"}, {"N. Cyprus", "CY"}, {"Somaliland", "SO"}, {"Indian Ocean Ter.", "AU"}};
    return names;
}

// How far outside every polygon a point may lie and still take the nearest country, in
// degrees (11 km of latitude, 7 km of longitude in central Europe): enough for a lagoon or
// an island the coarse coast leaves out, such as Venice or Tromsø, and little enough that
// the open sea stays without a country.
constexpr double kCoastTolerance = 0.1;

// Files far larger than the 1:10m atlas (3.6 MB) are no country file.
constexpr std::size_t kMaxFileBytes = 64u << 20;

using Json = nlohmann::json;

// Carries the reason for rejecting a file. It never leaves this file, because fromText turns it
// into an Error.
struct BrokenFile {
    std::string reason;
};

[[noreturn]] void broken(const std::string& reason) {
    throw BrokenFile{reason};
}

} // namespace

// Binary search over kNumericCodes. For example, 276 lands on {276, "DE"}, while 277 lands on
// {288, "GH"}, does not match, and yields "".
std::string alpha2FromNumeric(int numeric) {
    const auto* end = std::end(kNumericCodes);
    const auto* it = std::lower_bound(std::begin(kNumericCodes), end, numeric,
                                      [](const NumericCode& c, int n) { return c.numeric < n; });
    return it != end && it->numeric == numeric ? it->alpha2 : "";
}

struct CountryLocator::Impl {
    struct Part {
        // A Part owns both its geometry and the prepared form built from it. The cached bounding
        // box lets locate reject a candidate without calling GEOS. country indexes codes.
        GEOSGeometry* geometry = nullptr;
        const GEOSPreparedGeometry* prepared = nullptr;
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        std::size_t country = 0;
    };

    GEOSContextHandle_t ctx = nullptr;
    std::vector<std::string> codes; // country index -> alpha-2
    std::vector<Part> parts;
    // The tree holds pointers to elements of parts, so parts must not grow once the tree is
    // filled.
    GEOSSTRtree* tree = nullptr;
    // Holds the last GEOS error message, written by the handler set up in the constructor and
    // quoted in load's failure reasons.
    std::string geosError;
    // These members are mutable because locate is const. candidates is scratch space that every
    // query overwrites, so it must only be used under the mutex.
    mutable std::mutex mutex;
    mutable std::vector<const Part*> candidates;

    // The error handler keeps this pointer. Copying is deleted, so the handler never refers to a
    // copy.
    Impl() : ctx(GEOS_init_r()) {
        GEOSContext_setErrorMessageHandler_r(
            ctx, [](const char* message, void* self) { static_cast<Impl*>(self)->geosError = message; },
            this);
    }
    // The tree is destroyed before the geometries it indexes, and each prepared geometry before
    // the polygon it was built from. The context is finished last.
    ~Impl() {
        if (tree)
            GEOSSTRtree_destroy_r(ctx, tree);
        for (Part& p : parts) {
            if (p.prepared)
                GEOSPreparedGeom_destroy_r(ctx, p.prepared);
            if (p.geometry)
                GEOSGeom_destroy_r(ctx, p.geometry);
        }
        GEOS_finish_r(ctx);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void load(const Json& doc);
    // Fills candidates with every Part whose envelope meets the envelope of area, replacing the
    // previous result. The caller must still test the actual shapes.
    void query(const GEOSGeometry* area) const {
        candidates.clear();
        GEOSSTRtree_query_r(
            ctx, tree, area,
            [](void* item, void* self) {
                static_cast<const Impl*>(self)->candidates.push_back(static_cast<const Part*>(item));
            },
            const_cast<Impl*>(this));
    }
    std::string locate(double lat, double lon) const;
};

namespace {

// A TopoJSON topology's arcs as absolute positions (x, y pairs, flat). Quantized files
// hold each position as the difference to the one before, in units of `transform`.
std::vector<std::vector<double>> decodeArcs(const Json& doc) {
    const Json* arcs = doc.contains("arcs") ? &doc["arcs"] : nullptr;
    if (!arcs || !arcs->is_array())
        broken(tr("it has no arcs"));
    // Unquantized files keep scale 1 and offset 0. A transform makes the file quantized, and then
    // it needs both scale and translate.
    double scale[2] = {1, 1};
    double translate[2] = {0, 0};
    bool quantized = false;
    if (doc.contains("transform")) {
        const Json& t = doc["transform"];
        const auto pair = [&](const char* name, double out[2]) {
            if (!t.is_object() || !t.contains(name) || !t[name].is_array() || t[name].size() != 2 ||
                !t[name][0].is_number() || !t[name][1].is_number())
                broken(tr("its transform is broken"));
            out[0] = t[name][0].get<double>();
            out[1] = t[name][1].get<double>();
        };
        pair("scale", scale);
        pair("translate", translate);
        quantized = true;
    }
    std::vector<std::vector<double>> out;
    out.reserve(arcs->size());
    for (const Json& arc : *arcs) {
        if (!arc.is_array())
            broken(tr("an arc is not a list of positions"));
        std::vector<double> points;
        points.reserve(arc.size() * 2);
        double x = 0, y = 0;
        for (const Json& pos : arc) {
            if (!pos.is_array() || pos.size() < 2 || !pos[0].is_number() || !pos[1].is_number())
                broken(tr("an arc is not a list of positions"));
            // For example, with scale [0.5, 0.5] and translate [-180, -90], the deltas [10, 20]
            // then [1, -2] accumulate to (10, 20) and (11, 18). These map to (-175, -80) and
            // (-174.5, -81).
            if (quantized) {
                x += pos[0].get<double>();
                y += pos[1].get<double>();
                points.push_back(x * scale[0] + translate[0]);
                points.push_back(y * scale[1] + translate[1]);
            } else {
                // Any coordinates after the first two of a position are ignored.
                points.push_back(pos[0].get<double>());
                points.push_back(pos[1].get<double>());
            }
        }
        out.push_back(std::move(points));
    }
    return out;
}

// One ring from its arc indices; a negative index ~i is arc i walked backwards. Arcs
// share their end points, so each arc after the first starts at its second position.
std::vector<double> ringFromArcs(const Json& indices, const std::vector<std::vector<double>>& arcs) {
    if (!indices.is_array())
        broken(tr("a country's outline is not a list of arcs"));
    std::vector<double> ring;
    for (const Json& index : indices) {
        if (!index.is_number_integer())
            broken(tr("a country's outline is not a list of arcs"));
        const long long i = index.get<long long>();
        // ~i maps -1 to arc 0 and -3 to arc 2, so the result is never negative and only the upper
        // bound needs a check.
        const long long arcIndex = i >= 0 ? i : ~i;
        if (arcIndex >= static_cast<long long>(arcs.size()))
            broken(
                fmt(tr("a country's outline names arc %s, which the file does not have"), std::to_string(i)));
        const std::vector<double>& arc = arcs[static_cast<std::size_t>(arcIndex)];
        const std::size_t n = arc.size() / 2;
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t at = i >= 0 ? k : n - 1 - k;
            // Each arc after the first starts with the point the previous arc ended on. Skipping
            // it avoids a repeated vertex.
            if (k == 0 && !ring.empty())
                continue;
            ring.push_back(arc[2 * at]);
            ring.push_back(arc[2 * at + 1]);
        }
    }
    // A ring whose arcs do not meet again is closed here rather than refused; fewer than
    // four positions is a speck that the quantization collapsed.
    if (ring.size() >= 4 && (ring[0] != ring[ring.size() - 2] || ring[1] != ring[ring.size() - 1])) {
        ring.push_back(ring[0]);
        ring.push_back(ring[1]);
    }
    // Fewer than 8 doubles means fewer than four positions, too few for a closed ring. The empty
    // result tells the caller to skip the ring.
    if (ring.size() < 8)
        ring.clear();
    return ring;
}

} // namespace

void CountryLocator::Impl::load(const Json& doc) {
    if (!doc.is_object() || doc.value("type", std::string()) != "Topology")
        broken(tr("it is not a TopoJSON topology"));
    const Json* objects = doc.contains("objects") ? &doc["objects"] : nullptr;
    const Json* countries = objects && objects->is_object() && objects->contains("countries")
                                ? &(*objects)["countries"]
                                : nullptr;
    if (!countries || !countries->is_object() || !countries->contains("geometries") ||
        !(*countries)["geometries"].is_array())
        broken(tr("it holds no country borders"));
    // The arcs are decoded once and shared by every ring of every country.
    const std::vector<std::vector<double>> arcs = decodeArcs(doc);

    const auto makeRing = [&](const std::vector<double>& coords) {
        // The buffer is read as plain x, y pairs, with no Z and no M values.
        GEOSCoordSequence* seq = GEOSCoordSeq_copyFromBuffer_r(ctx, coords.data(), coords.size() / 2, 0, 0);
        GEOSGeometry* ring = seq ? GEOSGeom_createLinearRing_r(ctx, seq) : nullptr;
        if (!ring)
            broken(fmt(tr("a country's outline is no ring (%s)"), quoteShort(geosError)));
        return ring;
    };
    // One polygon: its shell, then its holes (lakes, an enclave such as San Marino).
    const auto addPolygon = [&](const Json& rings, std::size_t country) {
        if (!rings.is_array())
            broken(tr("a country's outline is not a list of arcs"));
        std::vector<GEOSGeometry*> holes;
        GEOSGeometry* shell = nullptr;
        GEOSGeometry* polygon = nullptr;
        try {
            for (const Json& r : rings) {
                const std::vector<double> coords = ringFromArcs(r, arcs);
                if (coords.empty()) {
                    if (!shell) // a collapsed shell takes its holes with it
                        return;
                    continue;
                }
                GEOSGeometry* ring = makeRing(coords);
                (shell ? holes.emplace_back() : shell) = ring;
            }
            if (!shell)
                return;
            polygon = GEOSGeom_createPolygon_r(ctx, shell, holes.data(), static_cast<unsigned>(holes.size()));
            // The call owns the rings from here, whether it succeeded or not.
            shell = nullptr;
            holes.clear();
            if (!polygon)
                broken(fmt(tr("a country's outline is no polygon (%s)"), quoteShort(geosError)));
        } catch (...) {
            // Until the polygon owns them, the rings are ours to free.
            for (GEOSGeometry* h : holes)
                GEOSGeom_destroy_r(ctx, h);
            if (shell)
                GEOSGeom_destroy_r(ctx, shell);
            throw;
        }
        Part part;
        part.geometry = polygon;
        part.country = country;
        GEOSGeom_getXMin_r(ctx, polygon, &part.minX);
        GEOSGeom_getYMin_r(ctx, polygon, &part.minY);
        GEOSGeom_getXMax_r(ctx, polygon, &part.maxX);
        GEOSGeom_getYMax_r(ctx, polygon, &part.maxY);
        // The part is stored before preparing, so a failed preparation still leaves the polygon in
        // parts for the destructor to free.
        parts.push_back(part); // owned by the locator from here on, prepared or not
        parts.back().prepared = GEOSPrepare_r(ctx, polygon);
        if (!parts.back().prepared)
            broken(fmt(tr("a country's outline is no polygon (%s)"), quoteShort(geosError)));
    };

    // Maps an alpha-2 code to its index in codes, so that several geometries with the same code
    // share one country index.
    std::unordered_map<std::string, std::size_t> countryIndex;
    for (const Json& g : (*countries)["geometries"]) {
        if (!g.is_object())
            broken(tr("a country is not an object"));
        std::string code;
        // Only ids of one to three digits are read as numeric codes, so "040" gives 40 and "AT",
        // and stoi cannot overflow. The name table is consulted only when there is no string id. A
        // non-numeric string id leaves the area without a country.
        if (g.contains("id") && g["id"].is_string()) {
            const std::string& id = g["id"].get_ref<const std::string&>();
            if (!id.empty() && id.size() <= 3 &&
                std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
                code = alpha2FromNumeric(std::stoi(id));
        } else if (g.contains("properties") && g["properties"].is_object()) {
            const auto& names = codesByName();
            const auto it = names.find(g["properties"].value("name", std::string()));
            if (it != names.end())
                code = it->second;
        }
        if (code.empty())
            continue; // unknown to the table: the area stays without a country
        // emplace keeps the existing index when the code is already known. A code is recorded even
        // if none of its rings survive, so countryCount may exceed the number of countries that
        // have polygons.
        const auto [slot, added] = countryIndex.emplace(code, codes.size());
        if (added)
            codes.push_back(code);
        const std::string type = g.value("type", std::string());
        const Json* polygons = g.contains("arcs") ? &g["arcs"] : nullptr;
        // A geometry of type "null" or without a type adds nothing and is not an error.
        if (type == "Polygon" && polygons) {
            addPolygon(*polygons, slot->second);
        } else if (type == "MultiPolygon" && polygons && polygons->is_array()) {
            for (const Json& p : *polygons)
                addPolygon(p, slot->second);
        } else if (!type.empty() && type != "null") {
            broken(fmt(tr("a country's shape is a \"%s\", not a polygon"), quoteShort(type, 40)));
        }
    }
    // Fails when not a single polygon survived, for example when no id matched the tables.
    if (parts.empty())
        broken(tr("it holds no country borders"));

    // Filled only after every part exists, because the tree stores &p. The 10 is the tree's node
    // capacity.
    tree = GEOSSTRtree_create_r(ctx, 10);
    for (Part& p : parts)
        GEOSSTRtree_insert_r(ctx, tree, p.geometry, &p);
    // The tree is built by its first query; that should not be the first caller's cost.
    GEOSGeometry* probe = GEOSGeom_createPointFromXY_r(ctx, 0, 0);
    query(probe);
    GEOSGeom_destroy_r(ctx, probe);
}

std::string CountryLocator::Impl::locate(double lat, double lon) const {
    // NaN, infinite and out-of-range coordinates give "" before the lock is taken.
    if (!std::isfinite(lat) || !std::isfinite(lon) || lat < -90 || lat > 90 || lon < -180 || lon > 180)
        return {};
    // The lock is held for the whole lookup, covering the GEOS context, candidates and geosError.
    std::lock_guard lock(mutex);
    // GEOS takes x as longitude and y as latitude.
    GEOSGeometry* point = GEOSGeom_createPointFromXY_r(ctx, lon, lat);
    if (!point)
        return {};
    std::string found;
    query(point);
    for (const Part* p : candidates) {
        // A point on a border shared by two countries belongs to the one met first.
        if (lon >= p->minX && lon <= p->maxX && lat >= p->minY && lat <= p->maxY &&
            GEOSPreparedIntersects_r(ctx, p->prepared, point) == 1) {
            found = codes[p->country];
            break;
        }
    }
    if (found.empty()) {
        // This second query replaces candidates with every part whose envelope meets a square of
        // plus or minus kCoastTolerance around the point.
        GEOSGeometry* near = GEOSGeom_createRectangle_r(ctx, lon - kCoastTolerance, lat - kCoastTolerance,
                                                        lon + kCoastTolerance, lat + kCoastTolerance);
        if (near) {
            query(near);
            GEOSGeom_destroy_r(ctx, near);
            double best = std::numeric_limits<double>::infinity();
            for (const Part* p : candidates) {
                double d = 0;
                // Distance is planar, in degrees, matching kCoastTolerance. A point 0.05 degrees
                // off a coast is taken, and one 0.15 away is not. On equal distances the strict <
                // keeps the candidate met first.
                if (GEOSPreparedDistance_r(ctx, p->prepared, point, &d) == 1 && d <= kCoastTolerance &&
                    d < best) {
                    best = d;
                    found = codes[p->country];
                }
            }
        }
    }
    GEOSGeom_destroy_r(ctx, point);
    return found;
}

CountryLocator::CountryLocator(std::unique_ptr<Impl> impl) : m(std::move(impl)) {}
// The move operations and destructor are defaulted here, where Impl is a complete type, as
// std::unique_ptr needs.
CountryLocator::CountryLocator(CountryLocator&&) noexcept = default;
CountryLocator& CountryLocator::operator=(CountryLocator&&) noexcept = default;
CountryLocator::~CountryLocator() = default;

std::string CountryLocator::defaultFile(const AppPaths& paths) {
    return paths.dataFile("geo/countries-50m.json");
}

CountryLocator CountryLocator::fromFile(const std::string& path) {
    // kMaxFileBytes is passed to readFileBytes as the size limit.
    return fromText(readFileBytes(path, kMaxFileBytes), path);
}

CountryLocator CountryLocator::fromText(std::string_view topoJson, const std::string& sourceName) {
    // Impl is created first so that its GEOS context exists during load. If anything throws, the
    // unique_ptr frees every geometry built so far.
    auto impl = std::make_unique<Impl>();
    try {
        Json doc;
        try {
            doc = Json::parse(topoJson);
        } catch (const Json::exception& e) {
            // The parser's message is shortened to 160 characters and becomes the reason.
            broken(fmt(tr("not a JSON document (%s)"), quoteShort(e.what(), 160)));
        }
        try {
            impl->load(doc);
        } catch (const Json::exception&) { // a member of the wrong kind
            broken(tr("a member has the wrong kind of value"));
        }
    } catch (const BrokenFile& b) {
        // Every BrokenFile reason ends up in a single Error naming the source, with the name
        // shortened to 160 characters.
        throw Error(messageLine(
            fmt(tr("'%s' holds no usable country borders: %s."), quoteShort(sourceName, 160), b.reason)));
    }
    return CountryLocator(std::move(impl));
}

// Returns "" for invalid coordinates, for open sea beyond the tolerance, and for areas without a
// code.
std::string CountryLocator::isoAt(double lat, double lon) const {
    return m->locate(lat, lon);
}

std::size_t CountryLocator::countryCount() const {
    return m->codes.size();
}

// Counts the polygons that were kept, each a separately indexed shape. A MultiPolygon adds one for
// each of its usable parts.
std::size_t CountryLocator::polygonCount() const {
    return m->parts.size();
}

} // namespace ardelon
