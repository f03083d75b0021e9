/*
 * Holds the preferences dialog's rules that need no widgets: encoding defaults taken from the
 * settings defaults, fallbacks applied after restoring, the port box's text in both directions,
 * and a flag that decides whether closing with OK asks for a restart.
 */
#include "app/PreferencesRules.h"

#include "settings/SettingsKeys.h"
#include "common/Translator.h"

namespace ardelon {

int defaultEncodingIndex(std::string_view encodingKey) {
    // The settings default is kept as a number and truncated to the list index here.
    return static_cast<int>(settingDefault(encodingKey).number);
}

int encodingIndexAfterRestore(int shownIndex, int defaultIndex) {
    return shownIndex < 0 ? defaultIndex : shownIndex;
}

double startIdAfterRestore(double value) {
    // For example, 0 becomes 9000 and 9100 stays 9100.
    return value == 0 ? 9000 : value;
}

std::string portText(long long value) {
    if (value <= 0 || value > 65535)
        return {};
    return std::to_string(value);
}

std::optional<int> portValue(const std::string& text) {
    if (text.empty())
        return 0;
    // More than five characters cannot be a port. The limit also keeps the loop below within int:
    // at most 99999.
    if (text.size() > 5)
        return std::nullopt;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // For example, "443" gives 4, then 44, then 443.
        v = v * 10 + (c - '0');
    }
    if (v > 65535)
        return std::nullopt;
    return v;
}

void PreferencesChangeFlag::note(PreferencesEdit edit) {
    // Only note() sets the flag and only clear() resets it, so one relevant edit keeps it set even
    // if the value is later changed back.
    if (edit != PreferencesEdit::Other)
        m_changed = true;
}

std::optional<std::string> PreferencesChangeFlag::closingMessage(bool accepted) const {
    if (accepted && m_changed)
        return tr("Please restart application.");
    return std::nullopt;
}

} // namespace ardelon
