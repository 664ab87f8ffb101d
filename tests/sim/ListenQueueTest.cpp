// A burst of new connections while the practice site is busy waits in its listen queue, as it
// would at the site's own servers, instead of being dropped (a dropped SYN is sent again only a
// second later: twenty grab workers ordering at once would wait for it).
#include "SimServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace ta::test {
namespace {

// Starts `count` connections to the port at once and waits up to `wait` for them; returns how many
// were established.
int ConnectBurst(int port, int count, std::chrono::milliseconds wait) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<pollfd> pending;
    int established = 0;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            ++established;
            ::close(fd);
        } else if (errno == EINPROGRESS) {
            pending.push_back(pollfd{fd, POLLOUT, 0});
        } else {
            ::close(fd);
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!pending.empty() && std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (::poll(pending.data(), pending.size(), static_cast<int>(left.count()) + 1) <= 0)
            continue;
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->revents == 0) {
                ++it;
                continue;
            }
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(it->fd, SOL_SOCKET, SO_ERROR, &error, &size);
            established += error == 0 ? 1 : 0;
            ::close(it->fd);
            it = pending.erase(it);
        }
    }
    for (const pollfd& p : pending)
        ::close(p.fd);
    return established;
}

TEST(ListenQueueTest, QueuesABurstWhileTheSiteAcceptsNothing) {
    SimServer sim;
    ASSERT_TRUE(sim.Ok());
    // Stopped, the site accepts nothing: every handshake must be completed and kept by the kernel.
    ASSERT_EQ(::kill(sim.Pid(), SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume{sim.Pid()};
    // Generous: an established handshake takes microseconds; a dropped SYN is not answered at all
    // while the site stays stopped.
    EXPECT_EQ(ConnectBurst(sim.Port(), 32, std::chrono::seconds(5)), 32);
    ::kill(sim.Pid(), SIGCONT);
    // The queued connections did the site no harm.
    EXPECT_FALSE(sim.Control("GET", "/sim/health").empty());
}

} // namespace
} // namespace ta::test
