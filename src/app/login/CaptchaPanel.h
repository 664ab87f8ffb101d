#pragma once
// The captcha panel of the 2018 login (外形框1): the site's picture, eight cells to mark,
// 刷新验证码 and 确认登录. The pauses after showing and after refreshing a picture keep the
// buttons they guard disabled that long, while the window goes on painting and taking input.

#include <QObject>
#include <QString>

#include <array>
#include <chrono>

#include "app/login/LoginPauses.h"
#include "app/shell/OffThreadJobs.h"
#include "booking/LoginReply.h"

class QImage;
class QTimer;

namespace ta {

class BookingClient;
class MainWindow;

class CaptchaPanel : public QObject {
    Q_OBJECT

public:
    static constexpr int kCellCount = 8;

    // `window` and `client` must outlive the panel.
    CaptchaPanel(MainWindow& window, BookingClient& client, LoginPauses pauses = {});
    // Cuts short and joins the requests still running.
    ~CaptchaPanel() override;

    CaptchaPanel(const CaptchaPanel&) = delete;
    CaptchaPanel& operator=(const CaptchaPanel&) = delete;

    // Shows the panel with a fresh picture (a second call while one is on its way waits for it).
    void Open();
    // Hides the panel; its marks go.
    void Close();
    bool IsOpen() const;
    // Logged in (by any panel) or not: the buttons follow.
    void SetLoggedIn(bool loggedIn);

    // The handlers, bound to their controls.
    void onRefreshClicked();
    void onConfirmClicked();
    void onCellPressed(int cell);

    // The answer coordinates of every picked cell in cell order, joined with ","; empty when
    // no cell is picked.
    QString CaptchaAnswer() const;
    // The fixed answer coordinates of cell 0 … 7.
    static QString CellCoordinates(int cell);
    bool LoginInFlight() const { return m_loginInFlight; }
    // The pause that guards the buttons is running.
    bool Pausing() const;
    // A picture is on its way (one at a time).
    bool PictureInFlight() const { return m_pictureInFlight; }
    // What the picture box shows while a picture loads.
    static QString LoadingText() { return QStringLiteral("验证码加载中…"); }

signals:
    // The login went through.
    void loggedIn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename F> void Post(F apply) {
        QMetaObject::invokeMethod(this, std::move(apply), Qt::QueuedConnection);
    }
    void ClearCells();
    void LoadNewPicture(std::chrono::milliseconds pause);
    void onPictureLoaded(int generation, const QImage& picture, const QString& reason);
    void onLoginFinished(const LoginReply& reply, const QString& reason);
    void UpdateButtons();

    MainWindow& m_window;
    BookingClient& m_client;
    LoginPauses m_pauses;
    QTimer* m_pause = nullptr;
    std::array<QString, kCellCount> m_slots;
    // Only the picture of the newest request is shown.
    int m_pictureGeneration = 0;
    bool m_pictureInFlight = false;
    bool m_loginInFlight = false;
    bool m_loggedIn = false;
    OffThreadJobs m_jobs;
};

} // namespace ta
