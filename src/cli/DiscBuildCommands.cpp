/*
 * Registers the disc subcommands that change or build a map disc: add-category, rebuild,
 * rebuild-all, iso and burn, all under the command returned by discCommand. Each registrar keeps
 * its parsed options in a shared_ptr captured by the callback, because CLI11 fills them at parse
 * time and runs the callback after the registrar has returned. The callbacks load the disc from
 * those options and hand the work to mapdisc functions, mostly with a prompter wrapped around
 * ctx.prompter. They report failure by throwing Error, and where an external tool ran, its last
 * output lines are printed first. Results go to standard output as tab-separated lines or a
 * closing DONE.
 */
#include "cli/DiscCli.h"
#include "cli/PoiInput.h"

#include "common/Error.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "mapdisc/AddCategory.h"
#include "mapdisc/BurnFlow.h"
#include "mapdisc/DiscPaths.h"
#include "mapdisc/IconName.h"
#include "mapdisc/NewCategoryForm.h"
#include "poifiles/PoiFileReader.h"
#include "settings/Preferences.h"

#include <filesystem>
#include <optional>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;

namespace ardelon::cli {

using mapdisc::DiscNode;
using mapdisc::MapDisc;

namespace {

// Refusals that end an operation fail the command; warnings an operation goes on after
// (a link the tree refuses) are shown and the command carries on.
class BuildPrompter : public StrictPrompter {
public:
    using StrictPrompter::StrictPrompter;
    // Prints the warning and keeps it in last, so a later false return from proposeNewCategory or
    // addCategory can be thrown with it as the message.
    void warning(const std::string& text) override {
        printMessage("warning: ", text);
        last = text;
    }
    // Only the most recent warning: each call overwrites the one before.
    std::string last;
};

// False for a missing path, a directory, or a file shorter than eight bytes (the read then fails).
// The error_code overload keeps a filesystem error from throwing.
bool isPng(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return false;
    // The signature alone: the file is not read whole for eight bytes.
    char head[8] = {};
    std::ifstream in(path, std::ios::binary);
    return in.read(head, sizeof head) && std::string_view(head, sizeof head) == std::string_view("\x89PNG\r\n\x1a\n", 8);
}

// Starts from the converter the settings name and replaces only its program, and only when
// --converter is given.
mapdisc::AddCategoryTools toolsFor(CliContext& ctx, const std::string& converter) {
    mapdisc::AddCategoryTools tools{ctx.paths, mapdisc::converterFromSettings(*ctx.settings, ctx.paths)};
    // A path is made absolute now: the converter runs in a folder of its own. A bare name
    // is looked up in PATH.
    if (!converter.empty())
        tools.converter.program =
            converter.find('/') == std::string::npos ? converter : fs::absolute(converter).lexically_normal().string();
    // Example: run from /work, "./conv" contains a slash and becomes /work/conv, while "conv" is
    // kept as it is.
    return tools;
}

// Each call builds a fresh reader whose encodings follow the current preferences.
PoiFileReader readerFor(CliContext& ctx) {
    return PoiFileReader(PoiFileEncodings::fromPreferences(Preferences(*ctx.settings)));
}

mapdisc::BurnDisc burnDiscOf(const MapDisc& d) {
    return {d.dvdpath(), mapdisc::joinPath(d.localDirRoot(), d.vol()), d.tpdpath(), d.fullLocalDir()};
}

// The last lines a tool printed, shown when it fails: the reason is at the end.
class OutputTail {
public:
    // Keeps at most five lines, dropping the oldest: after seven lines the third to the seventh
    // remain.
    void add(const std::string& line) {
        m_lines.push_back(line);
        if (m_lines.size() > 5)
            m_lines.erase(m_lines.begin());
    }
    void print() const {
        for (const auto& l : m_lines)
            std::cerr << l << "\n";
    }

private:
    std::vector<std::string> m_lines;
};

// A gauge of the external tool's own per-mille figures.
void startGauge(CliContext& ctx, const std::string& text) {
    ctx.progress.setText(text);
    // Matches the per-mille scale, so positions set later run from 0 to 1000.
    ctx.progress.setMaximum(1000);
}

void addConverterOption(CLI::App* cmd, std::string& converter) {
    cmd->add_option("--converter", converter, "IDX/URL converter (default: the setting)");
}

// maxScale stays text and goes into the request unchanged. The three no- flags are inverted in
// requestOf.
struct AddArgs : DiscOptions {
    Placement placement;
    std::string name;
    bool group = false;
    std::string icon, iconName, existingIcon, poiFile, format, converter;
    std::string maxScale = "4000";
    bool noAlpha = false, noBrand = false, noList = false;
};

// CLI11 enforces that --icon-name needs --icon and that --icon and --existing-icon exclude each
// other. That one of the two is given is checked in the callback.
void addAddCategoryOptions(CLI::App* cmdAdd, AddArgs& add) {
    addDiscOptions(cmdAdd, add);
    addNodeOption(cmdAdd, add);
    addPlacementFlags(cmdAdd, add.placement);
    cmdAdd->add_option("--name", add.name, "Category name")->required();
    cmdAdd->add_flag("--group", add.group, "A group category (holds other categories, no POI table)");
    auto* optIcon = cmdAdd->add_option("--icon", add.icon, "New icon from a PNG file (34x39 pixels) (default: --existing-icon)");
    cmdAdd->add_option("--icon-name", add.iconName, "Name of the new icon (default: proposed from the name)")
        ->needs(optIcon);
    auto* optExisting = cmdAdd->add_option("--existing-icon", add.existingIcon, "Use an icon of the map by name (default: --icon)");
    optIcon->excludes(optExisting);
    cmdAdd->add_option("--poi-file", add.poiFile,
                       "POI data file, or - for standard input (default: none, an empty POI table)")
        ->check(existingFileOrStdin());
    addFormatOption(cmdAdd, add.format);
    cmdAdd->add_option("--max-scale", add.maxScale, "Max map scale in m (default 4000)");
    cmdAdd->add_flag("--no-alpha-link", add.noAlpha, "No automatic link to the alphabetical category");
    cmdAdd->add_flag("--no-brand-link", add.noBrand, "No automatic link to same-named groups");
    cmdAdd->add_flag("--no-rebuild-list", add.noList, "Do not record the POI file for multiple rebuilds");
    addConverterOption(cmdAdd, add.converter);
}

// poiFile and dataList are left empty here and filled by readPoiFile. The icon name is proposed
// from the category name whenever --icon-name is absent, even when an existing icon is used.
mapdisc::NewCategoryRequest requestOf(const AddArgs& add, int id) {
    mapdisc::NewCategoryRequest r;
    r.id = id;
    r.name = add.name;
    r.group = add.group;
    r.iconFromFile = !add.icon.empty();
    // An empty path stays empty, because fs::absolute("") would yield the current folder.
    r.iconFile = add.icon.empty() ? add.icon : fs::absolute(add.icon).string();
    r.iconName = add.iconName.empty() ? mapdisc::makeIconName(add.name) : add.iconName;
    r.existingIcon = add.existingIcon;
    r.maxMapScale = add.maxScale;
    r.alphaLink = !add.noAlpha;
    r.brandLink = !add.noBrand;
    r.add2PoiList = !add.noList;
    return r;
}

// Standard input, or a file read as another format than its extension says, is read
// from a copy, which `input` keeps until the category is added; the rebuild list records
// only files a rebuild can read again.
void readPoiFile(CliContext& ctx, const AddArgs& add, std::optional<PoiInput>& input, mapdisc::NewCategoryRequest& r,
                 Prompter& prompter) {
    input.emplace(add.poiFile, add.format);
    PoiFileReader reader = readerFor(ctx);
    NullProgress progress;
    // Reads the path that matches the chosen format, not necessarily the one given, and fills the
    // request's data list.
    importPOI2List(reader, input->pathByExtension(), r.dataList, progress, prompter);
    // Records the file the reader actually opened, made absolute.
    r.poiFile = fs::absolute(reader.GetFileName()).string();
    // Without a path a rebuild can read again, recording is turned off even though
    // --no-rebuild-list was not given.
    if (input->rememberedPath().empty())
        r.add2PoiList = false;
}

// The checks of the program's "new category" form, with its message.
void checkForm(const MapDisc& d, const mapdisc::NewCategoryRequest& r, const std::vector<std::string>& iconNames) {
    mapdisc::NewCategoryForm form;
    form.idFree = mapdisc::isFreeCategoryId(d, r.id);
    form.name = r.name;
    form.groupCategory = r.group;
    form.iconFromFile = r.iconFromFile;
    form.iconName = r.iconName;
    form.existingIcon = r.existingIcon;
    // The picture check follows whichever icon source the request uses: the given file or the
    // map's named icon.
    form.pictureLoaded = r.iconFromFile ? isPng(r.iconFile) : isPng(d.getIconPath(r.existingIcon));
    form.poiFile = r.poiFile;
    form.poiLines = r.dataList.size();
    form.existingIconNames = iconNames;
    // An empty string means the form would accept the request.
    std::string refusal = mapdisc::newCategoryFormRefusal(form);
    if (!refusal.empty()) {
        // The PNG hint is appended whatever the refusal is about, as long as the picture failed to
        // load.
        if (!form.pictureLoaded)
            refusal += " " + tr("(the icon is not a readable PNG file)");
        throw Error(refusal);
    }
}

// disc add-category
void addDiscAddCategory(CLI::App* disc, CliContext& ctx) {
    // Shared so the options outlive this function and remain valid when CLI11 runs the callback.
    auto add = std::make_shared<AddArgs>();
    CLI::App* cmdAdd = disc->add_subcommand("add-category", "Add a POI or group category next to a node");
    addAddCategoryOptions(cmdAdd, *add);
    cmdAdd->callback([&ctx, add] {
        const mapdisc::LinkMode mode = placementMode(add->placement);
        // CLI11 only enforces the exclusion between the two options, so the need for one of them
        // is checked here.
        if (add->icon.empty() && add->existingIcon.empty())
            throw CLI::RequiredError("--icon or --existing-icon");
        auto d = loadDisc(ctx, *add);
        DiscNode* node = requireNode(*d, add->node);
        BuildPrompter p(ctx.prompter);
        // Supplies the new category id and the icon names the map already has. When no proposal is
        // possible, the last warning becomes the error.
        auto proposal = mapdisc::proposeNewCategory(*d, node, p);
        if (!proposal)
            throw Error(p.last);
        mapdisc::NewCategoryRequest r = requestOf(*add, proposal->id);
        std::optional<PoiInput> input;
        // A group category has no POI table, so any --poi-file is ignored for it.
        if (!r.group && !add->poiFile.empty())
            readPoiFile(ctx, *add, input, r, p);
        // Runs after the POI file is read, so the form sees the line count and the recorded file
        // name.
        checkForm(*d, r, proposal->iconNames);
        if (!mapdisc::addCategory(*d, node, mode, r, toolsFor(ctx, add->converter), p))
            throw Error(p.last);
        // Prints the new id and the path of the selected node, or "-" when nothing is selected,
        // for example "1234\t-".
        std::cout << r.id << "\t" << (d->selected() ? mapdisc::DiscTree::pathOf(d->selected()) : std::string("-"))
                  << "\n";
    });
}

// disc rebuild
void addDiscRebuild(CLI::App* disc, CliContext& ctx) {
    struct RebuildArgs : DiscOptions {
        std::string poiFile, format, converter;
    };
    auto rebuild = std::make_shared<RebuildArgs>();
    CLI::App* cmdRebuild = disc->add_subcommand("rebuild", "Rebuild a user category's IDX/URL tables from a POI file");
    addDiscOptions(cmdRebuild, *rebuild);
    addNodeOption(cmdRebuild, *rebuild);
    cmdRebuild->add_option("POIFILE", rebuild->poiFile, "POI data file, or - for standard input")
        ->required()
        ->check(existingFileOrStdin());
    addFormatOption(cmdRebuild, rebuild->format);
    addConverterOption(cmdRebuild, rebuild->converter);
    cmdRebuild->callback([&ctx, rebuild] {
        auto d = loadDisc(ctx, *rebuild);
        DiscNode* node = requireNode(*d, rebuild->node);
        // Only categories whose menu rules allow a rebuild are accepted. The error names the
        // node's category id.
        if (!d->menuRules(node).rebuild)
            throw Error(fmt(tr("Category %d has no tables of its own to rebuild."), node->rec.catid));
        StrictPrompter p(ctx.prompter);
        PoiFileReader reader = readerFor(ctx);
        // Kept alive through the rebuild, since a standard-input or reformatted file is read from
        // the copy it holds.
        PoiInput input(rebuild->poiFile, rebuild->format);
        mapdisc::rebuildCategoryTables(*d, node, input.pathByExtension(), toolsFor(ctx, rebuild->converter), reader,
                                       ctx.progress, p);
        ctx.progress.finish();
    });
}

// disc rebuild-all
void addDiscRebuildAll(CLI::App* disc, CliContext& ctx) {
    struct RebuildAllArgs : DiscOptions {
        std::string converter;
    };
    auto all = std::make_shared<RebuildAllArgs>();
    CLI::App* cmdAll = disc->add_subcommand("rebuild-all", "Rebuild every category of the rebuild list");
    addDiscOptions(cmdAll, *all);
    addConverterOption(cmdAll, all->converter);
    cmdAll->callback([&ctx, all] {
        auto d = loadDisc(ctx, *all);
        StrictPrompter p(ctx.prompter);
        auto list = mapdisc::multiRebuildList(*d, ctx.paths, p);
        // A missing rebuild list is an error that names the list file expected for this volume and
        // language.
        if (!list)
            throw Error(fmt(tr("No input file found! [%s]"), mapdisc::rebuildListFileName(d->vol(), d->lang())));
        auto rows = mapdisc::multiRebuildRows(*list);
        PoiFileReader reader = readerFor(ctx);
        NullProgress progress;
        auto printRow = [](const mapdisc::MultiRebuildRow& r) {
            std::cout << r.id << "\t" << oneLine(mapdisc::unquoteListPath(r.path)) << "\t" << r.status << "\n";
        };
        // Row statuses are updated in place as the rebuild proceeds, so they can be reported after
        // an early stop.
        try {
            mapdisc::rebuildRows(*d, rows, toolsFor(ctx, all->converter), reader, progress, p);
        } catch (const Error&) {
            // A row that stops the run: the rows before it were rebuilt all the same.
            for (const auto& r : rows)
                if (!r.status.empty() && r.status != tr("building..."))
                    printRow(r);
            throw;
        }
        // Every row is printed. The command fails unless each status reads "done."; an empty list
        // counts as all done.
        bool allDone = true;
        for (const auto& r : rows) {
            printRow(r);
            allDone = allDone && r.status == tr("done.");
        }
        if (!allDone)
            throw Error(tr("Not every category was rebuilt."));
    });
}

struct IsoArgs : DiscOptions {
    // Required on the command line, so the zero default is never used.
    int volume = 0;
    int volset = 6672;
    std::string defaultLang, output;
    bool log = false;
};

// The default language of the new disc: --default-lang, by number or as the disc
// spells it, or the map's own.
std::string imageDefaultLang(const MapDisc& d, const IsoArgs& iso) {
    // Matches the language number in decimal or as the disc writes it: "--default-lang 3" is
    // accepted when some language has number 3.
    std::string lang = iso.defaultLang.empty() ? d.defaultLang() : iso.defaultLang;
    bool known = false;
    for (const auto& l : d.languages())
        known = known || std::to_string(l.number.value) == lang || l.numberText == lang;
    if (!known)
        throw Error(fmt(tr("The disc has no language number %s."), lang.substr(0, 8)));
    return lang;
}

// Order matters: resolve the language, write the exclude list, run the image tool, then check the
// result.
void buildImage(CliContext& ctx, const MapDisc& d, const IsoArgs& iso) {
    const std::string lang = imageDefaultLang(d, iso);
    mapdisc::BurnDisc bd = burnDiscOf(d);
    StrictPrompter p(ctx.prompter);
    mapdisc::BurnOptions o;
    o.volume = iso.volume;
    o.volset = iso.volset;
    o.defaultLangId = lang;
    o.isoPath = fs::absolute(iso.output).string();
    // The work folder holds the exclude list and working files. It lives until this function
    // returns, after the tool has finished.
    mapdisc::ImageWorkFolder work;
    o.excludeListPath = work.excludeListPath();
    o.workingFolder = work.path();
    // A false result from prepareImage means there is nothing to put on the image.
    if (!mapdisc::prepareImage(bd, o.excludeListPath, p))
        throw Error(tr("Nothing to burn!"));
    mapdisc::TCJDosExecute runner;
    OutputTail tail;
    startGauge(ctx, tr("ISO creating progress:"));
    mapdisc::BurnEvents events;
    // Every line goes into the tail, but it is printed as it arrives only with --log.
    events.log = [&](const std::string& line) {
        if (iso.log)
            std::cout << line << "\n";
        tail.add(line);
    };
    events.isoGauge = [&](int g) { ctx.progress.setPosition(g); };
    mapdisc::BurnResult r = mapdisc::runImageAndBurn(bd, o, runner, events);
    ctx.progress.finish();
    // Only imageBuilt decides success. On failure the kept output lines come before the error
    // text.
    if (!r.imageBuilt) {
        tail.print();
        throw Error(mapdisc::imageFailureText(r));
    }
    std::cout << o.isoPath << "\n" << tr("DONE.") << "\n";
}

// disc iso
void addDiscIso(CLI::App* disc, CliContext& ctx) {
    auto iso = std::make_shared<IsoArgs>();
    CLI::App* cmdIso = disc->add_subcommand("iso", "Build a DVD image of the disc with the overlay's files in place");
    addDiscOptions(cmdIso, *iso);
    cmdIso->add_option("--volume", iso->volume, "New volume number (use one different from the map's)")->required();
    cmdIso->add_option("--volset", iso->volset, "Volume-set number, the original volume id of the map (default 6672)");
    cmdIso->add_option("--default-lang", iso->defaultLang, "Default language number of the new disc (default: the map's)");
    cmdIso->add_option("-o,--output", iso->output, "Image file")->required();
    cmdIso->add_flag("--log", iso->log, "Print mkisofs's output");
    cmdIso->callback([&ctx, iso] { buildImage(ctx, *loadDisc(ctx, *iso), *iso); });
}

// disc burn
void addDiscBurn(CLI::App* disc, CliContext& ctx) {
    struct BurnArgs {
        std::string iso, device;
        bool yes = false;
    };
    auto burn = std::make_shared<BurnArgs>();
    CLI::App* cmdBurn = disc->add_subcommand("burn", "Burn a DVD image with growisofs");
    cmdBurn->add_option("ISO", burn->iso, "Image file")->required()->check(CLI::ExistingFile);
    cmdBurn->add_option("--device", burn->device, "Optical drive, e.g. /dev/sr0")->required();
    cmdBurn->add_flag("--yes,-y", burn->yes, "Confirm that an empty disc is in the drive");
    cmdBurn->callback([&ctx, burn] {
        // Sets assumeYes on the shared prompter before the confirmation below.
        if (burn->yes)
            ctx.prompter.assumeYes = true;
        std::error_code ec;
        // The device must exist as a path. The message cuts the name to forty characters.
        if (!fs::exists(burn->device, ec))
            throw Error(fmt(tr("No optical drive %s."), burn->device.substr(0, 40)));
        // Declining ends the command without an error.
        if (!ctx.prompter.okCancel(fmt(tr("Make sure you have inserted empty DVD disk in dvd drive %s !"), burn->device)))
            return;
        mapdisc::TCJDosExecute runner;
        runner.UnxiCRLF = true;
        runner.setCommand("growisofs", mapdisc::growisofsArguments(burn->device, fs::absolute(burn->iso).string()));
        startGauge(ctx, tr("Burning progress:"));
        OutputTail tail;
        // Lines that carry a progress figure move the gauge. Every line is kept for the failure
        // report.
        runner.OnNewLine = [&](mapdisc::TCJDosExecute&, const std::string& line) {
            if (auto g = mapdisc::burnProgress(line))
                ctx.progress.setPosition(*g);
            tail.add(line);
        };
        uint32_t rc = runner.Execute();
        ctx.progress.finish();
        // A nonzero exit code prints the kept lines and then fails with that code.
        if (rc != 0) {
            tail.print();
            throw Error(fmt(tr("Burning failed (exit code %d)."), static_cast<int>(rc)));
        }
        std::cout << tr("DONE.") << "\n";
    });
}

} // namespace

// Registers the five subcommands in this order. Every callback holds ctx by reference, so ctx must
// outlive parsing and the callbacks.
void addDiscBuildCommands(CLI::App& app, CliContext& ctx) {
    CLI::App* disc = discCommand(app);
    for (auto* add : {addDiscAddCategory, addDiscRebuild, addDiscRebuildAll, addDiscIso, addDiscBurn})
        add(disc, ctx);
}

} // namespace ardelon::cli
