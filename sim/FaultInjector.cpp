#include "FaultInjector.h"

#include <openssl/evp.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace ta::sim {

Fault FaultFromJson(const nlohmann::json& j) {
    Fault fault;
    try {
        fault.path = j.at("path").get<std::string>();
        fault.count = j.value("count", 1);
        fault.delayMs = j.value("delayMs", 0);
        fault.status = j.value("status", 0);
        fault.location = j.value("location", std::string{});
        fault.drop = j.value("drop", false);
        fault.garbage = j.value("garbage", false);
        fault.truncate = j.value("truncate", false);
        fault.oversize = j.value("oversize", 0L);
        fault.refusal = j.value("refusal", std::string{});
        fault.body = j.value("body", std::string{});
        // Bytes that are no text (a picture) come as base64, JSON holding text only.
        if (const std::string coded = j.value("bodyBase64", std::string{}); !coded.empty()) {
            std::string bytes(coded.size() / 4 * 3 + 3, '\0');
            const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                          reinterpret_cast<const unsigned char*>(coded.data()),
                                          static_cast<int>(coded.size()));
            if (n < 0 || coded.size() % 4 != 0)
                throw std::runtime_error("malformed fault: bodyBase64 is no base64");
            std::size_t padding = 0;
            while (padding < 2 && coded[coded.size() - 1 - padding] == '=')
                ++padding;
            bytes.resize(static_cast<std::size_t>(n) - padding);
            fault.body = std::move(bytes);
        }
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(std::string("malformed fault: ") + e.what());
    }
    if (fault.path.empty() || fault.path[0] != '/')
        throw std::runtime_error("a fault needs a path starting with /");
    if (fault.count < 1)
        throw std::runtime_error("count must be at least 1");
    if (fault.status != 0 && (fault.status < 100 || fault.status > 599))
        throw std::runtime_error("status must be an HTTP status");
    if (fault.oversize < 0 || fault.oversize > (1L << 30))
        throw std::runtime_error("oversize must be 0 to 1073741824 bytes");
    return fault;
}

// Fields left out keep the defaults of RandomFaults, except the probability, which must be given.
RandomFaults RandomFaultsFromJson(const nlohmann::json& j) {
    RandomFaults random;
    try {
        random.probability = j.at("probability").get<double>();
        random.delayMs = j.value("delayMs", random.delayMs);
        random.pathPrefix = j.value("path", random.pathPrefix);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(std::string("malformed random faults: ") + e.what());
    }
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(random.probability >= 0 && random.probability <= 1))
        throw std::runtime_error("probability must lie from 0 to 1");
    if (random.delayMs < 0)
        throw std::runtime_error("delayMs must not be negative");
    return random;
}

void FaultInjector::Add(Fault fault) {
    std::lock_guard lock(m_mutex);
    m_faults.push_back(std::move(fault));
}

// The tally of dealt faults stays; SetRandom is what starts it again from zero.
void FaultInjector::Clear() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
    m_random = RandomFaults{};
}

void FaultInjector::SetRandom(RandomFaults random) {
    std::lock_guard lock(m_mutex);
    m_random = std::move(random);
    m_dealt = {};
}

// The indexes must match the order of the cases in Take, which counts by the same numbers.
nlohmann::json FaultInjector::RandomList() const {
    std::lock_guard lock(m_mutex);
    return {{"probability", m_random.probability},
            {"delayMs", m_random.delayMs},
            {"path", m_random.pathPrefix},
            {"dealt",
             {{"status", m_dealt[0]},
              {"drop", m_dealt[1]},
              {"garbage", m_dealt[2]},
              {"truncate", m_dealt[3]},
              {"delay", m_dealt[4]}}}};
}

nlohmann::json FaultInjector::List() const {
    std::lock_guard lock(m_mutex);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& f : m_faults)
        list.push_back({{"path", f.path},
                        {"count", f.count},
                        {"delayMs", f.delayMs},
                        {"status", f.status},
                        {"location", f.location},
                        {"drop", f.drop},
                        {"garbage", f.garbage},
                        {"truncate", f.truncate},
                        {"oversize", f.oversize},
                        {"refusal", f.refusal},
                        {"body", f.body}});
    return list;
}

// Faults for one path are used up in the order they were added. A listed fault with count 2 serves
// two calls and is erased by the second; only then does the path's next fault, or the random mode,
// get its turn.
std::optional<Fault> FaultInjector::Take(const std::string& path) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->path != path)
            continue;
        // Copied before the erase, which destroys the element. The copy carries the count from
        // before this use.
        Fault taken = *it;
        if (--it->count <= 0)
            m_faults.erase(it);
        return taken;
    }
    // The draw lies from 0 up to but not including 1, so probability 0.25 hits when it is below
    // 0.25. Paths outside the prefix use up no random number.
    if (m_random.probability <= 0 || !path.starts_with(m_random.pathPrefix) ||
        std::uniform_real_distribution<double>(0, 1)(m_rng) >= m_random.probability)
        return std::nullopt;
    Fault fault;
    fault.path = path;
    const auto kind = std::uniform_int_distribution<std::size_t>(0, m_dealt.size() - 1)(m_rng);
    ++m_dealt[kind];
    switch (kind) {
    case 0:
        fault.status = 500;
        break;
    case 1:
        fault.drop = true;
        break;
    case 2:
        fault.garbage = true;
        break;
    case 3:
        fault.truncate = true;
        break;
    default:
        fault.delayMs = m_random.delayMs;
        break;
    }
    return fault;
}

// The wait gives up the mutex, so other requests can still take faults meanwhile. The stop flag is
// tested first and after each wake-up: a stray wake-up does not cut the delay short, and once
// stopped it returns false at once.
bool FaultInjector::Delay(int ms) {
    std::unique_lock lock(m_mutex);
    return !m_stopped.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_stopping; });
}

void FaultInjector::Stop() {
    {
        // Set under the mutex so that a thread in Delay cannot miss the wake-up between testing
        // the flag and going to sleep. Nothing sets the flag back.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopped.notify_all();
}

void DropConnection(int localPort, int remotePort) {
    // The HTTP library does not hand out its sockets: find the one with both ports.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return;
    while (dirent* item = readdir(dir)) {
        int fd = std::atoi(item->d_name);
        // "." and ".." become 0 and are skipped with the three standard streams; the descriptor of
        // this listing is left alone as well.
        if (fd <= 2 || fd == dirfd(dir))
            continue;
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        sockaddr_storage local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        // A listening socket has no peer, so getpeername fails and it stays open. Only IPv4
        // connections are considered.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
            local.ss_family != AF_INET || peer.ss_family != AF_INET)
            continue;
        auto* l = reinterpret_cast<sockaddr_in*>(&local);
        auto* p = reinterpret_cast<sockaddr_in*>(&peer);
        if (ntohs(l->sin_port) != localPort)
            continue;
        if (remotePort < 0) {
            // Shut down, not closed: the descriptor still belongs to the HTTP library, and its
            // number could be reused if it were closed here.
            shutdown(fd, SHUT_RDWR);
        } else if (ntohs(p->sin_port) == remotePort) {
            shutdown(fd, SHUT_RDWR);
            break;
        }
    }
    closedir(dir);
}

} // namespace ta::sim
