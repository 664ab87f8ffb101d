#include "app/shell/ProgramWindow.h"

#include "app/login/PhoneProof.h"
#include "booking/BookingClient.h"
#include "config/Settings.h"

namespace ta {

ProgramWindow::ProgramWindow(const Clock& clock, BookingClient& client, const Settings& settings,
                             ProgramPauses pauses)
    : m_window(clock), m_orders(m_window, client), m_notice(m_window),
      m_desktop(QDBusConnection::sessionBus()), m_notices(m_window, settings, m_notice, &m_desktop),
      m_grab(m_window, client, settings, pauses.grab), m_tasks(m_window, m_grab),
      m_query(m_window, client), m_login(m_window, client, pauses.login, settings.protocol),
      m_stations(m_window, client) {
    // The site's clock in the title once the answers tell it as closely as the log's line on
    // the clocks needs: a looser estimate could show a second that is not the site's.
    m_window.SetSiteClock([&client]() -> std::optional<qint64> {
        if (client.Clock().UncertaintyMs() > SiteClock::kKnownWithinMs)
            return std::nullopt;
        return client.Clock().SiteNowMs();
    });
    if (!settings.HasSmsGateway())
        ShowTextMessagesOff(m_window);
    // A lost login opens the login panel; a new login lets the waiting workers order again.
    m_grab.SetLoginLostHandler([this] { m_login.onLoginLost(); });
    QObject::connect(&m_login, &LoginController::loggedIn, &m_grab,
                     [this] { m_grab.onLoggedIn(); });
    QObject::connect(&m_login, &LoginController::loggingOut, &m_grab,
                     [this] { m_grab.onLoggedOut(); });
    m_grab.SetOrderPlacedHandler([this](const GrabRequest&) { m_orders.onOrderPlaced(); });
    // The desktop's notifications (the tray where none answers) and the phone push channels.
    m_grab.SetNoticeHandler([this](const Notice& notice) { m_notices.Tell(notice); });
    // 去支付 on a task whose 候补 waits for its prepayment: the site's page in the browser.
    m_tasks.SetPrepayHandler([this] { m_notices.OpenPrepayPage(); });
}

} // namespace ta
