// sitesim: the booking site and the SMS gateway on loopback, for tests and the demo.
#include "DemoScenario.h"
#include "SelfSignedCert.h"
#include "SimService.h"
#include "SmtpReceiver.h"

#include <QGuiApplication>

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

struct Options {
    int port = 0;
    bool https = false;
    bool quiet = false;
    bool exitWithParent = false;
    bool today = false;
    bool isolated = false;
    int threads = 128;
    int smsPort = -1;
    int smtpPort = -1;
    long logLimit = 20000;
    std::string certOut;
    std::string certName;
    std::string scenario;
};

void Usage() {
    std::cout
        << "usage: sitesim [--port N] [--https --cert-out PATH] [--scenario FILE] "
           "[--threads N] [--quiet] [--exit-with-parent]\n"
           "  --port N         port on 127.0.0.1 (0 = any free port; default 0)\n"
           "  --https          serve HTTPS with a self-signed certificate made at start\n"
           "  --cert-out PATH  where the certificate (PEM) goes, for the client's CA file\n"
           "  --cert-name NAME the certificate names only this host (tests of a wrong name)\n"
           "  --scenario FILE  scenario JSON (default: the built-in demo)\n"
           "  --threads N      worker threads (default 128)\n"
           "  --log-limit N    keep the newest N requests in the log (default 20000, 0 = none)\n"
           "  --today          answer /otn/login/conf: clients take today's protocol\n"
           "  --smtp-port N    also receive e-mail on 127.0.0.1:N (0 = any free port)\n"
           "  --quiet          do not print received text messages\n"
           "  --private        for a rehearsal on a shared computer: the /sim/ control calls\n"
           "                   need the token printed on the second line (X-Sim-Token header),\n"
           "                   the request log hides passwords, codes and tokens, no core dump\n"
           "  --exit-with-parent  end when the process that started it ends (tests)\n";
}

bool ParseArgs(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string value;
        try {
            if (arg == "--port" && next(value))
                options.port = std::stoi(value);
            else if (arg == "--threads" && next(value))
                options.threads = std::max(2, std::stoi(value));
            else if (arg == "--sms-port" && next(value))
                options.smsPort = std::stoi(value);
            else if (arg == "--smtp-port" && next(value))
                options.smtpPort = std::stoi(value);
            else if (arg == "--log-limit" && next(value))
                options.logLimit = std::max(0L, std::stol(value));
            else if (arg == "--https")
                options.https = true;
            else if (arg == "--quiet")
                options.quiet = true;
            else if (arg == "--exit-with-parent")
                options.exitWithParent = true;
            else if (arg == "--today")
                options.today = true;
            else if (arg == "--private")
                options.isolated = true;
            else if (arg == "--cert-out" && next(value))
                options.certOut = value;
            else if (arg == "--cert-name" && next(value))
                options.certName = value;
            else if (arg == "--scenario" && next(value))
                options.scenario = value;
            else
                return false;
        } catch (...) {
            return false;
        }
    }
    return options.port >= 0 && options.port <= 65535 && options.smsPort >= -1 &&
           options.smsPort <= 65535 && options.smtpPort >= -1 && options.smtpPort <= 65535;
}

// 128 bits from the kernel as hex; empty when it has none to give.
std::string RandomToken() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        got += static_cast<std::size_t>(n);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes)
        token += {kHex[b >> 4], kHex[b & 15]};
    return token;
}

// What the rehearsal typed (a password, codes) must not end in a core file, nor be read through
// /proc by another process. The control token; false when there is no random source for it.
bool Isolate(std::string& token) {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    token = RandomToken();
    if (token.empty()) {
        std::cerr << "sitesim: no random source for the control token\n";
        return false;
    }
    return true;
}

// Signals go to one waiting thread; every other thread inherits the blocked mask.
void BlockStopSignals(sigset_t& stopSignals) {
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool LoadScenario(const Options& options, ta::sim::Scenario& scenario) {
    try {
        if (options.scenario.empty()) {
            scenario = ta::sim::ScenarioFromJson(ta::sim::DemoScenarioJson());
        } else {
            std::ifstream file(options.scenario);
            if (!file) {
                std::cerr << "sitesim: cannot read " << options.scenario << "\n";
                return false;
            }
            scenario = ta::sim::ScenarioFromJson(
                nlohmann::json::parse(file, nullptr, true, /*ignore_comments=*/true));
        }
    } catch (const std::exception& e) {
        std::cerr << "sitesim: " << e.what() << "\n";
        return false;
    }
    scenario.today = scenario.today || options.today;
    return true;
}

// The site's server, HTTPS with a certificate made now when asked; null when it cannot be set up.
std::unique_ptr<httplib::Server> MakeServer(const Options& options, ta::sim::SelfSignedCert& cert) {
    std::unique_ptr<httplib::Server> server;
    if (options.https) {
        std::string error;
        if (!cert.Make(error, options.certName) ||
            (!options.certOut.empty() && !cert.WritePem(options.certOut, error))) {
            std::cerr << "sitesim: " << error << "\n";
            return nullptr;
        }
        server = std::make_unique<httplib::SSLServer>(cert.cert, cert.key);
    } else {
        server = std::make_unique<httplib::Server>();
    }
    if (!server->is_valid()) {
        std::cerr << "sitesim: cannot set up the server\n";
        return nullptr;
    }
    return server;
}

void PrintTo(std::mutex& printMutex, const std::string& line) {
    std::lock_guard lock(printMutex);
    std::cout << line << std::endl;
}

void Configure(httplib::Server& s, int threads, ta::sim::SimService& service) {
    s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // headers and body go out in separate writes: without this, Nagle adds 40 ms to each
    s.set_tcp_nodelay(true);
    s.set_keep_alive_max_count(1000000);
    s.set_keep_alive_timeout(30);
    service.Install(s);
}

// The HTTP library listens with a backlog of 5. Twenty grab workers ordering at once open more
// connections than that before the accept loop runs; the kernel drops the rest of the SYNs and
// the clients send them again only a second later. The site's own servers queue such a burst,
// so the practice site listens again with the system's largest backlog.
int Bind(httplib::Server& s, int wanted) {
    auto listening = std::make_shared<std::atomic<int>>(-1);
    s.set_socket_options([listening](socket_t sock) {
        httplib::default_socket_options(sock);
        listening->store(sock);
    });
    const int port = wanted == 0 ? s.bind_to_any_port("127.0.0.1")
                                 : (s.bind_to_port("127.0.0.1", wanted) ? wanted : -1);
    if (port > 0 && ::listen(listening->load(), SOMAXCONN) != 0)
        std::cerr << "sitesim: the listen queue stays at the HTTP library's 5\n";
    return port;
}

struct Listeners {
    httplib::Server* server = nullptr;
    httplib::Server* plain = nullptr; // the SMS gateway's plain HTTP, or none
    int port = 0, smsPort = 0;
};

// A test that dies without stopping us must not leave us running: ctest would wait on the
// output pipe we inherited. False when the parent is already gone.
bool EndWithParent() {
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    return getppid() == parent;
}

// Received text messages and notices go to standard output, a line each.
void SetPrinters(ta::sim::SimService& service, std::mutex& printMutex) {
    service.Site().SetSmsPrinter(
        [&printMutex](const std::string& line) { PrintTo(printMutex, line); });
    service.Push().SetPrinter(
        [&printMutex](const std::string& line) { PrintTo(printMutex, line); });
}

// The first line names the site's address, for the script or test that started us.
void PrintAddresses(std::mutex& printMutex, const Options& options, const std::string& token,
                    const Listeners& l, int smtpPort) {
    std::lock_guard lock(printMutex);
    std::cout << "listening on " << (options.https ? "https" : "http") << "://127.0.0.1:" << l.port
              << std::endl;
    if (!token.empty())
        std::cout << "control token " << token << std::endl;
    if (l.plain)
        std::cout << "sms gateway on http://127.0.0.1:" << l.smsPort << std::endl;
    if (options.smtpPort >= 0)
        std::cout << "mail receiver on smtp://127.0.0.1:" << smtpPort << std::endl;
}

// Serves until SIGINT or SIGTERM; false when listening ended on its own.
bool Run(const Listeners& l, sigset_t& stopSignals, ta::sim::SimService& service,
         ta::sim::SmtpReceiver& smtp) {
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        service.Stop();
        smtp.Stop();
        l.server->stop();
        if (l.plain)
            l.plain->stop();
        ta::sim::DropConnection(l.port, -1);
        if (l.plain)
            ta::sim::DropConnection(l.smsPort, -1);
    });
    std::thread plainListener;
    if (l.plain)
        plainListener = std::thread([&] { l.plain->listen_after_bind(); });
    bool listened = l.server->listen_after_bind();
    if (!listened) {
        // listen ended on its own: wake the stopper so it can be joined
        pthread_kill(stopper.native_handle(), SIGTERM);
    }
    stopper.join();
    if (plainListener.joinable())
        plainListener.join();
    return listened;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseArgs(argc, argv, options)) {
        Usage();
        return 2;
    }
    std::string token;
    if (options.isolated && !Isolate(token))
        return 1;

    if (options.exitWithParent && !EndWithParent())
        return 0;
    sigset_t stopSignals;
    BlockStopSignals(stopSignals);

    // The captcha is drawn with QPainter; no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    ta::sim::Scenario scenario;
    if (!LoadScenario(options, scenario))
        return 1;
    ta::sim::SelfSignedCert cert;
    std::unique_ptr<httplib::Server> server = MakeServer(options, cert);
    if (!server)
        return 1;
    std::unique_ptr<httplib::Server> plain;
    if (options.smsPort >= 0)
        plain = std::make_unique<httplib::Server>();

    std::mutex printMutex;
    ta::sim::SimService service(std::move(scenario), static_cast<std::size_t>(options.logLimit));
    service.RequireToken(token);
    if (!options.quiet)
        SetPrinters(service, printMutex);
    ta::sim::SmtpReceiver smtp(
        [&service](nlohmann::json message) { service.Push().Add(std::move(message)); });
    for (httplib::Server* s : {server.get(), plain.get()})
        if (s)
            Configure(*s, options.threads, service);

    const int port = Bind(*server, options.port);
    const int smsPort = plain ? Bind(*plain, options.smsPort) : 0;
    const int smtpPort = options.smtpPort >= 0 ? smtp.Start(options.smtpPort) : 0;
    if (smtpPort < 0) {
        std::cerr << "sitesim: cannot receive e-mail on 127.0.0.1:" << options.smtpPort << "\n";
        return 1;
    }
    if (port <= 0 || smsPort < 0) {
        std::cerr << "sitesim: cannot listen on 127.0.0.1:"
                  << (port <= 0 ? options.port : options.smsPort) << "\n";
        return 1;
    }
    PrintAddresses(printMutex, options, token, {server.get(), plain.get(), port, smsPort},
                   smtpPort);
    return Run({server.get(), plain.get(), port, smsPort}, stopSignals, service, smtp) ? 0 : 1;
}
