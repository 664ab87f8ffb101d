#pragma once

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <cstdint>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ta::test {

// Starts the site simulator (sitesim) on a free loopback port for one test and stops it after.
// Control helpers talk to its /sim/ API; a failed start leaves Origin() empty and Ok() false.
class SimServer {
public:
    explicit SimServer(std::vector<std::string> extraArgs = {});
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    bool Ok() const { return !m_origin.empty(); }
    const std::string& Origin() const { return m_origin; } // "http://127.0.0.1:PORT"
    int Port() const { return m_port; }
    // The certificate of an --https simulator (a CA file for the client); empty for HTTP.
    const std::string& CertPath() const { return m_certPath; }

    bool LoadScenario(const nlohmann::json& scenario);
    bool LoadDemo();
    nlohmann::json RequestLog(const std::string& pathPrefix = {}); // array of requests
    void ClearLog();
    // Waits until count requests of this exact path have arrived (false on time-out).
    bool WaitForRequests(const std::string& path, int count = 1, int timeoutMs = 10000);
    nlohmann::json SmsInbox();
    bool ExpireSession();
    bool Release(const nlohmann::json& what);
    bool InjectFault(const nlohmann::json& fault);
    bool ClearFaults();
    // The site's clock runs `skewMs` ahead of the machine's (negative: behind).
    bool SetClockSkew(std::int64_t skewMs);
    // The site's clock now, in ms since 1970 (0 when the simulator did not answer).
    std::int64_t SiteNowMs();
    nlohmann::json Seats(const std::string& train, const std::string& date);
    nlohmann::json Orders();
    // The randCode that passes the captcha shown last (empty when none was shown).
    std::string CaptchaAnswer();
    // Generic control request; returns the answer body (empty on a transport failure).
    std::string Control(const std::string& method, const std::string& path,
                        const std::string& body = {});
    // Lines sitesim printed after its first one (received text messages).
    std::vector<std::string> OutputLines();

private:
    nlohmann::json ControlJson(const std::string& method, const std::string& path,
                               const std::string& body = {});
    void Drain(int fd);

    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_origin, m_controlOrigin, m_certPath, m_tempDir;
    std::thread m_drain;
    std::mutex m_linesMutex;
    std::vector<std::string> m_lines;
};

// Helpers for tests that need a logged-in site without driving the client's login.
std::string Today(int plusDays = 0); // "yyyy-MM-dd", the site's day (China time)

// Logs in with plain HTTP (login page, captcha, check, login) and returns the cookie string
// "name=value; ..." that counts as logged in; empty on failure.
std::string LoginCookies(SimServer& sim, const std::string& user = "demo",
                         const std::string& password = "demo1234");

// A small scenario: account demo/demo1234 with passenger 张三, train G1 VNP->AOH daily.
nlohmann::json MinimalScenario();

} // namespace ta::test
