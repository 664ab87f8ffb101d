#pragma once
// A TCP relay on loopback that adds a fixed round trip: every byte waits half of it on its way
// in each direction, as on a real link to a distant site (no bandwidth limit, order kept). It
// counts the connections it accepts, so a benchmark can tell how many an order had to open.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ta::bench {

class DelayRelay {
public:
    // Listens on 127.0.0.1 (a free port) and relays to 127.0.0.1:`targetPort`.
    DelayRelay(int targetPort, std::chrono::milliseconds roundTrip);
    ~DelayRelay();
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    bool Ok() const { return m_port > 0; }
    int Port() const { return m_port; }
    // Connections accepted so far.
    long Accepted() const { return m_accepted.load(); }

private:
    struct Link;
    void AcceptLoop();

    const int m_target;
    const std::chrono::milliseconds m_oneWay;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<long> m_accepted{0};
    std::mutex m_mutex; // guards m_links
    std::vector<std::shared_ptr<Link>> m_links;
    std::thread m_acceptor;
};

} // namespace ta::bench
