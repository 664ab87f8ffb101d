#pragma once
// The order turn of a BookingClient: the site keeps one order page per login, built by initDc
// from the latest submitOrderRequest, so whatever builds or reads that page takes turns.

#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "booking/BookingClient.h"

namespace ta {

// One order of this client at a time between submitOrderRequest and confirmSingleForQueue.
class BookingClient::OrderTurn {
public:
    // Waits for the turn; Held() is false when `stop` came first.
    OrderTurn(BookingClient& client, const std::stop_token& stop) : m_client(client) {
        std::unique_lock lock(m_client.m_orderMutex);
        m_held = m_client.m_orderTurnFree.wait(lock, stop, [this] { return !m_client.m_ordering; });
        if (m_held) {
            m_client.m_ordering = true;
        }
    }
    ~OrderTurn() { Release(); }
    OrderTurn(const OrderTurn&) = delete;
    OrderTurn& operator=(const OrderTurn&) = delete;

    bool Held() const { return m_held; }
    void Release() {
        if (!m_held) {
            return;
        }
        {
            std::lock_guard lock(m_client.m_orderMutex);
            m_client.m_ordering = false;
        }
        m_held = false;
        m_client.m_orderTurnFree.notify_one();
    }

private:
    BookingClient& m_client;
    bool m_held = false;
};

} // namespace ta
