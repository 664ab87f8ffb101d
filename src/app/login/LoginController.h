#pragma once
// The left panel of the main window: the login button with its checks, the captcha panel (picture,
// eight cells, refresh, confirm) for a site of 2018 or today's login panel (TodayLoginController)
// for a site that answers /otn/login/conf, and, after a login, the account's passengers in
// 超级列表框1.
// Requests run on worker threads; their results are applied on the window's thread. The pauses
// after showing and after refreshing a picture keep the buttons they guard disabled that long,
// while the window goes on painting and taking input.

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "app/login/TodayLoginController.h"
#include "app/shell/OffThreadJobs.h"
#include "booking/BookingClient.h"
#include "booking/PassengerRecord.h"
#include "config/Settings.h"

class QImage;
class QShortcut;
class QTimer;

namespace ta {

class MainWindow;

struct LoginPauses {
    // After 登录12306 has shown a picture: 刷新验证码 and 确认登录 wait this long.
    std::chrono::milliseconds afterShow{2000};
    // After a refresh or a refused login: 刷新验证码 and 确认登录 wait this long.
    std::chrono::milliseconds afterRefresh{3000};
};

class LoginController : public QObject {
    Q_OBJECT

public:
    static constexpr int kCellCount = 8;

    // `window` and `client` must outlive the controller. `protocol` Auto asks the site which
    // login it takes at the first 登录12306; `today` paces today's login panel.
    LoginController(MainWindow& window, BookingClient& client, LoginPauses pauses = {},
                    ProtocolSetting protocol = ProtocolSetting::Auto, TodayLoginPauses today = {});
    // Cuts short and joins the requests still running.
    ~LoginController() override;

    LoginController(const LoginController&) = delete;
    LoginController& operator=(const LoginController&) = delete;

    // The handlers, bound to their controls.
    void onLoginClicked();
    void onRefreshClicked();
    void onConfirmClicked();
    void onCellPressed(int cell);
    // The captcha panel's close action (and Escape): the panel goes, the account fields are back.
    void onCloseCaptcha();
    // The site showed the login gone: the account fields and 登录12306 open again for a new
    // login (the only way out of the logged-in state).
    void onLoginLost();
    // 退出登录: after a question, the site ends the session, the client forgets it and the
    // account fields open again; the tasks wait for the next login.
    void onLogoutClicked();
    // What the account box shows once logged in: the account typed, or the name the site gave.
    QString LoggedInAs() const { return m_account; }

    // The answer coordinates of every picked cell in cell order, joined with ","; empty when
    // no cell is picked.
    QString CaptchaAnswer() const;
    // The fixed answer coordinates of cell 0 … 7.
    static QString CellCoordinates(int cell);
    // The seven column texts of the passenger list for the record in row `row` (0-based).
    static std::array<QString, 7> PassengerColumns(int row, const PassengerRecord& passenger);

    bool LoggedIn() const { return m_loggedIn; }
    // The protocol the login panel speaks to the site; nullopt until the site was asked.
    std::optional<SiteProtocol> SiteSpeaks() const { return m_siteProtocol; }
    TodayLoginController& today() { return m_today; }
    bool LoginInFlight() const { return m_loginInFlight; }
    // The pause that guards the captcha buttons is running.
    bool Pausing() const;
    // A captcha picture is on its way (one at a time).
    bool PictureInFlight() const { return m_pictureInFlight; }
    // What the picture box shows while a picture loads.
    static QString LoadingText() { return QStringLiteral("验证码加载中…"); }

    // The plain-words message shown when the site did not answer a login at all, followed by
    // the transport's reason (origin and error text) when there is one.
    static QString NoAnswerText(const QString& reason = {});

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename F> void Post(F apply) {
        QMetaObject::invokeMethod(this, std::move(apply), Qt::QueuedConnection);
    }

    // 登录12306 once the protocol is known: today's panel, or the captcha panel.
    void ContinueLogin();
    void onProtocolKnown(std::optional<SiteProtocol> protocol, const QString& reason);
    void ClearCells();
    void ShowCaptcha(bool show);
    void LoadNewPicture(std::chrono::milliseconds pause);
    void onPictureLoaded(int generation, const QImage& picture, const QString& reason);
    void onLoginFinished(bool ok, const QString& message, bool noAnswer, const QString& reason);
    void StartPassengerLoad();
    void onPassengersLoaded(int load, const std::vector<PassengerRecord>& list,
                            const QString& failure);
    void UpdateButtons();
    // Logged in or not: the account box, 登录12306 and 退出登录 say which.
    void ShowLoginState();
    void onLoggedOut();

    MainWindow& m_window;
    BookingClient& m_client;
    LoginPauses m_pauses;
    QTimer* m_pause = nullptr;
    QShortcut* m_escape = nullptr;
    std::array<QString, kCellCount> m_slots;
    // Only the picture of the newest request is shown.
    int m_pictureGeneration = 0;
    bool m_pictureInFlight = false;
    bool m_loginInFlight = false;
    bool m_loggedIn = false;
    bool m_logoutInFlight = false;
    // Who is logged in, as shown in the account box.
    QString m_account;
    bool m_accountFromSite = false;
    std::optional<SiteProtocol> m_siteProtocol;
    bool m_protocolInFlight = false;
    // Counts passenger loads; only the newest one's list is shown.
    int m_passengerLoad = 0;
    OffThreadJobs m_jobs;
    // Declared last: its workers go before the members above.
    TodayLoginController m_today;
};

} // namespace ta
