#include "RequestLog.h"

#include <chrono>

namespace ta::sim {

std::uint64_t RequestLog::Add(nlohmann::json entry) {
    std::uint64_t number = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_limit == 0)
            return 0;
        number = ++m_added;
        entry["number"] = number;
        m_entries.push_back(std::move(entry));
        // drop the oldest in batches: erasing at the front of a JSON array moves every entry
        if (m_entries.size() > m_limit + m_limit / 4) {
            const auto excess = static_cast<std::ptrdiff_t>(m_entries.size() - m_limit);
            m_entries.erase(m_entries.begin(), m_entries.begin() + excess);
        }
    }
    m_changed.notify_all();
    return number;
}

void RequestLog::Note(std::uint64_t number, const std::string& reason) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if ((*it)["number"] == number) {
            (*it)["refused"] = reason;
            return;
        }
    }
}

nlohmann::json RequestLog::Read(const std::string& pathPrefix, bool clear) {
    std::lock_guard lock(m_mutex);
    nlohmann::json out = nlohmann::json::array();
    for (const auto& entry : m_entries)
        if (pathPrefix.empty() ||
            entry["path"].get_ref<const std::string&>().rfind(pathPrefix, 0) == 0)
            out.push_back(entry);
    if (clear)
        m_entries = nlohmann::json::array();
    return out;
}

void RequestLog::Clear() {
    std::lock_guard lock(m_mutex);
    m_entries = nlohmann::json::array();
}

std::size_t RequestLog::CountLocked(const std::string& path) const {
    std::size_t count = 0;
    for (const auto& entry : m_entries)
        if (entry["path"] == path)
            ++count;
    return count;
}

bool RequestLog::WaitFor(const std::string& path, std::size_t count, int timeoutMs) {
    std::unique_lock lock(m_mutex);
    // Stopping ends the wait early, so the count is tested again: a stopped wait still reports
    // true if enough entries are there.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return m_stopping || CountLocked(path) >= count;
    }) && CountLocked(path) >= count;
}

void RequestLog::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
}

} // namespace ta::sim
