#pragma once

#include "common/Regex.h"
#include "mapdisc/DiscTree.h"
#include "mapdisc/TagLines.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ardelon {
class Prompter;
}

namespace ardelon::mapdisc {

// Category ids of the six built-in tree images, in image order.
inline constexpr int kBuiltinImageIds[6] = {20, 22, 23, 39, 40, 24};

struct LoadOptions {
    int storedLangIndex = -1; // the language chosen last time, -1 for none
    int idxFrom = 9000;       // first id offered for a new category
};

enum class PageKind { SF, ST };

// One search-form page of a category as the Detail view shows it.
struct PageText {
    std::string caption; // "SF", or "LANG\SF_ID.HTM" with "(local)" when from the overlay
    std::string text;
    std::string file;    // the file read, "" for a group category
    bool local = false;
    bool loaded = false; // false for a group category, or when the page could not be read
    std::string error;   // why the page could not be read
};

// Everything the Detail, SF and ST tabs show for one node.
struct CategoryDetail {
    int catid = 0;
    std::string catname;
    bool groupcat = false;
    std::string iconFile;  // the icon picture, "" when it exists nowhere
    bool iconLocal = false;
    std::vector<std::string> involvedLines;
    std::string iconPath;  // EditLIcon
    std::string iconSizeText;
    std::string searchAttributes; // EditLSA
    std::string listAttributes;   // EditLIA
    std::string searchForm;       // EditLSEA
    std::string url;              // EditLUrl
    std::string mapScale;         // EditLMapScale
    PageText sf, st;
};

// Which items of the tree's context menu are enabled for a node.
struct MenuState {
    bool addAfter = false, addBefore = false, addFirstChild = false; // "Add POI/group category"
    bool share = false, link = false;                                // the two link submenus
    bool copy = false;
    bool pasteAfter = false, pasteBefore = false, pasteFirstChild = false;
    bool linkAfter = false, linkBefore = false, linkFirstChild = false;
    bool unlink = false, unlinkAll = false, del = false;
    bool rebuild = false; // "Rebuild new IDX/URL"
};

// Link positions relative to a node.
enum LinkMode { LinkAfter = 0, LinkBefore = 1, LinkFirstChild = 2 };

// Where a category id goes in a group's member line ("TPD-GRP g m1 m2 ..."), relative to
// a node of the tree.
struct InsertionPoint {
    int group = 0;         // the group whose member line changes; 0 is the top level
    std::string anchor;    // "S " of the member it goes beside; "" for an empty group
    std::string insertion; // what takes the anchor's place
};
// After (LinkAfter) or before (LinkBefore) the node in its parent's line, or first in the
// node's own line (LinkFirstChild).
InsertionPoint insertionPoint(const DiscNode* node, int id, LinkMode mode);

// How the member line is recognised. Adding a category matches the line only as the disc
// and our templates write it, one blank after the tag; linking (and unlinking) also serve
// lines a person has edited by hand and take any run of blanks there. A line the add does
// not match leaves the new category where an automatic link or "[Unlinked items]" puts
// it, and the add says so.
enum class TagBlanks { One, Any };
// The text with every member line of the insertion point's group that holds its anchor
// edited: the anchor replaced by the insertion. Unchanged when no line matches.
std::string insertIntoMemberLine(const std::string& text, const InsertionPoint& at, TagBlanks blanks);

// Whether "Select item" may close with OK on this node: a category, not a top-level node.
inline bool isLinkSelection(const DiscNode* node) {
    return node && node->level() >= 1;
}

// The map disc being edited: the facts read at load, the category text of the current
// language and its tree. Every change goes to the overlay below localDirRoot; the disc
// folder is only read.
class MapDisc {
public:
    explicit MapDisc(std::string localDirRoot);

    // --- facts read at load ---
    const std::string& dvdpath() const { return m_dvdpath; } // the disc folder, ending with "/"
    const std::string& dbver() const { return m_dbver; }
    // Names the overlay folder: the Version, else the Volume number.
    const std::string& vol() const { return m_vol; }
    int ivol() const { return m_ivol; }
    const std::string& tpddir() const { return m_tpddir; }   // the TPD-UPI folder name as spelled on disc
    const std::string& tpdpath() const { return m_tpdpath; } // dvdpath + "tpd/" + tpddir
    // Whether the icon extension lines live in one file per language (LANG/LANG_EXT.LSC,
    // UTF-8), as on discs without LSC_EXTENSION.LSC, rather than in that one ANSI file.
    bool extensionPerLanguage() const { return m_extensionPerLanguage; }
    const std::string& localDirRoot() const { return m_localDirRoot; }
    // localDirRoot/vol/tpd/tpddir, "tpd" spelled as on disc.
    const std::string& fullLocalDir() const { return m_fullLocalDir; }
    const std::string& defaultLang() const { return m_defaultLang; }
    int defaultLangIndex() const { return m_defaultLangIndex; } // -1 when no language has the default's number
    const std::vector<LanguageEntry>& languages() const { return m_languages; }
    int langIndex() const { return m_langIndex; }
    const std::string& lang() const { return m_lang; }
    // "TABLES" or "LANG/TABLES", relative to tpdpath; "" when neither.
    const std::string& tablesDir() const { return m_tablesDir; }
    int firstNewId() const { return m_firstNewId; } // the first id offered for a new category
    // The category id of each tree image, by image index.
    const TIntArray& imageIds() const { return m_imageIds; }
    // The shown Volume number, Area and Version lines of cdrom.toc ("" when absent).
    const std::string& volume() const { return m_volume; }
    const std::string& area() const { return m_area; }
    const std::string& version() const { return m_version; }

    // --- the copy buffer of "Copy selected" and the three "Paste" items ---
    int copiedId() const { return m_copiedId; } // 0 when empty
    bool copiedIsGroup() const { return m_copiedIsGroup; }

    bool isLoaded() const { return m_loaded; }
    bool hasLanguage() const { return m_hasLanguage; }

    // --- loading ---
    // Reads cdrom.toc, the DIC file and INFO25.PSC, selects the language and builds its
    // tree. A failed step raises Error and leaves what was set so far.
    void load(const std::string& discFolder, const LoadOptions& options = {});
    // Selects language `index` of the list, builds its tree and empties the copy buffer.
    void selectLanguage(int index);
    void loadLanguage(const std::string& language);
    // Appends the category's ICONDSC icon to the tree images; its index, or -1.
    int loadCategoryIcon(int id);

    // --- the category text and its tree ---
    const std::string& categoryText() const { return m_text.text(); }
    const CategoryText& categoryIndex() const { return m_text; }
    // "LANG\LANG.lsc", with " (local)" when the overlay's file was read.
    const std::string& languageCaption() const { return m_languageCaption; }
    const DiscTree& tree() const { return m_tree; }
    // The picture file of each tree image ("" for the built-in images), by image index.
    const std::vector<std::string>& imageFiles() const { return m_imageFiles; }
    // Counts tree rebuilds, so a view knows when to show the tree anew.
    uint64_t treeGeneration() const { return m_generation; }
    // The node to select: the first after a rebuild, the linked node after a link.
    DiscNode* selected() const { return m_selected; }
    void setSelected(DiscNode* node) { m_selected = node; }

    // --- files ---
    std::string getIconPath(const std::string& iconame) const;
    // The overlay's file of a path relative to tpdpath when it exists, else the disc's
    // (case ignored); the disc-side path when neither exists.
    std::string readablePath(const std::string& relative, bool* local = nullptr) const;
    // The overlay folder of a folder path relative to tpdpath, every part the disc has
    // spelled as the disc spells it (the path whether or not it exists).
    std::string overlayFolder(const std::string& relative) const;
    // The overlay's language file of the current language (the path whether or not it exists).
    std::string overlayLanguageFile() const;
    // Saves the category text to the overlay (creating its folders) and keeps it as the
    // current text; with reload the tree is rebuilt.
    void saveLanguageFile(const std::string& text, bool reload);
    // The icon extension file relative to tpdpath: LANG/LANG_EXT.LSC on a disc without
    // LSC_EXTENSION.LSC, else that file.
    std::string extensionFileRelative() const;
    // The icon extension file in the overlay (the path whether or not it exists).
    std::string overlayExtensionFile() const;
    // Reads an extension file (byte-order mark, else UTF-8 for the per-language file or
    // the ANSI code page for LSC_EXTENSION.LSC) and writes one in its own form.
    std::vector<std::string> readExtensionFile(const std::string& path) const;
    void writeExtensionFile(const std::string& path, const std::vector<std::string>& lines) const;

    // --- detail and pages ---
    CategoryDetail showCategoryDetail(const DiscNode* node) const;
    // Writes a page of a POI category to the overlay, says "Saved." and rebuilds the tree.
    void saveLanguagePage(const DiscNode* node, PageKind page, const std::string& text, Prompter& prompter);

    // --- the tree's menu and its commands ---
    MenuState menuRules(const DiscNode* node) const;
    // Puts the node's category into the copy buffer.
    void copyCategory(const DiscNode* node);
    // Links the copied item relative to node (the three "Paste" items).
    void paste(DiscNode* node, LinkMode mode, Prompter& prompter);
    void linkCategory(DiscNode* node, int id, bool reload, bool group, LinkMode mode, Prompter& prompter);
    void unlinkCategory(DiscNode* node, Prompter& prompter);
    void unlinkAllOccurrences(DiscNode* node, Prompter& prompter);
    void deleteDiscCategory(DiscNode* node, Prompter& prompter);
    // A Yes/No question, then the operation. False when declined.
    bool confirmAndUnlink(DiscNode* node, Prompter& prompter);
    bool confirmAndUnlinkAll(DiscNode* node, Prompter& prompter);
    bool confirmAndDelete(DiscNode* node, Prompter& prompter);

private:
    void rebuildTree();
    std::string removeIdFromAllMemberLines(std::string text, int id);

    std::string m_dvdpath;
    std::string m_dbver;
    std::string m_vol;
    int m_ivol = 0;
    std::string m_tpddir;
    std::string m_tpdpath;
    bool m_extensionPerLanguage = false;
    std::string m_localDirRoot;
    std::string m_fullLocalDir;
    std::string m_defaultLang;
    int m_defaultLangIndex = -1;
    std::vector<LanguageEntry> m_languages;
    int m_langIndex = -1;
    std::string m_lang;
    std::string m_tablesDir;
    int m_firstNewId = 9000;
    TIntArray m_imageIds;
    int m_copiedId = 0;
    bool m_copiedIsGroup = false;
    std::string m_volume, m_area, m_version;

    // Matchers kept across calls, so their compiled patterns are reused; the icon lookup
    // has its own, because it runs while the tree is built.
    RegexMatcher m_match, m_replace, m_iconMatch;

    bool m_loaded = false;
    bool m_hasLanguage = false;
    CategoryText m_text;
    std::string m_languageCaption;
    DiscTree m_tree;
    std::vector<std::string> m_imageFiles;
    std::unordered_map<int, int> m_imageOfId;
    bool m_overlayMissing = false; // during a tree build: the overlay folder is not there
    DiscNode* m_selected = nullptr;
    uint64_t m_generation = 0;
};

} // namespace ardelon::mapdisc
