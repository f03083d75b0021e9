/*
 * Typed reads of the preferences, each falling back to the default that settingDefault returns for
 * the key. integer, boolean and number all use the default's number field, and text uses its text
 * field. codec selects a TextCodec by the stored index and, for the Ansi encoding only, adds the
 * code page from ansiCodePage, which throws Error for a name TextCodec does not know.
 */
#include "settings/Preferences.h"

#include "common/Error.h"
#include "common/Translator.h"

namespace ardelon {

long long Preferences::integer(std::string_view key) const {
    const auto& d = settingDefault(key);
    return m_settings.readInteger(std::string(key), static_cast<long long>(d.number));
}

bool Preferences::boolean(std::string_view key) const {
    const auto& d = settingDefault(key);
    // Any non-zero default number reads as true.
    return m_settings.readBool(std::string(key), d.number != 0);
}

long double Preferences::number(std::string_view key) const {
    const auto& d = settingDefault(key);
    return m_settings.readFloat(std::string(key), d.number);
}

std::string Preferences::text(std::string_view key) const {
    const auto& d = settingDefault(key);
    return m_settings.readString(std::string(key), std::string(d.text));
}

TextCodec Preferences::codec(std::string_view encodingKey) const {
    // The encoding preference stores an index into the codec list, read as an integer.
    TextCodec chosen = TextCodec::fromIndex(static_cast<int>(integer(encodingKey)));
    // Only the "Default" entry needs the code page, so only it can fail on a bad one.
    if (chosen.encoding() == TextEncoding::Ansi)
        return TextCodec(TextEncoding::Ansi, ansiCodePage());
    return chosen;
}

std::string Preferences::ansiCodePage() const {
    std::string name = text(keys::AnsiCodePage);
    if (!TextCodec::isKnownCodePage(name))
        throw Error(fmt(tr("Unknown code page '%s' (setting %s)"), name.substr(0, 60), keys::AnsiCodePage));
    return name;
}

} // namespace ardelon
