#include "settings/Preferences.h"
#include "settings/Proxy.h"
#include "settings/Startup.h"
#include "common/Error.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "TestDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

using namespace ardelon;

namespace {
EnvLookup envOf(std::map<std::string, std::string> vars) {
    return [vars](const char* name) {
        auto it = vars.find(name);
        return it == vars.end() ? std::string() : it->second;
    };
}
} // namespace

TEST(Proxy, SystemProxyTexts) {
    struct Case {
        const char* text;
        const char* server;
        int port;
    };
    for (Case c : {Case{"myproxy:8080", "myproxy", 8080}, Case{"http=myproxy:3128 https=myproxy:3129", "myproxy", 3128},
                   Case{"https=otherproxy:443", "https=otherproxy", 443},
                   Case{"http://user:secret@proxy.lan:3128/", "proxy.lan", 3128}}) {
        SCOPED_TRACE(c.text);
        TProxySetting p;
        EXPECT_TRUE(readSystemProxy(p, envOf({{"http_proxy", c.text}})));
        EXPECT_EQ(p.server, c.server);
        EXPECT_EQ(p.port, c.port);
    }
    // Just a server name, or a port that is no number: on, but server and port unchanged.
    for (const char* text : {"myproxy", "myproxy:abc", "myproxy:"}) {
        TProxySetting p{"old", 1, false};
        EXPECT_TRUE(readSystemProxy(p, envOf({{"HTTP_PROXY", text}})));
        EXPECT_EQ(p.server, "old");
        EXPECT_EQ(p.port, 1);
    }
    TProxySetting none;
    EXPECT_FALSE(readSystemProxy(none, envOf({})));
}

TEST(Proxy, ManualRulesAndSystemDefault) {
    TestDir dir;
    Settings s(dir.file("p.INI"));
    auto env = envOf({{"http_proxy", "sys:8000"}});
    // Key absent: the system proxy is used.
    TProxySetting p = resolveProxy(s, env);
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.server, "sys");

    s.writeBool(keys::ProxySystem, false);
    struct Case {
        const char* server;
        int port;
        bool enabled;
    };
    for (Case c : {Case{"manual", 0, false}, Case{"", 8080, false}, Case{"manual", 8080, true}}) {
        s.writeString(keys::ProxyServer, c.server);
        s.writeInteger(keys::ProxyPort, c.port);
        EXPECT_EQ(resolveProxy(s, env).enabled, c.enabled) << c.server << ":" << c.port;
    }
}

TEST(Startup, FreshStartGivesEveryDefault) {
    TestDir dir;
    AppPaths paths = AppPaths::forFolder(dir.path());
    Settings s(paths.settingsFile);
    ScriptedPrompter prompter;
    StartupState st = startUp(paths, s, &prompter, envOf({}));
    EXPECT_TRUE(prompter.messages().empty());
    EXPECT_TRUE(std::filesystem::is_directory(paths.localSaveDir()));
    EXPECT_EQ(st.language, "en");
    EXPECT_FALSE(st.proxy.enabled);
    EXPECT_EQ(st.encodingArray[3].charsetName(), "windows-1252");
    EXPECT_EQ(st.encodingArray[2].encoding(), TextEncoding::Utf16LE);

    Preferences prefs(s);
    EXPECT_TRUE(prefs.boolean(keys::ProxySystem));
    EXPECT_EQ(prefs.integer(keys::EncAsc), 3);
    EXPECT_EQ(prefs.integer(keys::EncGpx), 3);
    EXPECT_EQ(prefs.integer(keys::EncKml), 0);
    EXPECT_EQ(prefs.integer(keys::EncIdxUrl), 5);
    EXPECT_EQ(prefs.number(keys::StartId), 9000);
    EXPECT_EQ(prefs.number(keys::DuplRange), 1);
    EXPECT_FALSE(prefs.boolean(keys::Enable39));
    EXPECT_FALSE(prefs.boolean(keys::DuplBatch));
    EXPECT_FALSE(prefs.boolean(keys::CatStore));
    // Start-up reads but never writes the settings.
    EXPECT_FALSE(std::filesystem::exists(paths.settingsFile));
}

TEST(Startup, LanguagesAndLocalSaveFailure) {
    EXPECT_EQ(languageCode(0), "en");
    EXPECT_EQ(languageCode(7), "cs");
    EXPECT_EQ(languageCode(10), "cn");
    EXPECT_EQ(languageCode(11), "en");
    EXPECT_EQ(languageCode(-1), "en");

    TestDir dir;
    AppPaths paths = AppPaths::forFolder(dir.path());
    // A file where the folder should be: the system's error text is reported.
    writeFileBytes(paths.localSaveDir(), "");
    Settings s(paths.settingsFile);
    ScriptedPrompter prompter;
    StartupState st = startUp(paths, s, &prompter, envOf({}));
    ASSERT_EQ(prompter.texts("error").size(), 1u);
    EXPECT_NE(prompter.texts("error")[0].find("File exists"), std::string::npos);
    EXPECT_EQ(st.encodingArray[0].encoding(), TextEncoding::Utf8);  // later steps still ran
}

TEST(Startup, NonNumericIntegerNamesTheKey) {
    TestDir dir;
    writeFileBytes(dir.file("x.INI"), "[Preferences]\nRadioGroupLang_ItemIndex=abc\n");
    Settings s(dir.file("x.INI"));
    try {
        Preferences(s).integer(keys::Language);
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("RadioGroupLang_ItemIndex"), std::string::npos);
    }
}

TEST(Preferences, EveryDeclaredKeyHasADefaultAndUnknownKeysAreErrors) {
    TestDir dir;
    Settings s(dir.file("d.INI"));
    Preferences prefs(s);
    for (const char* key : {keys::HttpUser, keys::HttpPassword, keys::CatalogueBaseUrl, keys::VersionCheckUrl,
                            keys::Asc2IdxUrlPath, keys::DownloadPageUrl, keys::MapPageUrl}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(prefs.text(key), "");
    }
    EXPECT_THROW(prefs.text("Preferences\\NoSuchKey"), Error);
    EXPECT_THROW(prefs.integer("Preferences\\NoSuchKey"), Error);
}

TEST(Preferences, UnknownCodePageIsAnErrorWhereItIsUsed) {
    TestDir dir;
    writeFileBytes(dir.file("e.INI"), "[Preferences]\nAnsiCodePage=NO-SUCH-CODEPAGE\npEncKML_ItemIndex=0\n");
    Settings s(dir.file("e.INI"));
    Preferences prefs(s);
    try {
        prefs.codec(keys::EncAsc); // "Default": the code page
        FAIL() << "no error for an unknown code page";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("NO-SUCH-CODEPAGE"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("Preferences\\AnsiCodePage"), std::string::npos);
    }
    EXPECT_EQ(prefs.codec(keys::EncKml).encoding(), TextEncoding::Utf8); // needs no code page
    EXPECT_TRUE(TextCodec::isKnownCodePage("windows-1250"));
    EXPECT_FALSE(TextCodec::isKnownCodePage("NO-SUCH-CODEPAGE"));
    // Even a codec over an unknown code page never hands out bytes that are no UTF-8.
    EXPECT_TRUE(isValidUtf8(TextCodec(TextEncoding::Ansi, "NO-SUCH-CODEPAGE").decode("Caf\xE9 \x80")));

    // Start-up reports it by key and goes on with the default code page.
    ScriptedPrompter prompter;
    StartupState st = startUp(AppPaths::forFolder(dir.path()), s, &prompter, envOf({}));
    ASSERT_EQ(prompter.texts("error").size(), 1u);
    EXPECT_NE(prompter.texts("error")[0].find("AnsiCodePage"), std::string::npos);
    EXPECT_EQ(st.encodingArray[3].charsetName(), "windows-1252");
}
