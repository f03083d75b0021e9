/*
 * Checks what the "New POI category" dialog holds before it may close with OK.
 * newCategoryFormRefusal runs the checks in a fixed order and returns the first translated reason
 * it finds, or "" when all pass. The order is: any missing field (missingNewCategoryFields, whose
 * entries newCategoryFieldCaption can name), then the category name, then the icon name, then
 * whether a new icon's name is already taken.
 */
#include "mapdisc/NewCategoryForm.h"

#include "common/IniFile.h"
#include "common/MessageText.h"
#include "common/Translator.h"
#include "mapdisc/IconName.h"

#include <algorithm>

namespace ardelon::mapdisc {

std::string categoryNameRefusal(const std::string& name) {
    if (hasControlCharacter(name))
        return tr("A category name cannot contain a line break or another control character.");
    return {};
}

std::string iconNameRefusal(const std::string& iconName) {
    if (!isPlainIconName(iconName))
        return fmt(tr("Icon name '%s' is not a plain file name (no /, \\, \"..\", leading dot or control "
                      "character)."),
                   quoteShort(iconName));
    return {};
}

std::vector<NewCategoryField> missingNewCategoryFields(const NewCategoryForm& form) {
    std::vector<NewCategoryField> missing;
    if (!form.idFree)
        missing.push_back(NewCategoryField::Id);
    if (form.name.empty())
        missing.push_back(NewCategoryField::Name);
    if (!form.pictureLoaded)
        missing.push_back(NewCategoryField::IconPicture);
    // The typed icon name is trimmed first, so a name made only of blanks counts as missing.
    if (form.iconFromFile && trimBlanks(form.iconName).empty())
        missing.push_back(NewCategoryField::IconName);
    if (!form.iconFromFile && form.existingIcon.empty())
        missing.push_back(NewCategoryField::ExistingIcon);
    // A group category needs no POI data; a POI category needs a file that gave at least one ASC
    // line, so a chosen file with poiLines 0 still counts as missing.
    if (!form.groupCategory && (form.poiFile.empty() || form.poiLines == 0))
        missing.push_back(NewCategoryField::PoiData);
    return missing;
}

std::string newCategoryFieldCaption(NewCategoryField field) {
    switch (field) {
    case NewCategoryField::Id:
        return tr("a free ID");
    case NewCategoryField::Name:
        return tr("Name");
    case NewCategoryField::IconPicture:
        return tr("icon picture");
    case NewCategoryField::IconName:
        return tr("icon name");
    case NewCategoryField::ExistingIcon:
        return tr("existing icon");
    case NewCategoryField::PoiData:
        return tr("POI data file");
    }
    // Reached only for a value outside the enum; the caption is then "".
    return {};
}

std::string newCategoryFormRefusal(const NewCategoryForm& form) {
    if (!missingNewCategoryFields(form).empty())
        return tr("Fill all required values!");
    if (std::string r = categoryNameRefusal(form.name); !r.empty())
        return r;
    // Checks the name that will be used: the trimmed typed name with "New from file", the selected
    // existing icon otherwise.
    if (std::string r = iconNameRefusal(form.iconFromFile ? trimBlanks(form.iconName) : form.existingIcon);
        !r.empty())
        return r;
    // A selected existing icon is expected to be in existingIconNames, so only a new name is
    // checked for clashes.
    if (form.iconFromFile) {
        std::string name = trimBlanks(form.iconName);
        // Exact, case-sensitive comparison against the trimmed name.
        if (std::find(form.existingIconNames.begin(), form.existingIconNames.end(), name) !=
            form.existingIconNames.end())
            return fmt(tr("Icon name '%s' already exist, select another name!"), name);
    }
    return {};
}

} // namespace ardelon::mapdisc
