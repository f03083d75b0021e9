#pragma once

#include <string>
#include <vector>

namespace ardelon::mapdisc {

// What the "New POI category" dialog holds when the person presses OK.
struct NewCategoryForm {
    bool idFree = true;         // no loaded icon uses the id
    std::string name;
    bool groupCategory = false;
    bool iconFromFile = true;   // "New from file"; false: "Existing"
    std::string iconName;       // with "New from file"
    std::string existingIcon;   // the selected existing icon
    bool pictureLoaded = false;
    std::string poiFile;
    size_t poiLines = 0;        // ASC lines read from the POI file
    std::vector<std::string> existingIconNames;
};

// Why a category name is refused (translated), or "" when it is accepted. The name goes
// into one tag line of the language file and into the category's pages, so it is one
// line: a line break would start a tag line of its own.
std::string categoryNameRefusal(const std::string& name);
// Why an icon name is refused (translated), or "" when it is a plain file name.
std::string iconNameRefusal(const std::string& iconName);
// The values "Fill all required values!" stands for, in the dialog's order.
enum class NewCategoryField { Id, Name, IconPicture, IconName, ExistingIcon, PoiData };
std::vector<NewCategoryField> missingNewCategoryFields(const NewCategoryForm& form);
// A field's caption as the dialog shows it (translated).
std::string newCategoryFieldCaption(NewCategoryField field);

// The reason the dialog may not close with OK (translated), or "" when it may.
std::string newCategoryFormRefusal(const NewCategoryForm& form);

} // namespace ardelon::mapdisc
