// The grab worker's wait for a sale opening (or a start time given by hand).
#include "booking/BookingClient.h"
#include "grab/GrabEvents.h"
#include "grab/GrabLoopWorker.h"
#include "grab/GrabTexts.h"
#include "grab/OpeningWait.h"

namespace ta {

namespace {

// How long before an opening the traveller may be told that it is near.
constexpr std::int64_t kOpeningNearMs = 60000;

} // namespace

bool GrabLoop::AwaitOpening(const std::stop_token& stop, int id, const TrainRow* train,
                            const std::string& startTime, bool& waited, OpeningAim& aim,
                            const std::function<bool()>& keepWaiting) {
    waited = false;
    SiteClock& clock = m_client.Clock();
    if (!clock.HasEstimate() && !startTime.empty()) {
        // The site's time is needed before anything is waited for: one login check tells it.
        (void)m_client.CheckLogin(stop);
    }
    const std::optional<std::int64_t> opening = OpeningAhead(train, startTime, clock);
    if (!opening) {
        return !stop.stop_requested();
    }
    const std::uint64_t login = m_login.Generation();
    bool nearTold = false;
    OpeningWaitHooks hooks;
    hooks.show = [&](const std::string& text) {
        m_events.ShowStatus(id, TaskState{TaskStatus::SaleWait,
                                          {},
                                          m_login.IsLost() ? text + kSaleWaitLoginLost : text});
        const std::optional<std::int64_t> now = clock.SiteNowMs();
        if (!nearTold && now && *opening - *now <= kOpeningNearMs) {
            nearTold = true;
            m_events.OpeningNear(id, text);
        }
    };
    // The login is checked before the opening, not by the first order after it: a lost one is
    // told at once, with time left to log in again.
    hooks.login = [&](LoginCheck check) {
        if (check == LoginCheck::LoggedOut && m_login.Lost(login)) {
            m_events.AppendLog(kLoginLostLine);
            m_events.LoginLost(login);
        }
    };
    hooks.aimAt = [&](std::chrono::steady_clock::time_point at) {
        if (aim.reservation) {
            aim.reservation->Move(at);
        } else {
            aim.reservation.emplace(m_budget, at);
        }
        // A request sent this little early still reaches the site after the opening.
        aim.notBefore = at - std::chrono::milliseconds(2);
    };
    hooks.keepWaiting = keepWaiting;
    const OpeningWaitResult wait = WaitForOpening(m_openingChecks, stop, *opening, hooks);
    if (wait.stopped) {
        aim.reservation.reset();
        return false;
    }
    m_events.ShowStatus(id, TaskState{TaskStatus::Running, {}, {}});
    waited = true;
    return true;
}

} // namespace ta
