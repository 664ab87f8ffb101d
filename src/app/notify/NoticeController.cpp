#include "app/notify/NoticeController.h"

#include <QDesktopServices>
#include <QMetaObject>
#include <QPushButton>

#include "app/grab/SuccessNotice.h"
#include "app/notify/DesktopNotifier.h"
#include "app/orders/OrderPagesController.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
#include "app/shell/WindowStretch.h"
#include "ui_MainWindow.h"

namespace ta {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

constexpr char kDesktopChannel[] = "桌面通知";

} // namespace

NoticeController::NoticeController(MainWindow& window, const Settings& settings,
                                   SuccessNotice& tray, DesktopNotifier* desktop)
    : m_window(window), m_notify(settings.notify), m_origin(Q(settings.bookingOrigin)),
      m_tray(tray), m_desktop(settings.notify.desktop ? desktop : nullptr),
      m_opener([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    m_push = std::make_unique<PushQueue>(
        PushTarget{settings.notify, settings.caFile, settings.proxy},
        [this](const std::string& line) {
            QMetaObject::invokeMethod(
                this, [this, text = Q(line)] { m_window.AppendLog(text); }, Qt::QueuedConnection);
        });
    if (m_desktop != nullptr) {
        connect(m_desktop, &DesktopNotifier::payAsked, this, [this] { OpenPayPage(); });
        connect(m_desktop, &DesktopNotifier::prepayAsked, this, [this] { OpenPrepayPage(); });
        connect(m_desktop, &DesktopNotifier::showAsked, this, [this] { ShowWindow(); });
    }

    // Below 停止抢票, moving with it when the window grows.
    Ui::MainWindowForm* ui = window.ui();
    QPushButton* stop = ui->超级按钮6;
    m_testButton = new QPushButton(QStringLiteral("测试通知"), stop->parentWidget());
    m_testButton->setObjectName(QStringLiteral("测试通知按钮"));
    m_testButton->setToolTip(
        QStringLiteral("在每个已设置的通知渠道（桌面通知、手机推送、邮件）发送一条测试消息"));
    m_testButton->setCursor(Qt::PointingHandCursor);
    m_testButton->setFlat(true);
    m_testButton->setStyleSheet(stop->styleSheet() + QStringLiteral(" QPushButton { font-size: "
                                                                    "13px; }"));
    m_testButton->setGeometry(stop->x(), stop->geometry().bottom() + 10, stop->width(), 26);
    m_testButton->show();
    auto* stretch = new WindowStretch(&window);
    stretch->Add(m_testButton, {1, 0.5, 0, 0});
    connect(m_testButton, &QPushButton::clicked, this, [this] { onTestClicked(); });
}

NoticeController::~NoticeController() {
    // The queue's thread ends before the members its reports use.
    m_push.reset();
}

QUrl NoticeController::PayPage() const {
    return QUrl(m_origin + QLatin1String(OrderPagesController::kUnfinishedOrderPagePath));
}

void NoticeController::Tell(const Notice& notice) {
    if (notice.event == NoticeEvent::OpeningSoon && !m_notify.beforeOpening)
        return; // only when asked for
    if (m_desktop != nullptr) {
        m_desktop->Show(notice, [this, title = Q(notice.title),
                                 text = Q(notice.text)](bool shown, const QString&) {
            if (!shown)
                m_tray.ShowText(title, text);
        });
    }
    m_push->Post(notice);
    if (notice.event == NoticeEvent::Grabbed && m_notify.openPayPage)
        OpenPayPage();
}

QUrl NoticeController::PrepayPage() const {
    return QUrl(m_origin + QLatin1String(kPrepayPagePath));
}

void NoticeController::OpenPayPage() {
    Open(PayPage());
}

void NoticeController::OpenPrepayPage() {
    Open(PrepayPage());
}

void NoticeController::Open(const QUrl& page) {
    if (!m_opener(page))
        m_window.AppendLog(QStringLiteral("无法打开浏览器，请手动访问：") + page.toString() +
                           QStringLiteral("\r\n"));
}

void NoticeController::ShowWindow() {
    m_window.showNormal();
    m_window.raise();
    m_window.activateWindow();
}

QString NoticeController::TestReport(const std::vector<TestLine>& lines) {
    if (lines.empty())
        return QStringLiteral("没有设置任何通知渠道：桌面通知已关闭，手机推送和邮件见设置文件的"
                              "[notify]一节。");
    QString text = QStringLiteral("测试消息的结果：");
    for (const TestLine& line : lines)
        text += QStringLiteral("\n") + line.channel + QStringLiteral("：") + line.result;
    return text;
}

void NoticeController::onTestClicked() {
    if (m_testParts > 0)
        return; // a test is still out
    m_testLines.clear();
    const Notice test = TestNotice();
    m_testParts = (m_desktop != nullptr ? 1 : 0) + (m_push->HasChannels() ? 1 : 0);
    if (m_testParts == 0) {
        MessageBox::Show(&m_window, TestReport({}));
        return;
    }
    m_testButton->setEnabled(false);
    m_testButton->setText(QStringLiteral("正在发送…"));
    if (m_desktop != nullptr) {
        m_desktop->Show(test, [this, test](bool shown, const QString& why) {
            QString result = QStringLiteral("已发送");
            if (!shown) {
                result = m_tray.ShowText(Q(test.title), Q(test.text))
                             ? QStringLiteral("没有通知服务回答，已显示在系统托盘")
                             : QStringLiteral("没有通知服务回答（%1）").arg(why);
            }
            m_testLines.insert(m_testLines.begin(),
                               TestLine{QString::fromUtf8(kDesktopChannel), result});
            TestPartDone();
        });
    }
    if (m_push->HasChannels()) {
        m_push->Post(test, [this](const std::vector<ChannelResult>& results) {
            std::vector<TestLine> lines;
            for (const ChannelResult& r : results)
                lines.push_back(
                    {QString::fromUtf8(ChannelName(r.channel)), Q(ResultText(r.result))});
            QMetaObject::invokeMethod(
                this,
                [this, lines] {
                    m_testLines.insert(m_testLines.end(), lines.begin(), lines.end());
                    TestPartDone();
                },
                Qt::QueuedConnection);
        });
    }
}

void NoticeController::TestPartDone() {
    if (--m_testParts > 0)
        return;
    m_testButton->setEnabled(true);
    m_testButton->setText(QStringLiteral("测试通知"));
    MessageBox::Show(&m_window, TestReport(m_testLines));
}

} // namespace ta
