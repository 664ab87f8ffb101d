#pragma once
// Today's login panel (外形框2), shown where the captcha panel of 2018 is: 扫码登录 shows the
// site's QR code and its state, polled every second, an expired code refreshed on a click;
// 短信验证登录 logs in with the account fields' password and, when the site asks for it, an SMS
// code sent after the last four characters of the holder's ID number. Requests run on worker
// threads; their results are applied on the window's thread.

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/OffThreadJobs.h"
#include "booking/today/PassportAnswers.h"

class QImage;
class QTimer;

namespace ta {

class BookingClient;
class MainWindow;

struct TodayLoginPauses {
    // How often the QR code's state is asked while the panel shows it.
    std::chrono::milliseconds qrPoll{1000};
    // After an SMS code went out, 获取短信验证码 waits this long.
    std::chrono::seconds smsResend{60};
};

class TodayLoginController : public QObject {
    Q_OBJECT

public:
    // What the QR code is doing, as the panel tells it.
    enum class QrState { None, Loading, Waiting, Scanned, LoggingIn, Expired, SiteError, Failed };

    // `window` and `client` must outlive the controller.
    TodayLoginController(MainWindow& window, BookingClient& client, TodayLoginPauses pauses = {});
    // Cuts short and joins the requests still running.
    ~TodayLoginController() override;

    TodayLoginController(const TodayLoginController&) = delete;
    TodayLoginController& operator=(const TodayLoginController&) = delete;

    // Shows the panel on the modes the site offers (QR first when it allows it) and starts the
    // passport session; a passport still logged in logs in at once.
    void Open();
    // Hides the panel; the code on screen is dropped and its polling stops.
    void Close();
    bool IsOpen() const;

    // The handlers, bound to their controls.
    void onModeChanged(int index);
    void onRefreshQrClicked();
    void onSendSmsClicked();
    void onSmsLoginClicked();
    void onSmsCountdownTick();

    QrState State() const { return m_qrState; }
    // The words the panel shows under the QR code for `state`.
    static QString StateText(QrState state);
    // The message for an account whose login needs the slide check.
    static QString SlideOnlyText();

signals:
    // The passport login went through and the session is logged in.
    void loggedIn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename F> void Post(F apply) {
        QMetaObject::invokeMethod(this, std::move(apply), Qt::QueuedConnection);
    }
    // Worker side: the login page, login/conf and uamtk-static once per opening of the panel;
    // true when the passport still holds a login.
    bool EnsurePassportStarted(int opening, std::stop_token stop);

    bool QrPageShown() const;
    void CreateQrCode();
    void onQrCreated(int generation, const std::string& uuid, const QImage& picture,
                     const QString& message, bool held);
    void onQrPollTick();
    void onQrChecked(int generation, int code);
    void FinishLogin(int generation);
    void onFinished(int generation, const QString& result);
    void SetQrState(QrState state);
    // Shows `step`'s refusal in plain words; `reason` is the transport's for a missing answer.
    void ShowRefusal(const PassportStep& step, const QString& reason);
    void onSmsSent(const PassportStep& verify, const PassportStep& sent, const QString& reason);
    struct SmsLoginOutcome {
        PassportStep verify;      // checkLoginVerify: the account's kind of check as code
        bool codeMissing = false; // the account needs an SMS code and none was typed
        PassportStep login;       // passport/web/login, when it was sent
        QString result;           // the session steps' "成功" or why not
        QString reason;           // the transport's words when an answer was missing
    };
    void onSmsLoginDone(const SmsLoginOutcome& outcome);
    void UpdateControls();

    MainWindow& m_window;
    BookingClient& m_client;
    TodayLoginPauses m_pauses;
    QTimer* m_qrPoll = nullptr;
    QTimer* m_smsTimer = nullptr;

    // Each opening of the panel, and each new code, starts a generation: results of an older
    // one change nothing.
    int m_opening = 0;
    int m_qrGeneration = 0;
    std::string m_uuid;
    QrState m_qrState = QrState::None;
    bool m_qrCheckInFlight = false;
    bool m_smsInFlight = false;
    bool m_loginInFlight = false;
    int m_smsSecondsLeft = 0;

    // Worker side: which opening has its passport session started.
    std::mutex m_startMutex;
    int m_startedOpening = 0;
    bool m_passportHeld = false;

    OffThreadJobs m_jobs;
};

} // namespace ta
