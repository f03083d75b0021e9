/*
 * Holds one map disc opened from its folder and edits its category text. load reads cdrom.toc, the
 * tpd DIC file and INFO25.PSC. selectLanguage, loadLanguage and rebuildTree then read the chosen
 * language's .lsc and build the category tree, so load must run before any other member. Reads
 * look in the overlay below localDirRoot/<disc key>/<tpd>/<UPI> first and fall back to the disc,
 * and every write goes to the overlay. Link, unlink and delete rewrite TPD-GRP member lines in the
 * held text and save it through saveLanguageFile; a reload then rebuilds the tree and resets the
 * selection.
 */
#include "mapdisc/MapDisc.h"

#include "common/Error.h"
#include "common/FileSearch.h"
#include "common/MessageText.h"
#include "common/Prompter.h"
#include "common/TextCodec.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "mapdisc/DiscPaths.h"
#include "mapdisc/IconName.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace ardelon::mapdisc {

namespace {

// The category text as the program holds it: every line ends with CR LF.
std::string normalizedText(const std::string& text) {
    // The reserve leaves room for roughly one added CR LF per 16 bytes. A text without a final
    // line end gets one.
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::string_view line : splitLineViews(text)) {
        out.append(line);
        out += "\r\n";
    }
    return out;
}

std::string readDefinitionFile(const std::string& path) {
    return definitionText(readFileBytes(path));
}

// Regex-quotes a text (a language name) so it matches only itself.
std::string regexQuoted(const std::string& s) {
    std::string out;
    for (char c : s) {
        // Each listed character gets one backslash before it, e.g. "C++" becomes "C\+\+".
        if (std::string_view("\\^$.|?*+()[]{}/").find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}

std::string absolutePath(const std::string& path) {
    std::error_code ec;
    // An empty path stays empty, and on an error the input is returned unchanged. Otherwise dot
    // segments are resolved lexically, e.g. "disc/./a/../b" becomes <cwd>/disc/b.
    fs::path p = path.empty() ? fs::path() : fs::absolute(path, ec);
    return ec || p.empty() ? path : p.lexically_normal().string();
}

void createFolders(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec)
        throw Error(fmt(tr("Cannot create folder \"%s\": %s"), quoteShort(path), ec.message()));
}

} // namespace

// Example for LinkAfter: node 12 in group 7 with id 50 gives group 7, anchor "12 " and insertion
// "12 50 "; LinkBefore gives "50 12 ". For LinkFirstChild the node itself is the group: with first
// child 12 the insertion is "50 12 ", and with no children the anchor is empty and the insertion
// is just "50 ".
InsertionPoint insertionPoint(const DiscNode* node, int id, LinkMode mode) {
    InsertionPoint at;
    if (mode == LinkFirstChild) {
        at.group = node->rec.catid;
        if (node->hasChildren())
            at.anchor = fmt("%d ", node->firstChild()->rec.catid);
        at.insertion = fmt("%d %s", id, at.anchor);
        return at;
    }
    // The top-level categories are the members of group 0.
    at.group = node->parent() ? node->parent()->rec.catid : 0;
    const int s = node->rec.catid;
    at.anchor = fmt("%d ", s);
    at.insertion = mode == LinkAfter ? fmt("%d %d ", s, id) : fmt("%d %d ", id, s);
    return at;
}

std::string insertIntoMemberLine(const std::string& text, const InsertionPoint& at, TagBlanks blanks) {
    const char* tag = blanks == TagBlanks::One ? R"(TPD-GRP\s)" : R"(TPD-GRP\s+)";
    // The (\d+\s)* before the anchor only takes whole ids that end in a blank, so anchor "12 "
    // cannot match the tail of 112. group(1) is everything up to the anchor, and group(3) holds
    // the ids after it.
    const std::string pattern = fmt(R"(^(%s%d\s(\d+\s)*)%s((\d+\s)*)$)", tag, at.group, at.anchor);
    RegexMatcher m;
    // A text with no such member line comes back unchanged.
    if (!m.match(pattern, text))
        return text;
    // The anchor is replaced by the insertion, which repeats the anchor where needed: "12 50 "
    // stands in for "12 ".
    const std::string line = m.group(1) + at.insertion + m.group(3);
    RegexMatcher r;
    return r.replaceAll(pattern, text, line);
}

MapDisc::MapDisc(std::string localDirRoot) : m_localDirRoot(std::move(localDirRoot)) {}

void MapDisc::load(const std::string& discFolder, const LoadOptions& options) {
    // Absolute from here on: the image tool and the converter run in folders of their own,
    // where a path relative to this one names something else.
    std::string d = absolutePath(discFolder);
    // A trailing slash lets the file names below be appended directly.
    if (!d.empty() && d.back() != '/')
        d += '/';
    m_localDirRoot = absolutePath(m_localDirRoot);

    // 1. cdrom.toc
    const std::string toc = findPathNoCase(d + "cdrom.toc");
    // The lookup ignores case. When it finds nothing, the exact name is still tried.
    const CdromToc facts = parseCdromToc(joinCrLf(splitLines(readDefinitionFile(toc.empty() ? d + "cdrom.toc" : toc))));
    if (facts.dbver)
        m_dbver = *facts.dbver;
    m_volume.clear();
    if (facts.volume) {
        // When a Version line is present, it overrides Volume as the disc key m_vol; m_volume and
        // m_version keep each line's own value.
        m_vol = *facts.volume;
        m_volume = m_vol;
        m_ivol = toInteger(m_vol);
    }
    m_version.clear();
    if (facts.version) {
        m_vol = *facts.version;
        m_version = *facts.version;
    }
    m_area = facts.area.value_or(std::string());
    // The key names a folder below localsave: it must stay one plain folder name.
    if (!isPlainName(m_vol))
        throw Error(fmt(tr("Invalid disc key \"%s\" in cdrom.toc (Volume or Version line)."), quoteShort(m_vol)));

    // 2. the language list
    m_languages.clear();
    // Cleared before the steps that can throw, so a failed load keeps no language list from a
    // previous disc.
    m_langIndex = -1;

    // 3. the DIC file and the TPD-UPI folder
    const std::string tpdFolder = findPathNoCase(d + "tpd");
    std::vector<std::string> dics;
    if (!tpdFolder.empty())
        findEntries(tpdFolder, "*.DIC", std::nullopt, EntryKind::Files, dics, false);
    if (dics.empty())
        throw Error(fmt(tr("Cannot open file \"%s\""), quoteShort(d + "tpd/*.DIC")));
    // Only the first DIC file found is read.
    const auto upi = parseTpdUpi(readFileBytes(dics.front()));
    if (!upi)
        throw Error(tr("Missing TPD-UPI tag!"));
    std::vector<std::string> hits;
    // An empty TPD-UPI value finds no folder and ends in the same error below.
    if (!upi->empty())
        findEntries(tpdFolder, *upi, tpdFolder, EntryKind::Folders, hits, false);
    if (hits.empty())
        throw Error(tr("Can't find TPD-UPI folder!"));
    m_tpddir = hits.front();
    m_tpdpath = joinPath(tpdFolder, m_tpddir);
    m_dvdpath = d;

    // 4.-5.
    m_extensionPerLanguage = !existsNoCase(joinPath(m_tpdpath, "LSC_EXTENSION.LSC"));
    // The overlay's folders carry the disc's spelling: "tpd" and "TPD" would be two
    // folders to the image tool, and the overlay's would end up renamed in the image.
    m_fullLocalDir = joinPath(joinPath(joinPath(m_localDirRoot, m_vol), fs::path(tpdFolder).filename().string()), m_tpddir);
    // A write killed part-way leaves its temporary file; it belongs to no edit.
    removeStaleTemporaries(joinPath(m_localDirRoot, m_vol));

    // 6.-7. INFO25.PSC
    const Info25 info = parseInfo25(readFileBytes(readablePath("INFO25.PSC")));
    if (!info.defaultLang)
        throw Error(tr("Missing TPD-DEF(Default language) tag!"));
    m_defaultLang = *info.defaultLang;
    if (info.languages.empty())
        throw Error(tr("Missing TPD-LSC(Languages list) tag!"));
    m_defaultLangIndex = -1;
    m_languages = info.languages;
    // When no language matches the TPD-DEF value, the default index stays -1.
    for (size_t i = 0; i < m_languages.size(); ++i)
        if (m_languages[i].numberText == m_defaultLang) {
            m_defaultLangIndex = static_cast<int>(i);
            break;
        }

    // 8. the language: the stored choice when it names one, else the default.
    int index = options.storedLangIndex;
    // With a bad stored index and no default language found, index stays -1 and selectLanguage
    // throws.
    if (index < 0 || index >= static_cast<int>(m_languages.size()))
        index = m_defaultLangIndex;
    selectLanguage(index);

    // 9. the TABLES folder
    std::vector<std::string> tables;
    findEntries(m_tpdpath, "tables", m_tpdpath, EntryKind::Folders, tables, true);
    if (tables.empty())
        throw Error(tr("Can't find TABLES folder!"));
    m_tablesDir.clear();
    // m_lang is regex-quoted so a language name holding regex signs matches only itself.
    // m_tablesDir stays empty when the match fails.
    if (m_match.match(fmt("^((%s/)?TABLES)$", regexQuoted(m_lang)), joinCrLf(tables)))
        m_tablesDir = m_match.group(1);

    // 10.
    m_firstNewId = options.idxFrom;
    // Set only after every step above has succeeded.
    m_loaded = true;
}

void MapDisc::selectLanguage(int index) {
    // Checked before any state changes, so a bad index keeps the current language.
    if (index < 0 || index >= static_cast<int>(m_languages.size()))
        throw Error(fmt(tr("List index out of bounds (%d)"), index));
    m_langIndex = index;
    m_lang = m_languages[static_cast<size_t>(index)].name;
    loadLanguage(m_lang);
    // The copy buffer is cleared because a copied id belongs to the previous language's text.
    m_copiedId = 0;
    m_copiedIsGroup = false;
}

void MapDisc::loadLanguage(const std::string& language) {
    // The name comes from INFO25.PSC and becomes a folder of the overlay.
    if (!isPlainName(language))
        throw Error(fmt(tr("Invalid language folder name \"%s\"."), quoteShort(language)));
    // The tree is emptied and m_hasLanguage cleared before the read. If reading or parsing then
    // throws, the object shows no language rather than a stale tree.
    m_tree.clear();
    m_selected = nullptr;
    ++m_generation;
    m_hasLanguage = false;

    const std::string rel = language + "/" + language + ".lsc";
    bool local = false;
    const std::string file = readablePath(rel, &local);
    // The caption is only for display and uses a backslash on every platform.
    m_languageCaption = language + "\\" + language + ".lsc" + (local ? " (local)" : "");
    m_text = CategoryText(normalizedText(readDefinitionFile(file)));
    rebuildTree();
}

void MapDisc::rebuildTree() {
    m_tree.clear();
    m_selected = nullptr;
    // Each rebuild starts the image list from the built-in ids, whose file entries stay empty.
    // Icons found for further ids are appended by loadCategoryIcon.
    m_imageIds.assign(std::begin(kBuiltinImageIds), std::end(kBuiltinImageIds));
    m_imageFiles.assign(m_imageIds.size(), std::string());
    m_imageOfId.clear();
    for (size_t i = 0; i < m_imageIds.size(); ++i)
        m_imageOfId.emplace(m_imageIds[i], static_cast<int>(i));
    ++m_generation;
    // Asked once per build rather than for every icon: a disc of 50,000 categories made
    // as many walks of a path that is not there.
    m_overlayMissing = !m_fullLocalDir.empty() && findPathNoCase(m_fullLocalDir).empty();
    // Reset clears m_overlayMissing when the build ends, a throw included, so lookups made outside
    // a build test the overlay again.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_overlayMissing};
    buildCategoryTree(m_text, m_tree, [this](int id) {
        auto it = m_imageOfId.find(id);
        // An id already in the list reuses its index. An id whose icon is not found yields -1 and
        // is not recorded, so it is searched again whenever it is asked for.
        return it != m_imageOfId.end() ? it->second : loadCategoryIcon(id);
    }, tr("[Unlinked items]"));
    // The first node becomes the selection.
    m_selected = m_tree.first();
    m_hasLanguage = true;
}

int MapDisc::loadCategoryIcon(int id) {
    // group(2) is the path from the first slash up to a '+' or the end of the line, e.g. "ICONDSC
    // 120 X/ICONS/FOO.png+1" gives "/ICONS/FOO.png".
    if (!m_text.firstMatch(m_iconMatch, R"(^ICONDSC\s+(\d+)\s+[^/]*(/[^\+]+).*$)", "ICONDSC", id))
        return -1;
    const std::string rel = m_iconMatch.group(2);
    // A path that staysInside refuses counts as no icon.
    if (!staysInside(rel))
        return -1;
    // The overlay is looked at first, unless this build found it missing.
    std::string file = m_overlayMissing ? std::string() : findPathNoCase(joinPath(m_fullLocalDir, rel));
    if (file.empty())
        file = findPathNoCase(joinPath(m_tpdpath, rel));
    if (file.empty())
        return -1;
    // The new index is the list's size before the push, which keeps m_imageIds, m_imageFiles and
    // m_imageOfId in step.
    const int index = static_cast<int>(m_imageIds.size());
    m_imageIds.push_back(id);
    m_imageFiles.push_back(file);
    m_imageOfId.emplace(id, index);
    return index;
}

std::string MapDisc::getIconPath(const std::string& iconame) const {
    // Example: "FOO" is looked up as ICONS/FOO.png, overlay first. An empty result means neither
    // copy exists or staysInside refused the name.
    const std::string rel = "ICONS/" + iconame + ".png";
    if (!staysInside(rel))
        return {};
    std::string p = findPathNoCase(joinPath(m_fullLocalDir, rel));
    if (p.empty())
        p = findPathNoCase(joinPath(m_tpdpath, rel));
    return p;
}

std::string MapDisc::readablePath(const std::string& relative, bool* local) const {
    std::string p = m_fullLocalDir.empty() ? std::string() : findPathNoCase(joinPath(m_fullLocalDir, relative));
    if (local)
        *local = !p.empty();
    if (!p.empty())
        return p;
    p = findPathNoCase(joinPath(m_tpdpath, relative));
    // When neither copy exists, the unchecked disc path is returned, so the caller's read fails on
    // the disc's name.
    return p.empty() ? joinPath(m_tpdpath, relative) : p;
}

std::string MapDisc::overlayFolder(const std::string& relative) const {
    // relative goes through spelledLike against the disc's UPI folder, since the overlay keeps the
    // disc's spelling.
    return joinPath(m_fullLocalDir, spelledLike(m_tpdpath, relative));
}

std::string MapDisc::overlayLanguageFile() const {
    const std::string folder = overlayFolder(m_lang);
    std::string target = findPathNoCase(joinPath(folder, m_lang + ".lsc"));
    // An existing file is used under whatever case it has; a new file is named with .LSC.
    return target.empty() ? joinPath(folder, m_lang + ".LSC") : target;
}

void MapDisc::saveLanguageFile(const std::string& text, bool reload) {
    // Checked first; without a loaded disc, the target path would be built from empty parts.
    if (m_fullLocalDir.empty() || m_lang.empty())
        throw Error(tr("No map disc is loaded."));
    // The whole folder chain is made here: an edit must never stay only in memory.
    createFolders(overlayFolder(m_lang));
    SaveUnix(overlayLanguageFile(), text, true);
    // The held text is replaced even without reload. In that case the tree still shows the
    // previous text until the next load or rebuild.
    m_text = CategoryText(normalizedText(text));
    if (reload)
        loadLanguage(m_lang);
}

std::string MapDisc::extensionFileRelative() const {
    // The per-language file is used when load found no LSC_EXTENSION.LSC in the disc's UPI folder.
    // With language ENG it is ENG/ENG_EXT.LSC; otherwise the one shared file is used.
    return m_extensionPerLanguage ? m_lang + "/" + m_lang + "_EXT.LSC" : std::string("LSC_EXTENSION.LSC");
}

std::string MapDisc::overlayExtensionFile() const {
    const std::string rel = extensionFileRelative();
    const std::string existing = findPathNoCase(joinPath(m_fullLocalDir, rel));
    if (!existing.empty())
        return existing;
    // A missing shared file keeps its relative path below the overlay; a missing per-language file
    // goes into the overlay's language folder.
    return m_extensionPerLanguage ? joinPath(overlayFolder(m_lang), m_lang + "_EXT.LSC") : joinPath(m_fullLocalDir, rel);
}

std::vector<std::string> MapDisc::readExtensionFile(const std::string& path) const {
    // The per-language file is written as UTF-8, so it is read back as UTF-8.
    const TextCodec fallback(m_extensionPerLanguage ? TextEncoding::Utf8 : TextEncoding::Ansi);
    return splitLines(loadText(path, fallback));
}

void MapDisc::writeExtensionFile(const std::string& path, const std::vector<std::string>& lines) const {
    if (m_extensionPerLanguage) {
        // Per-language files get LF line ends only; the shared file gets CR LF through
        // saveLinesCrLf.
        std::string data;
        for (const auto& l : lines)
            data += l + "\n";
        SaveUnix(path, data, true);
    } else {
        saveLinesCrLf(path, lines);
    }
}

CategoryDetail MapDisc::showCategoryDetail(const DiscNode* node) const {
    CategoryDetail d;
    // A null node gives an empty detail.
    if (!node)
        return d;
    const int id = node->rec.catid;
    d.catid = id;
    d.catname = node->rec.catname;
    d.groupcat = node->rec.groupcat;
    RegexMatcher m;

    const std::string iconPattern = fmt(R"(^ICONDSC\s+(%d)\s+[^/]*(/[^\+]+).*$)", id);
    // iconLocal tells whether the overlay holds the icon. iconFile is empty when neither copy
    // exists or the path is refused.
    if (m_text.firstMatch(m, iconPattern, "ICONDSC", id)) {
        const std::string rel = m.group(2);
        if (staysInside(rel)) {
            std::string p = findPathNoCase(joinPath(m_fullLocalDir, rel));
            d.iconLocal = !p.empty();
            if (p.empty())
                p = findPathNoCase(joinPath(m_tpdpath, rel));
            d.iconFile = p;
        }
    }

    // Matches the category's own group line, and member lines that list it after the group id.
    const std::string involved = fmt(R"(^TPD-GRP\s+((%d\s+.+)|(\d+\s+(\d+\s)*%d.*))$)", id, id);
    for (int i : m_text.linesWithTag("TPD-GRP"))
        if (m.match(involved, std::string(m_text.lines()[static_cast<size_t>(i)])))
            d.involvedLines.push_back(m.group(0));

    struct Field {
        const char* tag;
        const char* pattern;
        int group;
        std::string* box;
    };
    // Each field adds exactly one entry to involvedLines, an empty one when its line is missing,
    // so the member lines are followed by seven entries in this fixed order. TPD-CAT has no box,
    // so only its line is kept.
    const Field fields[] = {
        {"TPD-CAT", R"(^TPD-CAT\s+%d\s+(.+)$)", 1, nullptr},
        {"ICONDSC", R"(^ICONDSC\s+(%d)\s+[^/]*(/[^\+]+).*$)", 2, &d.iconPath},
        {"SA", R"(^SA\s+%d\s+(.+)$)", 1, &d.searchAttributes},
        {"IA", R"(^IA\s+%d\s+(.+)$)", 1, &d.listAttributes},
        {"TPD-SEA", R"(^TPD-SEA\s+%d\s+(.+)$)", 1, &d.searchForm},
        {"TPD-SEV", R"(^TPD-SEV\s+%d\s+(.+)$)", 1, &d.url},
        {"TPD-AV", R"(^TPD-AV\s+%d\s+MAX_MAP_SCALE=(.+)$)", 1, &d.mapScale},
    };
    for (const Field& f : fields) {
        if (m_text.firstMatch(m, fmt(f.pattern, id), f.tag, id)) {
            d.involvedLines.push_back(m.group(0));
            if (f.box)
                *f.box = m.group(f.group);
        } else {
            d.involvedLines.emplace_back();
        }
    }
    // Example: the icon path "/ICONS/FOO.png" has 14 characters and gives "S014"; no icon gives
    // "S000".
    d.iconSizeText = fmt("S%.3d", static_cast<int>(utf8Length(d.iconPath)));

    // The pages; a page that cannot be read stops there, as the display would.
    auto page = [&](PageText& p, const char* kind) {
        p = PageText();
        // A group has no pages. Only the caption is set, and the next page is still tried.
        if (node->rec.groupcat) {
            p.caption = kind;
            return true;
        }
        const std::string name = fmt("%s_%d.HTM", kind, id);
        p.caption = m_lang + "\\" + name;
        // Example for id 120 in ENG: the caption is ENG\SF_120.HTM, and the page is read from
        // ENG/SF_120.HTM in the overlay, or else on the disc.
        p.file = readablePath(m_lang + "/" + name, &p.local);
        if (p.local)
            p.caption += "(local)";
        try {
            p.text = readDefinitionFile(p.file);
            p.loaded = true;
        } catch (const Error& e) {
            p.error = e.what();
            return false;
        }
        return true;
    };
    // ST is read only when SF loaded or the category is a group.
    if (page(d.sf, "SF"))
        page(d.st, "ST");
    return d;
}

void MapDisc::saveLanguagePage(const DiscNode* node, PageKind kind, const std::string& text, Prompter& prompter) {
    // Groups have no pages, so nothing is saved for them.
    if (!node || node->rec.groupcat)
        return;
    const std::string folder = overlayFolder(m_lang);
    createFolders(folder);
    const std::string name = fmt("%s_%d.HTM", kind == PageKind::SF ? "SF" : "ST", node->rec.catid);
    std::string target = findPathNoCase(joinPath(folder, name));
    // An existing page keeps its case; a new page gets exactly this name.
    if (target.empty())
        target = joinPath(folder, name);
    SaveUnix(target, text, true);
    prompter.information(tr("Saved."));
    // The reload rebuilds the tree and moves the selection to the first node.
    loadLanguage(m_lang);
}

MenuState MapDisc::menuRules(const DiscNode* node) const {
    MenuState s;
    // Copy is always offered, even when no node is given.
    s.copy = true;
    if (!node)
        return s;
    const int level = node->level();
    const bool group = node->rec.groupcat;
    // At level 0 only link after, link before and copy are offered. First-child actions need a
    // group below level 0, and unlinking needs level 2 or deeper.
    s.addAfter = s.addBefore = level > 0;
    s.addFirstChild = s.linkFirstChild = level > 0 && group;
    s.share = s.link = level > 0;
    s.linkAfter = s.linkBefore = true;
    // Paste needs a copied id, and selectLanguage clears it.
    s.pasteAfter = s.pasteBefore = m_copiedId > 0;
    s.pasteFirstChild = s.addFirstChild && m_copiedId > 0;
    s.rebuild = node->rec.custompoi;
    s.unlink = s.unlinkAll = level > 1;
    // Only custom POI categories and groups without children can be deleted.
    s.del = node->rec.custompoi || (group && !node->hasChildren());
    return s;
}

void MapDisc::copyCategory(const DiscNode* node) {
    if (!node)
        return;
    m_copiedId = node->rec.catid;
    // Only the id and the group flag are kept; paste links that id and does not duplicate the
    // category.
    m_copiedIsGroup = node->rec.groupcat;
}

void MapDisc::paste(DiscNode* node, LinkMode mode, Prompter& prompter) {
    if (!node || m_copiedId <= 0)
        return;
    linkCategory(node, m_copiedId, true, m_copiedIsGroup, mode, prompter);
}

void MapDisc::linkCategory(DiscNode* node, int id, bool reload, bool group, LinkMode mode, Prompter& prompter) {
    if (!node)
        return;
    // Below level 2 only groups may be linked, except as a first child.
    if (!(node->level() >= 2 || group || mode == LinkFirstChild)) {
        prompter.warning(tr("Can't put poi here. Only group category are allowed here!"));
        return;
    }
    const InsertionPoint at = insertionPoint(node, id, mode);
    // A group lists a category once: a second entry shows it twice in the tree.
    if (groupListsMember(m_text, at.group, id)) {
        // The warning is shown only when reload is set.
        if (reload)
            prompter.warning(fmt(tr("Category %d is already a member of that group."), id));
        return;
    }
    // TagBlanks::Any accepts any run of blanks after TPD-GRP. When no line of the group holds the
    // anchor, the unchanged text is saved.
    saveLanguageFile(insertIntoMemberLine(categoryText(), at, TagBlanks::Any), reload);
    // After the reload, the new entry is looked for in its group and selected when found.
    if (reload)
        if (DiscNode* n = m_tree.findNodeInGroup(at.group, id))
            m_selected = n;
}

void MapDisc::unlinkCategory(DiscNode* node, Prompter& prompter) {
    // Top-level categories and the root cannot be unlinked.
    if (!node || node->level() < 2) {
        prompter.warning(tr("Can't unlink POI!"));
        return;
    }
    const int p = node->parent()->rec.catid;
    // Only the parent's line is edited, and only one entry of the id in it. Anchoring on "id "
    // keeps 12 from matching 112.
    const std::string pattern =
        fmt(R"(^(TPD-GRP\s+%d\s(\d+\s)*)%s((\d+\s)*)$)", p, fmt("%d ", node->rec.catid));
    std::string text = categoryText();
    // Without a match, the text is saved unchanged.
    if (m_match.match(pattern, text))
        text = m_replace.replaceFirst(pattern, text, m_match.group(1) + m_match.group(3));
    saveLanguageFile(text, true);
    prompter.information(tr("Unlink POI done."));
}

std::string MapDisc::removeIdFromAllMemberLines(std::string text, int id) {
    const std::string member = fmt("%d ", id);
    const std::string finding = fmt(R"(^(TPD-GRP\s(\d+)\s(\d+\s)*)%s((\d+\s)*)$)", member);
    // Each step takes one entry out of the line it found and searches the edited text
    // again, so a line that lists the id more than once loses every entry.
    while (m_match.match(finding, text)) {
        // Example for id 12: "TPD-GRP 7 12 50 12 " first loses its last 12, because the greedy ids
        // before the anchor run as far as they can, giving "TPD-GRP 7 12 50 ", and then becomes
        // "TPD-GRP 7 50 ". A group line whose members do not include the id is left alone, even
        // when the group id itself is 12.
        const std::string line = m_match.group(1) + m_match.group(4);
        // Only the matched span is replaced, so the rest of the text is kept byte for byte. Each
        // pass shortens the text, so the loop ends.
        text = text.substr(0, m_match.matchStart()) + line + text.substr(m_match.matchEnd());
    }
    return text;
}

void MapDisc::unlinkAllOccurrences(DiscNode* node, Prompter& prompter) {
    if (!node || node->level() < 2) {
        prompter.warning(tr("Can't unlink POI!"));
        return;
    }
    // Every group that lists the id loses it: the parent's line and all others.
    const std::string text = removeIdFromAllMemberLines(categoryText(), node->rec.catid);
    saveLanguageFile(text, true);
    prompter.information(tr("Unlink POIs done."));
}

void MapDisc::deleteDiscCategory(DiscNode* node, Prompter& prompter) {
    if (!node)
        return;
    const int id = node->rec.catid;
    // A node under the node with id -1 is listed in no group, so the member-line step is skipped
    // for it.
    const bool unlinkedOnly = node->parent() && node->parent()->rec.catid == -1;

    // 1. the category's own lines, last to first, and its tables in the overlay
    const std::string patterns[] = {
        fmt("^#.+addition %d$", id),       fmt("^#.+addition #%d$", id),  fmt(R"(^TPD-CAT\s%d\s.*$)", id),
        fmt(R"(^ICONDSC\s%d\s.*$)", id),   fmt(R"(^SA\s%d\s.*$)", id),    fmt(R"(^IA\s%d\s.*$)", id),
        fmt(R"(^TPD-SEA\s%d\s.*$)", id),   fmt(R"(^TPD-AV\s%d\s.*$)", id), fmt(R"(^TPD-GRP\s%d\s.*$)", id),
    };
    // The TPD-SEV line is tested on its own because it names the pair to delete: IDX n and URL
    // n+1.
    const std::string tables = fmt(R"(^TPD-SEV\s%d\s.+/(\d+)\.IDX.*$)", id);
    std::vector<std::string> lines = splitLines(categoryText());
    // The loop walks backwards, so an erase never shifts a line that is still to be tested.
    for (size_t i = lines.size(); i-- > 0;) {
        bool remove = false;
        // Covers the comment lines ending in "addition <id>" or "addition #<id>", and the
        // category's own TPD-CAT, ICONDSC, SA, IA, TPD-SEA, TPD-AV and TPD-GRP lines.
        for (const auto& p : patterns)
            if (m_match.match(p, lines[i])) {
                remove = true;
                break;
            }
        if (!remove && m_match.match(tables, lines[i])) {
            remove = true;
            const long long n = toInteger(m_match.group(1));
            // Only the overlay's copies are removed; the disc's tables stay, and a missing file or
            // a failed removal is ignored. Example: 0057.IDX goes together with 0058.URL.
            const std::string folder = joinPath(joinPath(m_fullLocalDir, m_tablesDir), "0");
            for (const std::string& name : {fmt("%.4lld.URL", n + 1), fmt("%.4lld.IDX", n)}) {
                const std::string f = findPathNoCase(joinPath(folder, name));
                std::error_code ec;
                if (!f.empty())
                    fs::remove(f, ec);
            }
        }
        if (remove)
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    }
    std::string text = joinCrLf(lines);
    // The lines are joined again with CR LF and get a final line end, unless every line was
    // removed.
    if (!lines.empty())
        text += "\r\n";

    // 2. the icon line of the overlay's extension file
    const std::string ext = findPathNoCase(overlayExtensionFile());
    // The extension file is rewritten only when it exists in the overlay and has lines.
    if (!ext.empty()) {
        std::vector<std::string> extLines = readExtensionFile(ext);
        if (!extLines.empty()) {
            const std::string iconLine = fmt(R"(^ICONDSC\s+%d\s.*$)", id);
            std::vector<std::string> kept;
            for (auto& l : extLines)
                if (!m_match.match(iconLine, l))
                    kept.push_back(std::move(l));
            writeExtensionFile(ext, kept);
        }
    }

    // 3. out of every member line, unless no member line lists it
    if (unlinkedOnly) {
        // Both branches reload the text; only the unlinking branch reports it, before the final
        // message.
        saveLanguageFile(text, true);
    } else {
        text = removeIdFromAllMemberLines(text, id);
        saveLanguageFile(text, true);
        prompter.information(tr("Unlink POIs done."));
    }
    prompter.information(tr("Delete POI done."));
}

bool MapDisc::confirmAndUnlink(DiscNode* node, Prompter& prompter) {
    // Declining changes nothing and returns false. True means the action ran, even if it only
    // warned.
    if (!prompter.confirm(tr("Are you sure to unlink selected item?")))
        return false;
    unlinkCategory(node, prompter);
    return true;
}

bool MapDisc::confirmAndUnlinkAll(DiscNode* node, Prompter& prompter) {
    if (!prompter.confirm(tr("Are you sure to unlink all occurences of selected item?")))
        return false;
    unlinkAllOccurrences(node, prompter);
    return true;
}

bool MapDisc::confirmAndDelete(DiscNode* node, Prompter& prompter) {
    if (!prompter.confirm(tr("Are you sure to delete selected item?")))
        return false;
    deleteDiscCategory(node, prompter);
    return true;
}

} // namespace ardelon::mapdisc
