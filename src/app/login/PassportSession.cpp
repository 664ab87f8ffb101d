#include "app/login/PassportSession.h"

#include "booking/BookingClient.h"

namespace ta {

bool PassportSession::EnsureStarted(int opening, std::stop_token stop) {
    std::lock_guard lock(m_startMutex);
    if (m_startedOpening == opening)
        return false;
    m_startedOpening = opening;
    return m_client.StartPassportLogin(stop);
}

void PassportSession::SetLoginInFlight(bool inFlight) {
    if (m_loginInFlight == inFlight)
        return;
    m_loginInFlight = inFlight;
    emit loginInFlightChanged();
}

} // namespace ta
