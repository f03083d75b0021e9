#include "settings/Startup.h"

#include "settings/Preferences.h"
#include "common/Error.h"
#include "common/Prompter.h"
#include "common/Settings.h"
#include "common/Translator.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace ardelon {

std::string languageCode(long long index) {
    if (index < 0 || index >= static_cast<long long>(kLanguageCodes.size()))
        return "en";
    return kLanguageCodes[static_cast<size_t>(index)];
}

std::string setLang(const AppPaths& paths, long long index) {
    std::string code = languageCode(index);
    Translator::instance().load(paths.programDir, code);
    return code;
}

std::string ensureFolder(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return {};
    if (::mkdir(path.c_str(), 0755) == 0)
        return {};
    return std::strerror(errno);
}

StartupState startUp(const AppPaths& paths, const Settings& settings, Prompter* prompter,
                     const EnvLookup& env) {
    StartupState state;
    Preferences prefs(settings);
    // A hand-edited value that is no number is reported naming its key; start-up goes on
    // with the default for that step, so the window still opens.
    auto report = [prompter](const std::exception& e) {
        if (prompter)
            prompter->error(e.what());
    };
    long long language = 0;
    try {
        language = prefs.integer(keys::Language);
    } catch (const Error& e) {
        report(e);
    }
    state.language = setLang(paths, language);
    try {
        state.proxy = resolveProxy(settings, env);
    } catch (const Error& e) {
        report(e);
        state.proxy = TProxySetting{};
    }

    state.localDirRoot = paths.localSaveDir();
    state.localSaveError = ensureFolder(state.localDirRoot);
    if (!state.localSaveError.empty() && prompter)
        prompter->error(fmt(tr("Cannot create folder \"%s\": %s"), state.localDirRoot, state.localSaveError));

    std::string ansi = std::string(settingDefault(keys::AnsiCodePage).text);
    try {
        ansi = prefs.ansiCodePage();
    } catch (const Error& e) {
        report(e);
    }
    TextCodec::setDefaultAnsiCodePage(ansi);
    for (int i = 0; i < 6; ++i)
        state.encodingArray[static_cast<size_t>(i)] = TextCodec::fromIndex(i, ansi);
    return state;
}

} // namespace ardelon
