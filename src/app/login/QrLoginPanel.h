#pragma once
// The QR page of today's login frame (外形框2): the site's QR code and its state, polled every
// second while the page shows it, a spent code refreshed on a click; a confirmed code logs in.

#include <QObject>
#include <QString>

#include <string>

#include "app/login/LoginPauses.h"
#include "app/shell/OffThreadJobs.h"
#include "booking/today/PassportAnswers.h"

class QImage;
class QTimer;

namespace ta {

class BookingClient;
class MainWindow;
class PassportSession;

class QrLoginPanel : public QObject {
    Q_OBJECT

public:
    // What the QR code is doing, as the panel tells it.
    enum class QrState { None, Loading, Waiting, Scanned, LoggingIn, Expired, SiteError, Failed };

    // `window`, `client` and `passport` must outlive the panel.
    QrLoginPanel(MainWindow& window, BookingClient& client, PassportSession& passport,
                 TodayLoginPauses pauses = {});
    // Cuts short and joins the requests still running.
    ~QrLoginPanel() override;

    QrLoginPanel(const QrLoginPanel&) = delete;
    QrLoginPanel& operator=(const QrLoginPanel&) = delete;

    // The frame opens on this page: a new code (the passport session starts first).
    void Start();
    // The frame opened on another page, or closed: the code on screen is dropped and whatever
    // its requests still bring changes nothing.
    void Drop();
    // The frame's page changed to (`shown`) or away from this one.
    void onPageShown(bool shown);
    void onRefreshQrClicked();

    QrState State() const { return m_qrState; }
    // The words the panel shows under the QR code for `state`.
    static QString StateText(QrState state);

signals:
    // The passport login went through and the session is logged in.
    void loggedIn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename F> void Post(F apply) {
        QMetaObject::invokeMethod(this, std::move(apply), Qt::QueuedConnection);
    }
    bool PageShown() const;
    void CreateQrCode();
    void onQrCreated(int generation, const std::string& uuid, const QImage& picture,
                     const QString& message, bool held);
    void onQrPollTick();
    void onQrChecked(int generation, QrCodeState state);
    void FinishLogin(int generation);
    void onFinished(int generation, bool done, const QString& words);
    void SetQrState(QrState state);
    void UpdateControls();

    MainWindow& m_window;
    BookingClient& m_client;
    PassportSession& m_passport;
    QTimer* m_qrPoll = nullptr;

    // Each new code starts a generation: results of an older one change nothing.
    int m_qrGeneration = 0;
    std::string m_uuid;
    QrState m_qrState = QrState::None;
    bool m_qrCheckInFlight = false;

    OffThreadJobs m_jobs;
};

} // namespace ta
