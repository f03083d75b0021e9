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

std::string newCategoryFormRefusal(const NewCategoryForm& form) {
    bool iconChosen = form.iconFromFile ? !trimBlanks(form.iconName).empty() : !form.existingIcon.empty();
    bool poiDataReady = form.groupCategory || (!form.poiFile.empty() && form.poiLines > 0);
    if (!form.idFree || form.name.empty() || !form.pictureLoaded || !iconChosen || !poiDataReady)
        return tr("Fill all required values!");
    if (std::string r = categoryNameRefusal(form.name); !r.empty())
        return r;
    if (std::string r = iconNameRefusal(form.iconFromFile ? trimBlanks(form.iconName) : form.existingIcon);
        !r.empty())
        return r;
    if (form.iconFromFile) {
        std::string name = trimBlanks(form.iconName);
        if (std::find(form.existingIconNames.begin(), form.existingIconNames.end(), name) !=
            form.existingIconNames.end())
            return fmt(tr("Icon name '%s' already exist, select another name!"), name);
    }
    return {};
}

} // namespace ardelon::mapdisc
