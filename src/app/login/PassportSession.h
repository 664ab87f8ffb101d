#pragma once
// What the two panels of today's login share: the passport session started once per opening of
// today's login frame, and whether a login of either panel is on its way (then neither starts
// another).

#include <QObject>

#include <mutex>
#include <stop_token>

namespace ta {

class BookingClient;

class PassportSession : public QObject {
    Q_OBJECT

public:
    // `client` must outlive the session.
    explicit PassportSession(BookingClient& client) : m_client(client) {}

    // The frame opened or closed: what was started for the last opening no longer counts.
    void NewOpening() { ++m_opening; }
    int Opening() const { return m_opening; }

    // Worker side: the login page, login/conf and uamtk-static once per opening; true when the
    // passport still holds a login.
    bool EnsureStarted(int opening, std::stop_token stop);

    bool LoginInFlight() const { return m_loginInFlight; }
    void SetLoginInFlight(bool inFlight);

signals:
    // A login began or ended: the panels' buttons follow.
    void loginInFlightChanged();

private:
    BookingClient& m_client;
    int m_opening = 0;
    bool m_loginInFlight = false;

    std::mutex m_startMutex; // worker side: guards the one below
    int m_startedOpening = 0;
};

} // namespace ta
