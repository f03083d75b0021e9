#include "mapdisc/NewCategoryForm.h"

#include "common/Translator.h"

#include <algorithm>

namespace ardelon::mapdisc {

namespace {
std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}
} // namespace

std::string newCategoryFormRefusal(const NewCategoryForm& form) {
    bool iconChosen = form.iconFromFile ? !trimmed(form.iconName).empty() : !form.existingIcon.empty();
    bool poiDataReady = form.groupCategory || (!form.poiFile.empty() && form.poiLines > 0);
    if (!form.idFree || form.name.empty() || !form.pictureLoaded || !iconChosen || !poiDataReady)
        return tr("Fill all required values!");
    if (form.iconFromFile) {
        std::string name = trimmed(form.iconName);
        if (std::find(form.existingIconNames.begin(), form.existingIconNames.end(), name) !=
            form.existingIconNames.end())
            return fmt(tr("Icon name '%s' already exist, select another name!"), name);
    }
    return {};
}

} // namespace ardelon::mapdisc
