#pragma once
// The left panel of the main window: the login button with its checks, the choice of road (a
// site of 2018 or one that answers /otn/login/conf), the login state, and the panels it hosts,
// one per login method — the captcha (外形框1), today's QR code and password + SMS code (the two
// pages of 外形框2) — and the account's passengers in 超级列表框1 after a login. The panels
// include none of each other; each runs its requests on worker threads and applies their results
// on the window's thread.

#include <QObject>
#include <QString>

#include <optional>

#include "app/login/CaptchaPanel.h"
#include "app/login/LoginPauses.h"
#include "app/login/PassengerList.h"
#include "app/login/PassportSession.h"
#include "app/login/QrLoginPanel.h"
#include "app/login/SmsLoginPanel.h"
#include "app/shell/OffThreadJobs.h"
#include "booking/BookingClient.h"
#include "config/Settings.h"

class QShortcut;

namespace ta {

class MainWindow;

class LoginController : public QObject {
    Q_OBJECT

public:
    // `window` and `client` must outlive the controller. `protocol` Auto asks the site which
    // login it takes at the first 登录12306; `today` paces today's login panels.
    LoginController(MainWindow& window, BookingClient& client, LoginPauses pauses = {},
                    ProtocolSetting protocol = ProtocolSetting::Auto, TodayLoginPauses today = {});
    // Cuts short and joins the requests still running.
    ~LoginController() override;

    LoginController(const LoginController&) = delete;
    LoginController& operator=(const LoginController&) = delete;

    // The handlers, bound to their controls.
    void onLoginClicked();
    // The open login panel's close action (and Escape): the panel goes, the account fields are
    // back.
    void onCloseCaptcha();
    // The site showed the login gone: the account fields and 登录12306 open again for a new
    // login (the only way out of the logged-in state).
    void onLoginLost();
    // 退出登录: after a question, the site ends the session, the client forgets it and the
    // account fields open again; the tasks wait for the next login.
    void onLogoutClicked();
    // What the account box shows once logged in: the account typed, or the name the site gave.
    QString LoggedInAs() const { return m_account; }

    bool LoggedIn() const { return m_loggedIn; }
    // A login of any panel is on its way.
    bool LoginInFlight() const { return m_captcha.LoginInFlight() || m_passport.LoginInFlight(); }
    // The protocol the login panels speak to the site; nullopt until the site was asked.
    std::optional<SiteProtocol> SiteSpeaks() const { return m_siteProtocol; }

    // The hosted panels.
    CaptchaPanel& captcha() { return m_captcha; }
    QrLoginPanel& qr() { return m_qr; }
    SmsLoginPanel& sms() { return m_sms; }
    PassengerList& passengers() { return m_passengers; }

signals:
    // The login went through: fields locked, passenger load started.
    void loggedIn();
    // The passenger list is in 超级列表框1 and in BookingClient::Passengers() (empty when the
    // load failed).
    void passengersLoaded();
    // 退出登录 was confirmed: nothing may be ordered from now on (sent before the site is asked).
    void loggingOut();
    // The session is gone on the site and in the client; the fields are open again.
    void loggedOut();

private:
    template <typename F> void Post(F apply) {
        QMetaObject::invokeMethod(this, std::move(apply), Qt::QueuedConnection);
    }

    // 登录12306 once the protocol is known: today's frame, or the captcha panel.
    void ContinueLogin();
    void onProtocolKnown(std::optional<SiteProtocol> protocol, const QString& reason);
    // Today's frame (外形框2) on the pages the site offers (QR first when it allows it); the
    // passport session starts, and a passport still logged in logs in at once.
    void OpenToday();
    void CloseToday();
    bool TodayOpen() const;
    void onTodayPageChanged(int index);
    void onLoggedIn();
    void OpenFields();
    // Logged in or not: the account box, 登录12306 and 退出登录 say which.
    void ShowLoginState();
    void onLoggedOut();

    MainWindow& m_window;
    BookingClient& m_client;
    QShortcut* m_escape = nullptr;
    bool m_loggedIn = false;
    bool m_logoutInFlight = false;
    // Who is logged in, as shown in the account box.
    QString m_account;
    bool m_accountFromSite = false;
    std::optional<SiteProtocol> m_siteProtocol;
    bool m_protocolInFlight = false;
    OffThreadJobs m_jobs;
    // The panels' workers go before the members above.
    PassportSession m_passport;
    CaptchaPanel m_captcha;
    QrLoginPanel m_qr;
    SmsLoginPanel m_sms;
    PassengerList m_passengers;
};

} // namespace ta
