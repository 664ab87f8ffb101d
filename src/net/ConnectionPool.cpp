#include "net/ConnectionPool.h"

#include <algorithm>

namespace ta {

void ConnectionPool::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    auto* pool = static_cast<ConnectionPool*>(self);
    pool->m_shareLocks[static_cast<std::size_t>(data) % pool->m_shareLocks.size()].lock();
}

void ConnectionPool::Unlock(CURL*, curl_lock_data data, void* self) {
    auto* pool = static_cast<ConnectionPool*>(self);
    pool->m_shareLocks[static_cast<std::size_t>(data) % pool->m_shareLocks.size()].unlock();
}

ConnectionPool::ConnectionPool() : m_share(curl_share_init()) {
    if (m_share == nullptr) {
        return;
    }
    curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &ConnectionPool::Lock);
    curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &ConnectionPool::Unlock);
    curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

ConnectionPool::~ConnectionPool() {
    // Every easy handle that uses the share goes before it.
    m_idle.clear();
    if (m_share != nullptr) {
        curl_share_cleanup(m_share);
    }
}

std::unique_ptr<PooledHandles> ConnectionPool::Take() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            std::unique_ptr<PooledHandles> handles = std::move(m_idle.front());
            m_idle.pop_front();
            return handles;
        }
    }
    auto handles = std::make_unique<PooledHandles>();
    handles->multi.reset(curl_multi_init());
    handles->easy.reset(curl_easy_init());
    return handles->multi && handles->easy ? std::move(handles) : nullptr;
}

void ConnectionPool::Give(std::unique_ptr<PooledHandles> handles) {
    if (!handles) {
        return;
    }
    std::unique_ptr<PooledHandles> closed;
    std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(handles));
    if (m_idle.size() > kMostIdle) {
        // The coldest goes (its connections close as the lock is left).
        closed = std::move(m_idle.front());
        m_idle.pop_front();
    }
}

std::size_t ConnectionPool::WarmIdle(std::chrono::steady_clock::duration within) const {
    const auto since = std::chrono::steady_clock::now() - within;
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count_if(
        m_idle.begin(), m_idle.end(), [&](const auto& h) { return h->lastUsed >= since; }));
}

} // namespace ta
