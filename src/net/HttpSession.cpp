#include "net/HttpSession.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <vector>

#include "net/ConnectionPool.h"
#include "net/TransportFailureText.h"
#include "text/TextOps.h"

namespace ta {

const char* const kDefaultHeaderBlock =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n"
    "Content-Type: application/x-www-form-urlencoded";

namespace {

// Redirects are followed here, not by libcurl, so that each hop can be checked; the site never
// chains more than a couple.
constexpr int kMaxRedirects = 5;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

thread_local std::string t_lastError;
thread_local std::string t_lastAnswerHeaders;
thread_local RequestFailure t_lastFailure = RequestFailure::None;
thread_local long t_lastStatus = 0;

void Fail(RequestFailure kind, std::string text) {
    t_lastFailure = kind;
    t_lastError = std::move(text);
}

bool CurlReady() {
    // curl_global_init is not thread-safe; a function-local static runs it exactly once.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

struct Exchange {
    Bytes body;
    std::string headers; // header lines of every response of the exchange, CR LF terminated
    std::stop_token stop;
    std::size_t maxBody = 0;
    bool overLimit = false;
    std::string lastHeaders; // header lines of the last response only
    std::chrono::steady_clock::time_point answeredAt{};
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    // Bytes from outside are not read into memory without bound: returning a short count ends
    // the transfer with a write error.
    if (size * count > exchange->maxBody - exchange->body.size()) {
        exchange->overLimit = true;
        return 0;
    }
    exchange->body.append(data, size * count);
    return size * count;
}

// "scheme://host[:port]" of a URL: what an error text may name (the query may hold values, the
// user part a password).
std::string OriginOf(std::string_view url) {
    const std::size_t scheme = url.find("://");
    const std::size_t host = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t end = std::min(url.find_first_of("/?#", host), url.size());
    const std::size_t user = url.substr(host, end - host).rfind('@');
    const std::size_t from = user == std::string_view::npos ? host : host + user + 1;
    return std::string(url.substr(0, host)) + std::string(url.substr(from, end - from));
}

std::string PathOf(std::string_view url) {
    const std::size_t scheme = url.find("://");
    const std::size_t start = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
    if (start == std::string_view::npos) {
        return "/";
    }
    return std::string(url.substr(start, url.find_first_of("?#", start) - start));
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    auto* exchange = static_cast<Exchange*>(user);
    if (line.starts_with("HTTP/")) {
        // A new response of the chain begins.
        exchange->lastHeaders.clear();
        exchange->answeredAt = std::chrono::steady_clock::now();
        return size * count;
    }
    // The blank line that ends each response is no header line.
    if (line.empty()) {
        return size * count;
    }
    exchange->lastHeaders.append(line);
    exchange->lastHeaders.append("\r\n");
    std::string& headers = exchange->headers;
    // Cookie collection matches the field name as written; some servers send it in lower case.
    constexpr std::string_view kSetCookie = "Set-Cookie:";
    if (FindText(line, kSetCookie, 0, true) == 0) {
        headers.append(kSetCookie);
        line.remove_prefix(kSetCookie.size());
    }
    headers.append(line);
    headers.append("\r\n");
    return size * count;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Exchange*>(user)->stop.stop_requested() ? 1 : 0;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t at = text.find("\r\n", from);
        if (at == std::string_view::npos) {
            lines.push_back(text.substr(from));
            break;
        }
        lines.push_back(text.substr(from, at - from));
        from = at + 2;
    }
    return lines;
}

// A stray CR, LF or NUL would let a value start a header line of its own; such a header is
// refused and the request goes on without it.
bool FitsOneLine(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && FindText(a, b, 0, true) == 0;
}

// The request headers in the order they go out: Cookie first, then the given lines. libcurl's own
// Accept, Expect and Content-Type additions are switched off unless the lines set them, so the
// site sees the header block the caller built (plus Host and Content-Length).
HeaderList BuildHeaders(const std::string& cookies, std::string_view headerLines) {
    HeaderList list;
    auto add = [&list](const std::string& line) {
        if (curl_slist* head = curl_slist_append(list.get(), line.c_str())) {
            (void)list.release();
            list.reset(head);
        }
    };

    if (!cookies.empty() && FitsOneLine(cookies)) {
        add("Cookie: " + cookies);
    }
    if (headerLines.empty()) {
        headerLines = kDefaultHeaderBlock;
    }
    std::vector<std::string> names;
    for (std::string_view line : SplitLines(headerLines)) {
        const std::size_t colon = line.find(':');
        if (line.empty() || colon == std::string_view::npos) {
            continue;
        }
        const std::string name = TrimBlanks(line.substr(0, colon));
        const std::string value = TrimBlanks(line.substr(colon + 1));
        if (name.empty() || name.find(';') != std::string::npos || !FitsOneLine(name) ||
            !FitsOneLine(value)) {
            continue;
        }
        // "Name;" is libcurl's spelling of a header sent with an empty value.
        add(value.empty() ? name + ";" : name + ": " + value);
        names.push_back(name);
    }
    for (const char* builtIn : {"Accept", "Expect", "Content-Type"}) {
        const bool given = std::any_of(names.begin(), names.end(), [builtIn](const std::string& n) {
            return SameName(n, builtIn);
        });
        if (!given) {
            add(std::string(builtIn) + ":");
        }
    }
    return list;
}

void SetMethodAndBody(CURL* easy, const std::string& method, const std::string& payload) {
    if (method == "GET" && payload.empty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (method == "HEAD" && payload.empty()) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        return;
    }
    if (method != "POST") {
        // A custom method name; with a body libcurl sends it the way it sends a POST.
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (payload.empty()) {
            return;
        }
    }
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, payload.data());
}

// Runs the transfer on the thread's multi handle. Returns CURLE_OK when it completed without
// error.
CURLcode Perform(CURLM* multi, CURL* easy, const std::stop_token& stop) {
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
    bool failed = false;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            failed = true;
            break;
        }
        if (running == 0) {
            break;
        }
        if (stop.stop_requested() ||
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
            failed = true;
            break;
        }
    }
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    int pending = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &pending)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            result = message->data.result;
        }
    }
    curl_multi_remove_handle(multi, easy);
    return failed && result == CURLE_OK ? CURLE_ABORTED_BY_CALLBACK : result;
}

bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// "scheme://host:port" with the scheme and host in lower case and the port always written;
// empty when the URL cannot be read.
std::string CanonicalOrigin(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return {};
    }
    const auto part = [&parsed](CURLUPart which, unsigned flags) {
        char* text = nullptr;
        std::string value;
        if (curl_url_get(parsed.get(), which, &text, flags) == CURLUE_OK && text != nullptr) {
            value = text;
        }
        curl_free(text);
        return value;
    };
    const std::string scheme = part(CURLUPART_SCHEME, 0);
    const std::string host = part(CURLUPART_HOST, 0);
    const std::string port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (scheme.empty() || host.empty() || port.empty()) {
        return {};
    }
    std::string origin = scheme + "://" + host + ":" + port;
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return origin;
}

bool SameOrigin(const std::string& a, const std::string& b) {
    const std::string origin = CanonicalOrigin(a);
    return !origin.empty() && origin == CanonicalOrigin(b);
}

} // namespace

std::string SystemCertificateFolder() {
    if (!CurlReady()) {
        return {};
    }
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info != nullptr && info->capath != nullptr && *info->capath != '\0') {
        return info->capath;
    }
    return "/etc/ssl/certs";
}

std::string HttpSession::LastError() {
    return t_lastError;
}

std::string HttpSession::LastAnswerHeaders() {
    return t_lastAnswerHeaders;
}

HttpSession::HttpSession(CookieJar& jar, HttpOptions options)
    : m_jar(jar), m_options(std::move(options)), m_pool(std::make_shared<ConnectionPool>()) {}

long HttpSession::NewConnections() const {
    return m_pool->Connects();
}

namespace {

struct Hop {
    bool ok = false;
    long status = 0;
    std::string location; // where a redirect points, absolute
    Bytes body;
    std::string headers;
    std::string lastHeaders; // this response's header lines, for whoever watches answers
    std::chrono::steady_clock::time_point sent;
    std::chrono::steady_clock::time_point answered;
};

// One exchange, no redirect followed. Not ok when it got no answer (t_lastError says why).
Hop Transfer(PooledHandles& handles, ConnectionPool& pool, const HttpOptions& options,
             const std::string& cookies, const std::string& url, const std::string& method,
             const std::string& payload, const std::string& headerLines, const std::string& proxy,
             const std::stop_token& stop, std::size_t maxAnswerBytes) {
    CURL* easy = handles.easy.get();
    curl_easy_reset(easy);
    handles.errorText[0] = '\0';
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, handles.errorText);
    if (pool.Share() != nullptr) {
        curl_easy_setopt(easy, CURLOPT_SHARE, pool.Share());
    }

    Exchange exchange;
    exchange.stop = stop;
    exchange.maxBody = maxAnswerBytes != 0 ? maxAnswerBytes : options.maxAnswerBytes;
    const HeaderList headers = BuildHeaders(cookies, headerLines);

    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // HTTP/1.1 keeps the response header text in the form the cookie collection reads.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A stop during a name lookup must not wait for the resolver thread to finish.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    SetMethodAndBody(easy, method, payload);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());

    // An empty proxy text means a direct connection, whatever the environment says.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, (options.stallTimeoutMs + 999) / 1000));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);

    // Redirects are checked and followed by SendRequest, hop by hop.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);

    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) {
        // The file replaces libcurl's default bundle; the system folder stays trusted.
        curl_easy_setopt(easy, CURLOPT_CAINFO, options.caFile.c_str());
        const std::string caPath =
            options.caPath.empty() ? SystemCertificateFolder() : options.caPath;
        if (!caPath.empty()) {
            curl_easy_setopt(easy, CURLOPT_CAPATH, caPath.c_str());
        }
    } else if (!options.caPath.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAPATH, options.caPath.c_str());
    }
    if (options.freshConnection) {
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    }

    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &exchange);

    Hop hop;
    hop.sent = std::chrono::steady_clock::now();
    const CURLcode result = Perform(handles.multi.get(), easy, stop);
    long connects = 0;
    if (curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK) {
        pool.CountConnects(connects);
    }
    if (result != CURLE_OK) {
        // A failed exchange has no answer: the cookies are only normalised.
        if (exchange.overLimit) {
            const std::string limit = std::to_string(exchange.maxBody);
            Fail(RequestFailure::Transport,
                 OriginOf(url) + ": answer larger than " + limit + " bytes, not read");
            const std::string line = "answer from " + OriginOf(url) + PathOf(url) +
                                     " larger than " + limit + " bytes: not read";
            if (options.logLine) {
                options.logLine(line);
            } else {
                std::cerr << line << std::endl;
            }
        } else {
            TransportFailure failure{.curlCode = result, .origin = OriginOf(url)};
            curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &failure.osError);
            curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &failure.certificateCheck);
            failure.waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - hop.sent);
            Fail(stop.stop_requested() ? RequestFailure::Stopped : RequestFailure::Transport,
                 failure.origin + ": " + TransportFailureText(failure));
        }
        return hop;
    }
    hop.ok = true;
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    hop.status = status;
    // The Location resolved against this URL, as libcurl would have followed it.
    const char* location = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
        location != nullptr) {
        hop.location = location;
    }
    hop.body = std::move(exchange.body);
    hop.headers = std::move(exchange.headers);
    hop.lastHeaders = std::move(exchange.lastHeaders);
    hop.answered = exchange.answeredAt;
    return hop;
}

} // namespace

RequestFailure HttpSession::LastFailure() {
    return t_lastFailure;
}

long HttpSession::LastStatus() {
    return t_lastStatus;
}

void HttpSession::Warm(const std::string& url, const std::string& headerLines, std::size_t count,
                       std::stop_token stop) {
    if (!CurlReady()) {
        return;
    }
    // Held together, the sets are distinct: the ones without a recent transfer open theirs.
    std::vector<std::unique_ptr<PooledHandles>> sets;
    for (std::size_t i = 0; i < count; ++i) {
        if (auto handles = m_pool->Take()) {
            sets.push_back(std::move(handles));
        }
    }
    const auto recent = std::chrono::steady_clock::now() - kWarmFor;
    for (auto& handles : sets) {
        if (handles->lastUsed < recent && !stop.stop_requested()) {
            Transfer(*handles, *m_pool, m_options, m_jar.SnapshotFor(url), url, "HEAD", {},
                     headerLines, m_options.proxy, stop, 0);
            handles->lastUsed = std::chrono::steady_clock::now();
        }
    }
    for (auto& handles : sets) {
        m_pool->Give(std::move(handles));
    }
}

Bytes HttpSession::SendRequest(const std::string& url, const std::string& method,
                               const std::string& bodyText, const std::string& headerLines,
                               bool disableRedirects, const Bytes& bodyBytes,
                               const std::string& proxy, std::stop_token stop,
                               std::size_t maxAnswerBytes) {
    t_lastStatus = 0;
    struct Lease {
        ConnectionPool& pool;
        std::unique_ptr<PooledHandles> handles;
        ~Lease() {
            if (handles) {
                handles->lastUsed = std::chrono::steady_clock::now();
                pool.Give(std::move(handles));
            }
        }
    } lease{*m_pool, CurlReady() ? m_pool->Take() : nullptr};
    PooledHandles* handles = lease.handles.get();
    if (handles == nullptr) {
        Fail(RequestFailure::Transport, OriginOf(url) + ": the HTTP library could not be started");
        return {};
    }
    if (stop.stop_requested()) {
        Fail(RequestFailure::Stopped, OriginOf(url) + ": stopped");
        m_jar.MergeFromHeaders({});
        return {};
    }
    std::string hopUrl = url;
    std::string hopMethod = method.empty() ? std::string("GET") : method;
    const std::string* payload = bodyBytes.empty() ? &bodyText : &bodyBytes;
    const std::string noPayload;
    t_lastAnswerHeaders.clear();
    for (int hop = 0;; ++hop) {
        // The cookie lock is held only for this copy and for the merge below, never on the wire.
        Hop answer = Transfer(*handles, *m_pool, m_options, m_jar.SnapshotFor(hopUrl), hopUrl,
                              hopMethod, *payload, headerLines,
                              proxy.empty() ? m_options.proxy : proxy, stop, maxAnswerBytes);
        // Every answer here comes from the requested origin: its cookies count.
        m_jar.MergeFromHeaders(answer.headers, hopUrl);
        if (!answer.ok) {
            t_lastAnswerHeaders.clear();
            return {};
        }
        t_lastAnswerHeaders = answer.lastHeaders;
        if (m_answerWatcher) {
            m_answerWatcher(AnswerHeaders{answer.lastHeaders, answer.sent, answer.answered});
        }
        t_lastStatus = answer.status;
        if (disableRedirects || !IsRedirect(answer.status) || answer.location.empty()) {
            t_lastFailure = RequestFailure::None;
            t_lastError.clear();
            return std::move(answer.body);
        }
        // Only a hop within the origin is taken: another host, port or scheme (https to http
        // above all) would carry the cookies, and a 307 the form with the password, elsewhere.
        if (!SameOrigin(answer.location, url)) {
            Fail(RequestFailure::RedirectedAway, OriginOf(url) + ": " + kRedirectedAwayText + " (" +
                                                     OriginOf(answer.location) + ")");
            return {};
        }
        if (hop + 1 > kMaxRedirects) {
            Fail(RequestFailure::TooManyRedirects, OriginOf(url) + ": more than " +
                                                       std::to_string(kMaxRedirects) +
                                                       " redirects, not followed");
            return {};
        }
        // 307 and 308 repeat the request as it was; the others go on as a GET without the body,
        // as browsers do.
        if (answer.status != 307 && answer.status != 308 &&
            (answer.status == 303 ? hopMethod != "HEAD" : hopMethod == "POST")) {
            hopMethod = "GET";
            payload = &noPayload;
        }
        hopUrl = std::move(answer.location);
    }
}

} // namespace ta
