// Logging out: the site ends the session, and this client forgets it.
#include "booking/BookingClient.h"
#include "booking/HeaderBlocks.h"
#include "net/CookieJar.h"

namespace ta {

std::string BookingClient::AccountName() const {
    std::lock_guard lock(m_mutex);
    return m_accountName;
}

void BookingClient::Logout(std::stop_token stop) {
    NoteRequest();
    // Both roads end the session on this page (it redirects to the login page).
    // Today's road keeps its one browser for this page too.
    const std::string headers = Protocol() == SiteProtocol::Today
                                    ? TodayPageHeaders(m_origin, "/otn/view/index.html", false)
                                    : PageHeaderBlock();
    m_session.SendRequest(m_origin + "/otn/login/loginOut", "GET", {}, headers, false, {}, {},
                          stop);
    // Whatever the site answered, nothing of the session stays here.
    m_session.Cookies().Set({});
    ExpectPassengers();
    std::lock_guard lock(m_mutex);
    m_accountName.clear();
}

} // namespace ta
