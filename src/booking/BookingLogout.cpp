// Logging out: the site ends the session, and this client forgets it.
#include "booking/BookingClient.h"
#include "net/CookieJar.h"

namespace ta {

std::string BookingClient::AccountName() const {
    std::lock_guard lock(m_mutex);
    return m_accountName;
}

void BookingClient::Logout(std::stop_token stop) {
    NoteRequest();
    // Both roads end the session on this page (it redirects to the login page).
    m_session.SendRequest(m_origin + "/otn/login/loginOut", "GET", {},
                          Dialect().PageHeaders(m_origin, "/otn/view/index.html"), false, {}, {},
                          stop);
    // Whatever the site answered, nothing of the session stays here.
    m_session.Cookies().Set({});
    ExpectPassengers();
    std::lock_guard lock(m_mutex);
    m_accountName.clear();
}

} // namespace ta
