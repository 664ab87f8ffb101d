#pragma once

#include "FaultInjector.h"
#include "Pushback.h"
#include "RequestLog.h"
#include "SiteState.h"

#include <httplib.h>

namespace ta::sim {

// Puts the site, the SMS gateway and the /sim/ control API on one HTTP server.
class SimService {
public:
    SimService(Scenario scenario, std::size_t logLimit);

    void Install(httplib::Server& server);
    // Ends fault delays and log waits early, so the server can stop at once.
    void Stop();
    SiteState& Site() { return m_site; }

private:
    // Applies the first fault of this path; true when it answered (or dropped) the request.
    bool ApplyFault(const httplib::Request& req, httplib::Response& res, bool& truncate);
    void Serve(const httplib::Request& req, httplib::Response& res);
    void InstallControl(httplib::Server& server);

    SiteState m_site;
    RequestLog m_log;
    FaultInjector m_faults;
    Pushback m_pushback;
};

} // namespace ta::sim
