#include "net/HttpSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include "LoopbackServers.h"
#include "text/Encoding.h"

namespace ta {
namespace {

using test::Gate;
using test::HttplibRunner;
using test::RawServer;

constexpr const char* kOkResponse =
    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

// The head of a raw request: the request line, then the header lines in their order.
std::vector<std::string> HeadLines(const std::string& request) {
    std::vector<std::string> lines;
    const std::size_t end = request.find("\r\n\r\n");
    std::size_t from = 0;
    while (from < end) {
        const std::size_t at = request.find("\r\n", from);
        lines.push_back(request.substr(from, at - from));
        from = at + 2;
    }
    return lines;
}

// Runs requests on a thread of their own. The thread's kept-alive connection closes when it ends,
// so a cpp-httplib server can stop at once instead of waiting out its keep-alive time.
template <typename F> auto OnOwnThread(F&& f) {
    return std::async(std::launch::async, std::forward<F>(f)).get();
}

std::string Body(const std::string& request) {
    return request.substr(request.find("\r\n\r\n") + 4);
}

TEST(HttpSessionTest, SendsCookieFirstThenTheGivenLinesAndNothingElse) {
    RawServer server(kOkResponse);
    CookieJar jar;
    jar.Set("a=1; b=2");
    HttpSession session(jar);

    // an empty line in between, a value with a further colon, blanks of both kinds around
    // name and value, and a line without any colon
    const std::string lines = "X-Requested-With: XMLHttpRequest\r\n\r\n"
                              "\xE3\x80\x80Referer \xE3\x80\x80:  http://h:8080/otn/a?b=c:d \r\n"
                              "no colon here\r\n"
                              "X-Empty:\r\n";
    EXPECT_EQ(session.SendRequest(server.Url("/p"), "", "", lines), "ok");

    ASSERT_EQ(server.Requests().size(), 1u);
    const std::vector<std::string> head = HeadLines(server.Requests()[0]);
    const std::vector<std::string> expected = {
        "GET /p HTTP/1.1",
        "Host: 127.0.0.1:" + std::to_string(server.Port()),
        "Cookie: a=1; b=2",
        "X-Requested-With: XMLHttpRequest",
        "Referer: http://h:8080/otn/a?b=c:d",
        "X-Empty:",
    };
    EXPECT_EQ(head, expected);
}

TEST(HttpSessionTest, EmptyHeaderLinesAndCookiesSendTheDefaultBlockOnly) {
    RawServer server(kOkResponse);
    CookieJar jar;
    jar.Set("gone=deleted");
    HttpSession session(jar);
    EXPECT_EQ(session.SendRequest(server.Url(), "", "", ""), "ok");
    EXPECT_EQ(jar.Snapshot(), "");
    // the jar is empty now: the next request sends no Cookie header at all
    EXPECT_EQ(session.SendRequest(server.Url(), "GET", "", ""), "ok");

    ASSERT_EQ(server.Requests().size(), 2u);
    std::vector<std::string> expected = {
        "GET / HTTP/1.1",
        "Host: 127.0.0.1:" + std::to_string(server.Port()),
        "Cookie: gone=deleted",
        "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)",
        "Content-Type: application/x-www-form-urlencoded",
    };
    EXPECT_EQ(HeadLines(server.Requests()[0]), expected);
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(HeadLines(server.Requests()[1]), expected);
}

TEST(HttpSessionTest, RefusesHeadersThatWouldSplitIntoFurtherLines) {
    RawServer server(kOkResponse);
    CookieJar jar;
    jar.Set("a=1\r\nX-Evil: 1");
    HttpSession session(jar);
    EXPECT_EQ(session.SendRequest(server.Url(), "GET", "", "X-A: 1\nX-Injected: 2\r\nX-B: 3"),
              "ok");
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::vector<std::string> expected = {
        "GET / HTTP/1.1",
        "Host: 127.0.0.1:" + std::to_string(server.Port()),
        "X-B: 3",
    };
    EXPECT_EQ(HeadLines(server.Requests()[0]), expected);
}

TEST(HttpSessionTest, PostsBodyBytesInsteadOfBodyTextAndTheTextOtherwise) {
    RawServer server(kOkResponse);
    CookieJar jar;
    HttpSession session(jar);
    const Bytes bytes("\x00\x01\xFF"
                      "bytes",
                      8);
    session.SendRequest(server.Url("/a"), "POST", "text=ignored", kDefaultHeaderBlock, false,
                        bytes);
    session.SendRequest(server.Url("/b"), "POST", "_json_att=", kDefaultHeaderBlock);
    // a large body goes out without waiting for "100 Continue"
    const std::string big(2 * 1024 * 1024, 'x');
    session.SendRequest(server.Url("/c"), "POST", big, "");

    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(HeadLines(requests[0])[0], "POST /a HTTP/1.1");
    EXPECT_EQ(Body(requests[0]), bytes);
    EXPECT_EQ(Body(requests[1]), "_json_att=");
    EXPECT_EQ(Body(requests[2]).size(), big.size());
    for (const std::string& request : requests) {
        EXPECT_EQ(request.find("Expect:"), std::string::npos);
        EXPECT_EQ(request.find("Accept:"), std::string::npos);
    }
}

TEST(HttpSessionTest, ReturnsTheBodyOfAnErrorStatusAndMergesItsCookies) {
    httplib::Server server;
    server.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_header("Set-Cookie", "err=1; Path=/");
        res.set_content("server trouble", "text/plain");
    });
    HttplibRunner runner(server);
    CookieJar jar;
    jar.Set("a=1");
    HttpSession session(jar);
    EXPECT_EQ(
        OnOwnThread([&] { return session.SendRequest(runner.Origin() + "/fail", "GET", "", ""); }),
        "server trouble");
    EXPECT_EQ(jar.Snapshot(), "err=1; a=1");
}

TEST(HttpSessionTest, UnreachableHostGivesEmptyBytesAndNormalisedCookies) {
    test::RefusingPort port;
    CookieJar jar;
    jar.Set("a=1;  b=2; a=3; c=deleted");
    HttpSession session(jar);
    const Bytes body =
        session.SendRequest("http://127.0.0.1:" + std::to_string(port.Port()) + "/", "GET", "", "");
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(jar.Snapshot(), "a=1; b=2");
}

TEST(HttpSessionTest, LowerCaseSetCookieNamesAreCollected) {
    RawServer server("HTTP/1.1 200 OK\r\nset-cookie: low=1; Path=/\r\nContent-Length: 0\r\n"
                     "Connection: close\r\n\r\n");
    CookieJar jar;
    HttpSession session(jar);
    session.SendRequest(server.Url(), "GET", "", "");
    EXPECT_EQ(jar.Snapshot(), "low=1");
}

TEST(HttpSessionTest, ACookieWithABareCarriageReturnIsDroppedAlone) {
    RawServer site("HTTP/1.1 200 OK\r\nSet-Cookie: bad=x\ry; Path=/\r\nSet-Cookie: route=r\r\n"
                   "Content-Length: 0\r\nConnection: close\r\n\r\n");
    CookieJar jar;
    jar.Set("tk=t0");
    HttpSession session(jar);
    session.SendRequest(site.Url("/first"), "GET", "", "");
    session.SendRequest(site.Url("/second"), "GET", "", "");
    const std::vector<std::string> requests = site.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::vector<std::string> head = HeadLines(requests[1]);
    EXPECT_EQ(std::count(head.begin(), head.end(), "Cookie: route=r; tk=t0"), 1) << requests[1];
}

// The booking origin, plain and over TLS (one certificate for the suite), answering redirects as
// the query asks: /go?status=S&to=URL.
class RedirectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::filesystem::temp_directory_path() /
                ("ta-redirect-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(s_dir);
        s_cert = test::MakeSelfSignedCert(s_dir);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_dir); }

    RedirectTest() : m_tls(s_cert.certFile.c_str(), s_cert.keyFile.c_str()) {
        for (httplib::Server* server : {&m_plain, static_cast<httplib::Server*>(&m_tls)}) {
            Serve(*server);
        }
        m_plainRunner.emplace(m_plain);
        m_tlsRunner.emplace(m_tls);
    }

    static void Serve(httplib::Server& server) {
        server.Get("/from", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "hop=1; Path=/");
            res.set_redirect("/to");
            res.set_content("moved", "text/plain");
        });
        server.Get("/to", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Set-Cookie", "end=2; Path=/");
            res.set_content("arrived with " + req.get_header_value("Cookie"), "text/plain");
        });
        const auto go = [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Set-Cookie", "tk=mine; Path=/");
            res.set_redirect(req.get_param_value("to"), std::stoi(req.get_param_value("status")));
        };
        server.Get("/go", go);
        server.Post("/go", go);
        const auto echo = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + " [" + req.body + "]", "text/plain");
        };
        server.Get("/echo", echo);
        server.Post("/echo", echo);
        server.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/loop");
        });
    }

    // /go on `origin` sending the request on to `to` with `status`.
    static std::string Go(const std::string& origin, int status, const std::string& to) {
        return origin + "/go?status=" + std::to_string(status) + "&to=" + UrlEncode(to, true, true);
    }

    static inline std::filesystem::path s_dir;
    static inline test::SelfSignedCert s_cert;
    httplib::Server m_plain;
    httplib::SSLServer m_tls;
    std::optional<HttplibRunner> m_plainRunner;
    std::optional<HttplibRunner> m_tlsRunner;
};

TEST_F(RedirectTest, FollowsWithinTheOriginAndKeepsTheCookiesOfEveryHop) {
    CookieJar jar;
    jar.Set("old=0");
    HttpSession session(jar);
    EXPECT_EQ(OnOwnThread([&] {
                  return session.SendRequest(m_plainRunner->Origin() + "/from", "GET", "", "");
              }),
              "arrived with hop=1; old=0");
    EXPECT_EQ(jar.Snapshot(), "end=2; hop=1; old=0");
    EXPECT_EQ(HttpSession::LastFailure(), RequestFailure::None);
}

TEST_F(RedirectTest, StopsAtTheRedirectWhenTold) {
    CookieJar jar;
    HttpSession session(jar);
    EXPECT_EQ(OnOwnThread([&] {
                  return session.SendRequest(m_plainRunner->Origin() + "/from", "GET", "", "",
                                             true);
              }),
              "moved");
    EXPECT_EQ(jar.Snapshot(), "hop=1");
}

TEST_F(RedirectTest, APostStaysAPostWithItsBodyOnlyOn307And308) {
    const struct {
        int status;
        const char* arrives;
    } cases[] = {
        {307, "POST [form=1]"}, {308, "POST [form=1]"}, {301, "GET []"},
        {302, "GET []"},        {303, "GET []"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        CookieJar jar;
        HttpSession session(jar, HttpOptions{.caFile = s_cert.certFile.string()});
        for (const std::string& origin : {m_plainRunner->Origin(), m_tlsRunner->Origin("https")}) {
            EXPECT_EQ(OnOwnThread([&] {
                          return session.SendRequest(Go(origin, c.status, "/echo"), "POST",
                                                     "form=1", "");
                      }),
                      c.arrives)
                << origin;
        }
    }
}

TEST_F(RedirectTest, ARedirectToAnotherOriginIsNotFollowedAndToldAsPushback) {
    // Other origins: another port, another name of the same host, and plain http on the TLS
    // origin's own host and port.
    RawServer elsewhere("HTTP/1.1 200 OK\r\nSet-Cookie: tk=theirs\r\nContent-Length: 2\r\n"
                        "Connection: close\r\n\r\nok");
    const std::string plain = m_plainRunner->Origin();
    const std::string tls = m_tlsRunner->Origin("https");
    const std::string byName = "http://localhost:" + std::to_string(m_plainRunner->Port());
    const std::string downgraded = "http://127.0.0.1:" + std::to_string(m_tlsRunner->Port());
    const struct {
        std::string origin;
        std::string to;
    } cases[] = {
        {plain, elsewhere.Url("/steal")},
        {tls, elsewhere.Url("/steal")},
        {plain, byName + "/echo"},
        {tls, downgraded + "/echo"},
    };
    for (const auto& c : cases) {
        for (int status : {307, 302}) {
            SCOPED_TRACE(c.origin + " " + std::to_string(status) + " " + c.to);
            CookieJar jar;
            HttpSession session(jar, HttpOptions{.caFile = s_cert.certFile.string()});
            std::string error;
            RequestFailure failure = RequestFailure::None;
            EXPECT_EQ(OnOwnThread([&] {
                          Bytes answer = session.SendRequest(Go(c.origin, status, c.to), "POST",
                                                             "userDTO.password=secret", "");
                          error = HttpSession::LastError();
                          failure = HttpSession::LastFailure();
                          return answer;
                      }),
                      "");
            EXPECT_EQ(failure, RequestFailure::RedirectedAway);
            EXPECT_NE(error.find(kRedirectedAwayText), std::string::npos) << error;
            EXPECT_EQ(error.find("secret"), std::string::npos);
            // the booking origin's own cookie is kept, nothing from elsewhere
            EXPECT_EQ(jar.Snapshot(), "tk=mine");
        }
    }
    EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST_F(RedirectTest, ARedirectLoopEndsAfterAFewHops) {
    CookieJar jar;
    HttpSession session(jar);
    RequestFailure failure = RequestFailure::None;
    EXPECT_EQ(OnOwnThread([&] {
                  Bytes answer =
                      session.SendRequest(m_plainRunner->Origin() + "/loop", "GET", "", "");
                  failure = HttpSession::LastFailure();
                  return answer;
              }),
              "");
    EXPECT_EQ(failure, RequestFailure::TooManyRedirects);
}

TEST(HttpSessionTest, KeepsTheConnectionAliveWithinAThread) {
    httplib::Server server;
    const auto answerPort = [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(std::to_string(req.remote_port), "text/plain");
    };
    server.Get("/port", answerPort);
    server.Post("/port", answerPort);
    HttplibRunner runner(server);
    CookieJar jar;
    const std::string url = runner.Origin() + "/port";
    OnOwnThread([&] {
        // two sessions on one thread share the thread's connection
        HttpSession kept(jar);
        HttpSession other(jar);
        const Bytes first = kept.SendRequest(url, "GET", "", "");
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(kept.SendRequest(url, "POST", "a=1", ""), first);
        EXPECT_EQ(other.SendRequest(url, "GET", "", ""), first);

        HttpOptions options;
        options.freshConnection = true;
        HttpSession fresh(jar, options);
        const Bytes a = fresh.SendRequest(url, "GET", "", "");
        const Bytes b = fresh.SendRequest(url, "GET", "", "");
        ASSERT_FALSE(a.empty());
        EXPECT_NE(a, b);
        EXPECT_NE(a, first);
    });
}

class HttpsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir =
            std::filesystem::temp_directory_path() / ("ta-net-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(s_dir);
        s_cert = test::MakeSelfSignedCert(s_dir);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_dir); }

    HttpsTest() : m_server(s_cert.certFile.c_str(), s_cert.keyFile.c_str()) {
        m_server.Get("/secure", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "tls=1; Secure");
            res.set_content("secret page", "text/plain");
        });
        m_runner.emplace(m_server);
    }

    static inline std::filesystem::path s_dir;
    static inline test::SelfSignedCert s_cert;
    httplib::SSLServer m_server;
    std::optional<HttplibRunner> m_runner;
};

TEST_F(HttpsTest, RefusesAnUntrustedCertificate) {
    CookieJar jar;
    HttpSession session(jar);
    EXPECT_EQ(session.SendRequest(m_runner->Origin("https") + "/secure", "GET", "", ""), "");
    EXPECT_EQ(jar.Snapshot(), "");
}

TEST_F(HttpsTest, AcceptsTheCertificateOfTheTrustedCaFile) {
    CookieJar jar;
    HttpSession session(jar, HttpOptions{.caFile = s_cert.certFile.string()});
    EXPECT_EQ(OnOwnThread([&] {
                  return session.SendRequest(m_runner->Origin("https") + "/secure", "GET", "", "");
              }),
              "secret page");
    EXPECT_EQ(jar.Snapshot(), "tls=1");
    // the name must still match: "localhost" is not in the certificate
    const std::string byName = "https://localhost:" + std::to_string(m_runner->Port()) + "/secure";
    EXPECT_EQ(OnOwnThread([&] { return session.SendRequest(byName, "GET", "", ""); }), "");
}

// The file of `cert` under its subject-hash name in `dir`, as a certificate folder holds it.
void AddToCertificateFolder(const std::filesystem::path& cert, const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    FILE* file = std::fopen(cert.c_str(), "r");
    ASSERT_NE(file, nullptr);
    X509* x509 = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    ASSERT_NE(x509, nullptr);
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(x509));
    X509_free(x509);
    std::filesystem::copy_file(cert, dir / name);
}

// The trusted-CA file adds to the certificate folder instead of taking its place.
TEST_F(HttpsTest, TheCertificateFolderStaysTrustedNextToTheCaFile) {
    // Any other authority as the CA file (a second self-signed one would share the subject name).
    std::filesystem::path otherCa;
    for (const auto& entry : std::filesystem::directory_iterator(SystemCertificateFolder())) {
        if (entry.path().extension() == ".pem") {
            otherCa = entry.path();
            break;
        }
    }
    if (otherCa.empty()) {
        GTEST_SKIP() << "no certificate in the system folder";
    }
    const std::filesystem::path folder = s_dir / "folder";
    AddToCertificateFolder(s_cert.certFile, folder);
    const std::filesystem::path emptyFolder = s_dir / "empty";
    std::filesystem::create_directories(emptyFolder);

    const std::string url = m_runner->Origin("https") + "/secure";
    CookieJar jar;
    HttpSession withFolder(jar, HttpOptions{.caFile = otherCa.string(), .caPath = folder.string()});
    EXPECT_EQ(OnOwnThread([&] { return withFolder.SendRequest(url, "GET", "", ""); }),
              "secret page");
    HttpSession withoutIt(jar,
                          HttpOptions{.caFile = otherCa.string(), .caPath = emptyFolder.string()});
    EXPECT_EQ(OnOwnThread([&] { return withoutIt.SendRequest(url, "GET", "", ""); }), "");

    // by default the folder is the system's
    const std::string system = SystemCertificateFolder();
    EXPECT_FALSE(system.empty());
    EXPECT_TRUE(std::filesystem::is_directory(system)) << system;
}

TEST(HttpSessionTest, HeadersThatOnlyMentionSetCookieSetNoCookie) {
    RawServer server("HTTP/1.1 200 OK\r\nVary: Origin, Set-Cookie\r\n"
                     "Access-Control-Expose-Headers: Set-Cookie\r\nSet-Cookie: real=1; Path=/\r\n"
                     "Content-Length: 0\r\nConnection: close\r\n\r\n");
    CookieJar jar;
    HttpSession session(jar);
    session.SendRequest(server.Url(), "GET", "", "");
    EXPECT_EQ(jar.Snapshot(), "real=1");
}

// A server that keeps sending a byte now and then never trips the stall limit; the overall limit
// ends the request.
TEST(HttpSessionTest, TheOverallTimeLimitEndsAnAnswerThatDripsForever) {
    std::atomic<bool> done{false};
    httplib::Server server;
    server.Get("/drip", [&done](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "text/plain", [&done](std::size_t, httplib::DataSink& sink) {
                for (int i = 0; i < 300 && !done.load() && sink.is_writable(); ++i) {
                    sink.write("x", 1);
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                sink.done();
                return true;
            });
    });
    HttplibRunner runner(server);
    CookieJar jar;
    HttpSession session(jar, HttpOptions{.stallTimeoutMs = 30000, .totalTimeoutMs = 1000});
    const Bytes body =
        OnOwnThread([&] { return session.SendRequest(runner.Origin() + "/drip", "GET", "", ""); });
    done = true;
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(HttpOptions{}.totalTimeoutMs, 90000);
}

TEST(HttpSessionAbortTest, StopFromAnotherThreadEndsARequestInFlight) {
    Gate gate;
    httplib::Server server;
    server.Get("/never", [&gate](const httplib::Request&, httplib::Response& res) {
        gate.Arrive();
        gate.WaitUntilOpen();
        res.set_content("late", "text/plain");
    });
    HttplibRunner runner(server);
    CookieJar jar;
    jar.Set("a=1; a=2");
    HttpSession session(jar);
    std::stop_source stop;

    auto pending = std::async(std::launch::async, [&] {
        return session.SendRequest(runner.Origin() + "/never", "GET", "", "", false, {}, {},
                                   stop.get_token());
    });
    gate.WaitForArrival();
    const auto asked = std::chrono::steady_clock::now();
    stop.request_stop();
    const Bytes body = pending.get();
    const auto took = std::chrono::steady_clock::now() - asked;
    gate.Open();

    EXPECT_TRUE(body.empty());
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_EQ(jar.Snapshot(), "a=1");
}

TEST(HttpSessionAbortTest, StopRequestedBeforehandSendsNothing) {
    RawServer server(kOkResponse);
    CookieJar jar;
    HttpSession session(jar);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(session.SendRequest(server.Url(), "GET", "", "", false, {}, {}, stop.get_token()),
              "");
    EXPECT_EQ(session.SendRequest(server.Url(), "GET", "", ""), "ok");
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(HttpSessionConcurrencyTest, RequestsOnSeveralThreadsLoseNoCookie) {
    httplib::Server server;
    server.Get("/set", [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Set-Cookie", req.get_param_value("name") + "=v; Path=/");
        res.set_content("ok", "text/plain");
    });
    HttplibRunner runner(server);
    CookieJar jar;
    HttpSession session(jar);
    constexpr int kThreads = 4;
    constexpr int kPerThread = 15;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    const std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
                    session.SendRequest(runner.Origin() + "/set?name=" + name, "GET", "", "");
                }
            });
        }
    }
    const std::string cookies = jar.Snapshot();
    std::set<std::string> seen;
    std::size_t from = 0;
    while (from < cookies.size()) {
        std::size_t at = cookies.find("; ", from);
        at = at == std::string::npos ? cookies.size() : at;
        seen.insert(cookies.substr(from, at - from));
        from = at + 2;
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kPerThread));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) {
            EXPECT_TRUE(seen.count("t" + std::to_string(t) + "_" + std::to_string(i) + "=v"));
        }
    }
}

// An answer over its cap fails like a dropped connection (no body, cookies only normalised), with
// one line naming where it came from; up to the cap it is read whole. Both with a length given
// up front and streamed without one.
TEST(HttpSessionTest, AnswersOverTheirCapAreNotRead) {
    httplib::Server server;
    server.Get("/fixed", [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Set-Cookie", "big=1; Path=/");
        res.set_content(std::string(std::stoul(req.get_param_value("n")), 'a'), "text/plain");
    });
    server.Get("/chunked", [](const httplib::Request& req, httplib::Response& res) {
        auto left = std::make_shared<std::size_t>(std::stoul(req.get_param_value("n")));
        res.set_header("Set-Cookie", "big=1; Path=/");
        res.set_chunked_content_provider(
            "text/plain", [left](std::size_t, httplib::DataSink& sink) {
                const std::string piece(std::min<std::size_t>(*left, 1000), 'a');
                *left -= piece.size();
                if (!piece.empty()) {
                    sink.write(piece.data(), piece.size());
                }
                if (*left == 0) {
                    sink.done();
                }
                return true;
            });
    });
    HttplibRunner runner(server);

    struct Case {
        const char* path;
        std::size_t size;
        std::size_t optionsCap;
        std::size_t requestCap; // 0: the options' cap
        bool read;
    };
    const Case cases[] = {
        {"/fixed", 5000, 5000, 0, true},        {"/fixed", 5001, 5000, 0, false},
        {"/chunked", 5000, 5000, 0, true},      {"/chunked", 5001, 5000, 0, false},
        {"/chunked", 50000, 5000, 0, false},    {"/fixed", 3000, 100000, 2000, false},
        {"/chunked", 2000, 100000, 2000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.size));
        CookieJar jar;
        jar.Set("a=1;  b=2");
        std::vector<std::string> lines;
        HttpOptions options;
        options.maxAnswerBytes = c.optionsCap;
        options.logLine = [&lines](const std::string& line) { lines.push_back(line); };
        HttpSession session(jar, options);
        const std::string url = runner.Origin() + c.path + "?n=" + std::to_string(c.size);
        std::string error;
        const Bytes body = OnOwnThread([&] {
            Bytes answer = session.SendRequest(url, "GET", "", "", false, {}, {}, {}, c.requestCap);
            error = HttpSession::LastError();
            return answer;
        });
        if (c.read) {
            EXPECT_EQ(body.size(), c.size);
            EXPECT_EQ(error, "");
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(jar.Snapshot(), "big=1; a=1; b=2");
            continue;
        }
        const std::string cap = std::to_string(c.requestCap != 0 ? c.requestCap : c.optionsCap);
        EXPECT_TRUE(body.empty());
        EXPECT_EQ(jar.Snapshot(), "a=1; b=2");
        EXPECT_EQ(error, runner.Origin() + ": answer larger than " + cap + " bytes, not read");
        EXPECT_EQ(lines, std::vector<std::string>{"answer from " + runner.Origin() + c.path +
                                                  " larger than " + cap + " bytes: not read"});
    }
    EXPECT_EQ(HttpOptions{}.maxAnswerBytes, 8u << 20);
}

// The error text names the origin only: neither the user part of the URL nor its query.
TEST(HttpSessionTest, TheLastErrorOfARefusedConnectionNamesTheOriginOnly) {
    test::RefusingPort port;
    CookieJar jar;
    HttpSession session(jar);
    const std::string origin = "http://127.0.0.1:" + std::to_string(port.Port());
    const std::string url =
        "http://user:pw123@127.0.0.1:" + std::to_string(port.Port()) + "/otn/x?key=v456";
    OnOwnThread([&] {
        EXPECT_TRUE(session.SendRequest(url, "GET", "", "").empty());
        const std::string error = HttpSession::LastError();
        EXPECT_TRUE(error.starts_with(origin + ": ")) << error;
        EXPECT_GT(error.size(), origin.size() + 2);
        EXPECT_EQ(error.find("pw123"), std::string::npos) << error;
        EXPECT_EQ(error.find("v456"), std::string::npos) << error;
        return 0;
    });
}

// The calling thread learns why its request got no answer: the origin and the transport's own
// words. Another thread's failure does not touch it, and an answer clears it.
TEST_F(HttpsTest, TheLastErrorNamesTheOriginAndTheCertificateProblem) {
    CookieJar jar;
    HttpSession untrusted(jar);
    HttpSession trusted(jar, HttpOptions{.caFile = s_cert.certFile.string()});
    const std::string origin = m_runner->Origin("https");
    const std::string byName = "https://localhost:" + std::to_string(m_runner->Port());
    OnOwnThread([&] {
        EXPECT_EQ(untrusted.SendRequest(origin + "/secure?q=1", "GET", "", ""), "");
        const std::string error = HttpSession::LastError();
        EXPECT_TRUE(error.starts_with(origin + ": 服务器的证书无法验证")) << error;
        EXPECT_EQ(error.find("q=1"), std::string::npos);

        // a failure on another thread is that thread's
        OnOwnThread([&] {
            trusted.SendRequest(byName + "/secure", "GET", "", "");
            const std::string other = HttpSession::LastError();
            EXPECT_TRUE(other.starts_with(byName + ": ")) << other;
            EXPECT_NE(other.find("证书上的名字与服务器“localhost”不符"), std::string::npos)
                << other;
        });
        EXPECT_EQ(HttpSession::LastError(), error);

        EXPECT_EQ(trusted.SendRequest(origin + "/secure", "GET", "", ""), "secret page");
        EXPECT_EQ(HttpSession::LastError(), "");
        return 0;
    });
}

} // namespace
} // namespace ta
