#include "mapdisc/AddCategory.h"

#include "common/Error.h"
#include "common/IniFile.h"
#include "common/MessageText.h"
#include "common/Prompter.h"
#include "common/Regex.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "mapdisc/CategoryTemplates.h"
#include "mapdisc/DiscPaths.h"
#include "mapdisc/NewCategoryForm.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

namespace fs = std::filesystem;

namespace ardelon::mapdisc {

namespace {

void makeFolders(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec)
        throw Error(fmt(tr("Can't create folder %s"), path));
}

// Appends lines to the category text, which the model keeps with CR LF after every line.
void appendLines(std::string& text, const std::string& filled) {
    if (!text.empty() && text.back() != '\n')
        text += "\r\n";
    for (const auto& line : splitLines(filled))
        text += line + "\r\n";
}

// The templates a category needs, all read before anything is written.
struct Templates {
    std::string lines;
    std::string sf, st;
    std::string extension;
};

Templates readTemplates(const MapDisc& disc, const AppPaths& paths, bool group) {
    Templates t;
    t.lines = loadTemplate(paths, group ? kTemplateGroup : kTemplatePoi);
    if (!group) {
        t.sf = loadTemplate(paths, kTemplateSf);
        t.st = loadTemplate(paths, kTemplateSt);
    }
    t.extension = loadTemplate(paths, extensionTemplateName(disc.extensionPerLanguage()));
    return t;
}

// Puts back what an add wrote when the add does not finish (a full disk, a file it may
// not replace): the files as they were, the folders it made gone, the category text
// reloaded. A retry then starts from the same overlay instead of adding to half an add.
class AddUndo {
public:
    explicit AddUndo(MapDisc& disc) : m_disc(disc) {}
    AddUndo(const AddUndo&) = delete;
    AddUndo& operator=(const AddUndo&) = delete;
    ~AddUndo() {
        if (m_done)
            return;
        for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) {
            std::error_code ec;
            try {
                if (it->second)
                    writeFileBytes(it->first, *it->second);
                else
                    fs::remove(it->first, ec);
            } catch (const std::exception&) {
            }
        }
        for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it) {
            std::error_code ec;
            fs::remove(*it, ec); // only when empty
        }
        try {
            m_disc.loadLanguage(m_disc.lang());
        } catch (const std::exception&) {
        }
    }
    // Makes a folder chain, noting each folder it makes.
    void folder(const std::string& path) {
        std::error_code ec;
        std::vector<std::string> missing;
        for (fs::path p(path); !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
            missing.push_back(p.string());
            if (p == p.parent_path())
                break;
        }
        m_folders.insert(m_folders.end(), missing.rbegin(), missing.rend());
        makeFolders(path);
    }
    // Notes a file before its first write: its bytes, or that it was not there. What is
    // there but no file (a folder in the way) is no write of ours and stays as it is.
    void file(const std::string& path) {
        for (const auto& f : m_files)
            if (f.first == path)
                return;
        std::error_code ec;
        const fs::file_status st = fs::status(path, ec);
        if (fs::exists(st) && !fs::is_regular_file(st))
            return;
        std::optional<std::string> old;
        if (fs::is_regular_file(st))
            old = readFileBytes(path);
        m_files.emplace_back(path, std::move(old));
    }
    void done() { m_done = true; }

private:
    MapDisc& m_disc;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_files;
    std::vector<std::string> m_folders;
    bool m_done = false;
};

} // namespace

bool isFreeCategoryId(const MapDisc& disc, int id) {
    // The loaded icons alone miss categories whose icon file is absent; an id taken by
    // any category would merge two categories' lines.
    return indexOfId(disc.imageIds(), id) < 0 && !disc.tree().containsId(id);
}

std::optional<NewCategoryProposal> proposeNewCategory(const MapDisc& disc, const DiscNode* selected,
                                                      Prompter& prompter) {
    if (!selected || selected->level() == 0) {
        prompter.warning(tr("Can't add poi here!"));
        return std::nullopt;
    }
    NewCategoryProposal p;
    p.id = disc.firstNewId();
    while (!isFreeCategoryId(disc, p.id))
        ++p.id;
    std::set<std::string> names;
    RegexMatcher m;
    for (bool ok = m.match(R"(^ICONDSC\s(\d+)\s+[^/]*([^+]*/(.+)\.png).*$)", disc.categoryText()); ok;
         ok = m.matchAgain())
        names.insert(m.group(3));
    p.iconNames.assign(names.begin(), names.end());
    return p;
}

std::string rebuildListPath(const MapDisc& disc, const AppPaths& paths) {
    return paths.userDataDir + rebuildListFileName(disc.vol(), disc.lang());
}

TableFolders tableFolders(const MapDisc& disc) { return {disc.tpdpath(), disc.fullLocalDir(), disc.tablesDir()}; }

void linkAlphabetically(MapDisc& disc, const TTreeNodeA& targets, int id, const std::string& name, bool group,
                        Prompter& prompter) {
    for (DiscNode* t : targets) {
        if (!t)
            continue;
        DiscNode* p = alphaPredecessor(t, name);
        if (t->hasChildren() && p)
            disc.linkCategory(p, id, false, group, LinkAfter, prompter);
        else
            disc.linkCategory(t, id, false, group, LinkFirstChild, prompter);
    }
}

bool addCategory(MapDisc& disc, DiscNode* selected, LinkMode mode, const NewCategoryRequest& request,
                 const AddCategoryTools& tools, Prompter& prompter) {
    if (!selected || selected->level() == 0) {
        prompter.warning(tr("Can't add poi here!"));
        return false;
    }
    if (selected->level() == 1 && !request.group && mode != LinkFirstChild) {
        prompter.warning(tr("Can't add poi here. Only group category is allowed here!"));
        return false;
    }
    // The names reach a tag line, the pages and a file name: the dialog refuses bad ones,
    // and so does every other way in, before anything is written.
    if (std::string r = categoryNameRefusal(request.name); !r.empty())
        throw Error(r);
    if (std::string r = iconNameRefusal(request.iconFromFile ? trimBlanks(request.iconName) : request.existingIcon);
        !r.empty())
        throw Error(r);
    const int id = request.id;
    // Everything that can be missing is looked for before the first write.
    Templates templates = readTemplates(disc, tools.paths, request.group);
    if (!request.group)
        checkConverter(tools.converter);
    const std::string iconFile = request.iconFromFile ? trimBlanks(request.iconFile) : std::string();
    std::error_code ec;
    if (request.iconFromFile && !fs::is_regular_file(iconFile, ec))
        throw Error(fmt(tr("Icon file not found: %s"), iconFile));

    // Where the new id goes, taken now: the tree is rebuilt below.
    const InsertionPoint at = insertionPoint(selected, id, mode);
    const int g = at.group;

    const std::string langDir = disc.overlayFolder(disc.lang());
    AddUndo undo(disc);
    undo.folder(langDir);

    // Icon.
    std::string iconName;
    if (request.iconFromFile) {
        iconName = trimBlanks(request.iconName);
        const std::string rel = "ICONS/" + iconName + ".png";
        if (!existsNoCase(joinPath(disc.fullLocalDir(), rel)) && !existsNoCase(joinPath(disc.tpdpath(), rel))) {
            const std::string icons = disc.overlayFolder("ICONS");
            const std::string target = joinPath(icons, iconName + ".png");
            undo.folder(icons);
            undo.file(target);
            fs::copy_file(iconFile, target, fs::copy_options::skip_existing, ec);
            if (ec)
                throw Error(fmt(tr("Can't copy the icon to %s"), target));
        } else {
            prompter.information(fmt(tr("Icon name %s already exists in map, going to use existing one."), iconName));
        }
    } else {
        iconName = request.existingIcon;
    }

    CategoryValues values;
    values.id = id;
    values.name = request.name;
    values.iconName = iconName;
    values.lang = disc.lang();
    values.maxMapScale = request.maxMapScale;
    values.tablesDir = disc.tablesDir();

    // The table pair: a converter that fails stops here, before the category text changes.
    if (!request.group) {
        TableFolders folders = tableFolders(disc);
        values.idx = highestIdxNumber(folders) + 2;
        undo.folder(folders.overlayTables());
        undo.file(joinPath(folders.overlayTables(), urlFileName(values.idx)));
        undo.file(joinPath(folders.overlayTables(), idxFileName(values.idx)));
        buildIDXURL(folders, tools.converter, values.idx, id, request.dataList);
    }

    // Group line.
    std::string text = insertIntoMemberLine(disc.categoryText(), at, TagBlanks::One);

    // Tag lines and pages.
    if (request.group) {
        appendLines(text, fillTemplate(templates.lines, groupTemplateValues(values)));
    } else {
        appendLines(text, fillTemplate(templates.lines, poiTemplateValues(values)));
        undo.file(joinPath(langDir, fmt("SF_%d.HTM", id)));
        undo.file(joinPath(langDir, fmt("ST_%d.HTM", id)));
        SaveUnix(joinPath(langDir, fmt("SF_%d.HTM", id)), fillTemplate(templates.sf, sfTemplateValues(values)), true);
        SaveUnix(joinPath(langDir, fmt("ST_%d.HTM", id)), fillTemplate(templates.st, stTemplateValues(values)), true);
    }

    // Icon extension line.
    {
        const std::string source = disc.readablePath(disc.extensionFileRelative());
        std::vector<std::string> lines;
        if (fs::is_regular_file(source, ec))
            lines = disc.readExtensionFile(source);
        lines = insertIconLines(lines, splitLines(fillTemplate(templates.extension, extensionTemplateValues(values))),
                                id);
        undo.folder(fs::path(disc.overlayExtensionFile()).parent_path().string());
        undo.file(disc.overlayExtensionFile());
        disc.writeExtensionFile(disc.overlayExtensionFile(), lines);
    }

    undo.file(disc.overlayLanguageFile());
    disc.saveLanguageFile(text, true);

    // Automatic links; they save without rebuilding, so the nodes stay valid meanwhile.
    bool relink = false;
    if (!request.group && request.alphaLink) {
        TTreeNodeA targets;
        if (request.brandLink) {
            for (const auto& top : disc.tree().topLevel()) {
                if (top->rec.catid < 1)
                    break;
                targets.push_back(largestChildGroup(top.get()));
            }
        } else if (DiscNode* top = disc.tree().findTopLevelAncestor(g, id)) {
            targets.push_back(largestChildGroup(top));
        }
        linkAlphabetically(disc, targets, id, request.name, request.group, prompter);
        relink = true;
    }
    if (request.brandLink) {
        DiscNode* j = disc.tree().findNodeById(id);
        if (j && j->parent()) {
            const int index = j->index();
            TTreeNodeA same = disc.tree().findNodesByName(j->parent()->rec.catid, j->parent()->rec.catname);
            for (DiscNode* n : same) {
                if (n->hasChildren()) {
                    if (n->childCount() < index + 1)
                        disc.linkCategory(n->lastChild(), id, false, request.group, LinkAfter, prompter);
                    else
                        disc.linkCategory(n->child(index), id, false, request.group, LinkBefore, prompter);
                } else {
                    disc.linkCategory(n, id, false, request.group, LinkFirstChild, prompter);
                }
            }
            relink = relink || !same.empty();
        }
    }
    if (relink)
        disc.loadLanguage(disc.lang());

    if (!request.group && request.add2PoiList) {
        undo.file(rebuildListPath(disc, tools.paths));
        setRebuildListEntry(rebuildListPath(disc, tools.paths), id, request.poiFile);
    }
    undo.done();

    DiscNode* placed = disc.tree().findNodeInGroup(g, id);
    if (!placed) {
        // The chosen place was not in the group's member line (or the group has none):
        // the category is where an automatic link put it, else under "[Unlinked items]".
        // Say so, rather than leave the person looking at the place they chose.
        placed = disc.tree().findNodeById(id);
        if (placed && placed->parent())
            prompter.warning(fmt(tr("Category %d could not be placed in group %d; it is under \"%s\" (%s)."), id, g,
                                 quoteShort(placed->parent()->rec.catname), DiscTree::pathOf(placed)));
    }
    if (placed)
        disc.setSelected(placed);
    prompter.information(tr("Add POI done."));
    return true;
}

void rebuildCategoryTables(MapDisc& disc, const DiscNode* node, const std::string& poiFile,
                           const AddCategoryTools& tools, PoiFileReader& reader, Progress& progress,
                           Prompter& prompter, const std::function<void()>& showPreview) {
    if (!node)
        return;
    makeFolders(disc.fullLocalDir());
    int n = rebuildIDXURL(disc.categoryText(), tableFolders(disc), tools.converter, node->rec.catid, poiFile, reader,
                          progress, prompter, showPreview);
    if (n < 0) {
        prompter.error(tr("Error"));
        return;
    }
    prompter.information(tr("Rebuild done.") + "\n" + fmt(tr("Files:") + " %.4d.IDX + %.4d.URL", n, n + 1));
}

std::optional<std::string> multiRebuildList(const MapDisc& disc, const AppPaths& paths, Prompter& prompter) {
    std::string path = rebuildListPath(disc, paths);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        prompter.information(fmt(tr("No input file found! [%s]\r\nCreate it or use addPOI with this feature."),
                                 rebuildListFileName(disc.vol(), disc.lang())));
        return std::nullopt;
    }
    return path;
}

void rebuildRows(MapDisc& disc, std::vector<MultiRebuildRow>& rows, const AddCategoryTools& tools,
                 PoiFileReader& reader, Progress& progress, Prompter& prompter,
                 const std::function<void(size_t row)>& onRow) {
    makeFolders(disc.fullLocalDir());
    TableFolders folders = tableFolders(disc);
    runMultipleRebuild(
        rows,
        [&](int id, const std::string& path) {
            return rebuildIDXURL(disc.categoryText(), folders, tools.converter, id, path, reader, progress, prompter);
        },
        onRow);
}

} // namespace ardelon::mapdisc
