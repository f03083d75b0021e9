#include "settings/Preferences.h"
#include "cli/CliContext.h"
#include "common/Error.h"
#include "common/TextCodec.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "poifiles/AscFormat.h"
#include "poifiles/PoiFileReader.h"
#include "poifiles/PoiPosition.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string_view>
#include <utility>

namespace ardelon::cli {

namespace {

enum class PoiOutput { Human, Json, Asc, AscBasic };

// Output in large blocks: to standard output as it grows, or gathered for a file that
// the safe writer then puts in place whole. A 100,000-POI file becomes a few dozen
// writes instead of a list of 100,000 strings or a JSON document in memory.
class OutputSink {
public:
    explicit OutputSink(bool toStdout) : m_stdout(toStdout) { m_buffer.reserve(kBlock + 4096); }
    ~OutputSink() { flush(); }
    std::string& buffer() { return m_buffer; }
    void maybeFlush() {
        if (m_stdout && m_buffer.size() >= kBlock)
            flush();
    }
    void flush() {
        if (!m_stdout || m_buffer.empty())
            return;
        std::fwrite(m_buffer.data(), 1, m_buffer.size(), stdout);
        m_buffer.clear();
    }
    // Everything written so far (only when not writing to standard output).
    const std::string& whole() const { return m_buffer; }

private:
    static constexpr std::size_t kBlock = 1 << 20;
    bool m_stdout;
    std::string m_buffer;
};

// A JSON string: quotes, backslashes and control characters escaped as JSON wants them,
// bytes that are no UTF-8 replaced by U+FFFD; other characters stay as they are.
void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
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
    out += '"';
}

void writeHuman(const PoiList& list, OutputSink& sink) {
    std::size_t lonWidth = 3, latWidth = 3;
    for (const auto& p : list) {
        lonWidth = std::max(lonWidth, oneLine(p.Lon).size());
        latWidth = std::max(latWidth, oneLine(p.Lat).size());
    }
    std::string& out = sink.buffer();
    auto cell = [&out](const std::string& s, std::size_t width) {
        out += s;
        out.append(width - s.size() + 2, ' ');
    };
    cell("Lon", lonWidth);
    cell("Lat", latWidth);
    out += "Name\n";
    std::vector<std::string> details;
    for (const auto& p : list) {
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
    }
    out += fmt(tr("%d POIs"), static_cast<int>(list.size()));
    if (const std::size_t skipped = countWithoutPosition(list))
        out += ", " + fmt(tr("%d without a valid position, skipped on import"), static_cast<int>(skipped));
    out += "\n";
}

// The same document nlohmann's dump(2) gives, written record by record.
void writeJson(const std::string& file, PoiFileKind kind, const PoiList& list, OutputSink& sink) {
    std::string& out = sink.buffer();
    out += "{\n  \"file\": ";
    appendJsonString(out, file);
    out += ",\n  \"kind\": ";
    appendJsonString(out, poiFileKindName(kind));
    out += ",\n  \"count\": " + std::to_string(list.size());
    out += ",\n  \"skipped\": " + std::to_string(countWithoutPosition(list));
    out += ",\n  \"pois\": [";
    static constexpr std::pair<const char*, std::string TPOIStruct::*> fields[] = {
        {"Lon", &TPOIStruct::Lon},         {"Lat", &TPOIStruct::Lat},
        {"POIName", &TPOIStruct::POIName}, {"FPhone", &TPOIStruct::FPhone},
        {"FCity", &TPOIStruct::FCity},     {"FCountry", &TPOIStruct::FCountry},
        {"FStreet", &TPOIStruct::FStreet}, {"FHouseNo", &TPOIStruct::FHouseNo},
        {"FVillage", &TPOIStruct::FVillage}, {"FRegion", &TPOIStruct::FRegion},
        {"FIsoCountry", &TPOIStruct::FIsoCountry}};
    for (std::size_t i = 0; i < list.size(); ++i) {
        out += i ? ",\n    {" : "\n    {";
        for (std::size_t f = 0; f < std::size(fields); ++f) {
            out += f ? ",\n      \"" : "\n      \"";
            out += fields[f].first;
            out += "\": ";
            appendJsonString(out, list[i].*fields[f].second);
        }
        out += "\n    }";
        sink.maybeFlush();
    }
    out += list.empty() ? "]\n}\n" : "\n  ]\n}\n";
}

void runRead(CliContext& ctx, const std::string& file, const std::string& out, PoiOutput mode) {
    Preferences prefs(*ctx.settings);
    PoiFileReader reader(PoiFileEncodings::fromPreferences(prefs));
    reader.setFileName(file, ctx.progress, ctx.prompter);
    const PoiList& list = reader.getPoiStruct();

    if ((mode == PoiOutput::Asc || mode == PoiOutput::AscBasic) && !out.empty()) {
        // In the ASC encoding of the settings, so the file reads back as it was written.
        std::vector<std::string> lines;
        if (mode == PoiOutput::Asc)
            reader.getAscNewFormat(lines);
        else
            reader.getAscFormat(lines);
        saveLinesCrLf(out, lines, prefs.codec(keys::EncAsc));
        return;
    }
    OutputSink sink(out.empty());
    switch (mode) {
    case PoiOutput::Asc:
    case PoiOutput::AscBasic:
        for (const auto& p : list) {
            sink.buffer() += mode == PoiOutput::Asc ? ascExtendedLine(p) : ascBasicLine(p);
            sink.buffer() += '\n';
            sink.maybeFlush();
        }
        break;
    case PoiOutput::Json:
        writeJson(file, poiFileKind(file), list, sink);
        break;
    case PoiOutput::Human:
        writeHuman(list, sink);
        break;
    }
    if (!out.empty())
        writeFileBytes(out, sink.whole());
}

} // namespace

void addPoiCommands(CLI::App& app, CliContext& ctx) {
    CLI::App* poi = app.add_subcommand("poi", "POI files: ASC, GPX, KML and TomTom OV2");
    poi->require_subcommand(1);

    struct ReadOptions {
        std::string file, out;
        bool json = false, asc = false, ascBasic = false;
    };
    auto opts = std::make_shared<ReadOptions>();
    CLI::App* read = poi->add_subcommand(
        "read",
        "Read a POI file with the program's readers and print its records.\n"
        "The kind comes from the extension (.asc, .gpx, .kml, .ov2, any case); the text\n"
        "encodings are those of the settings file, as in the program. By default a table\n"
        "for people (UTF-8) is printed; --json gives one JSON document\n"
        "{\"file\", \"kind\", \"count\", \"skipped\", \"pois\": [{\"Lon\", \"Lat\", \"POIName\", ...}]}\n"
        "in UTF-8 (\"skipped\": records without a valid position, which an import leaves out);\n"
        "--asc and --asc-basic give ASC lines (UTF-8 on stdout; with -o in the ASC encoding\n"
        "of the settings, CR LF line ends).");
    read->add_option("FILE", opts->file, "The POI file to read")->required()->check(CLI::ExistingFile);
    read->add_option("-o,--output", opts->out, "Write to this file instead of standard output");
    auto* json = read->add_flag("--json", opts->json, "Print JSON for scripts");
    auto* asc = read->add_flag("--asc", opts->asc, "Print extended ASC lines (all nine fields)");
    auto* basic = read->add_flag("--asc-basic", opts->ascBasic, "Print basic ASC lines (lon, lat, name)");
    json->excludes(asc)->excludes(basic);
    asc->excludes(basic);
    read->callback([&ctx, opts] {
        PoiOutput mode = opts->json       ? PoiOutput::Json
                         : opts->asc      ? PoiOutput::Asc
                         : opts->ascBasic ? PoiOutput::AscBasic
                                          : PoiOutput::Human;
        runRead(ctx, opts->file, opts->out, mode);
    });
}

} // namespace ardelon::cli
