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

    // With tracing on, every chunk read and written is noted, for telling the relay's own delay
    // from the client's and the site's.
    struct Event {
        std::chrono::steady_clock::time_point at;
        long link = 0;
        bool up = false;   // client to site
        bool read = false; // read from its sender (else: written on)
        std::size_t bytes = 0;
    };
    void Trace(bool on) { m_tracing = on; }
    std::vector<Event> TakeEvents();
    void Note(const Event& event);

private:
    struct Link;
    void AcceptLoop();

    const int m_target;
    const std::chrono::milliseconds m_oneWay;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<long> m_accepted{0};
    std::atomic<bool> m_tracing{false};
    std::mutex m_eventsMutex; // guards m_events
    std::vector<Event> m_events;
    std::mutex m_mutex; // guards m_links
    std::vector<std::shared_ptr<Link>> m_links;
    std::thread m_acceptor;
};

} // namespace ta::bench
