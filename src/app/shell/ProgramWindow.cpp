#include "app/shell/ProgramWindow.h"

namespace ta {

ProgramWindow::ProgramWindow(const Clock& clock, BookingClient& client, const Settings& settings,
                             ProgramPauses pauses)
    : m_window(clock), m_orders(m_window, client), m_notice(m_window),
      m_grab(m_window, client, settings, pauses.grab), m_tasks(m_window, m_grab),
      m_query(m_window, client), m_login(m_window, client, pauses.login, settings.protocol),
      m_stations(m_window, client) {
    // A lost login opens the login panel; a new login lets the waiting workers order again.
    m_grab.SetLoginLostHandler([this] { m_login.onLoginLost(); });
    QObject::connect(&m_login, &LoginController::loggedIn, &m_grab,
                     [this] { m_grab.onLoggedIn(); });
    m_grab.SetNoticeHandler(
        [this](const QString& title, const QString& text) { m_notice.ShowWarning(title, text); });
    m_grab.SetOrderPlacedHandler([this](const GrabRequest& request) {
        m_orders.onOrderPlaced();
        m_notice.Show(request);
    });
}

} // namespace ta
