// 开始抢票 clicked twice in a row, a Start while the site holds the login check (on both roads),
// and a mobile number the gateway cannot take, with real widgets against the simulator.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "SimServer.h"
#include "SiteWindowKit.h"
#include "TaskRowKit.h"
#include "app/grab/GrabController.h"
#include "app/shell/Clock.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
#include "app/tasks/TaskItems.h"
#include "booking/BookingClient.h"
#include "config/Settings.h"
#include "net/CookieJar.h"
#include "net/HttpSession.h"
#include "notify/SmsGateway.h"
#include "ui/FormSetup.h"
#include "ui_MainWindow.h"

using namespace ta;

class GrabStartTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        InitUiResources();
        QVERIFY(m_sim.Ok());
        m_settings.smsOrigin = m_sim.Origin();
        m_settings.smsAccount = "smsdemo";
        m_settings.smsPassword = "smsdemo123";
        MessageBox::SetResponder([this](const MessageBoxRequest& request) {
            m_boxes.push_back(request.text);
            return QMessageBox::Ok;
        });
    }

    void init() { QVERIFY(Boot(false)); }

    void cleanup() {
        m_controller.reset();
        m_window.reset();
        m_client.reset();
    }

    void cleanupTestCase() { MessageBox::SetResponder({}); }

    // The engine's own disable comes as a posted event; the second click must not get in first.
    void aQuickSecondClickStartsNoSecondSetOfWorkers() {
        Ui::MainWindowForm* ui = m_window->ui();
        guitest::AddTaskRow(ui->超级列表框2, "G7");
        ui->超级按钮5->click();
        // click() does nothing on a disabled button, so this call starts no workers only if the
        // first click disabled the button before it returned.
        ui->超级按钮5->click();
        QVERIFY(!ui->超级按钮5->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(ui->编辑框5->toPlainText().contains(QStringLiteral("抢票开始！")),
                                 10000);
        // Waiting for two queries gives a second set of workers time to show up before the counts
        // are taken.
        QTRY_VERIFY_WITH_TIMEOUT(m_sim.RequestLog("/otn/leftTicket/query").size() >= 2, 10000);
        QCOMPARE(m_controller->Loop().WorkerCount(), std::size_t{1});
        QCOMPARE(ui->编辑框5->toPlainText().count(QStringLiteral("抢票开始！")), 1);
        ui->超级按钮6->click();
        QTRY_VERIFY(ui->超级按钮5->isEnabled());
    }

    // The site is slow to say whether the login holds: the rows wait for it as 等待登录, and a
    // task added meanwhile starts at once, the window never waiting for the engine. On both
    // roads.
    void aStartWhileTheLoginCheckIsHeldNeitherClaimsWorkersNorFreezes_data() {
        QTest::addColumn<bool>("today");
        QTest::newRow("2018") << false;
        QTest::newRow("today") << true;
    }

    void aStartWhileTheLoginCheckIsHeldNeitherClaimsWorkersNorFreezes() {
        QFETCH(bool, today);
        QVERIFY(Boot(today));
        QVERIFY(
            m_sim.InjectFault({{"path", "/otn/login/checkUser"}, {"delayMs", 3000}, {"count", 2}}));
        Ui::MainWindowForm* ui = m_window->ui();
        AddTask(3);
        ui->超级按钮5->click();
        QTreeWidgetItem* first = ui->超级列表框2->topLevelItem(0);
        QCOMPARE(first->text(kTaskStatusColumn), QStringLiteral("等待登录"));
        QTRY_VERIFY(m_sim.RequestLog("/otn/login/checkUser").size() == 1);
        AddTask(4);
        QTRY_VERIFY(ui->超级按钮5->isEnabled());
        QElapsedTimer click;
        click.start();
        ui->超级按钮5->click();
        QVERIFY2(click.elapsed() < 1000, qPrintable(QString::number(click.elapsed())));
        QCOMPARE(ui->超级列表框2->topLevelItem(1)->text(kTaskStatusColumn),
                 QStringLiteral("等待登录"));
        // Once the site answers, both run, each with one worker.
        QTRY_VERIFY_WITH_TIMEOUT(first->text(kTaskStatusColumn) == QStringLiteral("抢票中") &&
                                     ui->超级列表框2->topLevelItem(1)->text(kTaskStatusColumn) ==
                                         QStringLiteral("抢票中"),
                                 10000);
        QCOMPARE(m_controller->Loop().WorkerCount(), std::size_t{2});
        ui->超级按钮6->click();
        QTRY_VERIFY(ui->超级按钮5->isEnabled());
    }

    // Blanks inside the number are refused within the click, before anything is sent. The prefix
    // and the outer blank are taken off instead: "+86 13800000001 " reaches the gateway as
    // 13800000001.
    void aNumberThatIsNotAMobileNumberIsRefusedBeforeSending() {
        Ui::MainWindowForm* ui = m_window->ui();
        ui->编辑框6->setText(QStringLiteral("138 0000 0001"));
        ui->超级按钮10->click();
        QCOMPARE(m_boxes, QStringList{QString::fromUtf8(kMobileInvalid)});
        QVERIFY(ui->超级按钮10->isEnabled());
        QVERIFY(ui->编辑框6->isEnabled());

        // A pasted blank and the country prefix are fine.
        ui->编辑框6->setText(QStringLiteral("+86 13800000001 "));
        ui->超级按钮10->click();
        m_controller->WaitForSends();
        // Still the one box from the refusal above; the accepted number added none.
        QCOMPARE(m_boxes.size(), 1);
        const auto inbox = m_sim.SmsInbox();
        QCOMPARE(inbox.size(), std::size_t{1});
        QCOMPARE(inbox[0]["mobile"].get<std::string>(), std::string("13800000001"));
    }

private:
    // The site with G7 (never a seat) speaking the road's protocol, logged in (today's by QR
    // code, the phone played through the site's control API), and a fresh window and grab on
    // it. False when the site did not start or take the login.
    bool Boot(bool today) {
        cleanup();
        nlohmann::json scenario = test::MinimalScenario();
        scenario["today"] = today;
        scenario["trains"] = {
            {{"code", "G7"}, {"from", "VNP"}, {"to", "AOH"}, {"seats", {{"O", 0}}}}};
        if (!m_sim.LoadScenario(scenario))
            return false;
        m_jar.Set(today ? std::string() : test::LoginCookies(m_sim));
        m_client = std::make_unique<BookingClient>(m_sim.Origin(), HttpSession(m_jar));
        m_document = "110101199001011237";
        if (today) {
            m_document = guitest::LogInByQr(*m_client, m_sim); // masked, as the list shows it
            if (m_document.empty())
                return false;
        } else if (m_jar.Snapshot().empty()) {
            return false;
        }
        m_window = std::make_unique<MainWindow>(m_clock);
        m_controller = std::make_unique<GrabController>(
            *m_window, *m_client, m_settings,
            GrabPauses{std::chrono::milliseconds(50), std::chrono::milliseconds(20)});
        m_boxes.clear();
        m_sim.ClearLog();
        return true;
    }

    // 张三's G7 task `plusDays` from today, the document as the account's list gives it.
    void AddTask(int plusDays) {
        guitest::AddTaskRow(m_window->ui()->超级列表框2, "G7", plusDays)
            ->setText(
                6, QStringLiteral("中国居民身份证[1](%1)").arg(QString::fromStdString(m_document)));
    }

    test::SimServer m_sim;
    CookieJar m_jar;
    std::unique_ptr<BookingClient> m_client;
    Settings m_settings;
    FixedClock m_clock{QDateTime(QDate(2026, 1, 5), QTime(9, 30, 0))};
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<GrabController> m_controller;
    std::string m_document;
    QStringList m_boxes;
};

QTEST_MAIN(GrabStartTest)
#include "tst_grabstart.moc"
