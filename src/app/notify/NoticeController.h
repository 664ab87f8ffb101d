#pragma once
// Where the traveller is told of what happened while away: the desktop's notification service
// (the tray where none answers) and the phone push channels of the [notify] settings, the
// site's payment page opened by itself after a success when the settings ask for it, and the
// test message (the 测试通知 button on page 车票预定 and --test-notify).

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

#include "config/Settings.h"
#include "notify/Notice.h"
#include "notify/PushQueue.h"

class QPushButton;
class QWidget;

namespace ta {

class DesktopNotifier;
class MainWindow;
class SuccessNotice;

// One line a channel for the test's result: "桌面通知：已发送", "Bark：服务拒绝：…".
struct TestLine {
    QString channel;
    QString result;
};

class NoticeController : public QObject {
public:
    using Opener = std::function<bool(const QUrl&)>;

    // `window`, `tray` and `desktop` must outlive the controller; `desktop` may be null (no
    // desktop notices). The settings are copied.
    NoticeController(MainWindow& window, const Settings& settings, SuccessNotice& tray,
                     DesktopNotifier* desktop);
    ~NoticeController() override;

    NoticeController(const NoticeController&) = delete;
    NoticeController& operator=(const NoticeController&) = delete;

    // Tells every channel. Returns at once.
    void Tell(const Notice& notice);
    // 测试通知: sends the test message on every channel and shows each one's result.
    void onTestClicked();

    // Opens pages in the browser (tests replace it).
    void SetOpener(Opener opener) { m_opener = std::move(opener); }
    // The site's unfinished-order page, where a ticket is paid.
    QUrl PayPage() const;
    // The site's page where a 候补 is prepaid (the program cannot pay), and opening it.
    static constexpr char kPrepayPagePath[] = "/otn/view/lineUp_payConfirm.html";
    QUrl PrepayPage() const;
    void OpenPrepayPage();
    QPushButton* TestButton() const { return m_testButton; }
    PushQueue& Push() { return *m_push; }

    // The result text of a test, one "channel：result" line each.
    static QString TestReport(const std::vector<TestLine>& lines);

private:
    void OpenPayPage();
    void Open(const QUrl& page);
    void ShowWindow();
    void TestPartDone();

    MainWindow& m_window;
    const NotifySettings m_notify;
    const QString m_origin;
    SuccessNotice& m_tray;
    DesktopNotifier* m_desktop;
    Opener m_opener;
    QPushButton* m_testButton = nullptr;
    // A test in progress: parts still out and the lines so far.
    int m_testParts = 0;
    std::vector<TestLine> m_testLines;
    std::unique_ptr<PushQueue> m_push; // last: its thread reports to the members above
};

} // namespace ta
