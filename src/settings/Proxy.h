#pragma once

#include <functional>
#include <string>

namespace ardelon {

class Settings;

struct TProxySetting {
    std::string server;
    int port = 0;
    bool enabled = false;
};

// Strips a scheme ("...://") and, when an "http=" part is present, keeps only the text
// after it up to the first blank.
std::string cleanProxyText(const std::string& text);

// Applies a proxy list text: after cleanProxyText, split at ':'; a missing or
// non-numeric port leaves server and port as they were. Returns whether a proxy is on.
bool applyProxyText(const std::string& text, TProxySetting& proxy);

// Looks up an environment variable; tests pass their own.
using EnvLookup = std::function<std::string(const char*)>;
EnvLookup processEnvironment();

// The desktop's proxy: http_proxy, HTTP_PROXY, then https_proxy / HTTPS_PROXY. No
// variable means no named proxy (false, server and port unchanged).
bool readSystemProxy(TProxySetting& proxy, const EnvLookup& env);

// The start-up rule: the system proxy when "Use system settings" is on (the default),
// else the manual server and port, enabled only with a server and a port above 0.
TProxySetting resolveProxy(const Settings& settings, const EnvLookup& env);

} // namespace ardelon
