/*
 * Fetches web addresses through one libcurl easy handle that each HttpClient owns and reuses, and
 * prepares addresses for the wire and for messages. get and download both go through fetch: it
 * sets every option again on each call, gathers the body into a Transfer that the write and
 * progress callbacks share, and turns a cancel, an oversized answer or a libcurl failure into an
 * Error. The libcurl global setup runs once, before the first handle is made.
 */
#include "online/HttpClient.h"
#include "common/MessageText.h"

#include "common/Translator.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace ardelon {

namespace {

// curl_global_init must come before the first curl_easy_init; call_once keeps it to a single call
// even when clients are built on several threads.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Error messages quote an address, but never a long one.
std::string shortText(const std::string& text, size_t limit = 120) {
    return quoteShort(text, limit);
}

} // namespace

TransferCancelled::TransferCancelled() : Error(tr("The transfer was cancelled.")) {}

std::string addressForDisplay(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    const size_t hostStart = scheme + 3;
    const size_t hostEnd = url.find_first_of("/?#", hostStart);
    const size_t at = url.rfind('@', hostEnd == std::string::npos ? url.size() : hostEnd);
    if (at == std::string::npos || at < hostStart)
        return url;
    return url.substr(0, hostStart) + url.substr(at + 1);
}

std::string addressOrigin(const std::string& url) {
    CURLU* u = curl_url();
    if (!u)
        return {};
    std::string origin;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
            origin = std::string(scheme) + "://" + host + ":" + port;
        // curl_free does nothing with a null pointer, so all three are freed whichever get failed.
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    for (char& c : origin)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return origin;
}

std::string encodeAddress(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t pathStart = scheme == std::string::npos ? 0 : url.find_first_of("/?#", scheme + 3);
    if (pathStart == std::string::npos)
        return url;
    auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
    std::string out = url.substr(0, pathStart);
    for (size_t i = pathStart; i < url.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        // RFC 3986: unreserved, sub-delims, ":@/?" and the delimiters of query and fragment.
        const bool passes = isAsciiAlnum(c) || std::strchr("-._~!$&'()*+,;=:@/?#", c) != nullptr;
        // strchr also matches the terminating NUL, so a zero byte must be kept out by hand.
        if (c != 0 && passes) {
            out += static_cast<char>(c);
        } else if (c == '%' && i + 2 < url.size() && isHex(url[i + 1]) && isHex(url[i + 2])) {
            out += '%';
        } else {
            appendPercentEscape(out, c);
        }
    }
    return out;
}

// Owns the easy handle and releases it when the client is destroyed.
struct HttpClient::Curl {
    CURL* handle = nullptr;
    ~Curl() {
        if (handle)
            curl_easy_cleanup(handle);
    }
};

HttpClient::HttpClient(HttpOptions options) : m_options(std::move(options)), m_curl(std::make_unique<Curl>()) {
    initCurlOnce();
    m_curl->handle = curl_easy_init();
    if (!m_curl->handle)
        throw Error(tr("Cannot start the HTTP client."));
    // Cookies live in memory for the client's life; nothing is read from or written to disk.
    curl_easy_setopt(m_curl->handle, CURLOPT_COOKIEFILE, "");
}

HttpClient::~HttpClient() = default;

// "" when the proxy is off or has no server or port; fetch still passes this empty text to
// libcurl.
std::string HttpClient::proxyUrl() const {
    if (!m_options.proxy.enabled || m_options.proxy.server.empty() || m_options.proxy.port <= 0)
        return {};
    return fmt("http://%s:%d", m_options.proxy.server, m_options.proxy.port);
}

namespace {

// The state of one fetch, shared with writeBody and transferInfo through their user pointers; it
// lives on fetch's stack for the whole of curl_easy_perform.
struct Transfer {
    std::string body;
    long long limit = 0;
    bool tooLarge = false;
    bool cancelled = false;
    const HttpClient::ProgressHook* hook = nullptr;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Returning fewer bytes than offered makes libcurl fail the transfer; tooLarge lets fetch tell
    // this cap apart from other write errors.
    if (static_cast<long long>(t->body.size() + n) > t->limit) {
        t->tooLarge = true;
        return 0; // makes libcurl stop with a write error
    }
    t->body.append(data, n);
    return n;
}

// A hook that returns false aborts the transfer; cancelled makes fetch raise TransferCancelled and
// not a connection error. dltotal is 0 while the size is unknown.
int transferInfo(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->hook && *t->hook && !(*t->hook)(static_cast<long long>(dlnow), static_cast<long long>(dltotal))) {
        t->cancelled = true;
        return 1;
    }
    return 0;
}

} // namespace

HttpResponse HttpClient::get(const std::string& url) {
    return fetch(url, m_options.requestTimeoutSeconds);
}

// A timeout of 0 means no overall limit, so only the low-speed limit can end a long download.
HttpResponse HttpClient::download(const std::string& url) {
    return fetch(url, 0);
}

// Every option is set again on each call because the handle, and with it its cookies, persists
// between fetches.
HttpResponse HttpClient::fetch(const std::string& url, long timeoutSeconds) {
    CURL* h = m_curl->handle;
    Transfer transfer;
    transfer.limit = m_options.maxBodyBytes;
    transfer.hook = &m_hook;
    char errorText[CURL_ERROR_SIZE] = {0};

    const std::string wire = encodeAddress(url);
    curl_easy_setopt(h, CURLOPT_URL, wire.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Mozilla/3.0");
    // No Accept-Encoding: the answers come uncompressed.
    curl_slist* headers = curl_slist_append(nullptr, "Accept: */*");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_options.caFile.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, m_options.caFile.c_str());
    // The proxy is the program's setting and nothing else: an empty text also keeps
    // libcurl from picking one up from the environment on its own.
    const std::string proxy = proxyUrl();
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    // The login is for the server of the settings alone: over plain HTTP anyone on the
    // way to another host could read it. libcurl keeps it from redirects to another
    // host, port or scheme as long as unrestricted authentication stays off.
    const std::string origin = addressOrigin(url);
    const bool sendLogin =
        !m_options.user.empty() && !origin.empty() && origin == addressOrigin(m_options.loginAddress);
    curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
    if (sendLogin) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(h, CURLOPT_USERNAME, m_options.user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, m_options.password.c_str());
    } else {
        // Clears a login that an earlier fetch may have left on the same handle.
        curl_easy_setopt(h, CURLOPT_USERNAME, nullptr);
        curl_easy_setopt(h, CURLOPT_PASSWORD, nullptr);
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, m_options.connectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, m_options.lowSpeedBytesPerSecond);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, m_options.stallTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, timeoutSeconds); // 0: none
    // Rejects an announced size at once; writeBody catches a body whose size was never announced.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_options.maxBodyBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, transferInfo);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);

    const CURLcode rc = curl_easy_perform(h);
    // The handle still points at the header list and at errorText, so both options are cleared
    // before the list is freed and before the buffer goes out of scope.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(headers);

    // Checked first, since a cancelled transfer also ends with an error code.
    if (transfer.cancelled)
        throw TransferCancelled();
    if (transfer.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        throw Error(fmt(tr("The answer of %s is larger than %lld MB."), shortText(addressForDisplay(url)),
                        m_options.maxBodyBytes / (1024 * 1024)));
    if (rc != CURLE_OK) {
        const std::string detail = errorText[0] ? errorText : curl_easy_strerror(rc);
        throw Error(fmt(tr("Connection error: %s (%s)"), shortText(detail, 200),
                        shortText(addressForDisplay(url))));
    }
    HttpResponse response;
    // A non-2xx status is not raised here; the caller reads response.status.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(transfer.body);
    return response;
}

} // namespace ardelon
