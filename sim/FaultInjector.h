#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <string>

namespace ta::sim {

// What goes wrong with the next requests of one path.
struct Fault {
    std::string path;
    int count = 1;
    int delayMs = 0;
    int status = 0;        // answer this HTTP status instead
    std::string location;  // with a 3xx status: where the answer redirects (a site pushing back)
    bool drop = false;     // close the connection without an answer
    bool garbage = false;  // answer bytes that are no JSON
    bool truncate = false; // cut the real answer in half
    long oversize = 0;     // answer this many filler bytes (a body no client should read whole)
    std::string refusal;   // answer the site's refusal with this text
    std::string body;      // answer these bytes as they are (a hostile site's own answer)
};

Fault FaultFromJson(const nlohmann::json& json); // throws std::runtime_error

// Faults dealt at random, for soak runs: each request of a path under `pathPrefix` that no listed
// fault takes is hit with `probability` by one of status 500, drop, garbage, truncate or a
// `delayMs` delay, picked evenly.
struct RandomFaults {
    double probability = 0;
    int delayMs = 3000;
    std::string pathPrefix = "/";
};

RandomFaults RandomFaultsFromJson(const nlohmann::json& json); // throws std::runtime_error

class FaultInjector {
public:
    void Add(Fault fault);
    void Clear(); // the random mode too
    nlohmann::json List() const;
    void SetRandom(RandomFaults random);
    // The random mode and how many faults of each kind it dealt.
    nlohmann::json RandomList() const;
    // Takes one use of the first fault for this path, else a random one when they are on.
    std::optional<Fault> Take(const std::string& path);
    // Waits ms; false when the server stops meanwhile.
    bool Delay(int ms);
    void Stop();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    std::deque<Fault> m_faults;
    bool m_stopping = false;
    RandomFaults m_random;
    std::minstd_rand m_rng{std::random_device{}()};
    std::array<long, 5> m_dealt{}; // status, drop, garbage, truncate, delay
};

// Shuts the socket of one connection of this process down, so the peer sees it dropped;
// remotePort -1 shuts every connection on localPort down (idle keep-alive ones would otherwise
// hold the server's threads, and its end, until they time out).
void DropConnection(int localPort, int remotePort);

} // namespace ta::sim
