#pragma once
// One synchronous HTTP exchange with the shared cookie string, on libcurl. The session and its
// copies keep one pool of kept-alive connections (ConnectionPool) that every thread sending
// through them shares.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "net/CookieJar.h"
#include "text/Encoding.h"

namespace ta {

// "User-Agent: ...\r\nContent-Type: application/x-www-form-urlencoded"
extern const char* const kDefaultHeaderBlock;

struct HttpOptions {
    // PEM file of extra trusted certificates (the simulator's, in tests and the demo); empty: none.
    std::string caFile{};
    // Connect and stall time-outs in milliseconds.
    long connectTimeoutMs = 30000;
    long stallTimeoutMs = 30000;
    // The whole exchange, so that a server dripping a byte now and then is still cut off.
    long totalTimeoutMs = 90000;
    // Folder of trusted certificates (hashed names); empty: the system's, as libcurl was built
    // with. Kept in use next to `caFile`.
    std::string caPath{};
    // Opens a new connection for every request instead of reusing the thread's kept-alive one
    // (measurements only).
    bool freshConnection = false;
    // Largest answer body read into memory; a longer one fails the request like a dropped
    // connection. The site's largest real answer is far below this.
    std::size_t maxAnswerBytes = 8u << 20;
    // Proxy of every request that names none itself ("host:port" or a URL); empty: a direct
    // connection, whatever http_proxy and the like say.
    std::string proxy{};
    // Where a line about a refused answer goes (it names the origin and path, never the query
    // or a cookie); empty: standard error.
    std::function<void(const std::string&)> logLine{};
};

// Why the last request of a thread got no answer.
enum class RequestFailure {
    None,             // it got one
    Transport,        // unreachable, time-out, certificate, answer over its cap
    Stopped,          // aborted through the stop token
    RedirectedAway,   // the answer sent it to another origin: the site pushing back
    TooManyRedirects, // redirects within the origin went on past the hop limit
};

// What LastError() says after a redirect away (behind the origin asked, before the one pointed to).
inline constexpr const char* kRedirectedAwayText =
    "the site pushed back: it redirected the request to another address, not followed";

// The answer cap of a captcha picture (the site's are a few kilobytes).
inline constexpr std::size_t kMaxPictureBytes = 2u << 20;

// The certificate folder libcurl was built to trust ("/etc/ssl/certs" on Debian).
std::string SystemCertificateFolder();

// The header lines of an answer (the final one of a followed chain) and its timing, for whoever
// asks (the site's clock reads Date, Age and X-Cache).
struct AnswerHeaders {
    const std::string& lines;                       // "Name: value" lines, each ending in CR LF
    std::chrono::steady_clock::time_point sent;     // the request was handed to the transport
    std::chrono::steady_clock::time_point answered; // the answer's status line came
};

class ConnectionPool;

class HttpSession {
public:
    // A connection used this recently counts as warm (servers keep idle ones far longer).
    static constexpr std::chrono::seconds kWarmFor{10};

    HttpSession(CookieJar& jar, HttpOptions options = {});

    // Sends one request and returns the answer body bytes; empty bytes when the exchange failed
    // (unreachable, time-out, certificate error, or aborted through `stop`). The cookie string is
    // merged with the answer's Set-Cookie lines afterwards, also on failure. Unless
    // `disableRedirects`, a redirect is followed only within the origin of `url` (same scheme,
    // host and port) and at most a few hops; a POST stays a POST with its body only on 307 and
    // 308. A redirect to another origin is not followed: empty bytes, RedirectedAway. `headerLines`
    // are CR LF separated "Name: value" lines; empty means kDefaultHeaderBlock. Non-empty
    // `bodyBytes` are sent instead of `bodyText`. `maxAnswerBytes` (0: the options' cap) bounds
    // the answer body.
    Bytes SendRequest(const std::string& url, const std::string& method,
                      const std::string& bodyText, const std::string& headerLines,
                      bool disableRedirects = false, const Bytes& bodyBytes = {},
                      const std::string& proxy = {}, std::stop_token stop = {},
                      std::size_t maxAnswerBytes = 0);

    // Why the calling thread's last request failed: its origin and the transport's error text
    // ("https://host:443: SSL certificate problem: ..."); empty after a request that got an
    // answer. Kept per thread, as the requests of one client run on several threads.
    static std::string LastError();
    // The kind of that failure (None after a request that got an answer).
    static RequestFailure LastFailure();
    // The HTTP status of the calling thread's last answer (the redirect's after RedirectedAway);
    // 0 when none came.
    static long LastStatus();

    // The header lines of the calling thread's last answer; empty after a request that got none.
    static std::string LastAnswerHeaders();
    // Called (on the requesting thread) with the headers of every complete answer. Set it before
    // requests start.
    void SetAnswerWatcher(std::function<void(const AnswerHeaders&)> watcher) {
        m_answerWatcher = std::move(watcher);
    }

    // Makes `count` pooled connections warm: those not used within kWarmFor open theirs with a
    // HEAD of `url` with `headerLines` (one after the other, on the calling thread).
    void Warm(const std::string& url, const std::string& headerLines, std::size_t count,
              std::stop_token stop = {});
    // Connections this session (and its copies) opened so far.
    long NewConnections() const;

    CookieJar& Cookies() { return m_jar; }
    const HttpOptions& Options() const { return m_options; }

private:
    CookieJar& m_jar;
    HttpOptions m_options;
    std::function<void(const AnswerHeaders&)> m_answerWatcher;
    std::shared_ptr<ConnectionPool> m_pool; // shared by the copies
};

} // namespace ta
