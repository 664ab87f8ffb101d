#include "WireRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <strings.h>
#include <utility>

namespace ta::test {
namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

} // namespace

WireRelay::WireRelay(int targetPort) : m_target(targetPort) {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return;
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { Accept(); });
}

WireRelay::~WireRelay() {
    m_stopping = true;
    ::shutdown(m_listen, SHUT_RDWR);
    if (m_acceptor.joinable()) {
        m_acceptor.join();
    }
    ::close(m_listen);
    {
        std::lock_guard lock(m_mutex);
        for (int fd : m_sockets) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    for (std::thread& pump : m_pumps) {
        pump.join();
    }
    for (int fd : m_sockets) {
        ::close(fd);
    }
}

std::vector<RequestHead> WireRelay::Take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_heads, {});
}

void WireRelay::Accept() {
    while (!m_stopping) {
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        std::lock_guard lock(m_mutex);
        m_sockets.push_back(client);
        m_pumps.emplace_back([this, client] { Pump(client); });
    }
}

// Bytes both ways until either side closes; what the client sends is read for heads first, so
// that the heads come in the order the site gets them.
void WireRelay::Pump(int client) {
    const int site = ::socket(AF_INET, SOCK_STREAM, 0);
    {
        std::lock_guard lock(m_mutex);
        m_sockets.push_back(site);
    }
    const sockaddr_in address = Loopback(m_target);
    if (::connect(site, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return;
    }
    std::string pending;
    pollfd fds[2] = {{client, POLLIN, 0}, {site, POLLIN, 0}};
    char buffer[16384];
    while (!m_stopping && ::poll(fds, 2, 200) >= 0) {
        for (int i = 0; i < 2; ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            const ssize_t got = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                ::shutdown(fds[1 - i].fd, SHUT_WR);
                return;
            }
            if (i == 0) {
                pending.append(buffer, static_cast<std::size_t>(got));
                Parse(pending);
            }
            if (!SendAll(fds[1 - i].fd, buffer, static_cast<std::size_t>(got))) {
                return;
            }
        }
    }
}

// Takes each complete head off `pending` (and the body its Content-Length names).
void WireRelay::Parse(std::string& pending) {
    for (;;) {
        const std::size_t end = pending.find("\r\n\r\n");
        if (end == std::string::npos) {
            return;
        }
        RequestHead head;
        std::size_t length = 0;
        std::size_t start = 0;
        for (std::size_t eol = pending.find("\r\n"); start < end;
             eol = pending.find("\r\n", start)) {
            const std::string line = pending.substr(start, eol - start);
            if (head.line.empty()) {
                head.line = line;
            } else {
                head.headers.push_back(line);
                if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0) {
                    length = std::strtoul(line.c_str() + 15, nullptr, 10);
                }
            }
            start = eol + 2;
        }
        if (pending.size() < end + 4 + length) {
            return; // the body is still on its way
        }
        pending.erase(0, end + 4 + length);
        std::lock_guard lock(m_mutex);
        m_heads.push_back(std::move(head));
    }
}

} // namespace ta::test
