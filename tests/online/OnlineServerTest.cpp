#include "OnlineTestSupport.h"
#include "CliRunner.h"

#include "common/Error.h"
#include "common/ScriptedPrompter.h"
#include "online/OnlineCatalogue.h"
#include "online/VersionCheck.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>

using namespace ardelon;

namespace {

class OnlineServerTest : public ::testing::Test {
protected:
    CatalogueServer server;
    TestDir dir;
    HttpClient http;
    std::string temp() const { return dir.file("tmp"); }
    void SetUp() override {
        std::filesystem::create_directories(temp());
        serveCatalogues(server, dir);
    }
    OnlineCatalogue catalogue() { return OnlineCatalogue(http, server.url(), temp(), "windows-1252"); }
    // The paths the server was asked for, in order.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& line : server.requests())
            out.push_back(nlohmann::json::parse(line)["path"].get<std::string>());
        return out;
    }
    std::vector<std::string> rootTexts(const OnlineCatalogue& c) const {
        std::vector<std::string> out;
        for (const auto& r : c.roots())
            out.push_back(r.text);
        return out;
    }
    ScriptedPrompter prompter;
    RecordingProgress progress;
};

TEST_F(OnlineServerTest, LoadsBothCataloguesThenServesThemFromTheCacheUntilTheServerSaysOne) {
    OnlineCatalogue first = catalogue();
    first.loadCatalogue(progress, prompter);
    EXPECT_EQ(rootTexts(first), (std::vector<std::string>{"Ardelon POIs", "Velmora"}));
    EXPECT_EQ(paths(), (std::vector<std::string>{"/ardelon.json", "/velmora_com.json"}));
    EXPECT_TRUE(std::filesystem::exists(temp() + "/ardelon.json"));
    EXPECT_EQ(progress.maximum, 8);
    EXPECT_EQ(progress.position, 8);
    EXPECT_TRUE(progress.finished);

    // Cached: only the checks go out, with the name and "updated" encoded (blank, "/", ä).
    server.forgetRequests();
    server.setCheckAnswer("0");
    server.put("ardelon.json", R"({"Changed": {"url": "u", "poitype": "gpx", "compression": false, "updated": ""}})");
    OnlineCatalogue cached = catalogue();
    cached.loadCatalogue(progress, prompter);
    EXPECT_EQ(rootTexts(cached), (std::vector<std::string>{"Ardelon POIs", "Velmora"}));
    EXPECT_EQ(paths(), (std::vector<std::string>{"/check.php?filename=ardelon.json&date=2026/01+%E4+x",
                                                 "/check.php?filename=velmora_com.json&date=2026-02-01"}));

    // "1" from the check: outdated, fetched again and cached anew.
    server.forgetRequests();
    server.setCheckAnswer("1");
    OnlineCatalogue refreshed = catalogue();
    refreshed.loadCatalogue(progress, prompter);
    EXPECT_EQ(rootTexts(refreshed), (std::vector<std::string>{"Changed", "Velmora"}));
    EXPECT_EQ(paths().size(), 4u);
    EXPECT_EQ(paths()[1], "/ardelon.json");
    EXPECT_EQ(progress.position, 8);
    EXPECT_TRUE(prompter.messages().empty());

    // Anything but exactly "1" keeps the cache (here also a failing check).
    for (const std::string& answer : {std::string("1\n"), std::string("true")}) {
        server.forgetRequests();
        server.setCheckAnswer(answer);
        OnlineCatalogue kept = catalogue();
        kept.loadCatalogue(progress, prompter);
        EXPECT_EQ(paths().size(), 2u) << answer;
    }
}

TEST_F(OnlineServerTest, AStatusOtherThan200EndsTheLoadAndKeepsWhatCameBefore) {
    server.remove("velmora_com.json");
    OnlineCatalogue c = catalogue();
    try {
        c.loadCatalogue(progress, prompter);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Response error: HTTP[404] ");
    }
    EXPECT_EQ(rootTexts(c), std::vector<std::string>{"Ardelon POIs"});
    EXPECT_TRUE(progress.finished);

    // A damaged cache is fetched again; a document that is no catalogue is skipped with a message.
    writeFileBytes(temp() + "/ardelon.json", "{ damaged");
    server.put("velmora_com.json", R"({"Velmora": {"url": "u"}})");
    OnlineCatalogue again = catalogue();
    again.loadCatalogue(progress, prompter);
    EXPECT_EQ(rootTexts(again), std::vector<std::string>{"Ardelon POIs"});
    ASSERT_EQ(prompter.texts("error").size(), 1u);
    EXPECT_EQ(prompter.texts("error")[0],
              "The catalogue \"velmora_com.json\" was skipped: member \"poitype\" is missing");
    EXPECT_FALSE(std::filesystem::exists(temp() + "/velmora_com.json"));

    OnlineCatalogue unset(http, "", temp(), "windows-1252");
    EXPECT_THROW(unset.loadCatalogue(progress, prompter), Error);
}

TEST_F(OnlineServerTest, DownloadsPlainAndZippedFilesAndReportsFailedOnes) {
    OnlineCatalogue c = catalogue();
    c.loadCatalogue(progress, prompter);
    const CatalogueNode* root = nullptr;
    const CatalogueNode* de = findNodeByPath(c.roots(), "Ardelon POIs/Speed cameras/Germany", &root);
    ASSERT_TRUE(de);
    ASSERT_TRUE(c.downloadPoiFile(downloadAddress(*root, *de), root->data->isCompressed, progress));
    EXPECT_EQ(c.getPoiFileName(), temp() + "/de.gpx");
    EXPECT_EQ(readFileBytes(c.getPoiFileName()), kGpx);
    EXPECT_EQ(progress.position, 4);

    const CatalogueNode* camps = findNodeByPath(c.roots(), "Velmora/Zipped/Camps", &root);
    ASSERT_TRUE(c.downloadPoiFile(downloadAddress(*root, *camps), true, progress, dir.path()));
    EXPECT_EQ(c.getPoiFileName(), dir.file("camps.gpx"));
    EXPECT_EQ(readFileBytes(c.getPoiFileName()), kGpx);

    const CatalogueNode* upper = findNodeByPath(c.roots(), "Velmora/Zipped/Upper case", &root);
    EXPECT_FALSE(c.downloadPoiFile(downloadAddress(*root, *upper), true, progress));
    EXPECT_EQ(c.getPoiFileName(), "");

    const struct {
        std::string address;
        bool compressed;
        std::string message;
    } failures[] = {
        {server.url("files/missing.gpx"), false, "Response error: [404]"},
        {server.url("status/503"), false,
         "Response error: [503]\n\rLooks like download limit reached. Try it later..."},
        {server.url("files/de.gpx"), true, "Invalid zip file: Not a zip archive"},
        {server.url("files/"), false, "Response error: [404]"},
    };
    for (const auto& f : failures) {
        try {
            c.downloadPoiFile(f.address, f.compressed, progress);
            ADD_FAILURE() << f.address;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), f.message);
        }
        EXPECT_TRUE(progress.finished);
    }
}

TEST_F(OnlineServerTest, FileNamesWithBlanksDownloadAndTheCheckQuerySendsEveryCharacterOfItsValues) {
    server.put("ardelon.json", R"({"Blanks": {"url": ")" + server.url("files/") + R"(", "poitype": "gpx",
        "compression": false, "updated": "a&b #1+2",
        "categories": [{"name": "Camp", "gpx": "de camp \u00e4.gpx"}]}})");
    server.put("files/de camp \xC3\xA4.gpx", kGpx);
    OnlineCatalogue first = catalogue();
    first.loadCatalogue(progress, prompter);
    const CatalogueNode* root = nullptr;
    const CatalogueNode* camp = findNodeByPath(first.roots(), "Blanks/Camp", &root);
    ASSERT_TRUE(camp);
    ASSERT_TRUE(first.downloadPoiFile(downloadAddress(*root, *camp), false, progress));
    EXPECT_EQ(first.getPoiFileName(), temp() + "/de camp \xC3\xA4.gpx");
    EXPECT_EQ(readFileBytes(first.getPoiFileName()), kGpx);
    EXPECT_EQ(paths().back(), "/files/de%20camp%20%C3%A4.gpx");

    server.forgetRequests();
    OnlineCatalogue cached = catalogue();
    cached.loadCatalogue(progress, prompter);
    ASSERT_FALSE(paths().empty());
    EXPECT_EQ(paths()[0], "/check.php?filename=ardelon.json&date=a%26b+%231%2B2");
}

TEST_F(OnlineServerTest, TheClientSendsItsHeadersFollowsRedirectsAndUsesTheProxyOfTheSettings) {
    HttpOptions options;
    options.user = "poiuser";
    options.password = "s3cret";
    options.loginAddress = server.url();
    HttpClient login(options);
    HttpResponse r = login.get(server.url("redirect/files/de.gpx"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, kGpx);
    const auto request = nlohmann::json::parse(server.requests().back());
    EXPECT_EQ(request["path"], "/files/de.gpx");
    EXPECT_EQ(request["agent"], "Mozilla/3.0");
    EXPECT_EQ(request["accept"], "*/*");
    EXPECT_EQ(request["encoding"], "");
    EXPECT_EQ(request["login"], "Basic cG9pdXNlcjpzM2NyZXQ="); // poiuser:s3cret

    // The proxy of the settings: the request goes to it with the whole address.
    server.forgetRequests();
    HttpOptions proxied;
    proxied.proxy = {"127.0.0.1", server.port(), true};
    HttpClient viaProxy(proxied);
    EXPECT_EQ(viaProxy.proxyUrl(), "http://127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(viaProxy.get("http://catalogue.invalid/files/de.gpx").body, kGpx);
    EXPECT_EQ(paths(), std::vector<std::string>{"http://catalogue.invalid/files/de.gpx"});
    // Switched off, nothing (not even the environment) puts one in.
    proxied.proxy.enabled = false;
    EXPECT_EQ(HttpClient(proxied).proxyUrl(), "");
}

// The paths a server was asked for, each with the login it was sent ("" for none).
std::vector<std::pair<std::string, std::string>> logins(const CatalogueServer& s) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& line : s.requests()) {
        const auto request = nlohmann::json::parse(line);
        out.emplace_back(request["path"].get<std::string>(), request["login"].get<std::string>());
    }
    return out;
}

const std::string kBasicLogin = "Basic cG9pdXNlcjpzM2NyZXQ="; // poiuser:s3cret

TEST_F(OnlineServerTest, TheLoginGoesOnlyToTheSchemeHostAndPortOfItsAddress) {
    CatalogueServer other; // same host, another port: another server
    other.put("files/de.gpx", kGpx);
    server.forgetRequests();
    HttpOptions options;
    options.user = "poiuser";
    options.password = "s3cret";
    options.loginAddress = server.url("catalogue/"); // the path does not matter
    const std::string port = std::to_string(server.port());
    const struct {
        std::string address;
        const CatalogueServer* answering;
        std::string login;
    } cases[] = {
        {server.url("files/de.gpx"), &server, kBasicLogin},
        {"HTTP://127.0.0.1:" + port + "/files/de.gpx", &server, kBasicLogin},
        {server.url("redirect/files/de.gpx"), &server, kBasicLogin},
        {other.url("files/de.gpx"), &other, ""},
        {server.url("redirect?to=" + other.url("files/de.gpx")), &other, ""},
    };
    for (const auto& c : cases) {
        server.forgetRequests();
        other.forgetRequests();
        HttpClient client(options);
        EXPECT_EQ(client.get(c.address).body, kGpx) << c.address;
        const auto asked = logins(*c.answering);
        ASSERT_FALSE(asked.empty()) << c.address;
        EXPECT_EQ(asked.back().second, c.login) << c.address;
    }
    // No address to send it to: it goes nowhere.
    options.loginAddress.clear();
    server.forgetRequests();
    HttpClient nowhere(options);
    nowhere.get(server.url("files/de.gpx"));
    EXPECT_EQ(logins(server).back().second, "");
}

TEST_F(OnlineServerTest, TransportErrorsNameTheAddressWithoutTheLoginAndSlowAnswersCanBeStopped) {
    // Port 1 on loopback: refused at once.
    try {
        http.get("http://user:topsecret@127.0.0.1:1/x.json");
        FAIL();
    } catch (const Error& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("Connection error: "), std::string::npos) << m;
        EXPECT_NE(m.find("http://127.0.0.1:1/x.json"), std::string::npos) << m;
        EXPECT_EQ(m.find("topsecret"), std::string::npos) << m;
    }
    EXPECT_THROW(http.get("file:///etc/passwd"), Error); // HTTP and HTTPS only

    // A server that does not answer: the stall limit ends it...
    HttpOptions impatient;
    impatient.stallTimeoutSeconds = 1;
    HttpClient quick(impatient);
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(quick.get(server.url("slow/10")), Error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // ...and the progress window's cancel button too.
    int calls = 0;
    http.setProgressHook([&](long long, long long) { return ++calls < 3; });
    start = std::chrono::steady_clock::now();
    EXPECT_THROW(http.get(server.url("slow/10")), TransferCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(OnlineServerTest, ATrickleOrAnEndlessAnswerCannotHoldARequestButADownloadMayTakeItsTime) {
    HttpOptions limits;
    limits.stallTimeoutSeconds = 1;   // under 1 KB/s for a second
    limits.requestTimeoutSeconds = 2; // a whole get()
    HttpClient limited(limits);
    const struct {
        std::string path;
        bool download; // download() rather than get()
        bool ends;     // given up with an error
    } cases[] = {
        {"trickle/10", false, true}, // 2 bytes a second
        {"trickle/10", true, true},
        {"stream/10", false, true},  // 40 KB a second, for longer than the deadline
        {"stream/3", true, false},   // a download has no deadline
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        try {
            const HttpResponse r = c.download ? limited.download(server.url(c.path)) : limited.get(server.url(c.path));
            EXPECT_FALSE(c.ends) << c.path << " was not given up";
            if (!c.ends) {
                EXPECT_EQ(r.body.size(), 3u * 10 * 4096) << c.path;
            }
        } catch (const Error& e) {
            EXPECT_TRUE(c.ends) << c.path << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(server.url(c.path)), std::string::npos) << e.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(c.ends ? 5 : 8)) << c.path;
    }
    // The stream of a download stops at Cancel.
    int calls = 0;
    limited.setProgressHook([&](long long, long long) { return ++calls < 3; });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(limited.download(server.url("stream/10")), TransferCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(OnlineServerTest, VersionCheckComparesNumerically) {
    const struct {
        std::string answer;
        std::string own;
        VersionCheckResult::State state;
        std::string message;
    } cases[] = {
        {"6.10\n", "6.9", VersionCheckResult::State::Newer, "New version '6.10' is available at http://dl/"},
        {"6.9", "6.9", VersionCheckResult::State::UpToDate, "You have already the latest version."},
        {"6.8", "6.9", VersionCheckResult::State::UpToDate, "You have already the latest version."},
    };
    for (const auto& c : cases) {
        server.put("version", c.answer);
        const VersionCheckResult r = checkForNewVersion(http, server.url("version"), c.own, "http://dl/");
        EXPECT_EQ(r.state, c.state) << c.answer;
        EXPECT_EQ(r.message, c.message);
    }
    EXPECT_EQ(server.requests().empty() ? "" : paths().back(), "/version?type=version");
    const VersionCheckResult missing = checkForNewVersion(http, server.url("nothing"), "1", "");
    EXPECT_EQ(missing.state, VersionCheckResult::State::NoAnswer);
    EXPECT_EQ(missing.status, 404);
    EXPECT_THROW(checkForNewVersion(http, "", "1", ""), Error);
}

TEST_F(OnlineServerTest, AnAnswerThatIsNoVersionNumberIsAnErrorNamingTheAddress) {
    for (const std::string& answer :
         {std::string("garbage"), std::string("<html><body>Please log in</body></html>"), std::string(""),
          std::string("1.2 beta"), std::string("1..2"), std::string("v2.0"), std::string("2.0.")}) {
        server.put("version", answer);
        try {
            const VersionCheckResult r = checkForNewVersion(http, server.url("version"), "0.1.0", "http://dl/");
            ADD_FAILURE() << answer << " was taken for a version: " << r.message;
        } catch (const Error& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("is not a version number"), std::string::npos) << m;
            EXPECT_NE(m.find(server.url("version?type=version")), std::string::npos) << m;
        }
    }
    for (const std::string& answer : {std::string(" 1.2.3-beta1\r\n"), std::string("2.0+build7")}) {
        server.put("version", answer);
        EXPECT_EQ(checkForNewVersion(http, server.url("version"), "0.1.0", "http://dl/").state,
                  VersionCheckResult::State::Newer)
            << answer;
    }
}

// The command line, on the same server, through a settings file of the test's own.
class OnlineCliTest : public OnlineServerTest {
protected:
    void settings(const std::string& baseUrl, const std::string& extra = {}) {
        writeFileBytes(dir.file("cli.INI"), "[Preferences]\r\ncbProxySystem_Checked=FALSE\r\nCatalogueBaseUrl=" +
                                                baseUrl + "\r\n" + extra);
    }
    void SetUp() override {
        OnlineServerTest::SetUp();
        if (const char* old = std::getenv("TMPDIR"))
            m_oldTmp = old;
        ::setenv("TMPDIR", temp().c_str(), 1);
    }
    void TearDown() override {
        if (m_oldTmp)
            ::setenv("TMPDIR", m_oldTmp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    std::optional<std::string> m_oldTmp;
};

TEST_F(OnlineCliTest, ListGetAndVersionCheck) {
    settings(server.url(), "VersionCheckUrl=" + server.url("version") + "\r\nDownloadPageUrl=http://dl/\r\n"
                               "HttpUser=someone\r\nHttpPassword=pa55word\r\n");
    CliResult list = cli(dir, {"online", "list", "--json"});
    ASSERT_EQ(list.code, 0) << list.err;
    const auto roots = nlohmann::ordered_json::parse(list.out);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0]["text"], "Ardelon POIs");
    EXPECT_EQ(roots[0]["url"], server.url("files/"));
    EXPECT_EQ(roots[1]["compressed"], true);
    const auto& germany = roots[0]["children"][0]["children"][0];
    EXPECT_EQ(germany.dump(), R"({"text":"Germany","url":"cams/de.html","hint":"Fixed cameras",)"
                              R"("download":"de.gpx","compressed":false,"children":[]})");
    CliResult human = cli(dir, {"online", "list"});
    EXPECT_NE(human.out.find("    Germany  -> de.gpx\n"), std::string::npos) << human.out;

    std::filesystem::create_directories(dir.file("dl"));
    CliResult get = cli(dir, {"online", "get", "Velmora/Zipped/Camps", "-o", dir.file("dl")});
    ASSERT_EQ(get.code, 0) << get.err;
    EXPECT_EQ(get.out, dir.file("dl") + "/camps.gpx\n");
    get = cli(dir, {"online", "get", "Ardelon POIs/Speed cameras/Germany"});
    ASSERT_EQ(get.code, 0) << get.err;
    EXPECT_EQ(get.out.rfind(temp() + "/ardelon-", 0), 0u) << get.out;
    // -o -: the file itself on standard output, for a pipe.
    get = cli(dir, {"online", "get", "Ardelon POIs/Speed cameras/Germany", "-o", "-"});
    ASSERT_EQ(get.code, 0) << get.err;
    EXPECT_EQ(get.out, kGpx);
    for (const std::string& bad : {std::string("Ardelon POIs/Speed cameras"), std::string("Nothing/here"),
                                   std::string("Ardelon POIs/Speed cameras/No file")}) {
        get = cli(dir, {"online", "get", bad});
        EXPECT_EQ(get.code, 1) << bad;
    }

    server.put("version", "999.0");
    CliResult version = cli(dir, {"version", "check"});
    EXPECT_EQ(version.code, 0) << version.err;
    EXPECT_EQ(version.out, "New version '999.0' is available at http://dl/\n");
    // The login went out, and nothing printed it.
    for (const CliResult* r : {&list, &get, &version})
        EXPECT_EQ((r->out + r->err).find("pa55word"), std::string::npos);
}

TEST_F(OnlineCliTest, TheLoginGoesToTheCatalogueAndVersionServersAloneNotToTheHostsACatalogueNames) {
    CatalogueServer other; // the downloads and the version server
    server.put("ardelon.json", ardelonCatalogue(other));
    other.put("files/de.gpx", kGpx);
    other.put("version", "0.0.1");
    settings(server.url(), "VersionCheckUrl=" + other.url("version") + "\r\nHttpUser=poiuser\r\nHttpPassword=s3cret\r\n");
    server.forgetRequests();
    CliResult get = cli(dir, {"online", "get", "Ardelon POIs/Speed cameras/Germany"});
    ASSERT_EQ(get.code, 0) << get.err;
    EXPECT_EQ(logins(server), (std::vector<std::pair<std::string, std::string>>{
                                  {"/ardelon.json", kBasicLogin}, {"/velmora_com.json", kBasicLogin}}));
    EXPECT_EQ(logins(other), (std::vector<std::pair<std::string, std::string>>{{"/files/de.gpx", ""}}));

    other.forgetRequests();
    CliResult version = cli(dir, {"version", "check"});
    EXPECT_EQ(version.code, 0) << version.err;
    EXPECT_EQ(logins(other),
              (std::vector<std::pair<std::string, std::string>>{{"/version?type=version", kBasicLogin}}));
}

TEST_F(OnlineCliTest, AnUnsetAddressIsSaidClearly) {
    settings("");
    CliResult list = cli(dir, {"online", "list"});
    EXPECT_EQ(list.code, 1);
    EXPECT_NE(list.err.find("No catalogue address is set"), std::string::npos) << list.err;
    CliResult version = cli(dir, {"version", "check"});
    EXPECT_EQ(version.code, 1);
    EXPECT_NE(version.err.find("No version check address is set"), std::string::npos) << version.err;
}

} // namespace
