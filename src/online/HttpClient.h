#pragma once

#include "common/Error.h"
#include "settings/Proxy.h"

#include <functional>
#include <memory>
#include <string>

namespace ardelon {

// How the program speaks HTTP: the proxy of the settings, the basic-authentication
// login of the settings, and the limits that keep a bad server from hanging or
// flooding the program.
struct HttpOptions {
    TProxySetting proxy;
    std::string user;     // basic authentication; none when empty
    std::string password; // never logged, never part of a message
    // The login goes only to this address's scheme, host and port (the server it was
    // made for); never to another host a catalogue names or a redirect leads to.
    // Empty: it goes nowhere.
    std::string loginAddress;
    long connectTimeoutSeconds = 15;
    // A transfer slower than lowSpeedBytesPerSecond for stallTimeoutSeconds is given up:
    // a server that trickles a byte now and then cannot hold a request open.
    long lowSpeedBytesPerSecond = 1024;
    long stallTimeoutSeconds = 20;
    // The whole of a get(): catalogues, cache checks and the version check are small,
    // and a server that keeps sending must not keep them running for ever. download()
    // has no such bound (a large file on a slow line takes its time; Cancel stops it).
    long requestTimeoutSeconds = 60;
    // Catalogues and POI files are small; this bounds memory against a runaway answer.
    long long maxBodyBytes = 256LL * 1024 * 1024;
    // Certificate authorities for HTTPS (a file of PEM certificates); empty: the system's.
    std::string caFile;
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

// A transfer the person stopped from the progress window.
class TransferCancelled : public Error {
public:
    TransferCancelled();
};

// A plain HTTP and HTTPS client on libcurl: user agent "Mozilla/3.0", accept "*/*", no
// response compression, redirects followed (HTTP and HTTPS only), cookies kept for
// the client's life, server certificates verified. Transport failures (no network, a
// host that cannot be found, a refused connection, a bad certificate, a timeout) raise
// an Error whose message names the address without any login in it.
class HttpClient {
public:
    explicit HttpClient(HttpOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Called while a transfer runs (bytes so far, total or 0 when unknown); returning
    // false cancels it (TransferCancelled). The GUI keeps its window alive here.
    using ProgressHook = std::function<bool(long long done, long long total)>;
    void setProgressHook(ProgressHook hook) { m_hook = std::move(hook); }

    const HttpOptions& options() const { return m_options; }
    // What libcurl is given as proxy: "http://host:port", or "" for a direct connection
    // (which also keeps libcurl from taking one of its own from the environment).
    std::string proxyUrl() const;

    // A small answer (a catalogue, a check): within requestTimeoutSeconds.
    HttpResponse get(const std::string& url);
    // A POI file: as long as it keeps coming at the low-speed limit.
    HttpResponse download(const std::string& url);

private:
    HttpResponse fetch(const std::string& url, long timeoutSeconds);
    struct Curl;
    HttpOptions m_options;
    ProgressHook m_hook;
    std::unique_ptr<Curl> m_curl;
};

// An address as it may be shown: a login written into it ("user:secret@") is left out.
std::string addressForDisplay(const std::string& url);

// The address as it goes on the wire: in its path and query, every byte that may not
// stand there as it is (a blank, a byte above 127, a control) becomes %XX; what is
// already %XX stays. A catalogue names files as they are called ("my camps.gpx").
std::string encodeAddress(const std::string& url);

// "scheme://host:port" of an address, lower case, with the scheme's default port
// filled in; "" for a text that is no absolute address.
std::string addressOrigin(const std::string& url);

// The bytes an address keeps as they are whatever else is escaped: ASCII letters and digits.
inline bool isAsciiAlnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
// Appends `c` as "%" and two upper-case hex digits.
inline void appendPercentEscape(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

} // namespace ardelon
