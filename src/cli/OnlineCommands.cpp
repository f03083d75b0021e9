/*
 * Registers "online list", "online get" and "version check". list and get build a
 * LoadedCatalogues, which reads the online settings and proxy, creates an HTTP client and a
 * catalogue, and loads the catalogues while counting skipped ones. list prints the catalogue tree
 * as indented text or streamed JSON. get resolves a slash-joined path to a downloadable entry,
 * downloads it, and prints either the written file's path or its bytes. version check uses its own
 * HTTP client built from the version-check settings. Failures become Error exceptions, raised
 * after whatever output could be produced.
 */
#include "cli/CliContext.h"
#include "common/MessageText.h"

#include "common/Error.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "online/OnlineCatalogue.h"
#include "online/VersionCheck.h"
#include "settings/Preferences.h"
#include "settings/Proxy.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace ardelon::cli {

namespace {

using ordered_json = nlohmann::ordered_json;

OnlineSettings onlineSettings(const CliContext& ctx) {
    // The proxy is resolved from the settings together with the process environment.
    return OnlineSettings::fromSettings(*ctx.settings, resolveProxy(*ctx.settings, processEnvironment()));
}

// Writes one compact JSON string; invalid UTF-8 is replaced rather than throwing.
void writeJsonText(std::string_view text) {
    std::cout << ordered_json(std::string(text)).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Writes a node as dump(2) would write it, member by member: a catalogue of many
// thousand entries is not built a second time as a JSON document to be printed.
void writeNodeJson(const CatalogueNode& node, size_t indent) {
    // Members sit two spaces deeper than the node's brace. Each child is prefixed by inner plus
    // two spaces and recursed with indent+4. Example: a root at indent 2 has members at 4 spaces,
    // and its child's brace at 6 with members at 8.
    const std::string inner(indent + 2, ' ');
    // A node without data writes empty strings and "compressed": false.
    const TNodeData data = node.data ? *node.data : TNodeData{};
    std::cout << "{\n";
    const std::pair<const char*, std::string_view> texts[] = {
        {"text", node.text}, {"url", data.url}, {"hint", data.hint}, {"download", data.download}};
    for (const auto& [key, value] : texts) {
        std::cout << inner << '"' << key << "\": ";
        writeJsonText(value);
        std::cout << ",\n";
    }
    std::cout << inner << "\"compressed\": " << (data.isCompressed ? "true" : "false") << ",\n";
    std::cout << inner << "\"children\": ";
    // An empty children list is written as [] on the same line, as dump(2) does.
    if (node.children.empty()) {
        std::cout << "[]";
    } else {
        std::cout << "[\n";
        for (size_t i = 0; i < node.children.size(); ++i) {
            std::cout << inner << "  ";
            writeNodeJson(node.children[i], indent + 4);
            std::cout << (i + 1 < node.children.size() ? ",\n" : "\n");
        }
        std::cout << inner << "]";
    }
    std::cout << "\n" << std::string(indent, ' ') << "}";
}

void printTree(const CatalogueNode& node, int depth) {
    std::cout << std::string(static_cast<size_t>(depth) * 2, ' ') << oneLine(node.text);
    // Downloadable entries show their download name. Otherwise only a root (depth 0) shows its
    // hint.
    if (isDownloadable(node))
        std::cout << "  -> " << oneLine(std::string(node.data->download));
    else if (depth == 0 && node.data && !node.data->hint.empty())
        std::cout << "  (" << oneLine(std::string(node.data->hint)) << ")";
    std::cout << "\n";
    for (const CatalogueNode& child : node.children)
        printTree(child, depth + 1);
}

// The catalogues of the settings, loaded; `problems` counts those skipped with a message.
struct LoadedCatalogues {
    // Members are initialised in declaration order: settings, then http from settings.http, then
    // catalogue from http. Reordering the declarations would hand uninitialised members to the
    // constructors.
    explicit LoadedCatalogues(CliContext& ctx)
        : settings(onlineSettings(ctx)), http(settings.http),
          catalogue(http, settings.catalogueBaseUrl, onlineTempFolder(), settings.ansiCodePage) {
        CountingPrompter prompter(ctx.prompter);
        catalogue.loadCatalogue(ctx.progress, prompter);
        // Each refusal counted by the CountingPrompter is a catalogue skipped with a message.
        problems = prompter.refusals;
    }
    const OnlineSettings settings;
    HttpClient http;
    OnlineCatalogue catalogue;
    int problems = 0;
};

void runList(CliContext& ctx, bool json) {
    LoadedCatalogues loaded(ctx);
    OnlineCatalogue& catalogue = loaded.catalogue;
    if (json) {
        const std::vector<CatalogueNode>& roots = catalogue.roots();
        // An empty list prints "[]". Otherwise the last root is followed by "\n]", and a final
        // newline ends the output in both cases.
        if (roots.empty())
            std::cout << "[]";
        else
            std::cout << "[\n";
        for (size_t i = 0; i < roots.size(); ++i) {
            std::cout << "  ";
            writeNodeJson(roots[i], 2);
            std::cout << (i + 1 < roots.size() ? ",\n" : "\n]");
        }
        std::cout << "\n";
    } else {
        for (const CatalogueNode& root : catalogue.roots())
            printTree(root, 0);
    }
    // The tree is printed first; a skipped catalogue then makes the command fail.
    if (loaded.problems > 0)
        throw Error(tr("Not every catalogue could be read."));
}

void runGet(CliContext& ctx, const std::string& path, const std::string& folder) {
    LoadedCatalogues loaded(ctx);
    OnlineCatalogue& catalogue = loaded.catalogue;
    const CatalogueNode* root = nullptr;
    // root receives the catalogue root above the node. The download address is derived from it,
    // and the compressed flag is read from it.
    const CatalogueNode* node = findNodeByPath(catalogue.roots(), path, &root);
    const std::string shown = quoteShort(path, 120);
    if (!node)
        throw Error(fmt(tr("No catalogue entry \"%s\"."), shown));
    if (!isDownloadable(*node))
        throw Error(fmt(tr("\"%s\" is not a file that can be downloaded."), shown));
    // An empty folder argument means the temporary folder, which is also used for standard output.
    // A false result is reported as an archive without a .gpx file.
    if (!catalogue.downloadPoiFile(downloadAddress(*root, *node), root->data->isCompressed, ctx.progress,
                                   isStdio(folder) ? std::string() : folder))
        throw Error(tr("The archive holds no .gpx file."));
    ctx.progress.finish();
    if (isStdio(folder)) {
        // Into a pipe: the file goes through the temporary folder, which keeps it cached.
        std::cout << readFileBytes(catalogue.getPoiFileName());
        return;
    }
    std::cout << catalogue.getPoiFileName() << "\n";
}

void runVersionCheck(CliContext& ctx) {
    const OnlineSettings settings = onlineSettings(ctx);
    HttpClient http(settings.versionCheckHttp());
    const VersionCheckResult result =
        checkForNewVersion(http, settings.versionCheckUrl, ARDELON_VERSION, settings.downloadPageUrl);
    // Only NoAnswer is an error, reported with the HTTP status; every other state prints the
    // result's message.
    if (result.state == VersionCheckResult::State::NoAnswer)
        throw Error(tr("Response error:") + " HTTP[" + std::to_string(result.status) + "] ");
    std::cout << result.message << "\n";
}

// online list
void addOnlineList(CLI::App* online, CliContext& ctx) {
    auto json = std::make_shared<bool>(false);
    CLI::App* list = online->add_subcommand(
        "list",
        "Print the catalogue tree of both online catalogues.\n"
        "The catalogues come from CatalogueBaseUrl of the settings file and are cached in the\n"
        "temporary folder ($TMPDIR, else /tmp, in a folder ardelon-<uid>); a cached copy is\n"
        "kept until the server's check.php says it is outdated. --json prints a JSON array of\n"
        "the roots, each {\"text\", \"url\", \"hint\", \"download\", \"compressed\", \"children\"}\n"
        "(url relative to the root's, compressed set on roots whose downloads are zip files).");
    list->add_flag("--json", *json, "Print JSON for scripts");
    list->callback([&ctx, json] { runList(ctx, *json); });
}

// online get
void addOnlineGet(CLI::App* online, CliContext& ctx) {
    struct GetOptions {
        std::string path, folder;
    };
    auto get = std::make_shared<GetOptions>();
    CLI::App* getCmd = online->add_subcommand(
        "get",
        "Download one POI file of the catalogues and print the path of the file written.\n"
        "PATH is the node texts from the catalogue down to the file, joined by \"/\"\n"
        "(as `online list` shows them). A zip download is unpacked: its first .gpx entry is\n"
        "written. The file goes into the temporary folder unless -o names a folder; with\n"
        "-o - its content goes to standard output instead.");
    getCmd->add_option("PATH", get->path, "Catalogue/group/.../file")->required();
    getCmd
        ->add_option("-o,--output", get->folder,
                     "Folder for the downloaded file, or - for standard output (default: the temporary folder)")
        ->check(CLI::Validator(
            [](std::string& s) { return isStdio(s) ? std::string() : CLI::ExistingDirectory(s); }, "DIR"));
    getCmd->callback([&ctx, get] { runGet(ctx, get->path, get->folder); });
}

// version check
void addVersionCommands(CLI::App& app, CliContext& ctx) {
    CLI::App* version = app.add_subcommand("version", "The program's version");
    version->require_subcommand(1);
    CLI::App* check = version->add_subcommand(
        "check", "Ask the version server (VersionCheckUrl of the settings file) whether a newer version exists");
    check->callback([&ctx] { runVersionCheck(ctx); });
}

} // namespace

void addOnlineCommands(CLI::App& app, CliContext& ctx) {
    CLI::App* online = app.add_subcommand("online", "The online POI catalogues");
    online->require_subcommand(1);
    addOnlineList(online, ctx);
    addOnlineGet(online, ctx);
    // The "version" group is registered alongside the online commands.
    addVersionCommands(app, ctx);
}

} // namespace ardelon::cli
