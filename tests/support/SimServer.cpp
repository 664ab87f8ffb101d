/*
 * Runs the site simulator as a child process and steers it over HTTP. The constructor spawns it,
 * learns its address from the first line it prints, and leaves the rest of the output to a thread
 * that collects lines under a mutex. The control methods go through Control, mostly by way of
 * ControlJson, which turns a failed request or unreadable answer into an empty object, so callers
 * see their defaults instead of an exception. The destructor ends the child first, because that
 * closes the pipe and lets the reading thread finish.
 */
#include "SimServer.h"

#include <httplib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <thread>

// POSIX leaves this declaration to the program; it is passed on so that the child gets the test's
// environment.
extern char** environ;

namespace ta::test {

namespace {

// Reads one line from fd within timeoutMs; false on time-out or end of file.
bool ReadLine(int fd, std::string& line, int timeoutMs) {
    // One fixed end time for the whole line, so bytes that trickle in cannot extend the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    line.clear();
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        // A time-out or an interrupted poll both go round again, and the check of the time left
        // decides whether to stop.
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char c = 0;
        // Reads single bytes so that nothing after the line break is taken from the pipe; what
        // follows belongs to Drain.
        ssize_t n = read(fd, &c, 1);
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
        line.push_back(c);
    }
}

std::unique_ptr<httplib::Client> MakeClient(const std::string& origin, const std::string& cert) {
    auto client = std::make_unique<httplib::Client>(origin);
    if (!cert.empty())
        client->set_ca_cert_path(cert.c_str());
    client->set_connection_timeout(10);
    // In seconds. A log wait is held open by the simulator, so this has to stay longer than the
    // timeoutMs passed to WaitForRequests.
    client->set_read_timeout(130);
    client->set_write_timeout(10);
    return client;
}

// Cookie jar of the helper login: later values replace earlier ones, "deleted" removes.
void TakeCookies(const httplib::Result& result,
                 std::vector<std::pair<std::string, std::string>>& jar) {
    if (!result)
        return;
    // An answer may carry several Set-Cookie headers, one for each cookie, so the whole range is
    // walked.
    auto range = result->headers.equal_range("Set-Cookie");
    for (auto it = range.first; it != range.second; ++it) {
        // Drops the attributes: "JSESSIONID=abc; Path=/" leaves "JSESSIONID=abc". Without a
        // semicolon the whole value is kept.
        std::string entry = it->second.substr(0, it->second.find(';'));
        auto eq = entry.find('=');
        if (eq == std::string::npos)
            continue;
        std::string name = entry.substr(0, eq), value = entry.substr(eq + 1);
        // Removing the old entry first keeps each name in the jar at most once, and also carries
        // out a "deleted".
        std::erase_if(jar, [&](const auto& c) { return c.first == name; });
        if (value != "deleted")
            jar.emplace_back(name, value);
    }
}

// Joins the jar into one header value, such as "a=1; b=2"; an empty jar gives an empty text.
std::string CookieHeader(const std::vector<std::pair<std::string, std::string>>& jar) {
    std::string out;
    for (const auto& [name, value] : jar)
        out += (out.empty() ? "" : "; ") + name + "=" + value;
    return out;
}

} // namespace

SimServer::SimServer(std::vector<std::string> extraArgs) {
    bool https = false, hasCertOut = false;
    for (const auto& arg : extraArgs) {
        https = https || arg == "--https";
        hasCertOut = hasCertOut || arg == "--cert-out";
    }
    // The client can only trust the simulator's certificate if it has the file, so a place for it
    // is made when the caller named none.
    if (https && !hasCertOut) {
        // A writable array is needed, since mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/sitesim-XXXXXX";
        if (char* dir = mkdtemp(pattern)) {
            m_tempDir = dir;
            m_certPath = m_tempDir + "/cert.pem";
            extraArgs.push_back("--cert-out");
            extraArgs.push_back(m_certPath);
        }
    }
    std::string certName;
    // Stops one short of the end because each option's value is the next argument; an option in
    // last place has none and is passed over.
    for (std::size_t i = 0; i + 1 < extraArgs.size(); ++i) {
        if (extraArgs[i] == "--cert-out")
            m_certPath = extraArgs[i + 1];
        if (extraArgs[i] == "--cert-name")
            certName = extraArgs[i + 1];
    }

    // Port 0 asks the system for a free port, so tests running side by side do not collide.
    std::vector<std::string> args{TA_SITESIM_PATH, "--port", "0", "--exit-with-parent"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // These pointers lead into the strings of args, so args must not change until the child is
    // spawned. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int fds[2];
    // With O_CLOEXEC the child keeps only the copy on its standard output. Another child started
    // meanwhile does not inherit the write end and hold the pipe open.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    int rc = posix_spawn(&m_pid, TA_SITESIM_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end; otherwise the pipe would never report its end after
    // the child exits, and the destructor would wait for Drain forever.
    close(fds[1]);
    if (rc != 0) {
        // Tells the destructor that there is no process to signal or wait for.
        m_pid = -1;
        close(fds[0]);
        return;
    }
    std::string line;
    const std::string marker = "://127.0.0.1:";
    if (ReadLine(fds[0], line, 30000) && line.rfind("listening on ", 0) == 0 &&
        line.find(marker) != std::string::npos) {
        m_port = std::atoi(line.c_str() + line.find(marker) + marker.size());
        m_origin = line.substr(std::string("listening on ").size());
        // The control requests go by the one name the certificate holds.
        m_controlOrigin =
            certName.empty() ? m_origin : "https://" + certName + ":" + std::to_string(m_port);
    }
    // Keep reading, or sitesim would block once the pipe is full of SMS lines.
    m_drain = std::thread([this, fd = fds[0]] { Drain(fd); });
}

SimServer::~SimServer() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        bool ended = false;
        // Up to 500 looks, 10 ms apart, give the child about five seconds to end by itself.
        // WNOHANG makes waitpid return at once while it still runs.
        for (int i = 0; i < 500 && !ended; ++i) {
            ended = waitpid(m_pid, &status, WNOHANG) == m_pid;
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            kill(m_pid, SIGKILL);
            // Nothing can hold off SIGKILL, so this wait may block; it collects the exit status so
            // that no zombie is left.
            waitpid(m_pid, &status, 0);
        }
    }
    // Comes after the child's end, when read() meets the end of the pipe. The thread uses m_lines
    // and its mutex, so it must be finished before they are destroyed.
    if (m_drain.joinable())
        m_drain.join();
    // Set only for a directory made by the constructor, so a certificate path given by the caller
    // is left alone.
    if (!m_tempDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_tempDir, ignored);
    }
}

// Runs on the m_drain thread and owns fd: it reads until the end or an error, then closes it. The
// text in line outlives each read, so a line split over two blocks is joined again; a last piece
// without a line break is not stored.
void SimServer::Drain(int fd) {
    std::string line;
    char buffer[4096];
    while (true) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                line.push_back(buffer[i]);
                continue;
            }
            std::lock_guard lock(m_linesMutex);
            m_lines.push_back(line);
            line.clear();
        }
    }
    close(fd);
}

std::vector<std::string> SimServer::OutputLines() {
    // Hands out a copy, since Drain may add lines while the caller looks through them.
    std::lock_guard lock(m_linesMutex);
    return m_lines;
}

std::string SimServer::Control(const std::string& method, const std::string& path,
                               const std::string& body) {
    if (!Ok())
        return {};
    auto client = MakeClient(m_controlOrigin, m_certPath);
    // Every method other than GET and DELETE is sent as a POST with a JSON body.
    auto send = [&] {
        if (method == "GET")
            return client->Get(path.c_str());
        if (method == "DELETE")
            return client->Delete(path.c_str());
        return client->Post(path.c_str(), body, "application/json");
    };
    auto result = send();
    // Only a failed transfer gives the empty text; an answer with an error status still returns
    // its body.
    return result ? result->body : std::string{};
}

nlohmann::json SimServer::ControlJson(const std::string& method, const std::string& path,
                                      const std::string& body) {
    std::string text = Control(method, path, body);
    // With exceptions turned off, a text that is not JSON yields a discarded value. It becomes an
    // empty object because value() throws when called on anything that is not an object.
    auto json = nlohmann::json::parse(text, nullptr, false);
    return json.is_discarded() ? nlohmann::json::object() : json;
}

bool SimServer::LoadScenario(const nlohmann::json& scenario) {
    // A refused scenario, a missing "ok" and no answer at all come back alike as false.
    return ControlJson("POST", "/sim/scenario", scenario.dump()).value("ok", false);
}

bool SimServer::LoadDemo() {
    return ControlJson("POST", "/sim/scenario/demo").value("ok", false);
}

nlohmann::json SimServer::RequestLog(const std::string& pathPrefix) {
    auto json =
        ControlJson("GET", "/sim/log?path=" + httplib::detail::encode_query_param(pathPrefix));
    return json.value("requests", nlohmann::json::array());
}

void SimServer::ClearLog() {
    Control("POST", "/sim/log/clear");
}

bool SimServer::WaitForRequests(const std::string& path, int count, int timeoutMs) {
    // The simulator does the waiting, so this call blocks until the count is reached or timeoutMs
    // has passed.
    return ControlJson("GET", "/sim/log/wait?path=" + httplib::detail::encode_query_param(path) +
                                  "&count=" + std::to_string(count) +
                                  "&timeoutMs=" + std::to_string(timeoutMs))
        .value("ok", false);
}

nlohmann::json SimServer::SmsInbox() {
    return ControlJson("GET", "/sim/sms").value("messages", nlohmann::json::array());
}

bool SimServer::ExpireSession() {
    return ControlJson("POST", "/sim/session/expire").value("ok", false);
}

bool SimServer::Release(const nlohmann::json& what) {
    return ControlJson("POST", "/sim/release", what.dump()).value("ok", false);
}

bool SimServer::InjectFault(const nlohmann::json& fault) {
    return ControlJson("POST", "/sim/fault", fault.dump()).value("ok", false);
}

bool SimServer::ClearFaults() {
    return ControlJson("DELETE", "/sim/fault").value("ok", false);
}

bool SimServer::SetClockSkew(std::int64_t skewMs) {
    return ControlJson("POST", "/sim/clock", nlohmann::json{{"skewMs", skewMs}}.dump())
        .value("ok", false);
}

std::int64_t SimServer::SiteNowMs() {
    // The type of the default decides the type returned; a plain 0 would squeeze the milliseconds
    // into an int.
    return ControlJson("GET", "/sim/clock").value("siteMs", std::int64_t{0});
}

nlohmann::json SimServer::Seats(const std::string& train, const std::string& date) {
    // Only the train is encoded; a date such as 2018-12-24 has just digits and dashes, which need
    // no encoding.
    return ControlJson("GET", "/sim/seats?train=" + httplib::detail::encode_query_param(train) +
                                  "&date=" + date);
}

nlohmann::json SimServer::Orders() {
    return ControlJson("GET", "/sim/orders").value("orders", nlohmann::json::array());
}

std::string SimServer::CaptchaAnswer() {
    return ControlJson("GET", "/sim/captcha/answer").value("randCode", std::string{});
}

// Shifts the time by eight hours and then reads it as UTC. At 17:00 UTC on the 1st the shifted
// clock shows 01:00 on the 2nd, so plusDays 0 gives the 2nd and plusDays 1 the 3rd.
std::string Today(int plusDays) {
    // The site's day: China time, whatever the machine's zone.
    std::time_t t = std::time(nullptr) + static_cast<std::time_t>(plusDays) * 86400 + 8 * 3600;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

std::string LoginCookies(SimServer& sim, const std::string& user, const std::string& password) {
    if (!sim.Ok())
        return {};
    auto client = MakeClient(sim.Origin(), sim.CertPath());
    std::vector<std::pair<std::string, std::string>> jar;
    // A function rather than a value, so each request carries the cookies collected up to that
    // moment.
    auto headers = [&] { return httplib::Headers{{"Cookie", CookieHeader(jar)}}; };
    TakeCookies(client->Get("/otn/login/init"), jar);
    TakeCookies(
        client->Get("/otn/passcodeNew/getPassCodeNew?module=login&rand=sjrand&0.1", headers()),
        jar);
    // The captcha answer is asked for by session, so another login on the same simulator cannot
    // supply the wrong one.
    std::string session;
    for (const auto& [name, value] : jar)
        if (name == "JSESSIONID")
            session = value;
    auto answer = nlohmann::json::parse(
        sim.Control("GET", "/sim/captcha/answer?session=" + session), nullptr, false);
    if (answer.is_discarded() || !answer.contains("randCode"))
        return {};
    const std::string randCode = answer["randCode"].get<std::string>();
    const char* form = "application/x-www-form-urlencoded; charset=UTF-8";
    // Sent with the session's cookies and before the login, which repeats the same randCode.
    auto check = client->Post("/otn/passcodeNew/checkRandCodeAnsyn", headers(),
                              "randCode=" + randCode + "&rand=sjrand", form);
    TakeCookies(check, jar);
    auto login =
        client->Post("/otn/login/loginAysnSuggest", headers(),
                     "loginUserDTO.user_name=" + httplib::detail::encode_query_param(user) +
                         "&userDTO.password=" + httplib::detail::encode_query_param(password) +
                         "&randCode=" + randCode,
                     form);
    TakeCookies(login, jar);
    // Searches the raw body, so it relies on the answer having no blanks around the colon.
    if (!login || login->body.find("loginCheck\":\"Y") == std::string::npos)
        return {};
    TakeCookies(client->Post("/otn/login/userLogin", headers(), "_json_att=", form), jar);
    return CookieHeader(jar);
}

// Other code leans on these values: the SMS account and password are repeated in the
// SmsGatewaySite fixture, and demo/demo1234 are the defaults of LoginCookies. Change them
// together.
nlohmann::json MinimalScenario() {
    return nlohmann::json::parse(R"json({
  "stations": {"VNP": "北京南", "AOH": "上海虹桥"},
  "sms": {"account": "smsdemo", "password": "smsdemo123"},
  "accounts": [{"user": "demo", "password": "demo1234",
                "passengers": [{"passenger_name": "张三", "sex_code": "M",
                                "passenger_id_no": "110101199001011237", "passenger_type": "1",
                                "mobile_no": "13800000001"}]}],
  "trains": [{"code": "G1", "from": "VNP", "to": "AOH", "depart": "09:00", "arrive": "13:28",
              "seats": {"9": 2, "M": 10, "O": "有", "W": "--"}}]
})json");
}

} // namespace ta::test
