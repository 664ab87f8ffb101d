/*
 * Builds the main window with its controllers and ties two of them together: an order placed by a
 * grab is passed on to the orders controller.
 */
#include "app/ProgramWindow.h"

namespace ta {

ProgramWindow::ProgramWindow(const Clock& clock, BookingClient& client, const Settings& settings,
                             ProgramPauses pauses)
    : m_window(clock), m_orders(m_window, client), m_grab(m_window, client, settings, pauses.grab),
      m_query(m_window, client), m_login(m_window, client, pauses.login),
      m_stations(m_window, client) {
    m_grab.SetOrderPlacedHandler([this] { m_orders.onOrderPlaced(); });
}

} // namespace ta
