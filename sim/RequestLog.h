#pragma once

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace ta::sim {

// Every request the site received, in arrival order, for tests that assert what went over the wire.
class RequestLog {
public:
    // Keeps the newest limit entries (0: logs nothing), so long benchmarks stay in bounds.
    explicit RequestLog(std::size_t limit = 20000) : m_limit(limit) {}
    bool Enabled() const { return m_limit > 0; }
    // Returns the entry's number, for Note.
    std::uint64_t Add(nlohmann::json entry);
    // Adds the site's reason for refusing to entry `number` (when it is still kept).
    void Note(std::uint64_t number, const std::string& reason);
    // Entries whose path starts with pathPrefix (all when empty); clear empties the whole log.
    nlohmann::json Read(const std::string& pathPrefix, bool clear);
    void Clear();
    // Waits until the log holds at least count entries with this exact path.
    bool WaitFor(const std::string& path, std::size_t count, int timeoutMs);
    void Stop();

private:
    std::size_t CountLocked(const std::string& path) const;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    nlohmann::json m_entries = nlohmann::json::array();
    bool m_stopping = false;
    std::size_t m_limit;
    std::uint64_t m_added = 0;
};

} // namespace ta::sim
