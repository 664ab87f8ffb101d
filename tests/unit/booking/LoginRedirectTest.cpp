// The login against a booking origin whose answer redirects elsewhere: the form with the
// password and the session cookie must stay with the booking origin.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <optional>
#include <unistd.h>

#include "LoopbackServers.h"
#include "booking/BookingClient.h"
#include "booking/StationTable.h"

namespace ta {
namespace {

// The test parameter is the HTTP status of the redirect. The certificate directory is shared by
// the whole suite, while `m_elsewhere` is made anew for each parameter, so requests counted for
// one status cannot come from the other.
class LoginRedirectTest : public ::testing::TestWithParam<int> {
protected:
    // The process id in the directory name keeps test processes running at the same time from
    // deleting each other's certificate.
    static void SetUpTestSuite() {
        s_dir = std::filesystem::temp_directory_path() /
                ("ta-login-redirect-" + std::to_string(::getpid()));
        std::filesystem::create_directories(s_dir);
        s_cert = test::MakeSelfSignedCert(s_dir);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_dir); }

    // The site's captcha check passes; its login answer sends the form on to `m_elsewhere`.
    void Serve(httplib::Server& server) {
        server.Post("/otn/passcodeNew/checkRandCodeAnsyn",
                    [](const httplib::Request&, httplib::Response& res) {
                        // This puts `tk=mine` into the jar before the login form goes out, so the
                        // final jar check can tell this session from the `tk=theirs` of the other
                        // server.
                        res.set_header("Set-Cookie", "tk=mine; Path=/");
                        res.set_content(R"({"status":true,"data":{"result":"1","msg":"TRUE"}})",
                                        "application/json");
                    });
        server.Post(
            "/otn/login/loginAysnSuggest", [this](const httplib::Request&, httplib::Response& res) {
                // The two statuses differ for a client that follows them: after 307 it must repeat
                // the POST with its body, after 302 it may switch to GET.
                res.set_redirect(m_elsewhere.Url("/otn/login/loginAysnSuggest"), GetParam());
            });
    }

    static inline std::filesystem::path s_dir;
    static inline test::SelfSignedCert s_cert;
    // Answers as a successful login would, with a session cookie of its own.
    test::RawServer m_elsewhere{
        "HTTP/1.1 200 OK\r\nSet-Cookie: tk=theirs\r\nContent-Length: 41\r\n"
        "Connection: close\r\n\r\n{\"status\":true,\"data\":{\"loginCheck\":\"Y\"}}"};
};

TEST_P(LoginRedirectTest, ThePasswordAndTheSessionStayWithTheBookingOrigin) {
    httplib::Server plain;
    httplib::SSLServer tls(s_cert.certFile.c_str(), s_cert.keyFile.c_str());
    Serve(plain);
    Serve(tls);
    test::HttplibRunner plainRunner(plain);
    test::HttplibRunner tlsRunner(tls);

    for (const std::string& origin : {plainRunner.Origin(), tlsRunner.Origin("https")}) {
        SCOPED_TRACE(origin);
        CookieJar jar;
        BookingClient client(origin,
                             HttpSession(jar, HttpOptions{.caFile = s_cert.certFile.string()}),
                             StationTable::BuiltIn());
        std::string error;
        const LoginReply reply = std::async(std::launch::async, [&] {
                                     LoginReply r = client.Login("demo", "secret-pw", "1,2");
                                     error = BookingClient::LastError();
                                     return r;
                                 }).get();
        // A login sent elsewhere is the site pushing back, in its words.
        EXPECT_EQ(reply.result, LoginResult::PushedBack);
        EXPECT_EQ(reply.words.rfind(kSitePushedBack, 0), 0u) << reply.words;
        EXPECT_NE(error.find(kRedirectedAwayText), std::string::npos) << error;
        EXPECT_EQ(jar.Snapshot(), "tk=mine");
    }
    EXPECT_TRUE(m_elsewhere.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Statuses, LoginRedirectTest, ::testing::Values(302, 307));

} // namespace
} // namespace ta
