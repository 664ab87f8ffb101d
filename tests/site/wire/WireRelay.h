#pragma once
// A loopback relay in front of the practice site that keeps each request's head as it was sent:
// the site's server library files headers by name, so only the bytes show their order.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ta::test {

struct RequestHead {
    std::string line;                 // "POST /path?query HTTP/1.1"
    std::vector<std::string> headers; // "Name: value", in the order sent
};

class WireRelay {
public:
    // Listens on a free loopback port and passes every connection on to targetPort.
    explicit WireRelay(int targetPort);
    ~WireRelay();
    WireRelay(const WireRelay&) = delete;
    WireRelay& operator=(const WireRelay&) = delete;

    int Port() const { return m_port; }
    // The heads received since the last call, in arrival order.
    std::vector<RequestHead> Take();

private:
    void Accept();
    void Pump(int client);
    void Parse(std::string& pending);

    int m_target;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_pumps;
    std::vector<int> m_sockets;
    std::vector<RequestHead> m_heads;
};

} // namespace ta::test
