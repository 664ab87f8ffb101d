// The grab worker's waits between queries: a logout by the traveller, an unpaid order that holds
// the tasks, the site pushing back, and the countdowns the row shows meanwhile.
#include <algorithm>
#include <mutex>

#include "booking/BookingClient.h"
#include "grab/GrabEvents.h"
#include "grab/GrabLoopWorker.h"
#include "grab/GrabTexts.h"

namespace ta {

bool GrabLoop::AwaitQueryTurn(WorkerRun& run) {
    if (m_login.IsLoggedOut()) {
        // Logged out by the traveller: nothing is queried until the next login.
        m_events.ShowStatus(run.id, TaskState{TaskStatus::LoginWait, {}, {}});
        if (!m_login.WaitActive(run.stop))
            return false;
        m_events.ShowStatus(run.id, TaskState{TaskStatus::Running, {}, {}});
    }
    return WaitWhileHeld(run.stop, run.id);
}

bool GrabLoop::WaitOutPushback(WorkerRun& run, const StreamAnswer& answer) {
    // No order step while the site pushes back; the row counts down to the stream's
    // next try, which the first worker back sends.
    run.limited = true;
    run.aimed = false;
    run.aim.reservation.reset();
    return CountDown(run.stop, run.id, answer.retryAt, PushbackRowText);
}

bool GrabLoop::CountDown(const std::stop_token& stop, int id,
                         std::chrono::steady_clock::time_point until,
                         const std::function<std::string(long long)>& text) {
    for (auto now = std::chrono::steady_clock::now(); now < until;
         now = std::chrono::steady_clock::now()) {
        const long long seconds = SecondsUntil(until, now);
        m_events.ShowStatus(id, TaskState{TaskStatus::Running, {}, text(seconds)});
        const auto untilNext = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - now - std::chrono::seconds(seconds - 1));
        if (!PauseFor(stop, std::max(untilNext, std::chrono::milliseconds(1)))) {
            return false;
        }
    }
    return true;
}

void GrabLoop::NoteHold(const std::string& siteText) {
    if (!m_holdNoted.exchange(true)) {
        {
            std::lock_guard lock(m_holdMutex);
            m_nextHoldCheck = std::chrono::steady_clock::now() + m_pauses.unpaidCheckEvery;
        }
        m_events.AppendLog(UnpaidHoldLine(siteText));
    }
}

bool GrabLoop::WaitWhileHeld(const std::stop_token& stop, int id) {
    if (!m_client.UnpaidOrderHeld()) {
        if (m_holdNoted.exchange(false)) {
            m_events.AppendLog(kUnpaidReleasedLine);
        }
        return true;
    }
    // Seen on the unfinished-order page: the site is asked again only after a while.
    NoteHold({});
    m_events.ShowStatus(id, TaskState{TaskStatus::Running, {}, kUnpaidHoldRowText});
    while (m_client.UnpaidOrderHeld()) {
        bool mine = false;
        {
            std::lock_guard lock(m_holdMutex);
            const auto now = std::chrono::steady_clock::now();
            if (now >= m_nextHoldCheck) {
                m_nextHoldCheck = now + m_pauses.unpaidCheckEvery;
                mine = true;
            }
        }
        if (mine) {
            // The answer clears the hold once the order is paid or cancelled.
            m_client.QueryUnfinishedOrders(stop);
        }
        if (!PauseFor(stop, std::min(m_pauses.unpaidCheckEvery, std::chrono::milliseconds(200)))) {
            return false;
        }
    }
    if (m_holdNoted.exchange(false)) {
        m_events.AppendLog(kUnpaidReleasedLine);
    }
    m_events.ShowStatus(id, TaskState{TaskStatus::Running, {}, {}});
    return true;
}

} // namespace ta
