// The notices of the grab's events: the desktop's notification service on a private session bus
// (a stand-in records the Notify calls and invokes the actions), the phone push channels at the
// practice site's receivers, and the test message from the window.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <thread>

#include "DemoTask.h"
#include "SiteWindowKit.h"
#include "TaskRowKit.h"
#include "app/grab/GrabController.h"
#include "app/grab/SuccessNotice.h"
#include "app/notify/DesktopNotifier.h"
#include "app/notify/NoticeController.h"
#include "grab/TaskRow.h"
#include "ui_MainWindow.h"

using namespace ta;

namespace {

// Plays the desktop's notification service: records every Notify call and answers a new id.
class StandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString app, icon, summary, body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
        uint id = 0;
    };
    QList<Call> calls;

public slots:
    uint Notify(const QString& app, uint, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int timeout) {
        calls.push_back({app, icon, summary, body, actions, hints, timeout,
                         static_cast<uint>(calls.size() + 1)});
        return calls.back().id;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    void CloseNotification(uint) {}
};

int MailPort(test::SimServer& sim) {
    const std::string marker = "mail receiver on smtp://127.0.0.1:";
    for (int i = 0; i < 500; ++i) {
        for (const std::string& line : sim.OutputLines())
            if (line.starts_with(marker))
                return std::atoi(line.c_str() + marker.size());
        QTest::qWait(10);
    }
    return 0;
}

TaskRow G1Task() {
    return test::DemoRow("G1", test::Today(2), {"二等座"});
}

GrabRequest Request() {
    GrabRequest request = RequestOf(G1Task());
    request.seatType = "O";
    request.orderId = "E1";
    return request;
}

} // namespace

class NoticesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_kit.sim.Ok());
        m_mailPort = MailPort(m_kit.sim);
        QVERIFY(m_mailPort > 0);
        // A session bus of the test's own: the desktop's is never touched.
        m_daemon.start(QStringLiteral(TA_DBUS_DAEMON),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        QVERIFY(m_daemon.waitForStarted(10000));
        QVERIFY(QTest::qWaitFor([this] { return m_daemon.canReadLine(); }, 10000) ||
                m_daemon.waitForReadyRead(10000));
        const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!address.isEmpty());
        m_serviceBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("stand-in")));
        m_clientBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("client")));
        QVERIFY(m_serviceBus->isConnected() && m_clientBus->isConnected());
        QVERIFY(m_serviceBus->registerObject(QString::fromLatin1(DesktopNotifier::kPath),
                                             &m_standIn, QDBusConnection::ExportAllSlots));
        QVERIFY(m_serviceBus->registerService(QString::fromLatin1(DesktopNotifier::kService)));
    }

    void cleanupTestCase() {
        m_serviceBus.reset();
        m_clientBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    void init() {
        m_standIn.calls.clear();
        m_kit.sim.Control("GET", "/sim/push?clear=1");
        m_kit.sim.ClearFaults();
    }

    void cleanup() {
        m_grab.reset();
        m_notices.reset();
        m_desktop.reset();
        m_tray.reset();
        m_kit.Close();
    }

    // Each event's notice names the program and its icon, says how urgent it is and offers
    // 去支付 only where there is something to pay; site texts arrive as plain text.
    void notifyCallCarriesWhatTheEventNeeds_data() {
        QTest::addColumn<int>("event");
        QTest::addColumn<int>("urgency");
        QTest::addColumn<QString>("pay"); // the action behind 去支付, if any
        const GrabRequest request = Request();
        m_notices_data = {GrabbedNotice(request),
                          ToCheckNotice(request),
                          LoginLostNotice(),
                          TaskFailedNotice(request, "<b>乘客不在帐号中</b>"),
                          OpeningSoonNotice(request, "18:00起售，还有50秒"),
                          TestNotice(),
                          WaitlistPrepayNotice(request, "EH1", "136.0", "成功率55%", 29)};
        const QString none;
        QTest::newRow("grabbed") << 0 << 2 << QStringLiteral("pay");
        QTest::newRow("to check") << 1 << 2 << QStringLiteral("pay");
        QTest::newRow("login lost") << 2 << 2 << none;
        QTest::newRow("task failed") << 3 << 1 << none;
        QTest::newRow("opening soon") << 4 << 1 << none;
        QTest::newRow("test") << 5 << 1 << none;
        QTest::newRow("候补 to prepay") << 6 << 2 << QStringLiteral("prepay");
    }
    void notifyCallCarriesWhatTheEventNeeds() {
        QFETCH(int, event);
        QFETCH(int, urgency);
        QFETCH(QString, pay);
        const Notice& notice = m_notices_data[static_cast<std::size_t>(event)];
        DesktopNotifier desktop(*m_clientBus);
        std::optional<bool> shown;
        desktop.Show(notice, [&](bool ok, const QString&) { shown = ok; });
        QTRY_VERIFY(shown.has_value());
        QVERIFY(*shown);
        QCOMPARE(m_standIn.calls.size(), 1);
        const StandIn::Call& call = m_standIn.calls[0];
        QCOMPARE(call.app, QStringLiteral("渡川抢票助手"));
        QCOMPARE(call.icon, QStringLiteral("ticket-assistant"));
        QCOMPARE(call.summary, QString::fromStdString(notice.title));
        QCOMPARE(call.body, QString::fromStdString(notice.text).toHtmlEscaped());
        QCOMPARE(call.timeout, -1);
        for (const QString& action : {QStringLiteral("pay"), QStringLiteral("prepay")})
            QCOMPARE(call.actions.contains(action), action == pay);
        if (!pay.isEmpty())
            QCOMPARE(call.actions.at(call.actions.indexOf(pay) + 1), QStringLiteral("去支付"));
        QCOMPARE(call.actions.at(call.actions.indexOf(QStringLiteral("show")) + 1),
                 QStringLiteral("查看"));
        const QVariant level = call.hints.value(QStringLiteral("urgency"));
        QCOMPARE(level.typeId(), int(QMetaType::UChar));
        QCOMPARE(level.value<uchar>(), uchar(urgency));
        QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("ticket-assistant"));
        if (event == 3)
            QVERIFY(call.body.contains(QStringLiteral("&lt;b&gt;")));
    }

    // 去支付 opens the site's unfinished-order page and 查看 brings the window forward, for our
    // own notices only: the service sends ActionInvoked to every client.
    void actionsOfOurNoticesPayAndShow() {
        QVERIFY(m_kit.Open(test::MinimalScenario(), false));
        MakeNotices();
        QList<QUrl> opened;
        m_notices->SetOpener([&opened](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        m_notices->Tell(GrabbedNotice(Request()));
        QTRY_COMPARE(m_standIn.calls.size(), 1);
        QTest::qWait(50);
        const uint id = m_standIn.calls[0].id;
        Invoke(id + 7, QStringLiteral("pay")); // someone else's notice
        Invoke(id, QStringLiteral("pay"));
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened[0].toString(), QString::fromStdString(m_kit.sim.Origin()) +
                                           QStringLiteral("/otn/view/train_order.html"));
        m_kit.window->hide();
        QSignalSpy shown(m_desktop.get(), &DesktopNotifier::showAsked);
        Invoke(id, QStringLiteral("show"));
        QTRY_COMPARE(shown.count(), 1);
        QVERIFY(m_kit.window->isVisible());
        QCOMPARE(opened.size(), 1);
    }

    // A 候补 to prepay: 去支付 on its notice opens the site's prepayment page, and every push
    // channel hears of it as urgent, with the reserve number and the minutes left.
    void waitlistPrepayOpensThePrepayPageAndIsPushed() {
        nlohmann::json scenario = test::MinimalScenario();
        scenario["today"] = true;
        QVERIFY(m_kit.Open(scenario, false));
        m_kit.settings.notify = PushSettings("k3y");
        MakeNotices();
        QList<QUrl> opened;
        m_notices->SetOpener([&opened](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        m_notices->Tell(WaitlistPrepayNotice(Request(), "EH9071000300612700", "136.0",
                                             "成功率55%，候补人数较少", 29));
        QTRY_COMPARE(m_standIn.calls.size(), 1);
        QTest::qWait(50);
        QCOMPARE(m_standIn.calls[0].summary.left(6), QStringLiteral("候补待支付："));
        Invoke(m_standIn.calls[0].id, QStringLiteral("prepay"));
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened[0].toString(), QString::fromStdString(m_kit.sim.Origin()) +
                                           QStringLiteral("/otn/view/lineUp_payConfirm.html"));
        m_notices->Push().WaitIdle();
        const nlohmann::json inbox =
            nlohmann::json::parse(m_kit.sim.Control("GET", "/sim/push"))["messages"];
        QCOMPARE(inbox.size(), std::size_t{6});
        for (const auto& message : inbox) {
            if (message["channel"] != "webhook")
                continue;
            const nlohmann::json& fields = message["fields"];
            QCOMPARE(fields["event"], "waitlist_prepay");
            QCOMPARE(fields["order"], "EH9071000300612700");
            QCOMPARE(fields["minutes_to_pay"], 29);
        }
    }

    // Where no notification service answers, Show says so (the window then uses the tray), and
    // the test button reports every channel: the desktop's, the service's refusal, a success.
    void testButtonReportsEveryChannelAndAMissingService() {
        QVERIFY(m_kit.Open(test::MinimalScenario(), false));
        m_kit.settings.notify = PushSettings("k3y");
        m_kit.settings.notify.pushPlusToken = "wrong";
        QVERIFY(m_serviceBus->unregisterService(QString::fromLatin1(DesktopNotifier::kService)));
        MakeNotices();
        QPushButton* button = m_notices->TestButton();
        QCOMPARE(button->text(), QStringLiteral("测试通知"));
        QCOMPARE(button->parentWidget(), m_kit.window->ui()->超级按钮6->parentWidget());
        button->click();
        QVERIFY(!button->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(m_kit.boxes.size(), 1, 20000);
        QVERIFY(m_serviceBus->registerService(QString::fromLatin1(DesktopNotifier::kService)));
        const QString report = m_kit.boxes[0];
        QVERIFY2(report.contains(QStringLiteral("\n桌面通知：没有通知服务回答")),
                 qPrintable(report));
        for (const char* line :
             {"\nWebhook：已发送", "\nBark：已发送", "\nServer酱：已发送",
              "\nPushPlus：服务拒绝：无效的用户token", "\nTelegram：已发送", "\n邮件：已发送"})
            QVERIFY2(report.contains(QString::fromUtf8(line)), qPrintable(report));
        QVERIFY(!report.contains(QStringLiteral("k3y")));
        QVERIFY(button->isEnabled());
        QCOMPARE(m_standIn.calls.size(), 0);
        // The refusal is in the log once, without the token.
        QTRY_VERIFY(m_kit.window->ui()->编辑框5->toPlainText().contains(
            QStringLiteral("推送失败（PushPlus）：服务拒绝：无效的用户token")));
    }

    // A ticket grabbed on the practice site (either road) reaches the desktop's service and
    // every push channel's receiver, and the payment page opens by itself when asked to.
    void grabbedTicketReachesEveryChannel_data() {
        QTest::addColumn<bool>("today");
        QTest::newRow("2018") << false;
        QTest::newRow("today") << true;
    }
    void grabbedTicketReachesEveryChannel() {
        QFETCH(bool, today);
        nlohmann::json scenario = test::MinimalScenario();
        scenario["today"] = today;
        QVERIFY(m_kit.Open(scenario, !today));
        if (today) {
            // Today's login by QR code, the phone played through the site's control API.
            m_kit.client->SetProtocol(SiteProtocol::Today);
            m_kit.client->StartPassportLogin();
            const QrCodeAnswer qr = m_kit.client->CreateQrCode();
            m_kit.sim.Control("POST", "/sim/qr/scan", R"({"account":"demo"})");
            m_kit.sim.Control("POST", "/sim/qr/confirm", "{}");
            QCOMPARE(m_kit.client->CheckQrCode(qr.uuid).state, QrCodeState::Confirmed);
            QVERIFY(m_kit.client->FinishPassportLogin().Done());
        }
        // As the login does: the account's passengers, masked on today's road.
        std::vector<PassengerRecord> passengers;
        QVERIFY(m_kit.client->LoadPassengers(passengers).ok);
        m_kit.settings.notify = PushSettings("k3y");
        m_kit.settings.notify.openPayPage = true;
        MakeNotices();
        QList<QUrl> opened;
        m_notices->SetOpener([&opened](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        m_grab = std::make_unique<GrabController>(
            *m_kit.window, *m_kit.client, m_kit.settings,
            GrabPauses{std::chrono::milliseconds(50), std::chrono::milliseconds(20)});
        m_grab->SetNoticeHandler([this](const Notice& notice) { m_notices->Tell(notice); });
        Ui::MainWindowForm* ui = m_kit.window->ui();
        // The document as the account's list gives it (masked on today's road).
        guitest::AddTaskRow(ui->超级列表框2, "G1", 2,
                            test::Adult("张三", passengers.at(0).passenger_id_no));
        QTest::qWait(10);
        ui->超级按钮5->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_standIn.calls.size(), 1, 30000);
        m_grab->onStopGrabbing();
        QVERIFY2(m_standIn.calls[0].summary.startsWith(QStringLiteral("抢票成功：G1")),
                 qPrintable(m_standIn.calls[0].summary + m_standIn.calls[0].body +
                            m_kit.window->ui()->编辑框5->toPlainText()));
        QVERIFY(m_standIn.calls[0].actions.contains(QStringLiteral("pay")));
        QCOMPARE(opened.size(), 1);

        m_notices->Push().WaitIdle();
        const nlohmann::json inbox =
            nlohmann::json::parse(m_kit.sim.Control("GET", "/sim/push"))["messages"];
        std::set<std::string> channels;
        for (const auto& message : inbox)
            channels.insert(message["channel"].get<std::string>());
        QCOMPARE(channels, (std::set<std::string>{"webhook", "bark", "serverchan", "pushplus",
                                                  "telegram", "mail"}));
        for (const auto& message : inbox) {
            if (message["channel"] != "webhook")
                continue;
            const nlohmann::json& fields = message["fields"];
            QCOMPARE(fields["event"], "grabbed");
            QCOMPARE(fields["train"], "G1");
            QCOMPARE(fields["passengers"], nlohmann::json::array({"张三"}));
            QCOMPARE(fields["seat"], "二等座");
            QVERIFY(!fields["order"].get<std::string>().empty());
            QVERIFY(ui->超级列表框2->topLevelItem(0)->text(8).contains(
                QString::fromStdString(fields["order"].get<std::string>())));
        }
    }

    // A task that ends without a ticket, and a login lost while a task runs, are told as well.
    void failedTaskAndLostLoginAreTold() {
        QVERIFY(m_kit.Open(test::MinimalScenario(), true));
        m_kit.settings.notify = PushSettings("k3y");
        MakeNotices();
        m_grab = std::make_unique<GrabController>(
            *m_kit.window, *m_kit.client, m_kit.settings,
            GrabPauses{std::chrono::milliseconds(50), std::chrono::milliseconds(20)});
        m_grab->SetNoticeHandler([this](const Notice& notice) { m_notices->Tell(notice); });
        std::vector<PassengerRecord> passengers;
        QVERIFY(m_kit.client->LoadPassengers(passengers).ok);
        Ui::MainWindowForm* ui = m_kit.window->ui();
        // Not a passenger of this account: the task fails.
        guitest::AddTaskRow(ui->超级列表框2, "G1", 2, test::Adult("张三", "110101199001019999"));
        QTest::qWait(10);
        ui->超级按钮5->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_standIn.calls.size(), 1, 30000);
        QVERIFY2(m_standIn.calls[0].summary.startsWith(QStringLiteral("抢票失败：G1")),
                 qPrintable(m_standIn.calls[0].summary));
        QVERIFY(m_standIn.calls[0].body.contains(QStringLiteral("乘客不在帐号中")));
        m_notices->Push().WaitIdle();
        const nlohmann::json failed =
            nlohmann::json::parse(m_kit.sim.Control("GET", "/sim/push?clear=1"))["messages"];
        QCOMPARE(failed.size(), std::size_t{6});

        // The login goes while a task waits for seats: the order step finds it gone.
        ui->超级列表框2->clear();
        guitest::AddTaskRow(ui->超级列表框2, "G1", 2);
        QTest::qWait(10);
        QVERIFY(m_kit.sim.ExpireSession());
        ui->超级按钮5->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_standIn.calls.size(), 2, 30000);
        m_grab->onStopGrabbing();
        QCOMPARE(m_standIn.calls[1].summary, QStringLiteral("登录已失效"));
        QVERIFY(m_standIn.calls[1].body.contains(QStringLiteral("重新扫码登录")));
        QCOMPARE(m_standIn.calls[1].hints.value(QStringLiteral("urgency")).value<uchar>(),
                 uchar(2));
    }

private:
    NotifySettings PushSettings(const std::string& key) {
        NotifySettings n;
        const std::string push = m_kit.sim.Origin() + "/push";
        n.webhook = push + "/webhook";
        n.barkServer = push + "/bark";
        n.serverChanServer = push + "/serverchan";
        n.pushPlusServer = push + "/pushplus";
        n.telegramServer = push + "/telegram";
        n.barkKey = n.serverChanKey = n.pushPlusToken = n.telegramToken = key;
        n.telegramChatId = "42";
        n.smtpServer = "127.0.0.1";
        n.smtpPort = m_mailPort;
        n.smtpTls = "none";
        n.smtpUser = "me";
        n.smtpPassword = key;
        n.smtpFrom = "robot@example.org";
        n.smtpTo = "me@example.org";
        return n;
    }

    void MakeNotices() {
        m_tray = std::make_unique<SuccessNotice>(*m_kit.window);
        m_desktop = std::make_unique<DesktopNotifier>(*m_clientBus);
        m_notices = std::make_unique<NoticeController>(*m_kit.window, m_kit.settings, *m_tray,
                                                       m_desktop.get());
    }

    void Invoke(uint id, const QString& action) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QString::fromLatin1(DesktopNotifier::kPath),
            QString::fromLatin1(DesktopNotifier::kService), QStringLiteral("ActionInvoked"));
        signal << id << action;
        QVERIFY(m_serviceBus->send(signal));
    }

    guitest::SiteWindowKit m_kit{{"--smtp-port", "0"}};
    int m_mailPort = 0;
    QProcess m_daemon;
    std::unique_ptr<QDBusConnection> m_serviceBus, m_clientBus;
    StandIn m_standIn;
    std::vector<Notice> m_notices_data;
    std::unique_ptr<SuccessNotice> m_tray;
    std::unique_ptr<DesktopNotifier> m_desktop;
    std::unique_ptr<NoticeController> m_notices;
    std::unique_ptr<GrabController> m_grab;
};

QTEST_MAIN(NoticesTest)
#include "tst_notices.moc"
