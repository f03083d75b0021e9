#include "settings/Proxy.h"

#include "settings/Preferences.h"
#include "settings/SettingsKeys.h"
#include "common/Settings.h"

#include <charconv>
#include <cstdlib>

namespace ardelon {

std::string cleanProxyText(const std::string& text) {
    std::string t = text;
    if (auto p = t.find("://"); p != std::string::npos)
        t.erase(0, p + 3);
    if (auto p = t.find("http="); p != std::string::npos) {
        t.erase(0, p + 5);
        if (auto b = t.find(' '); b != std::string::npos)
            t.resize(b);
    }
    return t;
}

namespace {
// Delphi's StrToInt: optional blanks and sign, decimal digits (or $hex), nothing else.
bool toInt(const std::string& s, int& out) {
    std::string t = s;
    while (!t.empty() && t.front() == ' ')
        t.erase(0, 1);
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    if (t.empty())
        return false;
    const char* b = t.data();
    const char* e = t.data() + t.size();
    if (*b == '+')
        ++b;
    auto [ptr, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && ptr == e;
}
} // namespace

bool applyProxyText(const std::string& text, TProxySetting& proxy) {
    std::string t = cleanProxyText(text);
    // Field 1 up to the first colon, field 2 up to the next one.
    std::string field1, field2;
    auto c1 = t.find(':');
    if (c1 == std::string::npos) {
        field1 = t;
    } else {
        field1 = t.substr(0, c1);
        auto c2 = t.find(':', c1 + 1);
        field2 = t.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
    }
    if (field2.empty())
        return true;
    int port = 0;
    if (!toInt(field2, port))
        return true;
    proxy.server = field1;
    proxy.port = port;
    return true;
}

EnvLookup processEnvironment() {
    return [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
}

bool readSystemProxy(TProxySetting& proxy, const EnvLookup& env) {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) {
        std::string v = env(name);
        if (!v.empty()) {
            // A URL may end with a slash and carry credentials; both are not part of host:port.
            if (auto at = v.rfind('@'); at != std::string::npos) {
                auto scheme = v.find("://");
                v.erase(scheme == std::string::npos ? 0 : scheme + 3,
                        at + 1 - (scheme == std::string::npos ? 0 : scheme + 3));
            }
            while (!v.empty() && v.back() == '/')
                v.pop_back();
            return applyProxyText(v, proxy);
        }
    }
    return false;
}

TProxySetting resolveProxy(const Settings& settings, const EnvLookup& env) {
    const Preferences prefs(settings);
    TProxySetting proxy;
    if (prefs.boolean(keys::ProxySystem)) {
        proxy.enabled = readSystemProxy(proxy, env);
    } else {
        proxy.server = prefs.text(keys::ProxyServer);
        proxy.port = static_cast<int>(prefs.integer(keys::ProxyPort));
        proxy.enabled = !proxy.server.empty() && proxy.port > 0;
    }
    return proxy;
}

} // namespace ardelon
