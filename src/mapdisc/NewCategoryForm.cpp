#include "mapdisc/NewCategoryForm.h"

#include "common/IniFile.h"
#include "common/Translator.h"

#include <algorithm>

namespace ardelon::mapdisc {

std::string newCategoryFormRefusal(const NewCategoryForm& form) {
    bool iconChosen = form.iconFromFile ? !trimBlanks(form.iconName).empty() : !form.existingIcon.empty();
    bool poiDataReady = form.groupCategory || (!form.poiFile.empty() && form.poiLines > 0);
    if (!form.idFree || form.name.empty() || !form.pictureLoaded || !iconChosen || !poiDataReady)
        return tr("Fill all required values!");
    if (form.iconFromFile) {
        std::string name = trimBlanks(form.iconName);
        if (std::find(form.existingIconNames.begin(), form.existingIconNames.end(), name) !=
            form.existingIconNames.end())
            return fmt(tr("Icon name '%s' already exist, select another name!"), name);
    }
    return {};
}

} // namespace ardelon::mapdisc
