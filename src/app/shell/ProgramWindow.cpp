#include "app/shell/ProgramWindow.h"

namespace ta {

ProgramWindow::ProgramWindow(const Clock& clock, BookingClient& client, const Settings& settings,
                             ProgramPauses pauses)
    : m_window(clock), m_orders(m_window, client), m_notice(m_window),
      m_desktop(QDBusConnection::sessionBus()), m_notices(m_window, settings, m_notice, &m_desktop),
      m_grab(m_window, client, settings, pauses.grab), m_tasks(m_window, m_grab),
      m_query(m_window, client), m_login(m_window, client, pauses.login, settings.protocol),
      m_stations(m_window, client) {
    // A lost login opens the login panel; a new login lets the waiting workers order again.
    m_grab.SetLoginLostHandler([this] { m_login.onLoginLost(); });
    QObject::connect(&m_login, &LoginController::loggedIn, &m_grab,
                     [this] { m_grab.onLoggedIn(); });
    m_grab.SetOrderPlacedHandler([this](const GrabRequest&) { m_orders.onOrderPlaced(); });
    // The desktop's notifications (the tray where none answers) and the phone push channels.
    m_grab.SetNoticeHandler([this](const Notice& notice) { m_notices.Tell(notice); });
}

} // namespace ta
