// Why a request got no answer, told in Chinese with whose fault it is, for failures made for real
// on loopback: a refused connection, a name that cannot be looked up, a server that never answers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <string>

#include "LoopbackServers.h"
#include "net/CookieJar.h"
#include "net/HttpSession.h"
#include "net/TransportFailureText.h"

namespace ta {
namespace {

// Takes connections into its backlog and never reads or answers them.
class SilentPort {
public:
    SilentPort() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SilentPort() { ::close(m_fd); }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

std::string FailureOf(const std::string& url, HttpOptions options = {}) {
    CookieJar jar;
    HttpSession session(jar, options);
    // On a thread of its own, whose last error it is.
    return std::async(std::launch::async,
                      [&] {
                          session.SendRequest(url, "GET", "", "");
                          return HttpSession::LastError();
                      })
        .get();
}

TEST(TransportFailureText, SaysWhatFailedAndWhoseItIs) {
    test::RefusingPort refusing;
    SilentPort silent;
    // A label longer than 63 characters: the lookup fails on this computer, no query leaves it.
    const std::string badName = std::string(64, 'a') + ".invalid";
    const std::string refusingOrigin = "http://127.0.0.1:" + std::to_string(refusing.Port());
    const std::string silentOrigin = "http://127.0.0.1:" + std::to_string(silent.Port());
    struct Case {
        std::string url;
        HttpOptions options;
        std::string expected;
    } cases[] = {
        {refusingOrigin + "/otn/x",
         {},
         refusingOrigin +
             ": 服务器拒绝连接（对方没有在这个端口提供服务），请检查地址设置或稍后再试"},
        {"http://" + badName + "/otn/x",
         {},
         "http://" + badName + ": 找不到服务器“" + badName +
             "”的地址（域名解析失败）：本机没有连上网络，或域名服务（DNS）设置有误，请检查网络连"
             "接"},
        {silentOrigin + "/otn/x", HttpOptions{.totalTimeoutMs = 1000},
         silentOrigin + ": 服务器1秒内没有回答（网络太慢，或服务器繁忙），请稍后再试"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(FailureOf(c.url, c.options), c.expected);
    }
}

// The socket's own reason tells this computer's missing network apart from a refusing server.
TEST(TransportFailureText, ConnectFailuresByTheirSocketError) {
    const auto text = [](long osError) {
        return TransportFailureText(
            TransportFailure{.curlCode = 7, .osError = osError, .origin = "http://127.0.0.1:1"});
    };
    EXPECT_EQ(text(ENETUNREACH), "连不上服务器：本机没有可用的网络（网络不通），请检查网络连接");
    EXPECT_EQ(text(ENETDOWN), text(ENETUNREACH));
    EXPECT_EQ(text(ECONNREFUSED),
              "服务器拒绝连接（对方没有在这个端口提供服务），请检查地址设置或稍后再试");
    EXPECT_EQ(text(0), "连不上服务器：请检查网络连接和代理设置");
}

} // namespace
} // namespace ta
