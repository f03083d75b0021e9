#include "app/PreferencesRules.h"
#include "TestDir.h"
#include "app/AppInfo.h"
#include "settings/Preferences.h"
#include "settings/Startup.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "common/Translator.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace ardelon;

TEST(PreferencesRules, AfterRestoreFixes) {
    struct Case {
        const char* key;
        int expectedDefault;
    };
    for (Case c :
         {Case{keys::EncAsc, 3}, Case{keys::EncGpx, 3}, Case{keys::EncKml, 0}, Case{keys::EncIdxUrl, 5}}) {
        SCOPED_TRACE(c.key);
        int def = defaultEncodingIndex(c.key);
        EXPECT_EQ(def, c.expectedDefault);
        EXPECT_EQ(encodingIndexAfterRestore(-1, def), c.expectedDefault); // no selection
        EXPECT_EQ(encodingIndexAfterRestore(0, def), 0);                  // a stored choice stays
        EXPECT_EQ(encodingIndexAfterRestore(4, def), 4);
    }
    EXPECT_EQ(startIdAfterRestore(0), 9000);
    EXPECT_EQ(startIdAfterRestore(1), 1);
    EXPECT_EQ(startIdAfterRestore(12345), 12345);
}

TEST(PreferencesRules, PortEdit) {
    struct Case {
        long long value;
        const char* text;
    };
    for (Case c : {Case{0, ""}, Case{8080, "8080"}, Case{65535, "65535"}, Case{65536, ""}, Case{-1, ""}})
        EXPECT_EQ(portText(c.value), c.text) << c.value;
    EXPECT_EQ(portValue(""), 0);
    EXPECT_EQ(portValue("3128"), 3128);
    EXPECT_EQ(portValue("65535"), 65535);
    for (const char* bad : {"65536", "99999", "123456", "80a", "-1", " 80"})
        EXPECT_FALSE(portValue(bad).has_value()) << bad;
}

TEST(PreferencesRules, RestartMessageOnlyForProxyAndLanguageAfterOk) {
    struct Case {
        std::vector<PreferencesEdit> edits;
        bool accepted;
        bool message;
    };
    using E = PreferencesEdit;
    for (const Case& c :
         {Case{{}, true, false}, Case{{E::Other, E::Other}, true, false},
          Case{{E::LanguageClicked}, true, true}, Case{{E::ProxySystemClicked}, true, true},
          Case{{E::ProxyServerEdited}, true, true}, Case{{E::Other, E::ProxyPortEdited}, true, true},
          Case{{E::LanguageClicked}, false, false}}) {
        PreferencesChangeFlag flag;
        for (E e : c.edits)
            flag.note(e);
        auto m = flag.closingMessage(c.accepted);
        EXPECT_EQ(m.has_value(), c.message);
        if (m) {
            EXPECT_EQ(*m, "Please restart application.");
        }
    }
    PreferencesChangeFlag flag;
    flag.note(E::LanguageClicked);
    flag.clear(); // what opening the dialog does after restoring the stored values
    EXPECT_FALSE(flag.closingMessage(true));
}

TEST(AppInfo, CaptionAndNotes) {
    EXPECT_EQ(mainWindowCaption("6.p"), "Ardelon (for RNS510 & MIB) v6.p by Mervik");
    EXPECT_EQ(mainWindowCaption(),
              "Ardelon (for RNS510 & MIB) v" + std::string(ARDELON_VERSION) + " by Mervik");
    std::string notes = infoNotes();
    EXPECT_EQ(notes.rfind("I'm not liable for any loss or damages using this tool.\n", 0), 0u);
    EXPECT_NE(notes.find("RNS510"), std::string::npos);
    EXPECT_NE(notes.find("Discover Media"), std::string::npos);
}

// The language is chosen once, at start-up: a new index in the settings shows the new
// language at the next start, with the catalogue that lies beside the program.
TEST(Startup, LanguageChangeTakesEffectAtNextStart) {
    TestDir dir;
    AppPaths paths = AppPaths::forFolder(dir.path());
    std::filesystem::create_directories(dir.file("locale/de/LC_MESSAGES"));
    std::filesystem::copy_file(std::string(ARDELON_BIN_DIR) + "/locale/de/LC_MESSAGES/default.mo",
                               dir.file("locale/de/LC_MESSAGES/default.mo"));
    Settings settings(paths.settingsFile);
    ScriptedPrompter prompter;

    EXPECT_EQ(startUp(paths, settings, &prompter).language, "en");
    EXPECT_EQ(tr("Preferences"), "Preferences");

    settings.writeInteger(keys::Language, 1);    // what the preferences store for "Deutch"
    EXPECT_EQ(tr("Preferences"), "Preferences"); // this run keeps its language
    StartupState next = startUp(paths, Settings(paths.settingsFile), &prompter);
    EXPECT_EQ(next.language, "de");
    EXPECT_EQ(tr("Preferences"), "Einstellungen");
    EXPECT_EQ(tr("Please restart application."), "Bitte starten Sie die Anwendung neu.");
    EXPECT_EQ(mainWindowCaption("1.0"), "Ardelon (für RNS510 & MIB) v1.0 von Mervik");
    EXPECT_TRUE(prompter.messages().empty());
    Translator::instance().clear();
}

TEST(Startup, BadNumbersAreReportedAndStartUpGoesOn) {
    TestDir dir;
    AppPaths paths = AppPaths::forFolder(dir.path());
    writeFileBytes(paths.settingsFile,
                   "[Preferences]\nRadioGroupLang_ItemIndex=de\ncbProxySystem_Checked=FALSE\n"
                   "editProxyServer_Text=proxy.lan\neditProxyPort_Value=8o8o\n");
    Settings settings(paths.settingsFile);
    ScriptedPrompter prompter;
    StartupState st = startUp(paths, settings, &prompter);
    auto errors = prompter.texts("error");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("Preferences\\RadioGroupLang_ItemIndex"), std::string::npos);
    EXPECT_NE(errors[1].find("Preferences\\editProxyPort_Value"), std::string::npos);
    EXPECT_EQ(st.language, "en");
    EXPECT_FALSE(st.proxy.enabled);
    EXPECT_TRUE(std::filesystem::is_directory(paths.localSaveDir()));
    EXPECT_EQ(st.encodingArray[3].charsetName(), "windows-1252");
}
