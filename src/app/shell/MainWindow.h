#pragma once
// The main window: its form, the log, the title clock, the page-change hook and the agreement
// box. The login, query, grab and order handlers attach from outside through ui(), timers() and
// the signals.

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace Ui {
class MainWindowForm;
}

namespace ta {

class Clock;

class MainWindow : public QWidget {
    Q_OBJECT

public:
    // The window's three timers, named as in the form: title clock, re-send countdown, payment
    // countdown. Only 时钟7 runs from the start.
    struct Timers {
        QTimer* 时钟7 = nullptr;
        QTimer* 时钟2 = nullptr;
        QTimer* 时钟8 = nullptr;
    };

    static constexpr int kUnfinishedOrderPage = 2;
    // The window opens at the catalogue's size and can be resized down to the least size (narrow
    // enough for a 1024-wide screen; the page of the task list needs the whole height) or
    // maximized.
    static constexpr QSize kStartSize{1088, 542};
    static constexpr QSize kLeastSize{1000, 542};
    // The log keeps this many of the newest lines.
    static constexpr int kLogLineLimit = 20000;

    // Builds the window and runs its created handler (grid header, welcome line, verification
    // code, skin). `clock` must outlive the window.
    explicit MainWindow(const Clock& clock, QWidget* parent = nullptr);
    ~MainWindow() override;

    Ui::MainWindowForm* ui() const { return m_ui.get(); }
    const Timers& timers() const { return m_timers; }
    const Clock& clock() const { return m_clock; }

    // Adds `line` (a complete line ending in "\r\n") at the end of the log and scrolls it into
    // view. May be called from any thread: calls from other threads are posted to the window's
    // thread and keep their order.
    void AppendLog(const QString& line);

    // The SMS gateway took the verification code for the phone: a login may be checked against
    // it. Before that a login is refused with "请先获取手机验证码".
    // The site's clock now (ms since 1970), for the title; nullopt while not known closely.
    void SetSiteClock(std::function<std::optional<qint64>()> siteNowMs) {
        m_siteNowMs = std::move(siteNowMs);
    }

    void NoteCodeSent() { m_codeSent = true; }
    bool CodeSent() const { return m_codeSent; }
    // Without an SMS gateway no code can be sent: the login goes on without one.
    void SetPhoneProofNeeded(bool needed) { m_phoneProofNeeded = needed; }
    bool PhoneProofNeeded() const { return m_phoneProofNeeded; }

    static QString WelcomeLine() { return QStringLiteral("欢迎使用本软件，请多提意见！\r\n"); }
    static QString AgreementText();
    static QString TemplateCaption() { return QStringLiteral("渡川抢票助手 当前版本：V1.1"); }

signals:
    // The unfinished-order page became the current page: load its orders.
    void unfinishedOrderLoadRequested();

private:
    void RunCreatedHandler();
    void SetUpResultGrid();
    void SetUpStretch();
    void SetUpVerification();
    void onTitleClockTick();
    void onPageChanged(int index);
    void onAgreementClicked();

    std::unique_ptr<Ui::MainWindowForm> m_ui;
    const Clock& m_clock;
    Timers m_timers;
    bool m_codeSent = false;
    bool m_phoneProofNeeded = true;
    std::function<std::optional<qint64>()> m_siteNowMs;
};

} // namespace ta
