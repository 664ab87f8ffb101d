// Cookie merge cost and request round trips on loopback: the thread's kept-alive connection
// against a new connection (and TLS handshake) for every request.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <unistd.h>

#include "LoopbackServers.h"
#include "net/HttpSession.h"

namespace {

// Joins count entries with "; ", numbering from 0: Entries(2, "c", "v") gives "c0=v; c1=v".
std::string Entries(int count, const char* prefix, const char* value) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += (i == 0 ? "" : "; ") + std::string(prefix) + std::to_string(i) + "=" + value;
    }
    return text;
}

void BM_MergeCookies40(benchmark::State& state) {
    // 40 old entries; the response sets 10 of them again plus 10 new ones
    const std::string oldCookies = Entries(40, "cookie", "0123456789abcdef");
    // The overlap comes from the shared prefix: cookie0 to cookie9 also stand in the old string
    // under another value, while fresh0 to fresh9 do not.
    const std::string newCookies =
        Entries(10, "cookie", "fedcba9876543210") + "; " + Entries(10, "fresh", "value");
    for (auto _ : state) {
        // DoNotOptimize keeps the compiler from dropping a merge whose result nobody reads.
        benchmark::DoNotOptimize(ta::MergeCookies(oldCookies, newCookies));
    }
}
BENCHMARK(BM_MergeCookies40);

void BM_CollectSetCookies(benchmark::State& state) {
    std::string headers = "Server: x\r\nContent-Type: application/json\r\n";
    for (int i = 0; i < 10; ++i) {
        headers += "Set-Cookie: c" + std::to_string(i) + "=v; Path=/otn; HttpOnly\r\n";
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ta::CollectSetCookies(headers));
    }
}
BENCHMARK(BM_CollectSetCookies);

// One server per scheme for the whole run.
struct Site {
    // The runner is given a reference to this server. Members are destroyed in reverse order, so
    // with the server declared first the runner goes before it.
    std::unique_ptr<httplib::Server> server;
    std::optional<ta::test::HttplibRunner> runner;
    std::string origin;
    std::string caFile;
};

// The lambda runs on the first call only, so later calls return the same folder without touching
// the disk. The process id keeps two runs at the same time apart; main removes the folder at the
// end.
std::filesystem::path CertDir() {
    static const std::filesystem::path dir = [] {
        auto d =
            std::filesystem::temp_directory_path() / ("ta-net-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

Site& SiteFor(bool tls) {
    static Site sites[2];
    Site& site = sites[tls ? 1 : 0];
    // A set server pointer marks the site as built. The library may call a benchmark function
    // several times to settle its iteration count, and those calls reuse the running server and
    // certificate.
    if (!site.server) {
        if (tls) {
            const ta::test::SelfSignedCert cert = ta::test::MakeSelfSignedCert(CertDir());
            site.server =
                std::make_unique<httplib::SSLServer>(cert.certFile.c_str(), cert.keyFile.c_str());
            site.caFile = cert.certFile.string();
        } else {
            site.server = std::make_unique<httplib::Server>();
        }
        // without it the server's small writes wait for delayed acknowledgements
        site.server->set_tcp_nodelay(true);
        site.server->Post("/otn/leftTicket/query",
                          [](const httplib::Request&, httplib::Response& res) {
                              res.set_header("Set-Cookie", "route=abc; Path=/");
                              // BM_SendRequest checks for exactly this body length, so the two
                              // numbers must change together.
                              res.set_content(std::string(2048, 'x'), "application/json");
                          });
        // The origin is asked of the runner, so the runner has to exist before the next line.
        site.runner.emplace(*site.server);
        site.origin = site.runner->Origin(tls ? "https" : "http");
    }
    return site;
}

// range(0): 1 = TLS; range(1): 1 = new connection per request
void BM_SendRequest(benchmark::State& state) {
    const bool tls = state.range(0) != 0;
    // Building the site, which for TLS includes making a certificate, happens before the timed
    // loop and is not measured.
    Site& site = SiteFor(tls);
    ta::CookieJar jar;
    jar.Set(Entries(20, "cookie", "0123456789abcdef"));
    ta::HttpOptions options;
    options.caFile = site.caFile;
    options.freshConnection = state.range(1) != 0;
    // One session serves the whole loop, so with range(1) at 0 the iterations can share a
    // connection.
    ta::HttpSession session(jar, options);
    const std::string url = site.origin + "/otn/leftTicket/query";
    for (auto _ : state) {
        const ta::Bytes body = session.SendRequest(url, "POST", "_json_att=", "");
        if (body.size() != 2048) {
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            state.SkipWithError("request failed");
            break;
        }
    }
}
// Wall time is reported because the thread mostly waits for the server, and its CPU time would
// leave that wait out.
BENCHMARK(BM_SendRequest)
    ->ArgNames({"tls", "fresh"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Comes after the last benchmark, since the TLS site reads its certificate from this folder.
    // If no TLS case ran, CertDir() creates the folder here and it is removed at once.
    std::filesystem::remove_all(CertDir());
    return 0;
}
