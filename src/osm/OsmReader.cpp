/*
 * Reads an OpenStreetMap extract (PBF or XML, from a file or from bytes) and gives a sink one POI
 * for each matching node, closed way and multipolygon relation. ExtractReader makes two passes
 * over the source. The first stores the matching multipolygon relations, lists their member ways
 * and records relation-to-relation edges for a cycle check. The second stores each node's location
 * in an index, emits matching nodes and closed ways, and copies the member ways with their
 * locations; the stored relations are then assembled into areas. Each point passes the optional
 * box and polygon filters in emit. Every failure leaves run() as an Error naming the source.
 */
#include "osm/OsmReader.h"

#include "common/Error.h"
#include "common/MessageText.h"
#include "common/TextCodec.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "osm/TagFilter.h"

#include <osmium/area/assembler.hpp>
#include <osmium/index/map/dense_file_array.hpp>
#include <osmium/io/pbf_input.hpp>
#include <osmium/io/xml_input.hpp>
#include <osmium/memory/buffer.hpp>
#include <osmium/osm.hpp>
#include <protozero/pbf_reader.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <unordered_map>

namespace ardelon::osm {

LocationIndex locationIndexFor(std::uint64_t fileSize) {
    // Extracts at or above the threshold get a file-backed array indexed directly by id; smaller
    // ones get the in-memory sorted array.
    return fileSize >= kDenseIndexFromBytes ? LocationIndex::DenseFile : LocationIndex::SparseMemory;
}

const char* locationIndexName(LocationIndex index) {
    return index == LocationIndex::DenseFile ? "dense_file_array" : "compact sorted array";
}

// Reads four numbers with optional spaces around them, commas between them and nothing after the
// last. "5.8, 47.2 ,15.1,55.1" passes. "5.8,47.2,15.1" fails, because the fourth read finds no
// number. "5.8,47.2,15.1,55.1," fails, because text follows the last number.
BBox parseBBox(std::string_view text) {
    double v[4];
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        const char* begin = text.data() + pos;
        const char* end = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(begin, end, v[i]);
        pos = static_cast<std::size_t>(ptr - text.data());
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        const bool sepOk = i < 3 ? pos < text.size() && text[pos] == ',' : pos == text.size();
        if (ec != std::errc() || ptr == begin || !sepOk)
            throw Error(fmt(tr("The box %s is not \"min lon,min lat,max lon,max lat\" in degrees."),
                            quoteShort(text)));
        // Steps over the comma. After the fourth number this goes one past the end, but the loop
        // stops there.
        ++pos;
    }
    const BBox b{v[0], v[1], v[2], v[3]};
    // Coordinates must lie in range and the minimum must not exceed the maximum, so a box that
    // crosses the 180th meridian is refused.
    if (b.minLon < -180 || b.maxLon > 180 || b.minLat < -90 || b.maxLat > 90 || b.minLon > b.maxLon ||
        b.minLat > b.maxLat)
        throw Error(fmt(tr("The box %s is not \"min lon,min lat,max lon,max lat\" in degrees."), quoteShort(text)));
    return b;
}

namespace {

using Json = nlohmann::json;

// Each position needs two numbers, longitude then latitude; any further values are ignored. A
// non-array makes get_ref throw, and fewer than three positions is refused.
Ring ringOf(const Json& coords) {
    Ring r;
    for (const Json& p : coords.get_ref<const Json::array_t&>()) {
        if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number())
            throw std::invalid_argument("position");
        r.push_back(Point{p[0].get<double>(), p[1].get<double>()});
    }
    if (r.size() < 3)
        throw std::invalid_argument("ring");
    return r;
}

// All rings of a polygon go into one list; insideRings applies the even-odd rule, so it makes no
// difference which ring is outer.
std::vector<Ring> polygonOf(const Json& coords) {
    std::vector<Ring> rings;
    for (const Json& r : coords.get_ref<const Json::array_t&>())
        rings.push_back(ringOf(r));
    return rings;
}

// Features and collections are walked recursively. at() throws on a missing key, and any other
// geometry type (a point, a line) is refused by its name.
void addGeometry(PolygonSet& set, const Json& g) {
    const std::string type = g.at("type").get<std::string>();
    if (type == "Feature") {
        addGeometry(set, g.at("geometry"));
    } else if (type == "FeatureCollection") {
        for (const Json& f : g.at("features").get_ref<const Json::array_t&>())
            addGeometry(set, f);
    } else if (type == "Polygon") {
        set.add(polygonOf(g.at("coordinates")));
    } else if (type == "MultiPolygon") {
        for (const Json& p : g.at("coordinates").get_ref<const Json::array_t&>())
            set.add(polygonOf(p));
    } else {
        throw std::invalid_argument(type);
    }
}

} // namespace

PolygonSet loadPolygonFile(const std::string& path) {
    // Opened outside the try, so a missing or unreadable file keeps its own message; only parse
    // and shape errors become the GeoJSON message.
    MappedFile file(path);
    PolygonSet set;
    try {
        addGeometry(set, Json::parse(file.bytes()));
    } catch (const std::exception& e) {
        throw Error(fmt(tr("%s holds no GeoJSON polygon: %s"), quoteShort(path), messageLine(e.what(), 120)));
    }
    // For example, a FeatureCollection with no features.
    if (set.empty())
        throw Error(fmt(tr("%s holds no GeoJSON polygon: %s"), quoteShort(path), std::string("empty")));
    return set;
}

namespace {

using IdIndex = osmium::index::map::Map<osmium::unsigned_object_id_type, osmium::Location>;

// Node locations of a sorted extract in 12 bytes a node: ids come in ascending order, so
// they are kept as 32-bit offsets from the first id of their chunk. libosmium's sparse
// arrays take 16 bytes a node and fill each 16 MB growth step in advance, which more than
// doubles the peak for a small extract.
class CompactLocations {
public:
    // False when `id` does not follow the last one (an unsorted extract).
    bool add(osmium::unsigned_object_id_type id, osmium::Location loc) {
        // Ids must rise strictly, so a repeated id is refused too.
        if (m_count && id <= m_last)
            return false;
        // A new chunk starts when the last one holds 65536 entries, or when the offset would not
        // fit in 32 bits; ids 10 and 10 + 2^32 land in different chunks.
        if (m_chunks.empty() || m_chunks.back().offsets.size() == kChunk ||
            id - m_chunks.back().first > 0xffffffffu) {
            m_chunks.emplace_back();
            m_chunks.back().first = id;
            m_chunks.back().offsets.reserve(kChunk);
            m_chunks.back().locations.reserve(kChunk);
        }
        Chunk& c = m_chunks.back();
        c.offsets.push_back(static_cast<std::uint32_t>(id - c.first));
        c.locations.push_back(loc);
        m_last = id;
        ++m_count;
        return true;
    }
    osmium::Location get(osmium::unsigned_object_id_type id) const {
        // Chunk first ids rise with the ids, so the chunk just before the first one starting above
        // id is the only one that can hold it.
        auto chunk = std::upper_bound(m_chunks.begin(), m_chunks.end(), id,
                                      [](osmium::unsigned_object_id_type v, const Chunk& c) { return v < c.first; });
        // An id below every chunk is unknown and gets an invalid Location.
        if (chunk == m_chunks.begin())
            return osmium::Location();
        --chunk;
        if (id - chunk->first > 0xffffffffu)
            return osmium::Location();
        const auto offset = static_cast<std::uint32_t>(id - chunk->first);
        // Offsets within a chunk rise too, so a binary search finds an exact entry or none.
        auto it = std::lower_bound(chunk->offsets.begin(), chunk->offsets.end(), offset);
        if (it == chunk->offsets.end() || *it != offset)
            return osmium::Location();
        return chunk->locations[static_cast<std::size_t>(it - chunk->offsets.begin())];
    }

private:
    static constexpr std::size_t kChunk = 1 << 16;
    struct Chunk {
        osmium::unsigned_object_id_type first = 0;
        std::vector<std::uint32_t> offsets;
        std::vector<osmium::Location> locations;
    };
    std::vector<Chunk> m_chunks;
    osmium::unsigned_object_id_type m_last = 0;
    std::size_t m_count = 0;
};

// Holds a reference to the tag list, so it is only ever built as a temporary inside matches.
class OsmTags final : public TagLookup {
public:
    explicit OsmTags(const osmium::TagList& tags) : m_tags(tags) {}
    const char* value(const std::string& key) const override { return m_tags.get_value_by_key(key.c_str()); }

private:
    const osmium::TagList& m_tags;
};

// Seven decimals, for example 13.4050000.
std::string coordinate(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7f", v);
    return buf;
}

// Where the reading comes from: a file on disk or bytes in memory.
struct Source {
    std::string filename; // "" for bytes
    std::string_view bytes;
    std::string format;   // "pbf" or "osm"
    std::string label;    // for messages
    std::uint64_t size = 0;

    osmium::io::File file() const {
        if (filename.empty())
            return osmium::io::File(bytes.data(), bytes.size(), format);
        return osmium::io::File(filename, format);
    }
};

// The framing of a PBF file walked block by block without decoding, to name the block
// a decoding error came from. Returns "" when the framing shows no fault.
std::string locatePbfDamage(std::string_view data) {
    constexpr std::uint32_t kMaxHeader = 64 * 1024;
    constexpr std::int64_t kMaxBlob = 32 * 1024 * 1024;
    std::size_t offset = 0;
    int block = 1;
    auto at = [&](const std::string& reason) {
        return fmt(tr("block %d at byte %lld: %s"), block, static_cast<long long>(offset), reason);
    };
    for (; offset < data.size(); ++block) {
        const std::size_t left = data.size() - offset;
        if (left < 4)
            return at(tr("truncated (the length of its header is cut off)"));
        const auto* p = reinterpret_cast<const unsigned char*>(data.data() + offset);
        // The header length is a 4-byte big-endian number: bytes 00 00 00 0D give 13.
        const std::uint32_t headerSize = (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        if (headerSize > kMaxHeader)
            return at(fmt(tr("its header claims %lld bytes (at most %lld)"), static_cast<long long>(headerSize),
                          static_cast<long long>(kMaxHeader)));
        // left is at least 4 here, so left - 4 cannot wrap.
        if (headerSize > left - 4)
            return at(tr("truncated (its header is cut off)"));
        std::int64_t dataSize = -1;
        std::string type;
        try {
            protozero::pbf_reader header(data.data() + offset + 4, headerSize);
            while (header.next()) {
                // Field 1 holds the block type and field 3 holds the data size; other fields are
                // skipped.
                if (header.tag() == 1 && header.wire_type() == protozero::pbf_wire_type::length_delimited)
                    type = header.get_string();
                else if (header.tag() == 3 && header.wire_type() == protozero::pbf_wire_type::varint)
                    dataSize = header.get_int64(); // int32 in the format; read wide so 2 GB shows as it is
                else
                    header.skip();
            }
        } catch (const protozero::exception&) {
            return at(tr("its header is damaged"));
        }
        if (type != "OSMHeader" && type != "OSMData")
            return at(fmt(tr("unknown block type %s"), quoteShort(type, 40)));
        if (dataSize <= 0)
            return at(tr("its header gives no size"));
        if (dataSize > kMaxBlob)
            return at(fmt(tr("it claims %lld bytes (at most %lld)"), static_cast<long long>(dataSize),
                          static_cast<long long>(kMaxBlob)));
        const std::size_t start = offset + 4 + headerSize;
        // start is no more than data.size(), because the header fit in what was left.
        if (static_cast<std::uint64_t>(dataSize) > data.size() - start)
            return at(fmt(tr("truncated (it claims %lld bytes, %lld follow)"), static_cast<long long>(dataSize),
                          static_cast<long long>(data.size() - start)));
        int compression = 0;
        try {
            protozero::pbf_reader blob(data.data() + start, static_cast<std::size_t>(dataSize));
            while (blob.next()) {
                // The first field other than 2 is taken as the kind of data; 1 and 3 are the
                // accepted kinds. An empty blob leaves 0 and is refused.
                if (blob.tag() != 2 && compression == 0)
                    compression = static_cast<int>(blob.tag());
                blob.skip();
            }
        } catch (const protozero::exception&) {
            return at(tr("its data is damaged"));
        }
        if (compression != 1 && compression != 3)
            return at(fmt(tr("unknown compression (field %d; only raw and zlib data are read)"), compression));
        // The next block starts right after this one's data.
        offset = start + static_cast<std::size_t>(dataSize);
    }
    return {};
}

class ExtractReader {
public:
    ExtractReader(Source source, const OsmQuery& query, const PoiSink& sink, Progress& progress,
                  LocationIndex index)
        : m_source(std::move(source)), m_filter(checkedFilter(query)), m_sink(sink), m_progress(progress) {
        // The box and polygon are read here, so a bad value fails before any extract data is read.
        if (!query.bbox.empty())
            m_bbox = parseBBox(query.bbox);
        if (!query.polygon.empty())
            m_polygons = loadPolygonFile(query.polygon);
        m_anchors = m_filter.anchorKeys();
        if (index == LocationIndex::DenseFile) {
            // The index file goes to TMPDIR when it is set and not empty, otherwise to /var/tmp.
            const char* dir = std::getenv("TMPDIR");
            std::string path = std::string(dir && *dir ? dir : "/var/tmp") + "/ardelon-nodes-XXXXXX";
            // mkstemp fills in the X's and opens the file. It is unlinked at once, so it vanishes
            // when the descriptor closes, and the index works through the descriptor alone.
            m_indexFd = ::mkstemp(path.data());
            if (m_indexFd < 0)
                throw Error(fmt(tr("Cannot create the node index in %s: %s"), quoteShort(path),
                                std::string(std::strerror(errno))));
            ::unlink(path.c_str());
            m_index = std::make_unique<osmium::index::map::DenseFileArray<osmium::unsigned_object_id_type,
                                                                           osmium::Location>>(m_indexFd);
        }
    }
    ~ExtractReader() {
        // The index uses the descriptor, so it is released before the descriptor is closed.
        m_index.reset();
        if (m_indexFd >= 0)
            ::close(m_indexFd);
    }

    std::size_t run() {
        try {
            // The range is two passes over the source: relations first, then nodes and ways.
            m_progress.setMaximum(static_cast<long long>(2 * m_source.size));
            m_progress.setPosition(0);
            // The order matters: framing is checked before any decoding, relations are read before
            // ways so that needed ways are known as they stream by, and cycles are refused before
            // anything is assembled.
            checkPbfFraming();
            readRelations();
            checkCycles();
            readNodesAndWays();
            assembleRelations();
            m_progress.setPosition(static_cast<long long>(2 * m_source.size));
        } catch (const Error&) {
            // Errors raised by this reader already carry the source label and pass through
            // unchanged.
            throw;
        } catch (const osmium::xml_error& e) {
            throw Error(fmt(tr("%s: XML error in line %lld, column %lld: %s"), m_source.label,
                            static_cast<long long>(e.line), static_cast<long long>(e.column),
                            messageLine(e.error_string, 200)));
        } catch (const osmium::pbf_error& e) {
            std::string where;
            // A PBF source is walked again here so the message can name the damaged block; when
            // the walk finds nothing, libosmium's own text is used.
            if (m_source.format == "pbf") {
                if (m_source.filename.empty()) {
                    where = locatePbfDamage(m_source.bytes);
                } else {
                    MappedFile file(m_source.filename);
                    where = locatePbfDamage(file.bytes());
                }
            }
            throw Error(fmt(tr("%s: damaged extract, %s"), m_source.label,
                            where.empty() ? messageLine(e.what(), 200) : where));
        } catch (const std::exception& e) {
            throw Error(fmt(tr("%s: cannot be read: %s"), m_source.label, messageLine(e.what(), 200)));
        }
        return m_count;
    }

private:
    // The blocks' framing is walked before libosmium decodes anything: a damaged file is
    // then refused with the block named, and libosmium never meets a header it reads
    // carelessly (a block without a type). Only the headers are touched, not the data.
    void checkPbfFraming() const {
        if (m_source.format != "pbf")
            return;
        std::string where;
        if (m_source.filename.empty()) {
            where = locatePbfDamage(m_source.bytes);
        } else {
            MappedFile file(m_source.filename);
            where = locatePbfDamage(file.bytes());
        }
        if (!where.empty())
            throw Error(fmt(tr("%s: damaged extract, %s"), m_source.label, where));
    }

    static TagFilter checkedFilter(const OsmQuery& query) {
        // An empty filter is refused; nothing would select what to read.
        if (query.tags.empty())
            throw Error(tr("An OpenStreetMap extract is read with a tag filter, for example amenity=fuel."));
        return TagFilter(query.tags);
    }

    // Cheap test before the filter: the object has one of the keys every match needs.
    bool mayMatch(const osmium::TagList& tags) const {
        // Untagged objects never match.
        if (tags.empty())
            return false;
        // Without anchor keys every tagged object goes to the full filter.
        if (m_anchors.empty())
            return true;
        for (const osmium::Tag& t : tags)
            for (const std::string& k : m_anchors)
                if (std::strcmp(t.key(), k.c_str()) == 0)
                    return true;
        return false;
    }

    bool matches(const osmium::TagList& tags, std::string& label) const {
        return mayMatch(tags) && m_filter.matches(OsmTags(tags), &label);
    }

    void readRelations() {
        osmium::io::Reader reader(m_source.file(), osmium::osm_entity_bits::relation);
        std::string label;
        while (osmium::memory::Buffer buffer = reader.read()) {
            for (const osmium::Relation& r : buffer.select<osmium::Relation>()) {
                // Relation edges are kept for every relation, not only the matching ones, so a
                // cycle through a non-matching relation is found as well.
                std::vector<osmium::object_id_type> relationMembers;
                for (const osmium::RelationMember& m : r.members())
                    if (m.type() == osmium::item_type::relation)
                        relationMembers.push_back(m.ref());
                if (!relationMembers.empty())
                    m_relationEdges[r.id()] = std::move(relationMembers);
                const char* type = r.tags().get_value_by_key("type");
                // Only type=multipolygon relations that pass the filter are stored; label is set
                // by that filter.
                if (!type || std::strcmp(type, "multipolygon") != 0 || !matches(r.tags(), label))
                    continue;
                // The label and the relation's offset in the buffer are stored; a Relation object
                // is not kept, because the buffer grows.
                m_relations.push_back({m_relationBuffer.committed(), label});
                m_relationBuffer.add_item(r);
                m_relationBuffer.commit();
                for (const osmium::RelationMember& m : r.members())
                    if (m.type() == osmium::item_type::way)
                        m_neededWays.push_back(m.ref());
            }
            // The first pass moves progress over the first half.
            m_progress.setPosition(static_cast<long long>(reader.offset()));
        }
        reader.close();
        // Sorted and without repeats, so way() can use binary_search.
        std::sort(m_neededWays.begin(), m_neededWays.end());
        m_neededWays.erase(std::unique(m_neededWays.begin(), m_neededWays.end()), m_neededWays.end());
    }

    // A matching multipolygon that reaches itself through relation members would make
    // any walk over its members endless; such data is refused rather than half-read.
    void checkCycles() {
        if (m_relationEdges.empty())
            return;
        // Each start runs an iterative depth-first walk; the states carry over between starts, so
        // each relation is walked at most once. With A → B → A, B is pushed with state 1, its edge
        // back to A finds state 1, and A is refused.
        std::unordered_map<osmium::object_id_type, int> state; // 1 on the path, 2 done
        for (const auto& rel : m_relations) {
            const osmium::object_id_type start = m_relationBuffer.get<osmium::Relation>(rel.offset).id();
            if (!m_relationEdges.count(start))
                continue;
            std::vector<std::pair<osmium::object_id_type, std::size_t>> stack{{start, 0}};
            state[start] = 1;
            while (!stack.empty()) {
                // Each entry is a relation and the index of its next child.
                auto& [id, next] = stack.back();
                auto edges = m_relationEdges.find(id);
                if (edges == m_relationEdges.end() || next >= edges->second.size()) {
                    state[id] = 2;
                    stack.pop_back();
                    continue;
                }
                // next is advanced before a child is pushed, because pushing may move the stack's
                // storage and invalidate id and next.
                const osmium::object_id_type child = edges->second[next++];
                int& s = state[child];
                if (s == 1)
                    throw Error(fmt(tr("%s: relation %lld is part of a cycle of relations (through relation %lld)"),
                                    m_source.label, static_cast<long long>(start),
                                    static_cast<long long>(child)));
                // Relations already finished (state 2) are not walked again.
                if (s == 0) {
                    s = 1;
                    stack.emplace_back(child, 0);
                }
            }
        }
    }

    osmium::Location location(osmium::object_id_type id) const {
        // Non-negative ids go to the active index and negative ids to the map. An unknown id gives
        // an invalid Location either way.
        if (id >= 0)
            return m_index ? m_index->get_noexcept(static_cast<osmium::unsigned_object_id_type>(id))
                           : m_compact.get(static_cast<osmium::unsigned_object_id_type>(id));
        auto it = m_negative.find(id);
        return it == m_negative.end() ? osmium::Location() : it->second;
    }

    [[noreturn]] void missingNode(const osmium::Way& way, osmium::object_id_type node) const {
        throw Error(fmt(tr("%s: way %lld refers to node %lld, which is not in the extract"), m_source.label,
                        static_cast<long long>(way.id()), static_cast<long long>(node)));
    }

    void node(const osmium::Node& n) {
        // Once ways have begun, the index is final; a later node would be missing for the ways
        // before it.
        if (m_waysStarted)
            throw Error(fmt(tr("%s: node %lld comes after the ways; the extract must be sorted (osmium sort)"),
                            m_source.label, static_cast<long long>(n.id())));
        const osmium::Location loc = n.location();
        if (n.id() < 0)
            m_negative[n.id()] = loc;
        else if (m_index)
            m_index->set(static_cast<osmium::unsigned_object_id_type>(n.id()), loc);
        else if (!m_compact.add(static_cast<osmium::unsigned_object_id_type>(n.id()), loc))
            throw Error(fmt(tr("%s: node %lld is out of order; the extract must be sorted (osmium sort)"),
                            m_source.label, static_cast<long long>(n.id())));
        std::string label;
        // Nodes with invalid locations are still recorded but never emitted.
        if (loc.valid() && matches(n.tags(), label))
            emit(n.tags(), label, Point{loc.lon_without_check(), loc.lat_without_check()});
    }

    void way(const osmium::Way& w) {
        if (!m_waysStarted) {
            // The dense index is sorted once, at the first way, before any lookup.
            if (m_index)
                m_index->sort();
            m_waysStarted = true;
        }
        std::string label;
        // A closed way repeats its first node, so four references are the smallest ring with an
        // inside (a triangle).
        if (w.nodes().size() >= 4 && w.is_closed() && matches(w.tags(), label)) {
            std::vector<Ring> rings(1);
            for (const osmium::NodeRef& nr : w.nodes()) {
                const osmium::Location loc = location(nr.ref());
                // A node the way needs but the extract lacks ends the whole read with an Error.
                if (!loc.valid())
                    missingNode(w, nr.ref());
                rings[0].push_back(Point{loc.lon_without_check(), loc.lat_without_check()});
            }
            if (auto p = areaPoint(rings))
                emit(w.tags(), label, *p);
        }
        // Member ways of stored relations are copied with the location written into each node
        // reference, because the assembler reads locations from the way itself.
        if (std::binary_search(m_neededWays.begin(), m_neededWays.end(), w.id())) {
            const std::size_t offset = m_wayBuffer.committed();
            m_wayBuffer.add_item(w);
            m_wayBuffer.commit();
            // The reference is used only before the next add_item; growing the buffer may move it,
            // which is why only the offset is stored.
            osmium::Way& copy = m_wayBuffer.get<osmium::Way>(offset);
            for (osmium::NodeRef& nr : copy.nodes()) {
                const osmium::Location loc = location(nr.ref());
                if (!loc.valid())
                    missingNode(w, nr.ref());
                nr.set_location(loc);
            }
            m_wayOffsets[w.id()] = offset;
        }
    }

    void readNodesAndWays() {
        osmium::io::Reader reader(m_source.file(), osmium::osm_entity_bits::node | osmium::osm_entity_bits::way);
        while (osmium::memory::Buffer buffer = reader.read()) {
            for (const osmium::OSMObject& o : buffer.select<osmium::OSMObject>()) {
                if (o.type() == osmium::item_type::node)
                    node(static_cast<const osmium::Node&>(o));
                else if (o.type() == osmium::item_type::way)
                    way(static_cast<const osmium::Way&>(o));
            }
            // The second pass moves progress over the second half.
            m_progress.setPosition(static_cast<long long>(m_source.size + reader.offset()));
        }
        reader.close();
    }

    void assembleRelations() {
        osmium::area::AssemblerConfig config;
        // One area is built at a time: the buffer is cleared for each relation, so the area is
        // always at offset 0.
        osmium::memory::Buffer areas(1 << 16, osmium::memory::Buffer::auto_grow::yes);
        for (const auto& rel : m_relations) {
            const osmium::Relation& r = m_relationBuffer.get<osmium::Relation>(rel.offset);
            std::vector<const osmium::Way*> ways;
            bool complete = true;
            for (const osmium::RelationMember& m : r.members()) {
                if (m.type() != osmium::item_type::way)
                    continue;
                auto it = m_wayOffsets.find(m.ref());
                if (it == m_wayOffsets.end()) {
                    // Extracts cut big areas at their border: such a multipolygon has no
                    // shape to put a point in, and is left out.
                    complete = false;
                    break;
                }
                ways.push_back(&m_wayBuffer.get<osmium::Way>(it->second));
            }
            // A relation whose member ways are all non-ways has nothing to assemble.
            if (!complete || ways.empty())
                continue;
            areas.clear();
            osmium::area::Assembler assembler(config);
            // The assembler returns false when no area could be built; such a relation is skipped.
            if (!assembler(r, ways, areas))
                continue;
            const osmium::Area& area = areas.get<osmium::Area>(0);
            // The outer rings and their inner rings go into one flat list; areaPoint tells the
            // holes apart by the even-odd rule.
            std::vector<Ring> rings;
            for (const osmium::OuterRing& outer : area.outer_rings()) {
                rings.emplace_back();
                for (const osmium::NodeRef& nr : outer)
                    rings.back().push_back(Point{nr.location().lon_without_check(), nr.location().lat_without_check()});
                for (const osmium::InnerRing& inner : area.inner_rings(outer)) {
                    rings.emplace_back();
                    for (const osmium::NodeRef& nr : inner)
                        rings.back().push_back(
                            Point{nr.location().lon_without_check(), nr.location().lat_without_check()});
                }
            }
            if (auto p = areaPoint(rings))
                emit(r.tags(), rel.label, *p);
        }
    }

    void emit(const osmium::TagList& tags, const std::string& label, Point p) {
        // The box includes its edges; points outside it or outside every polygon are dropped here,
        // after the filter.
        if (m_bbox && (p.x < m_bbox->minLon || p.x > m_bbox->maxLon || p.y < m_bbox->minLat || p.y > m_bbox->maxLat))
            return;
        if (!m_polygons.empty() && !m_polygons.contains(p))
            return;
        auto tag = [&tags](const char* key) -> std::string {
            const char* v = tags.get_value_by_key(key);
            return v ? v : "";
        };
        TPOIStruct poi;
        poi.Lon = coordinate(p.x);
        poi.Lat = coordinate(p.y);
        // The name is the first non-empty of name, brand, operator and ref.
        for (const char* key : {"name", "brand", "operator", "ref"}) {
            poi.POIName = tag(key);
            if (!poi.POIName.empty())
                break;
        }
        // Then the filter's label, and kNoName when that is empty too.
        if (poi.POIName.empty())
            poi.POIName = label.empty() ? kNoName : label;
        // A speed limit is appended, giving for example "A1 (120)".
        if (const std::string speed = tag("maxspeed"); !speed.empty())
            poi.POIName += " (" + speed + ")";
        poi.FStreet = tag("addr:street");
        poi.FHouseNo = tag("addr:housenumber");
        const std::string postcode = tag("addr:postcode"), city = tag("addr:city");
        // "12345" and "Town" give "12345 Town"; a postcode alone gives "12345".
        poi.FCity = postcode + (postcode.empty() || city.empty() ? "" : " ") + city;
        poi.FIsoCountry = tag("addr:country");
        poi.FPhone = tag("phone");
        if (poi.FPhone.empty())
            poi.FPhone = tag("contact:phone");
        // PBF strings are meant to be UTF-8, but nothing enforces it; every reader hands on
        // valid UTF-8 only.
        for (std::string* f : {&poi.POIName, &poi.FStreet, &poi.FHouseNo, &poi.FCity, &poi.FIsoCountry, &poi.FPhone})
            if (!isValidUtf8(*f))
                *f = sanitizeUtf8(*f);
        // Only emitted POIs are counted; run() returns this count.
        ++m_count;
        m_sink(poi);
    }

    struct StoredRelation {
        std::size_t offset;
        std::string label;
    };

    Source m_source;
    TagFilter m_filter;
    std::vector<std::string> m_anchors;
    const PoiSink& m_sink;
    Progress& m_progress;
    std::optional<BBox> m_bbox;
    PolygonSet m_polygons;
    std::unique_ptr<IdIndex> m_index; // the dense file index; null for the compact one
    CompactLocations m_compact;
    int m_indexFd = -1;
    // Locations of nodes with negative ids; the index takes only non-negative ones.
    std::unordered_map<osmium::object_id_type, osmium::Location> m_negative;
    bool m_waysStarted = false;
    // Copies of the matching multipolygon relations; m_relations holds their offsets and labels.
    osmium::memory::Buffer m_relationBuffer{1 << 16, osmium::memory::Buffer::auto_grow::yes};
    std::vector<StoredRelation> m_relations;
    std::unordered_map<osmium::object_id_type, std::vector<osmium::object_id_type>> m_relationEdges;
    std::vector<osmium::object_id_type> m_neededWays;
    osmium::memory::Buffer m_wayBuffer{1 << 16, osmium::memory::Buffer::auto_grow::yes};
    // Way id to offset in m_wayBuffer, for the ways the stored relations need.
    std::unordered_map<osmium::object_id_type, std::size_t> m_wayOffsets;
    std::size_t m_count = 0;
};

// ".pbf" in any letter case selects PBF; every other name is read as XML.
bool endsWithPbf(std::string_view name) {
    if (name.size() < 4)
        return false;
    std::string tail(name.substr(name.size() - 4));
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".pbf";
}

} // namespace

std::size_t readOsmExtract(const std::string& filename, const OsmQuery& query, const PoiSink& sink,
                           Progress& progress, std::optional<LocationIndex> index) {
    // The file is mapped only to check it and learn its size; the reader later opens it again by
    // name.
    Source source;
    {
        // Opened once our way, so a missing file or a folder gets the usual message.
        MappedFile file(filename);
        source.size = file.bytes().size();
    }
    source.filename = filename;
    source.format = endsWithPbf(filename) ? "pbf" : "osm";
    source.label = quoteShort(filename);
    // An index kind given by the caller wins; otherwise the size chooses one.
    const LocationIndex chosen = index.value_or(locationIndexFor(source.size));
    ExtractReader reader(std::move(source), query, sink, progress, chosen);
    return reader.run();
}

std::size_t readOsmExtractData(std::string_view bytes, const OsmQuery& query, const PoiSink& sink,
                               Progress& progress) {
    Source source;
    source.bytes = bytes;
    source.size = bytes.size();
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    // Bytes whose first non-blank character is '<' are XML; everything else, including all-blank
    // input, is read as PBF.
    source.format = first != std::string_view::npos && bytes[first] == '<' ? "osm" : "pbf";
    source.label = tr("The extract");
    // Bytes always use the in-memory index; no temporary file is made for them.
    ExtractReader reader(std::move(source), query, sink, progress, LocationIndex::SparseMemory);
    return reader.run();
}

} // namespace ardelon::osm
