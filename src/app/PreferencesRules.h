#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ardelon {

// The preferences dialog's own rules, kept free of widgets so they can be tested
// without a window.

// Designed defaults of the encoding lists, by key (EncAsc 3, EncGpx 3, EncKml 0,
// EncIdxUrl 5).
int defaultEncodingIndex(std::string_view encodingKey);

// After the stored values are restored, a list left without a selection (no stored
// value, or one outside the list: -1) gets its designed entry.
int encodingIndexAfterRestore(int shownIndex, int defaultIndex);

// A start id of 0 is no start id: new map-disc categories then begin at 9000.
double startIdAfterRestore(double value);

// The port edit shows 0 (and anything that is no port) as an empty box.
std::string portText(long long value);
// The value behind the port edit's text: empty is 0; otherwise a port 1..65535, or
// nullopt for text that is no port (the edit accepts digits only, up to 65535).
std::optional<int> portValue(const std::string& text);

// What the person did in the dialog, as far as the restart rule is concerned.
enum class PreferencesEdit {
    ProxySystemClicked, // "Use system settings"
    ProxyServerEdited,
    ProxyPortEdited,
    LanguageClicked,
    Other, // encodings, options, start id: used at their next use, no restart needed
};

// Proxy and language are read once at start-up, so changing them needs a restart; the
// flag remembers whether such a change was made while the dialog was open.
class PreferencesChangeFlag {
public:
    void note(PreferencesEdit edit);
    void clear() { m_changed = false; }
    bool isSet() const { return m_changed; }
    // The message to show when the dialog closes: only after OK with the flag set.
    std::optional<std::string> closingMessage(bool accepted) const;

private:
    bool m_changed = false;
};

// Whether the manual server and port can be edited.
inline bool manualProxyEditable(bool useSystemSettings) {
    return !useSystemSettings;
}

} // namespace ardelon
