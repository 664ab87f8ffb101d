#include "SimService.h"

#include "ControlJson.h"
#include "Garbage.h"
#include "SiteAnswers.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>

namespace ta::sim {

using nlohmann::json;

namespace {

// Takes the raw text after the first "?", with its escapes and field order as sent. It serves both
// the log and the cache key.
std::string Query(const httplib::Request& req) {
    auto mark = req.target.find('?');
    return mark == std::string::npos ? std::string{} : req.target.substr(mark + 1);
}

// Writes fields as [name, value] arrays, because a JSON object would lose their order and merge
// repeated names.
json Pairs(const FormFields& fields) {
    json out = json::array();
    for (const auto& [k, v] : fields)
        out.push_back(json::array({k, v}));
    return out;
}

// Splits the Cookie headers at ";" and each entry at its first "=", so "a=1; b=2=3" gives a as "1"
// and b as "2=3". Entries without "=" are skipped, and for a repeated name the first value is
// kept, since emplace does not overwrite.
std::map<std::string, std::string> Cookies(const httplib::Request& req) {
    std::map<std::string, std::string> cookies;
    auto range = req.headers.equal_range("Cookie");
    for (auto it = range.first; it != range.second; ++it) {
        const std::string& text = it->second;
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find(';', pos);
            std::string entry = text.substr(pos, end == std::string::npos ? end : end - pos);
            std::size_t first = entry.find_first_not_of(' ');
            entry = first == std::string::npos ? "" : entry.substr(first);
            std::size_t eq = entry.find('=');
            if (eq != std::string::npos)
                cookies.emplace(entry.substr(0, eq), entry.substr(eq + 1));
            if (end == std::string::npos)
                break;
            pos = end + 1;
        }
    }
    return cookies;
}

SiteRequest SiteRequestOf(const httplib::Request& req, const std::string& query,
                          std::int64_t siteMs) {
    SiteRequest request;
    request.method = req.method;
    request.path = req.path;
    request.query = ParseForm(query);
    request.body = ParseForm(req.body);
    request.rawBody = RawForm(req.body);
    request.cookies = Cookies(req);
    request.siteMs = siteMs;
    for (const auto& [name, value] : req.headers) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        request.headers.emplace(std::move(lower), value);
    }
    return request;
}

} // namespace

SimService::SimService(Scenario scenario, std::size_t logLimit)
    : m_site(std::move(scenario)), m_log(logLimit) {}

// Wakes handlers held in a fault delay or a log wait, so the server's threads can finish. The log
// stays in its stopped state, and later waits on it return at once.
void SimService::Stop() {
    m_faults.Stop();
    m_log.Stop();
}

bool SimService::ApplyFault(const httplib::Request& req, httplib::Response& res, bool& truncate) {
    truncate = false;
    auto fault = m_faults.Take(req.path);
    if (!fault)
        return false;
    if (fault->delayMs > 0 && !m_faults.Delay(fault->delayMs)) {
        DropConnection(req.local_port, req.remote_port); // stopping: give up on the answer
        return true;
    }
    if (fault->drop) {
        DropConnection(req.local_port, req.remote_port);
        return true;
    }
    if (fault->status) {
        res.status = fault->status;
        if (!fault->location.empty())
            res.set_header("Location", fault->location);
        // A plain error page: the site's pushback pages come from /sim/block.
        res.set_content("<html><body><h1>" + std::to_string(fault->status) + "</h1></body></html>",
                        "text/html;charset=UTF-8");
        return true;
    }
    if (fault->garbage) {
        res.set_content(GarbageBytes(512, std::random_device{}()),
                        "application/json;charset=UTF-8");
        return true;
    }
    if (fault->oversize > 0) {
        // Streamed in pieces, without a length up front, so a client only learns the size by
        // reading.
        auto left = std::make_shared<long>(fault->oversize);
        res.set_chunked_content_provider(
            "application/json;charset=UTF-8", [left](std::size_t, httplib::DataSink& sink) {
                static const std::string piece(64 * 1024, ' ');
                const long n = std::min<long>(*left, static_cast<long>(piece.size()));
                if (n > 0 && !sink.write(piece.data(), static_cast<std::size_t>(n)))
                    return false;
                *left -= n;
                if (*left == 0)
                    sink.done();
                return true;
            });
        return true;
    }
    if (!fault->refusal.empty()) {
        res.set_content(Refusal(fault->refusal), "application/json;charset=UTF-8");
        return true;
    }
    if (!fault->body.empty()) {
        res.set_content(fault->body, "application/json;charset=UTF-8");
        return true;
    }
    truncate = fault->truncate;
    return false;
}

std::uint64_t SimService::LogRequest(const httplib::Request& req, const SiteRequest& request,
                                     const std::string& query) {
    if (!m_log.Enabled())
        return 0;
    json headers = json::array();
    for (const auto& [name, value] : req.headers)
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" &&
            name != "LOCAL_PORT")
            headers.push_back(json::array({name, value}));
    json entry{
        {"timeMs", NowMs()},  {"siteMs", request.siteMs}, {"method", req.method},
        {"path", req.path},   {"query", query},           {"queryFields", Pairs(request.query)},
        {"headers", headers}, {"body", req.body},         {"form", Pairs(request.body)}};
    return m_log.Add(m_token.empty() ? std::move(entry) : Hidden(std::move(entry)));
}

void SimService::Serve(const httplib::Request& req, httplib::Response& res) {
    const std::string query = Query(req);
    SiteRequest request = SiteRequestOf(req, query, m_site.SiteNowMs());
    // Logged here rather than before routing: only now has the body been read.
    const std::uint64_t logged = LogRequest(req, request, query);

    const Pushback::Verdict verdict = m_pushback.Take(req.path, NowMs());
    if (verdict.block) {
        res.status = verdict.block->status;
        if (!verdict.block->location.empty())
            res.set_header("Location", verdict.block->location);
        res.set_content(verdict.block->body, verdict.block->contentType);
        return;
    }
    if (verdict.moved) {
        res.set_content(*verdict.moved, "application/json;charset=UTF-8");
        return;
    }
    request.path = verdict.path;
    bool truncate = false;
    if (ApplyFault(req, res, truncate))
        return;
    // Only the remaining-ticket query is served by the site's caches.
    const bool cacheable = req.path == "/otn/leftTicket/query";
    if (cacheable && ServeCached(query, res))
        return;
    auto answer = m_site.Handle(request);
    if (answer && cacheable && KeepCached(query, *answer))
        res.set_header("X-Cache", "MISS");
    if (!answer) {
        res.status = 404;
        res.set_content("<html><body><h1>404 Not Found</h1></body></html>", "text/html");
        return;
    }
    if (!answer->reason.empty() && logged != 0)
        m_log.Note(logged, answer->reason);
    res.status = answer->status;
    for (const auto& cookie : answer->setCookies)
        res.set_header("Set-Cookie",
                       cookie.find("; Path=") == std::string::npos ? cookie + "; Path=/" : cookie);
    for (const auto& [name, value] : answer->headers)
        res.set_header(name, value);
    if (truncate)
        answer->body.resize(answer->body.size() / 2);
    res.set_content(answer->body, answer->contentType);
}

// Answers from the cache if a fresh entry exists; otherwise returns false without touching res, so
// Serve can go on. The key is the raw query text, so the same fields in another order count as a
// different query.
bool SimService::ServeCached(const std::string& key, httplib::Response& res) {
    std::lock_guard lock(m_cacheMutex);
    if (m_cacheAgeMs <= 0)
        return false;
    auto it = m_cache.find(key);
    const std::int64_t now = m_site.SiteNowMs();
    // With an age of 5000 ms an entry is served up to 4999 ms after it was made and is stale at
    // 5000. Both times come from the site's clock, so changing its skew also changes how old
    // entries appear.
    if (it == m_cache.end() || now - it->second.madeMs >= m_cacheAgeMs)
        return false;
    // As a cache server answers: the Date of the answer it keeps, its age, and a hit mark.
    res.set_header("Date", HttpDate(it->second.madeMs));
    // Age is in whole seconds, rounded down: 1999 ms gives "1".
    res.set_header("Age", std::to_string((now - it->second.madeMs) / 1000));
    res.set_header("X-Cache", "HIT");
    res.set_content(it->second.body, it->second.contentType);
    return true;
}

// Stores answers with status 200 while caching is on, replacing an older entry for the same query.
// The result tells Serve whether to mark the answer as a miss.
bool SimService::KeepCached(const std::string& key, const SiteAnswer& answer) {
    std::lock_guard lock(m_cacheMutex);
    if (m_cacheAgeMs <= 0 || answer.status != 200)
        return false;
    m_cache[key] = Cached{answer.body, answer.contentType, m_site.SiteNowMs()};
    return true;
}

json SimService::Hidden(json entry) {
    // The login password (2018 and today), the captcha answer and SMS codes, the QR code's
    // uuid, the passport's tokens, and the SMS gateway's password and message text.
    static const std::set<std::string> kSecret = {
        "password",   "userDTO.password", "randCode",  "answer", "uuid", "tk",
        "uamtk",      "sessionId",        "sig",       "p",      "c",    "code",
        "mobileCode", "sms_code",         "verifyCode"};
    const std::string hidden = "(hidden)";
    for (const char* list : {"queryFields", "form"})
        for (json& pair : entry[list])
            if (kSecret.count(pair[0].get<std::string>()) != 0)
                pair[1] = hidden;
    // The whole texts hold the same values: only their fields are kept.
    entry["query"] = hidden;
    entry["body"] = hidden;
    for (json& header : entry["headers"]) {
        const std::string name = header[0].get<std::string>();
        if (name == "Cookie" || name == "Authorization" || name == "X-Sim-Token")
            header[1] = hidden;
    }
    return entry;
}

void SimService::Install(httplib::Server& server) {
    if (!m_token.empty()) {
        // The control calls read and change everything the site holds: the traveller's alone.
        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            if (!req.path.starts_with("/sim/") || req.path == "/sim/health")
                return httplib::Server::HandlerResponse::Unhandled;
            const std::string given = req.get_header_value("X-Sim-Token");
            unsigned char differs = given.size() == m_token.size() ? 0 : 1;
            for (std::size_t i = 0; i < given.size() && i < m_token.size(); ++i)
                differs |= static_cast<unsigned char>(given[i] ^ m_token[i]);
            if (differs == 0)
                return httplib::Server::HandlerResponse::Unhandled;
            Fail(res, "the control API needs the X-Sim-Token header the practice site printed",
                 403);
            return httplib::Server::HandlerResponse::Handled;
        });
    }
    InstallControl(server);
    // The push receivers take the faults of /sim/fault (a delay plays a service that does not
    // answer).
    m_push.Install(server, [this](const httplib::Request& req, httplib::Response& res) {
        bool truncate = false;
        return ApplyFault(req, res, truncate);
    });
    // Every answer carries the site's clock, as a web server's do.
    server.set_post_routing_handler([this](const httplib::Request&, httplib::Response& res) {
        if (!res.has_header("Date"))
            res.set_header("Date", HttpDate(m_site.SiteNowMs()));
    });
    // Everything else is the site's (handlers match in the order they were added).
    auto serve = [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); };
    server.Get(R"(/(?!sim/).*)", serve);
    server.Post(R"(/(?!sim/).*)", serve);
}

} // namespace ta::sim
