/*
 * Builds the program's visible texts from the version fixed at build time: the version itself, the
 * main window caption and the info notes, with each translatable piece passed through tr before
 * formatting.
 */
#include "app/AppInfo.h"

#include "common/Translator.h"

namespace ardelon {

std::string programVersion() {
    return ARDELON_VERSION;
}

std::string mainWindowCaption(const std::string& version) {
    // Translated first, then formatted, so a translation keeps the placeholder.
    return fmt(tr("Ardelon (for RNS510 & MIB) v%s by Mervik"), version);
}

// Each piece is translated on its own and joined with newlines, so translations hold no line
// breaks; blank lines separate the disclaimer, the supported units and the changes.
std::string infoNotes(const std::string& version) {
    std::string text;
    text += tr("I'm not liable for any loss or damages using this tool.") + "\n\n";
    text += tr("Supported units:") + "\n";
    text += "  - " + tr("RNS510 (map DVD POIs)") + "\n";
    text += "  - " + tr("MIB I and MIB II: VW Discover Pro and Discover Media,") + "\n";
    text += "    " + tr("and their Skoda and Seat equivalents (personal POIs on SD card)") + "\n\n";
    text += tr("Changes:") + "\n";
    // As in the caption, the pattern is translated first and the version filled in after.
    text += fmt(tr("v%s"), version) + "\n";
    text +=
        "  - " + tr("Runs on Linux: settings file, language files and templates beside the program.") + "\n";
    text += "  - " + tr("The 8-bit code page of the \"Default\" encoding is a preference.") + "\n";
    text += "  - " + tr("A command line (ardelon-cli) for scripted updates.") + "\n";
    return text;
}

} // namespace ardelon
