#include "DelayRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <string>
#include <utility>

namespace ta::bench {

namespace {

using Clock = std::chrono::steady_clock;

int ConnectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void NoDelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

} // namespace

// One relayed connection: per direction a reader that stamps what it reads and a writer that
// sends it once its half round trip has passed. A close travels the same way, delayed too.
struct DelayRelay::Link {
    struct Chunk {
        Clock::time_point due;
        std::string bytes; // empty: the sender closed its side
    };
    struct Direction {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<Chunk> chunks;
        bool ended = false; // the writer is to stop
    };

    int client = -1, server = -1;
    long id = 0;
    DelayRelay* relay = nullptr;
    Direction up, down;
    std::vector<std::thread> threads;

    void Note(bool upward, bool read, std::size_t bytes) {
        if (relay->m_tracing.load())
            relay->Note(Event{Clock::now(), id, upward, read, bytes});
    }

    // Nothing read leaves before `notBefore`: a client's first bytes wait for the TCP
    // handshake the relay's loopback accept did not make it wait for.
    static void Read(Link& link, int from, Direction& to, std::chrono::milliseconds delay,
                     Clock::time_point notBefore, const std::atomic<bool>& stopping) {
        char buffer[64 * 1024];
        for (;;) {
            pollfd waiting{from, POLLIN, 0};
            const int ready = ::poll(&waiting, 1, 100);
            if (stopping.load())
                break;
            if (ready <= 0)
                continue;
            const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
            if (n > 0)
                link.Note(&to == &link.up, true, static_cast<std::size_t>(n));
            std::lock_guard lock(to.mutex);
            to.chunks.push_back(
                Chunk{std::max(Clock::now(), notBefore) + delay,
                      n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string()});
            to.ready.notify_all();
            if (n <= 0)
                return;
        }
        std::lock_guard lock(to.mutex);
        to.ended = true;
        to.ready.notify_all();
    }

    static void Write(Link& link, int toFd, Direction& from) {
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock lock(from.mutex);
                from.ready.wait(lock, [&] { return from.ended || !from.chunks.empty(); });
                if (from.chunks.empty())
                    return;
                const Clock::time_point due = from.chunks.front().due;
                if (from.ready.wait_until(lock, due, [&] { return from.ended; }))
                    return;
                chunk = std::move(from.chunks.front());
                from.chunks.pop_front();
            }
            if (chunk.bytes.empty()) {
                ::shutdown(toFd, SHUT_WR);
                return;
            }
            std::size_t sent = 0;
            while (sent < chunk.bytes.size()) {
                const ssize_t n = ::send(toFd, chunk.bytes.data() + sent, chunk.bytes.size() - sent,
                                         MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                sent += static_cast<std::size_t>(n);
            }
            link.Note(&from == &link.up, false, sent);
        }
    }
};

DelayRelay::DelayRelay(int targetPort, std::chrono::milliseconds roundTrip)
    : m_target(targetPort), m_oneWay(roundTrip / 2) {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listen < 0)
        return;
    const int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // loopback only
    socklen_t length = sizeof address;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 64) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

DelayRelay::~DelayRelay() {
    m_stopping = true;
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::lock_guard lock(m_mutex);
    for (const auto& link : m_links) {
        for (Link::Direction* d : {&link->up, &link->down}) {
            std::lock_guard directionLock(d->mutex);
            d->ended = true;
            d->ready.notify_all();
        }
        for (auto& thread : link->threads)
            thread.join();
        ::close(link->client);
        ::close(link->server);
    }
    if (m_listen >= 0)
        ::close(m_listen);
}

std::vector<DelayRelay::Event> DelayRelay::TakeEvents() {
    std::lock_guard lock(m_eventsMutex);
    return std::exchange(m_events, {});
}

void DelayRelay::Note(const Event& event) {
    std::lock_guard lock(m_eventsMutex);
    m_events.push_back(event);
}

void DelayRelay::AcceptLoop() {
    while (!m_stopping.load()) {
        pollfd waiting{m_listen, POLLIN, 0};
        if (::poll(&waiting, 1, 100) <= 0)
            continue;
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0)
            continue;
        ++m_accepted;
        // The connection to the site is made at once: its handshake is the client's, delayed
        // on the way like every other byte.
        const int server = ConnectTo(m_target);
        if (server < 0) {
            ::close(client);
            continue;
        }
        NoDelay(client);
        NoDelay(server);
        auto link = std::make_shared<Link>();
        link->client = client;
        link->server = server;
        link->id = m_accepted.load();
        link->relay = this;
        Link& l = *link;
        const Clock::time_point connected = Clock::now() + 2 * m_oneWay;
        link->threads.emplace_back(Link::Read, std::ref(l), client, std::ref(l.up), m_oneWay,
                                   connected, std::cref(m_stopping));
        link->threads.emplace_back(Link::Write, std::ref(l), server, std::ref(l.up));
        link->threads.emplace_back(Link::Read, std::ref(l), server, std::ref(l.down), m_oneWay,
                                   Clock::time_point{}, std::cref(m_stopping));
        link->threads.emplace_back(Link::Write, std::ref(l), client, std::ref(l.down));
        std::lock_guard lock(m_mutex);
        m_links.push_back(std::move(link));
    }
}

} // namespace ta::bench
