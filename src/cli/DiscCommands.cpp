/*
 * Registers the "disc" sub-commands (info, tree, show, link, unlink, delete) under one shared
 * command group and runs them. Each sub-command keeps its parsed options in a shared_ptr captured
 * by its callback, so the options outlive the registering function and are filled by CLI11 before
 * the callback runs. Every callback loads the disc through loadDisc first, then resolves --node
 * through requireNode, and only then reads or changes the disc. Changes are checked against the
 * same menu rules the tree's menu uses, and confirmations go through a StrictPrompter that wraps
 * the context's prompter.
 */
#include "cli/DiscCli.h"

#include "common/Error.h"
#include "common/MessageText.h"
#include "common/Translator.h"
#include "settings/Preferences.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace ardelon::cli {

using mapdisc::DiscNode;
using mapdisc::MapDisc;
using ordered_json = nlohmann::ordered_json;

namespace {

// Names come from the disc; a damaged one must not stop the JSON output.
std::string jsonText(const std::string& s) {
    // dump(-1) gives a compact, quoted and escaped string. The replace handler substitutes invalid
    // UTF-8 instead of throwing, so a damaged name still yields valid JSON.
    return ordered_json(s).dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}
// Uses the same replace handling as jsonText, indented by two, for the whole documents that info
// and show print.
std::string jsonDump(const ordered_json& j) {
    return j.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace);
}

// The tree is streamed with an explicit stack: it may be large and deep.
void writeTree(const MapDisc& disc, bool json) {
    // Holds the sibling list being walked and the index of the next sibling to write. A node's
    // depth is the stack size at the moment it is written.
    struct Frame {
        const std::vector<std::unique_ptr<DiscNode>>* list;
        size_t next;
    };
    std::vector<Frame> stack{{&disc.tree().topLevel(), 0}};
    std::ostream& out = std::cout;
    if (json)
        out << "[";
    // Each node writes its opening brace and "children":[ and then pushes its children's frame.
    // When that frame runs out, the pop closes it with "]}". When the top-level frame pops, the
    // stack is empty and "]\n" closes the outer array. Example: one top-level node without
    // children gives "[{...,\"children\":[]}]\n", and an empty tree gives "[]\n".
    while (!stack.empty()) {
        Frame& f = stack.back();
        // Depth is read before the push, so top-level nodes have depth 1 and get (1-1)*2 = 0
        // spaces, while their children get 2.
        const size_t depth = stack.size();
        if (f.next >= f.list->size()) {
            stack.pop_back();
            if (json)
                out << "]" << (stack.empty() ? "\n" : "}");
            continue;
        }
        const DiscNode* n = (*f.list)[f.next].get();
        if (json) {
            // f.next is the node's index within its own sibling list, so only non-first siblings
            // get a leading comma.
            out << (f.next > 0 ? "," : "") << "{\"id\":" << n->rec.catid << ",\"name\":" << jsonText(n->rec.catname)
                << ",\"group\":" << (n->rec.groupcat ? "true" : "false")
                << ",\"custom_poi\":" << (n->rec.custompoi ? "true" : "false") << ",\"text\":" << jsonText(n->text)
                << ",\"children\":[";
        } else {
            out << std::string((depth - 1) * 2, ' ') << oneLine(n->text) << "\n";
        }
        // The increment must come before push_back, because push_back may reallocate the stack and
        // leave f dangling.
        ++f.next;
        stack.push_back({&n->children(), 0});
    }
}

ordered_json pageJson(const mapdisc::PageText& p) {
    ordered_json j;
    j["caption"] = p.caption;
    j["file"] = p.file;
    j["local"] = p.local;
    // A page that was not loaded gives null rather than an empty string. The "error" key appears
    // only when there is an error.
    j["text"] = p.loaded ? ordered_json(p.text) : ordered_json(nullptr);
    if (!p.error.empty())
        j["error"] = p.error;
    return j;
}

// ordered_json keeps insertion order. printDetail's text mode prints the scalar members in exactly
// this order and skips the array and object members (involved_lines, sf, st).
ordered_json detailJson(const mapdisc::CategoryDetail& d) {
    ordered_json j;
    j["id"] = d.catid;
    j["name"] = d.catname;
    j["group"] = d.groupcat;
    j["icon_file"] = d.iconFile;
    j["icon_local"] = d.iconLocal;
    j["involved_lines"] = d.involvedLines;
    j["icon_path"] = d.iconPath;
    j["icon_size"] = d.iconSizeText;
    j["search_attributes"] = d.searchAttributes;
    j["list_attributes"] = d.listAttributes;
    j["search_form"] = d.searchForm;
    j["url"] = d.url;
    j["max_map_scale"] = d.mapScale;
    j["sf"] = pageJson(d.sf);
    j["st"] = pageJson(d.st);
    return j;
}

} // namespace

// get_subcommand throws OptionNotFound when no "disc" exists yet, so the first call creates the
// group and later calls from other files get the same one. require_subcommand(1) demands exactly
// one sub-command.
CLI::App* discCommand(CLI::App& app) {
    try {
        return app.get_subcommand("disc");
    } catch (const CLI::OptionNotFound&) {
        return app.add_subcommand("disc", "RNS 510 map disc: categories, links, details (changes go to localsave)")
            ->require_subcommand(1);
    }
}

// DIR is required. Empty --localsave or --lang values stand for the defaults that loadDisc
// resolves.
void addDiscOptions(CLI::App* cmd, DiscOptions& o) {
    cmd->add_option("DIR", o.dir, "Map disc folder (a copy of the disc, or the mounted disc)")->required();
    cmd->add_option("--localsave", o.localsave, "Overlay folder (default: localsave beside the program)");
    cmd->add_option("--lang", o.lang, "Language folder name (default: the one the load selects)");
}

void addNodeOption(CLI::App* cmd, DiscOptions& o) {
    cmd->add_option("--node", o.node, "Node path of category ids from the top, e.g. 100/120/121; -1 is unlinked")
        ->required();
}

// The three pairwise exclusions make any two of these flags a parse error. Giving none is caught
// later, by placementMode.
void addPlacementFlags(CLI::App* cmd, Placement& p) {
    auto* optAfter = cmd->add_flag("--after", p.after, "After the node");
    auto* optBefore = cmd->add_flag("--before", p.before, "Before the node");
    auto* optFirst = cmd->add_flag("--first-child", p.firstChild, "As first member of the node's group");
    optAfter->excludes(optBefore)->excludes(optFirst);
    optBefore->excludes(optFirst);
}

// Runs inside the callback, so a missing flag fails as a RequiredError there. At most one flag can
// be set, so the order of the tests does not change the result.
mapdisc::LinkMode placementMode(const Placement& p) {
    if (!p.after && !p.before && !p.firstChild)
        throw CLI::RequiredError("--after, --before or --first-child");
    return p.after ? mapdisc::LinkAfter : p.before ? mapdisc::LinkBefore : mapdisc::LinkFirstChild;
}

std::unique_ptr<MapDisc> loadDisc(CliContext& ctx, const DiscOptions& o) {
    auto disc = std::make_unique<MapDisc>(o.localsave.empty() ? ctx.paths.localSaveDir() : o.localsave);
    mapdisc::LoadOptions lo;
    // The stored language index comes from the settings, -1 when the key is absent.
    lo.storedLangIndex = static_cast<int>(ctx.settings->readInteger("TMForm\\ComboBoxLang_ItemIndex", -1));
    lo.idxFrom = static_cast<int>(Preferences(*ctx.settings).number(keys::StartId));
    disc->load(o.dir, lo);
    // Switching only happens when --lang differs from the language the load chose. The loop does
    // not break, so if two languages share a name, the last one wins.
    if (!o.lang.empty() && o.lang != disc->lang()) {
        int index = -1;
        for (size_t i = 0; i < disc->languages().size(); ++i)
            if (disc->languages()[i].name == o.lang)
                index = static_cast<int>(i);
        if (index < 0)
            throw Error(fmt(tr("The disc has no language \"%s\"."), quoteShort(o.lang)));
        disc->selectLanguage(index);
    }
    return disc;
}

DiscNode* requireNode(const MapDisc& disc, const std::string& path) {
    // findByPath returns null for an unknown path, and this function turns that into an Error
    // quoting the path.
    DiscNode* n = disc.tree().findByPath(path);
    if (!n)
        throw Error(fmt(tr("No node \"%s\" in the category tree."), quoteShort(path)));
    return n;
}

namespace {

void printInfo(const MapDisc& d, bool json) {
    ordered_json langs = ordered_json::array();
    for (const auto& l : d.languages())
        langs.push_back({{"name", l.name}, {"number", l.number.value}});
    // "ver" is "_NEW" when the disc keeps extensions per language, otherwise empty.
    ordered_json j{{"dbver", d.dbver()},         {"vol", d.vol()},
                   {"ivol", d.ivol()},           {"tpddir", d.tpddir()},
                   {"ver", d.extensionPerLanguage() ? "_NEW" : ""},             {"default_lang", d.defaultLang()},
                   {"default_lang_id", d.defaultLangIndex()}, {"languages", langs},
                   {"lang", d.lang()},           {"tables_dir", d.tablesDir()}};
    if (json) {
        std::cout << jsonDump(j) << "\n";
        return;
    }
    // Text mode walks the same ordered object, so the lines follow the JSON order. Strings are
    // printed bare and other values as JSON text. The languages array is replaced by one line of
    // name(number) pairs.
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "languages") {
            std::cout << "languages:";
            for (const auto& l : d.languages())
                std::cout << " " << l.name << "(" << l.number.value << ")";
            std::cout << "\n";
        } else {
            std::cout << it.key() << ": "
                      << (it->is_string() ? it->get<std::string>() : it->dump()) << "\n";
        }
    }
}

// A page that could not be read fails the command, after what could be shown.
void printDetail(const mapdisc::CategoryDetail& detail, bool json) {
    const ordered_json j = detailJson(detail);
    // Throws for the first page, sf before st, that has an error. It is called only after all
    // output, so every field is shown before the command fails.
    auto failOnPage = [&detail] {
        for (const auto* p : {&detail.sf, &detail.st})
            if (!p->error.empty())
                throw Error(fmt(tr("Cannot read page %s: %s"), p->caption, p->error));
    };
    if (json) {
        std::cout << jsonDump(j) << "\n";
        failOnPage();
        return;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it->is_object() || it->is_array())
            continue;
        std::cout << it.key() << ": " << (it->is_string() ? oneLine(it->get<std::string>()) : it->dump()) << "\n";
    }
    std::cout << "involved_lines:\n";
    for (const auto& l : detail.involvedLines)
        std::cout << "  " << oneLine(l) << "\n";
    // A page is listed only if it has a caption and no error; a failing page is reported by
    // failOnPage instead.
    for (const auto* p : {&detail.sf, &detail.st})
        if (!p->caption.empty() && p->error.empty())
            std::cout << p->caption << ": " << p->file << "\n";
    failOnPage();
}

// disc info
void addDiscInfo(CLI::App* disc, CliContext& ctx) {
    // ctx is captured by reference, so the context must outlive the parsed app and its callbacks.
    auto info = std::make_shared<DiscOptions>();
    CLI::App* cmdInfo = disc->add_subcommand("info", "Disc facts: versions, volume, languages, tables folder");
    addDiscOptions(cmdInfo, *info);
    cmdInfo->add_flag("--json", info->json, "One JSON document");
    cmdInfo->callback([&ctx, info] { printInfo(*loadDisc(ctx, *info), info->json); });
}

// disc tree
void addDiscTree(CLI::App* disc, CliContext& ctx) {
    auto tree = std::make_shared<DiscOptions>();
    CLI::App* cmdTree = disc->add_subcommand("tree", "The category tree of a language");
    addDiscOptions(cmdTree, *tree);
    cmdTree->add_flag("--json", tree->json, "One JSON document");
    cmdTree->callback([&ctx, tree] { writeTree(*loadDisc(ctx, *tree), tree->json); });
}

// disc show
void addDiscShow(CLI::App* disc, CliContext& ctx) {
    auto show = std::make_shared<DiscOptions>();
    CLI::App* cmdShow = disc->add_subcommand("show", "Detail of one category: its lines, icon and pages");
    addDiscOptions(cmdShow, *show);
    addNodeOption(cmdShow, *show);
    cmdShow->add_flag("--json", show->json, "One JSON document");
    cmdShow->callback([&ctx, show] {
        auto d = loadDisc(ctx, *show);
        printDetail(d->showCategoryDetail(requireNode(*d, show->node)), show->json);
    });
}

// disc link
void addDiscLink(CLI::App* disc, CliContext& ctx) {
    // LinkArgs derives from DiscOptions, so the same object feeds addDiscOptions, addNodeOption
    // and loadDisc.
    struct LinkArgs : DiscOptions {
        int id = 0;
        Placement placement;
    };
    auto link = std::make_shared<LinkArgs>();
    CLI::App* cmdLink = disc->add_subcommand("link", "Link a category into a group next to a node");
    addDiscOptions(cmdLink, *link);
    addNodeOption(cmdLink, *link);
    cmdLink->add_option("--id", link->id, "Id of the category to link")->required();
    addPlacementFlags(cmdLink, link->placement);
    cmdLink->callback([&ctx, link] {
        // The placement is checked before loading, so a missing flag fails without reading the
        // disc.
        const mapdisc::LinkMode mode = placementMode(link->placement);
        auto d = loadDisc(ctx, *link);
        DiscNode* node = requireNode(*d, link->node);
        const DiscNode* item = d->tree().findNodeById(link->id);
        // Ids of zero or below are refused even when the tree finds a node for them, such as -1,
        // the path of "[Unlinked items]".
        if (!item || link->id <= 0)
            throw Error(fmt(tr("No category with id %d."), link->id));
        // The same items the tree's menu offers for this node.
        const mapdisc::MenuState menu = d->menuRules(node);
        // --first-child is checked against the linkFirstChild rule; --after and --before are
        // checked against the link rule.
        if (mode == mapdisc::LinkFirstChild ? !menu.linkFirstChild : !menu.link)
            throw Error(fmt(tr("A category can't be linked there (%s)."), quoteShort(link->node)));
        StrictPrompter p(ctx.prompter);
        // The item's own group flag is passed on, so a group is linked as a group.
        d->linkCategory(node, link->id, true, item->rec.groupcat, mode, p);
        // After linking, prints the path of the selected node, if there is one.
        if (d->selected())
            std::cout << mapdisc::DiscTree::pathOf(d->selected()) << "\n";
    });
}

// disc unlink
void addDiscUnlink(CLI::App* disc, CliContext& ctx) {
    struct UnlinkArgs : DiscOptions {
        bool all = false;
    };
    auto unlink = std::make_shared<UnlinkArgs>();
    CLI::App* cmdUnlink = disc->add_subcommand("unlink", "Take a category out of its group (or out of every group)");
    addDiscOptions(cmdUnlink, *unlink);
    addNodeOption(cmdUnlink, *unlink);
    cmdUnlink->add_flag("--all", unlink->all, "Out of every member line that lists it");
    cmdUnlink->callback([&ctx, unlink] {
        auto d = loadDisc(ctx, *unlink);
        DiscNode* node = requireNode(*d, unlink->node);
        StrictPrompter p(ctx.prompter);
        // --all removes the category from every member line that lists it; without it, only the
        // group at --node is affected.
        if (unlink->all)
            d->confirmAndUnlinkAll(node, p);
        else
            d->confirmAndUnlink(node, p);
    });
}

// disc delete
void addDiscDelete(CLI::App* disc, CliContext& ctx) {
    auto del = std::make_shared<DiscOptions>();
    CLI::App* cmdDelete =
        disc->add_subcommand("delete", "Delete a user category (or an empty group): its lines, icon line and tables");
    addDiscOptions(cmdDelete, *del);
    addNodeOption(cmdDelete, *del);
    cmdDelete->callback([&ctx, del] {
        auto d = loadDisc(ctx, *del);
        DiscNode* node = requireNode(*d, del->node);
        // The menu's delete rule is checked here so the command refuses exactly the nodes the
        // tree's menu would refuse.
        if (!d->menuRules(node).del)
            throw Error(tr("Only categories with user tables and empty groups can be deleted."));
        StrictPrompter p(ctx.prompter);
        d->confirmAndDelete(node, p);
    });
}

} // namespace

// Registers all six disc sub-commands on the shared group, in the order they appear in help.
void addDiscCommands(CLI::App& app, CliContext& ctx) {
    CLI::App* disc = discCommand(app);
    for (auto* add : {addDiscInfo, addDiscTree, addDiscShow, addDiscLink, addDiscUnlink, addDiscDelete})
        add(disc, ctx);
}

} // namespace ardelon::cli
