#pragma once
// The SMS page of today's login frame (外形框2): logs in with the account fields' password and,
// when the site asks for it, an SMS code sent after the last four characters of the holder's ID
// number.

#include <QObject>
#include <QString>

#include "app/login/LoginPauses.h"
#include "app/shell/OffThreadJobs.h"
#include "booking/LoginReply.h"
#include "booking/today/PassportAnswers.h"

class QTimer;

namespace ta {

class BookingClient;
class MainWindow;
class PassportSession;

class SmsLoginPanel : public QObject {
    Q_OBJECT

public:
    // `window`, `client` and `passport` must outlive the panel.
    SmsLoginPanel(MainWindow& window, BookingClient& client, PassportSession& passport,
                  TodayLoginPauses pauses = {});
    // Cuts short and joins the requests still running.
    ~SmsLoginPanel() override;

    SmsLoginPanel(const SmsLoginPanel&) = delete;
    SmsLoginPanel& operator=(const SmsLoginPanel&) = delete;

    // The frame opens: no hint from an earlier opening.
    void Start();
    // The frame closes: what its requests still bring changes nothing.
    void Drop();

    // The handlers, bound to their controls.
    void onSendSmsClicked();
    void onSmsLoginClicked();
    void onSmsCountdownTick();

    // The message for an account whose login needs the slide check.
    static QString SlideOnlyText();

signals:
    // The passport login went through and the session is logged in.
    void loggedIn();

private:
    template <typename F> void Post(F apply) {
        QMetaObject::invokeMethod(this, std::move(apply), Qt::QueuedConnection);
    }
    // The account fields hold an account and a password (else the traveller is told so).
    bool AccountTyped();
    void onSmsSent(const LoginVerifyAnswer& verify, const LoginReply& sent, const QString& reason);
    struct SmsLoginOutcome {
        LoginVerifyAnswer verify; // checkLoginVerify: the account's kind of check
        bool codeMissing = false; // the account needs an SMS code and none was typed
        LoginReply login;         // passport/web/login, when it was sent
        LoginReply session;       // the session steps after it, when they were taken
        QString reason;           // the transport's words when an answer was missing
    };
    void onSmsLoginDone(const SmsLoginOutcome& outcome);
    void UpdateControls();

    MainWindow& m_window;
    BookingClient& m_client;
    PassportSession& m_passport;
    TodayLoginPauses m_pauses;
    QTimer* m_smsTimer = nullptr;
    bool m_smsInFlight = false;
    int m_smsSecondsLeft = 0;

    OffThreadJobs m_jobs;
};

} // namespace ta
