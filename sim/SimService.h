#pragma once

#include "FaultInjector.h"
#include "PushReceivers.h"
#include "Pushback.h"
#include "RequestLog.h"
#include "SiteState.h"

#include <httplib.h>

#include <map>
#include <mutex>
#include <string>

namespace ta::sim {

// Puts the site, the SMS gateway and the /sim/ control API on one HTTP server.
class SimService {
public:
    SimService(Scenario scenario, std::size_t logLimit);

    void Install(httplib::Server& server);
    // Ends fault delays and log waits early, so the server can stop at once.
    void Stop();
    SiteState& Site() { return m_site; }
    PushReceivers& Push() { return m_push; }
    // For a rehearsal on a computer others use: every control call but /sim/health must carry
    // `token` in the X-Sim-Token header, and the request log keeps no password, code, QR code,
    // session token or cookie (they read "(hidden)"). Set before Install; empty: open, as tests
    // and benchmarks use it.
    void RequireToken(std::string token) { m_token = std::move(token); }

private:
    // Applies the first fault of this path; true when it answered (or dropped) the request.
    bool ApplyFault(const httplib::Request& req, httplib::Response& res, bool& truncate);
    void Serve(const httplib::Request& req, httplib::Response& res);
    // Adds the request to the log; its number there, 0 when the log is off.
    std::uint64_t LogRequest(const httplib::Request& req, const SiteRequest& request,
                             const std::string& query);
    // The /sim/ control API (SimControl.cpp), in groups.
    void InstallControl(httplib::Server& server);
    void InstallSiteControl(httplib::Server& server);
    void InstallLogControl(httplib::Server& server);
    void InstallFaultControl(httplib::Server& server);
    void InstallClockControl(httplib::Server& server);
    void InstallOrderControl(httplib::Server& server);

    // Answers a query from the cache when cached answers are on; true when it did.
    bool ServeCached(const std::string& key, httplib::Response& res);
    // Keeps a fresh answer when cached answers are on; true when it did.
    bool KeepCached(const std::string& key, const SiteAnswer& answer);

    // An entry of the request log with its secrets hidden (see RequireToken).
    static nlohmann::json Hidden(nlohmann::json entry);

    SiteState m_site;
    std::string m_token;
    struct Cached {
        std::string body, contentType;
        std::int64_t madeMs = 0; // site clock
    };
    std::mutex m_cacheMutex;       // guards the two below
    std::int64_t m_cacheAgeMs = 0; // 0: every answer is fresh
    std::map<std::string, Cached> m_cache;
    RequestLog m_log;
    FaultInjector m_faults;
    Pushback m_pushback;
    PushReceivers m_push;
};

} // namespace ta::sim
