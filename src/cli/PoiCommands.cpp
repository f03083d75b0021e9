#include "settings/Preferences.h"
#include "cli/CliContext.h"
#include "common/Error.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "poifiles/AscFormat.h"
#include "poifiles/PoiFileReader.h"
#include "poifiles/PoiPosition.h"

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>

namespace ardelon::cli {

namespace {

enum class PoiOutput { Human, Json, Asc, AscBasic };

std::string humanText(const PoiList& list) {
    std::size_t lonWidth = 3, latWidth = 3;
    for (const auto& p : list) {
        lonWidth = std::max(lonWidth, oneLine(p.Lon).size());
        latWidth = std::max(latWidth, oneLine(p.Lat).size());
    }
    auto cell = [](const std::string& s, std::size_t width) {
        return s + std::string(width - s.size() + 2, ' ');
    };
    std::string out = cell("Lon", lonWidth) + cell("Lat", latWidth) + "Name\n";
    for (const auto& p : list) {
        out += cell(oneLine(p.Lon), lonWidth) + cell(oneLine(p.Lat), latWidth) + oneLine(p.POIName);
        std::vector<std::string> details;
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
    }
    out += fmt(tr("%d POIs"), static_cast<int>(list.size()));
    if (const std::size_t skipped = countWithoutPosition(list))
        out += ", " + fmt(tr("%d without a valid position, skipped on import"), static_cast<int>(skipped));
    out += "\n";
    return out;
}

std::string jsonText(const std::string& file, PoiFileKind kind, const PoiList& list) {
    nlohmann::ordered_json pois = nlohmann::ordered_json::array();
    for (const auto& p : list) {
        pois.push_back({{"Lon", p.Lon},
                        {"Lat", p.Lat},
                        {"POIName", p.POIName},
                        {"FPhone", p.FPhone},
                        {"FCity", p.FCity},
                        {"FCountry", p.FCountry},
                        {"FStreet", p.FStreet},
                        {"FHouseNo", p.FHouseNo},
                        {"FVillage", p.FVillage},
                        {"FRegion", p.FRegion},
                        {"FIsoCountry", p.FIsoCountry}});
    }
    nlohmann::ordered_json doc = {
        {"file", file},
        {"kind", poiFileKindName(kind)},
        {"count", list.size()},
        {"skipped", countWithoutPosition(list)},
        {"pois", std::move(pois)}};
    return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

void runRead(CliContext& ctx, const std::string& file, const std::string& out, PoiOutput mode) {
    Preferences prefs(*ctx.settings);
    PoiFileReader reader(PoiFileEncodings::fromPreferences(prefs));
    reader.setFileName(file, ctx.progress, ctx.prompter);
    const PoiList& list = reader.getPoiStruct();

    if (mode == PoiOutput::Asc || mode == PoiOutput::AscBasic) {
        std::vector<std::string> lines;
        if (mode == PoiOutput::Asc)
            reader.getAscNewFormat(lines);
        else
            reader.getAscFormat(lines);
        if (!out.empty()) {
            // In the ASC encoding of the settings, so the file reads back as it was written.
            saveLinesCrLf(out, lines, prefs.codec(keys::EncAsc));
        } else {
            for (const auto& line : lines)
                std::cout << line << "\n";
        }
        return;
    }
    std::string text = mode == PoiOutput::Json ? jsonText(file, poiFileKind(file), list) : humanText(list);
    if (!out.empty())
        writeFileBytes(out, text);
    else
        std::cout << text;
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
