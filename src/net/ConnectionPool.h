#pragma once
// The kept-alive connections of one HTTP session, shared by every thread that sends through it.
// A request takes an idle set of handles (its multi handle holds the live connections, its easy
// handle the transfer's state) and gives it back when done. The least recently used set is taken
// first, so the few sets a grab keeps busy all stay warm while its queries flow, and an order
// finds an open connection whichever thread sends it. TLS sessions and name lookups are shared
// among the sets through a libcurl share object, so a connection that must be opened resumes its
// TLS session. libcurl's own connection sharing is not used: it is not supported between
// concurrent threads.

#include <curl/curl.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

namespace ta {

struct PooledHandles {
    struct EasyDeleter {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };
    struct MultiDeleter {
        void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
    };
    char errorText[CURL_ERROR_SIZE] = {};       // outlives the easy handle that writes it
    std::unique_ptr<CURLM, MultiDeleter> multi; // declared before easy: cleaned up after it
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::chrono::steady_clock::time_point lastUsed{}; // when its last transfer ended
};

class ConnectionPool {
public:
    // Idle sets kept; one given back beyond them closes its connections.
    static constexpr std::size_t kMostIdle = 4;

    ConnectionPool();
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // The least recently used idle set, else a new one; nullptr when libcurl cannot make one.
    std::unique_ptr<PooledHandles> Take();
    // Back into the pool, as the most recently used.
    void Give(std::unique_ptr<PooledHandles> handles);
    // Idle sets whose last transfer ended within `within`.
    std::size_t WarmIdle(std::chrono::steady_clock::duration within) const;
    // The share object every set's easy handle uses (null when libcurl gave none).
    CURLSH* Share() const { return m_share; }

    // Connections the sets opened, all together.
    void CountConnects(long count) { m_connects += count; }
    long Connects() const { return m_connects.load(); }

private:
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void Unlock(CURL*, curl_lock_data data, void* self);

    std::array<std::mutex, CURL_LOCK_DATA_LAST> m_shareLocks; // one per kind of shared data
    CURLSH* m_share = nullptr;
    mutable std::mutex m_mutex;                        // guards m_idle
    std::deque<std::unique_ptr<PooledHandles>> m_idle; // front: the least recently used
    std::atomic<long> m_connects{0};
};

} // namespace ta
