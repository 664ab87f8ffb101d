#include "grab/WaitlistDesk.h"

#include <algorithm>

#include "booking/BookingClient.h"
#include "datetime/DateTimeFormat.h"
#include "datetime/SiteTime.h"

namespace ta {

namespace {

std::string SiteDayText(int offset) {
    const std::chrono::sys_days today(SiteDateOf(std::chrono::system_clock::now()));
    return DateText(std::chrono::year_month_day(today + std::chrono::days(offset)));
}

} // namespace

void WaitlistDesk::SetState(int taskId, WaitlistState state) {
    std::lock_guard lock(m_mutex);
    if (state.status == WaitlistStatus::Unpaid && m_unpaidHolder == 0) {
        m_unpaidHolder = taskId;
    }
    const auto it = std::find_if(m_states.begin(), m_states.end(),
                                 [taskId](const auto& entry) { return entry.first == taskId; });
    if (it != m_states.end()) {
        it->second = std::move(state);
    } else {
        m_states.emplace_back(taskId, std::move(state));
    }
}

WaitlistState WaitlistDesk::StateOf(int taskId) const {
    std::lock_guard lock(m_mutex);
    for (const auto& [id, state] : m_states) {
        if (id == taskId) {
            return state;
        }
    }
    return {};
}

bool WaitlistDesk::Claim(int taskId) {
    std::lock_guard lock(m_mutex);
    if (m_unpaidHolder != 0 && m_unpaidHolder != taskId) {
        return false;
    }
    m_unpaidHolder = taskId;
    return true;
}

void WaitlistDesk::Release(int taskId) {
    std::lock_guard lock(m_mutex);
    if (m_unpaidHolder == taskId) {
        m_unpaidHolder = 0;
    }
}

std::optional<std::vector<WaitlistOrder>> WaitlistDesk::Orders(BookingClient& client,
                                                               const std::stop_token& stop) {
    std::lock_guard fetch(m_fetchMutex);
    const auto now = std::chrono::steady_clock::now();
    if (m_fetched != std::chrono::steady_clock::time_point{} && now - m_fetched < m_watchEvery) {
        return m_orders;
    }
    // Today … today + 22 on the site's clock, as the site's own list page asks.
    const std::string start = SiteDayText(0);
    const std::string end = SiteDayText(22);
    std::vector<WaitlistOrder> orders;
    for (const bool unhonoured : {true, false}) {
        WaitlistOrderList list = client.QueryWaitlistOrders(unhonoured, start, end, stop);
        if (!list.ok) {
            m_fetched = now;
            m_orders.reset();
            return std::nullopt;
        }
        std::move(list.orders.begin(), list.orders.end(), std::back_inserter(orders));
    }
    m_fetched = now;
    m_orders = std::move(orders);
    return m_orders;
}

} // namespace ta
