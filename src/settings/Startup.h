#pragma once

#include "settings/Proxy.h"
#include "common/AppPaths.h"
#include "common/TextCodec.h"

#include <array>
#include <string>

namespace ardelon {

class Prompter;
class Settings;

// User-interface language codes by the index the preferences store.
inline constexpr std::array<const char*, 11> kLanguageCodes = {"en", "de", "es", "it", "fr", "pt",
                                                               "pl", "cs", "ru", "nl", "cn"};
// The code for a language index; an index outside 0..10 (a hand-edited file) is English.
std::string languageCode(long long index);

// Selects the translation catalogue of a language index; returns the code.
std::string setLang(const AppPaths& paths, long long index);

// The shared state start-up prepares for the main window (and the command line).
struct StartupState {
    std::string language = "en";
    TProxySetting proxy;
    std::string localDirRoot;               // <program folder>/localsave
    std::array<TextCodec, 6> encodingArray; // by encoding index
    std::string localSaveError;             // empty when the folder exists
};

// Start-up in the order the main window needs it: language, proxy, localsave, the
// encoding table (with the ANSI code page preference). A localsave folder that cannot
// be created, or a language or proxy value that is no number, is reported through the
// prompter; the other steps still run (with the default for a value that was bad).
StartupState startUp(const AppPaths& paths, const Settings& settings, Prompter* prompter,
                     const EnvLookup& env = processEnvironment());

// Creates the folder when missing; returns the system's error text or "".
std::string ensureFolder(const std::string& path);

} // namespace ardelon
