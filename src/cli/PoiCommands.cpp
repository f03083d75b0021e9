#include "settings/Preferences.h"
#include "cli/CliContext.h"
#include "cli/OsmOptions.h"
#include "cli/PoiInput.h"
#include "common/Error.h"
#include "common/TextCodec.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "poifiles/AscFormat.h"
#include "poifiles/PoiFileReader.h"
#include "poifiles/PoiPosition.h"
#include "poifiles/PoiWriters.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <iostream>
#include <string_view>
#include <utility>

namespace ardelon::cli {

namespace {

enum class PoiOutput { Human, Json, JsonLines, Asc, AscBasic, Count };

// Output in large blocks, handed on as the records arrive: to standard output, or to
// the safe writer that puts a file in place once it is complete. A 100,000-POI file
// becomes a few dozen writes instead of a list of strings or a document in memory.
class OutputSink {
public:
    explicit OutputSink(PieceWriter write, const TextCodec* encoding = nullptr)
        : m_write(std::move(write)), m_encoding(encoding) {
        m_buffer.reserve(kBlock + 4096);
    }
    std::string& buffer() { return m_buffer; }
    // Blocks end where a record ends, so an encoding never sees half a character.
    void maybeFlush() {
        if (m_buffer.size() >= kBlock)
            flush();
    }
    void flush() {
        if (m_buffer.empty())
            return;
        if (m_encoding)
            m_write(m_encoding->encode(m_buffer));
        else
            m_write(m_buffer);
        m_buffer.clear();
    }

private:
    static constexpr std::size_t kBlock = 1 << 20;
    PieceWriter m_write;
    const TextCodec* m_encoding;
    std::string m_buffer;
};

// Runs `produce` with a sink into the file `out`, or into standard output when it is empty.
void withOutput(const std::string& out, const TextCodec* encoding, const std::function<void(OutputSink&)>& produce) {
    if (out.empty() || isStdio(out)) {
#ifdef F_SETPIPE_SZ
        // Into a pipe, a block goes over in one piece instead of sixteen handovers to the
        // reader; where the system refuses the larger pipe, the default one does.
        struct stat st {};
        if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode))
            ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
#endif
        OutputSink sink([](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); });
        produce(sink);
        sink.flush();
        return;
    }
    writeFileStreamed(out, [&](const PieceWriter& write) {
        OutputSink sink(write, encoding);
        produce(sink);
        sink.flush();
    });
}

// Printable ASCII without quote or backslash: written into JSON as it stands.
bool isPlainJson(std::string_view text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\')
            return false;
    }
    return true;
}

// The inside of a JSON string: quotes, backslashes and control characters escaped as JSON
// wants them, bytes that are no UTF-8 replaced by U+FFFD; other characters stay as they are.
void appendJsonBody(std::string& out, std::string_view text) {
    std::string sanitized;
    std::string_view t = text;
    if (!isValidUtf8(text)) {
        sanitized = sanitizeUtf8(text);
        t = sanitized;
    }
    std::size_t run = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(t.substr(run, i - run));
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", c);
            out += u;
        }
        }
    }
    out.append(t.substr(run));
}

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    if (isPlainJson(text))
        out.append(text);
    else
        appendJsonBody(out, text);
    out += '"';
}

// A coordinate as JSON writes a number: the shortest text that reads back as the same
// double, in the fixed notation nlohmann uses for values of this size; none is null.
void appendJsonNumber(std::string& out, const std::optional<double>& value) {
    if (!value) {
        out += "null";
        return;
    }
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, *value, std::chars_format::fixed);
    out.append(buf, res.ptr);
    if (std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)).find('.') == std::string_view::npos)
        out += ".0";
}

// A table: the coordinate columns are as wide as their widest value, so the file is read
// twice, first for the widths, then for the rows (reading is cheap; holding every record
// would not be).
void writeHuman(CliContext& ctx, PoiInput& file, const PoiFileEncodings& encodings, OutputSink& sink) {
    std::size_t lonWidth = 3, latWidth = 3;
    NullProgress quiet;
    file.read(
        encodings,
        [&](TPOIStruct& p) {
            lonWidth = std::max(lonWidth, oneLine(p.Lon).size());
            latWidth = std::max(latWidth, oneLine(p.Lat).size());
        },
        quiet);
    std::string& out = sink.buffer();
    auto cell = [&out](const std::string& s, std::size_t width) {
        out += s;
        out.append(width - s.size() + 2, ' ');
    };
    cell("Lon", lonWidth);
    cell("Lat", latWidth);
    out += "Name\n";
    std::vector<std::string> details;
    std::size_t count = 0, skipped = 0;
    file.read(
        encodings,
        [&](const TPOIStruct& p) {
            ++count;
            if (!poiPosition(p))
                ++skipped;
            cell(oneLine(p.Lon), lonWidth);
            cell(oneLine(p.Lat), latWidth);
            out += oneLine(p.POIName);
            details.clear();
            const std::string street =
                p.FStreet + (p.FStreet.empty() || p.FHouseNo.empty() ? "" : " ") + p.FHouseNo;
            for (const std::string* part :
                 {&street, &p.FVillage, &p.FCity, &p.FRegion, &p.FCountry, &p.FIsoCountry})
                if (!part->empty())
                    details.push_back(oneLine(*part));
            if (!p.FPhone.empty())
                details.push_back("phone " + oneLine(p.FPhone));
            if (!details.empty()) {
                out += "  (";
                for (std::size_t i = 0; i < details.size(); ++i)
                    out += (i ? ", " : "") + details[i];
                out += ")";
            }
            out += "\n";
            sink.maybeFlush();
        },
        ctx.progress);
    informIfNoPoiData(file.kind(), count, ctx.prompter);
    out += fmt(tr("%d POIs"), static_cast<int>(count));
    if (skipped)
        out += ", " + fmt(tr("%d without a valid position, skipped on import"), static_cast<int>(skipped));
    out += "\n";
}

// The document nlohmann's dump(2) gives, written record by record as they are read; the
// counts follow the records, since they are known only then. With `lines`, only the
// records, one compact JSON object a line (NDJSON).
void writeJson(CliContext& ctx, PoiInput& file, const PoiFileEncodings& encodings, OutputSink& sink, bool lines) {
    std::string& out = sink.buffer();
    if (!lines) {
        out += "{\n  \"file\": ";
        appendJsonString(out, file.path());
        out += ",\n  \"kind\": ";
        appendJsonString(out, poiFileKindName(file.kind()));
        out += ",\n  \"pois\": [";
    }
    // The text fields, each with the text before its value, written in one piece.
    static constexpr std::pair<std::string_view, std::string TPOIStruct::*> fields[] = {
        {"name", &TPOIStruct::POIName},       {"phone", &TPOIStruct::FPhone},
        {"city", &TPOIStruct::FCity},         {"country", &TPOIStruct::FCountry},
        {"street", &TPOIStruct::FStreet},     {"house_no", &TPOIStruct::FHouseNo},
        {"village", &TPOIStruct::FVillage},   {"region", &TPOIStruct::FRegion},
        {"iso_country", &TPOIStruct::FIsoCountry}};
    const std::string indent = lines ? "" : "\n      ";
    const std::string colon = lines ? "\":" : "\": ";
    const std::string lonKey = (lines ? "{\"" : "{" + indent + "\"") + "lon" + colon;
    const std::string latKey = "," + indent + "\"lat" + colon;
    std::string keys[std::size(fields)];
    for (std::size_t f = 0; f < std::size(fields); ++f)
        keys[f] = "," + indent + "\"" + std::string(fields[f].first) + colon;
    const std::string recordEnd = lines ? "}\n" : "\n    }";
    std::size_t count = 0, skipped = 0;
    std::string escaped[std::size(fields)];
    file.read(
        encodings,
        [&](TPOIStruct& p) {
            if (!lines)
                out += count ? ",\n    " : "\n    ";
            ++count;
            const std::optional<PoiPosition> position = poiPosition(p);
            if (!position)
                ++skipped;
            out += lonKey;
            appendJsonNumber(out, position ? std::optional<double>(position->lon) : std::nullopt);
            out += latKey;
            appendJsonNumber(out, position ? std::optional<double>(position->lat) : std::nullopt);
            // The record is sized once and copied in, rather than grown by many appends;
            // the few values that need escaping are escaped aside first.
            std::string_view values[std::size(fields)];
            std::size_t need = recordEnd.size();
            for (std::size_t f = 0; f < std::size(fields); ++f) {
                const std::string& value = p.*fields[f].second;
                values[f] = value;
                if (!isPlainJson(value)) {
                    escaped[f].clear();
                    appendJsonBody(escaped[f], value);
                    values[f] = escaped[f];
                }
                need += keys[f].size() + values[f].size() + 2;
            }
            std::size_t at = out.size();
            out.resize(at + need);
            char* w = out.data() + at;
            auto put = [&w](std::string_view piece) {
                std::memcpy(w, piece.data(), piece.size());
                w += piece.size();
            };
            for (std::size_t f = 0; f < std::size(fields); ++f) {
                put(keys[f]);
                put("\"");
                put(values[f]);
                put("\"");
            }
            put(recordEnd);
            sink.maybeFlush();
        },
        ctx.progress);
    informIfNoPoiData(file.kind(), count, ctx.prompter);
    if (lines)
        return;
    out += count ? "\n  ]" : "]";
    out += ",\n  \"count\": " + std::to_string(count);
    out += ",\n  \"skipped\": " + std::to_string(skipped);
    out += "\n}\n";
}

// `poi read FILE -o OUT.gpx`: the records written in the format of OUT's extension.
void convertTo(CliContext& ctx, PoiInput& file, const std::string& out, PoiWriteFormat format,
               const PoiFileEncodings& encodings, const TextCodec& ascCodec) {
    PoiFileWriter writer(format, encodings.ansi);
    std::size_t count = 0;
    withOutput(out, format == PoiWriteFormat::Asc ? &ascCodec : nullptr, [&](OutputSink& sink) {
        writer.begin(sink.buffer());
        count = file.read(
            encodings,
            [&](TPOIStruct& p) {
                writer.add(sink.buffer(), p);
                sink.maybeFlush();
            },
            ctx.progress);
        writer.end(sink.buffer());
    });
    ctx.progress.finish();
    informIfNoPoiData(file.kind(), count, ctx.prompter);
    if (writer.skipped() && !ctx.quiet)
        std::cerr << fmt(tr("%d without a valid position, left out"), static_cast<int>(writer.skipped())) << "\n";
}

void runRead(CliContext& ctx, PoiInput& file, const std::string& out, PoiOutput mode, const PoiTableOptions& table,
             const osm::OsmQuery& query) {
    Preferences prefs(*ctx.settings);
    PoiFileEncodings encodings = PoiFileEncodings::fromPreferences(prefs);
    encodings.table = table;
    encodings.osm = query;
    if (file.kind() == PoiFileKind::Unknown)
        throw Error(tr("Unknown file extension!"));
    if (mode == PoiOutput::Count) {
        // Counted as read, nothing kept and nothing written.
        const std::size_t count = file.read(encodings, [](TPOIStruct&) {}, ctx.progress);
        ctx.progress.finish();
        std::cout << count << "\n";
        return;
    }
    if (mode == PoiOutput::Human && !out.empty() && !isStdio(out))
        if (const auto format = poiWriteFormatOf(out))
            return convertTo(ctx, file, out, *format, encodings, prefs.codec(keys::EncAsc));
    // ASC into a file is in the ASC encoding of the settings with CR LF, so the file reads
    // back as it was written; on standard output it is UTF-8 with LF.
    const TextCodec ascCodec = prefs.codec(keys::EncAsc);
    const bool ascOut = mode == PoiOutput::Asc || mode == PoiOutput::AscBasic;
    const bool toStdout = out.empty() || isStdio(out);
    withOutput(out, ascOut ? &ascCodec : nullptr, [&](OutputSink& sink) {
        switch (mode) {
        case PoiOutput::Asc:
        case PoiOutput::AscBasic: {
            const char* lineEnd = toStdout ? "\n" : "\r\n";
            // OpenStreetMap's licence asks for the credit wherever its data goes; ASC keeps
            // it as a comment line, which every ASC reader passes over.
            if (file.kind() == PoiFileKind::Osm)
                sink.buffer() += std::string(osm::kAttribution) + lineEnd;
            std::size_t count = file.read(
                encodings,
                [&](TPOIStruct& p) {
                    if (mode == PoiOutput::Asc)
                        appendAscExtendedLine(sink.buffer(), p);
                    else
                        appendAscBasicLine(sink.buffer(), p);
                    sink.buffer() += lineEnd;
                    sink.maybeFlush();
                },
                ctx.progress);
            informIfNoPoiData(file.kind(), count, ctx.prompter);
            break;
        }
        case PoiOutput::Json:
        case PoiOutput::JsonLines:
            writeJson(ctx, file, encodings, sink, mode == PoiOutput::JsonLines);
            break;
        case PoiOutput::Human:
            writeHuman(ctx, file, encodings, sink);
            break;
        case PoiOutput::Count:
            break;
        }
    });
    ctx.progress.finish();
}

struct ReadOptions {
    std::string file, out, format;
    bool json = false, jsonl = false, asc = false, ascBasic = false, count = false;
    PoiTableOptions table;
    OsmCliOptions osm;
};

// The output flags each name a whole output, so at most one of them is given.
PoiOutput outputOf(const ReadOptions& o) {
    return o.json       ? PoiOutput::Json
           : o.jsonl    ? PoiOutput::JsonLines
           : o.asc      ? PoiOutput::Asc
           : o.ascBasic ? PoiOutput::AscBasic
           : o.count    ? PoiOutput::Count
                        : PoiOutput::Human;
}

void addReadOptions(CLI::App* read, ReadOptions& o) {
    read->add_option("FILE", o.file, "The POI file to read, - for standard input")
        ->required()
        ->check(existingFileOrStdin());
    addFormatOption(read, o.format);
    read->add_option("-o,--output", o.out, "Write to this file; - is standard output (default: standard output)");
    auto* json = read->add_flag("--json", o.json, "Print one JSON document for scripts");
    auto* jsonl = read->add_flag("--jsonl", o.jsonl, "Print one JSON object a record and line (NDJSON)");
    auto* asc = read->add_flag("--asc", o.asc, "Print extended ASC lines (all nine fields)");
    auto* basic = read->add_flag("--asc-basic", o.ascBasic, "Print basic ASC lines (lon, lat, name)");
    read->add_option("--fields", o.table.fields,
                     "CSV and spreadsheets: which column holds which field, by position or header,\n"
                     "e.g. name=2,lat=5,lon=6,city=City (fields: name desc lat lon latlon street\n"
                     "house zip city village region country iso phone) (default: guessed from the header)");
    read->add_option("--sheet", o.table.sheet, "XLSX and ODS: the sheet to read (default: the first)");
    auto* count = read->add_flag("--count", o.count, "Print only the number of POIs, write nothing");
    json->excludes(jsonl)->excludes(asc)->excludes(basic)->excludes(count);
    jsonl->excludes(asc)->excludes(basic)->excludes(count);
    asc->excludes(basic)->excludes(count);
    basic->excludes(count);
    addOsmOptions(read, o.osm);
}

// poi read
void addPoiRead(CLI::App* poi, CliContext& ctx) {
    auto opts = std::make_shared<ReadOptions>();
    CLI::App* read = poi->add_subcommand(
        "read",
        "Read a POI file with the program's readers and print its records.\n"
        "The format comes from --format or the extension (.asc, .gpx, .kml, .ov2, .csv,\n"
        ".tsv, .xlsx, .ods, .osm.pbf, .osm, any case); FILE - reads standard input (then\n"
        "--format is needed); an OpenStreetMap extract needs --tags.\n"
        "The text encodings are those of the settings file, as in the program. By default a\n"
        "table for people (UTF-8) is printed; --json gives one JSON document\n"
        "{\"file\", \"kind\", \"pois\": [{\"lon\", \"lat\", \"name\", ...}], \"count\", \"skipped\"}\n"
        "in UTF-8 (\"lon\" and \"lat\" are numbers, null for a record without a valid position,\n"
        "which an import leaves out and \"skipped\" counts); --jsonl gives the records alone,\n"
        "one JSON object a line; --asc and --asc-basic give ASC lines (UTF-8 on stdout; with -o\n"
        "in the ASC encoding of the settings, CR LF line ends). Without those flags, -o OUT\n"
        "with the extension .asc, .gpx, .kml, .csv or .ov2 converts the file to that format.");
    addReadOptions(read, *opts);
    read->callback([&ctx, opts] {
        PoiInput input(opts->file, opts->format);
        runRead(ctx, input, opts->out, outputOf(*opts), opts->table, osmQueryFor(opts->osm, opts->file));
    });
}

} // namespace

void addPoiCommands(CLI::App& app, CliContext& ctx) {
    CLI::App* poi = app.add_subcommand("poi", "POI files: ASC, GPX, KML, TomTom OV2 and OpenStreetMap extracts");
    poi->require_subcommand(1);
    addPoiRead(poi, ctx);
}

} // namespace ardelon::cli
