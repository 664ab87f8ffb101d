// Page 2 (开始抢票, 停止抢票, counter, log, SMS tick) and the verification-code button, with real
// widgets against the simulator.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <string>

#include "SimServer.h"
#include "SiteWindowKit.h"
#include "TaskRowKit.h"
#include "app/grab/GrabController.h"
#include "app/shell/Clock.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
#include "booking/BookingClient.h"
#include "config/Settings.h"
#include "grab/GrabTexts.h"
#include "net/CookieJar.h"
#include "net/HttpSession.h"
#include "notify/GrabMessages.h"
#include "notify/VerificationCode.h"
#include "ui/FormSetup.h"
#include "ui_MainWindow.h"

using namespace ta;

namespace {

// fromStdString reads the bytes as UTF-8, so the Chinese log lines can be compared with what the
// widgets show.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// G101 starts with no O seats and lists a release of 3, so its worker has to ask again before it
// can buy. G7 has no release, which keeps its worker busy until Stop.
nlohmann::json Scenario() {
    nlohmann::json scenario = test::MinimalScenario();
    // The braces decide the JSON type: a list of pairs that start with a string becomes an object,
    // and the extra pair of braces around the release makes an array of one object.
    nlohmann::json g101 = {{"code", "G101"},
                           {"from", "VNP"},
                           {"to", "AOH"},
                           {"seats", {{"O", 0}}},
                           {"releases", {{{"afterQueries", 2}, {"seats", {{"O", 3}}}}}}};
    nlohmann::json g7 = {{"code", "G7"}, {"from", "VNP"}, {"to", "AOH"}, {"seats", {{"O", 0}}}};
    scenario["trains"] = {g101, g7};
    return scenario;
}

} // namespace

class GrabPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        InitUiResources();
        QVERIFY(m_sim.Ok());
    }

    // The inbox and the request log are emptied first because the tests compare their exact sizes.
    // The cookies go into the jar before the client is built on it.
    void init() {
        QVERIFY(m_sim.LoadScenario(Scenario()));
        m_sim.Control("POST", "/sim/sms/clear");
        m_sim.ClearLog();
        m_jar.Set(test::LoginCookies(m_sim));
        QVERIFY(!m_jar.Snapshot().empty());
        m_client = std::make_unique<BookingClient>(m_sim.Origin(), HttpSession(m_jar));
        m_client->SetOrderPollInterval(std::chrono::milliseconds(20));
        m_settings.smsOrigin = m_sim.Origin();
        m_settings.smsAccount = "smsdemo";
        m_settings.smsPassword = "smsdemo123";
        m_window = std::make_unique<MainWindow>(m_clock);
        m_boxes.clear();
        // Stands in for the person at the message box: the text is recorded and OK is answered at
        // once, so m_boxes lists the boxes in the order they came.
        MessageBox::SetResponder([this](const MessageBoxRequest& request) {
            m_boxes.push_back(request.text);
            return QMessageBox::Ok;
        });
    }

    // The controller works on the window and has to go first. The responder captures this test
    // object, so it is taken out again as well.
    void cleanup() {
        m_controller.reset();
        m_window.reset();
        MessageBox::SetResponder({});
    }

    // The ticks are called by hand, so a minute's countdown is walked through without waiting for
    // it. The first tick shows 59, the sixtieth puts the caption and the 60 back.
    void countdownCaptionsAtTicksOneAndSixty() {
        MakeController();
        Ui::MainWindowForm* ui = m_window->ui();
        ui->编辑框6->setText(QStringLiteral("13800000001"));
        ui->超级按钮10->click();
        QVERIFY(!ui->超级按钮10->isEnabled());
        QVERIFY(!ui->编辑框6->isEnabled());
        // The countdown starts once the gateway has taken the message.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->timers().时钟2->isActive(), 10000);
        QCOMPARE(m_window->timers().时钟2->interval(), 1000);
        QCOMPARE(m_sim.SmsInbox().size(), std::size_t{1});

        m_controller->onCountdownTick();
        QCOMPARE(ui->超级按钮10->text(), QStringLiteral("请在59秒后再试"));
        QCOMPARE(ui->标签2->text(), QStringLiteral("59"));
        // Ticks 2 to 59 are 58 calls, which bring the 59 down to 1.
        for (int tick = 2; tick < 60; ++tick) {
            m_controller->onCountdownTick();
        }
        QCOMPARE(ui->超级按钮10->text(), QStringLiteral("请在1秒后再试"));
        QVERIFY(!ui->超级按钮10->isEnabled());
        m_controller->onCountdownTick();
        QCOMPARE(ui->超级按钮10->text(), QStringLiteral("发送验证码"));
        QCOMPARE(ui->标签2->text(), QStringLiteral("60"));
        QVERIFY(ui->超级按钮10->isEnabled());
        // The number field stays locked after the countdown, so the second send can only go to the
        // number that was used first.
        QVERIFY(!ui->编辑框6->isEnabled());
        QVERIFY(!m_window->timers().时钟2->isActive());

        // A second send carries the same code to the same number.
        ui->超级按钮10->click();
        m_controller->WaitForSends();
        const auto inbox = m_sim.SmsInbox();
        QCOMPARE(inbox.size(), std::size_t{2});
        const std::string expected = VerificationMessage(ui->验证码编辑框->text().toStdString());
        for (const auto& sms : inbox) {
            QCOMPARE(sms["mobile"].get<std::string>(), std::string("13800000001"));
            QCOMPARE(sms["content"].get<std::string>(), expected);
        }
        QVERIFY(m_boxes.isEmpty());
    }

    // A message the gateway did not take: no countdown, the button usable at once, and the
    // reason; while the gateway has not answered, nothing counts down either.
    void failedSendSaysSoAndCountsNothing() {
        MakeController();
        Ui::MainWindowForm* ui = m_window->ui();
        QTimer* countdown = m_window->timers().时钟2;
        ui->编辑框6->setText(QStringLiteral("13800000001"));
        // The delay leaves a gap of 1.5 s between the request and its refusal. The 200 ms wait
        // below falls inside it with the event loop running, so a countdown started too early
        // would be seen.
        QVERIFY(m_sim.InjectFault({{"path", "/sms"}, {"delayMs", 1500}, {"status", 500}}));
        ui->超级按钮10->click();
        QVERIFY(!ui->超级按钮10->isEnabled());
        QVERIFY(m_sim.WaitForRequests("/sms", 1));
        QTest::qWait(200);
        QVERIFY(!countdown->isActive());

        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 10000);
        QCOMPARE(m_boxes[0], QStringLiteral("验证码发送失败：短信网关回答HTTP 500"));
        QVERIFY(ui->超级按钮10->isEnabled());
        QVERIFY(ui->编辑框6->isEnabled());
        // A failed send brings back the first caption, not the 发送验证码 that follows a finished
        // countdown.
        QCOMPARE(ui->超级按钮10->text(), QStringLiteral("获取验证码"));
        QCOMPARE(ui->标签2->text(), QStringLiteral("60"));
        QVERIFY(!countdown->isActive());
        QVERIFY(m_sim.SmsInbox().empty());

        // An unreachable gateway: the transport's reason.
        m_controller.reset();
        // The window is the same one, so the number typed above is still in its field for both
        // later sends.
        m_settings.smsOrigin = "http://127.0.0.1:1";
        MakeController();
        ui->超级按钮10->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 2, 10000);
        // The transport words its own reason, so the test asks only that something follows the
        // fixed prefix.
        QVERIFY2(m_boxes[1].startsWith(QStringLiteral("验证码发送失败：")) &&
                     m_boxes[1].size() > QStringLiteral("验证码发送失败：").size(),
                 qPrintable(m_boxes[1]));
        QVERIFY(ui->超级按钮10->isEnabled());
        QVERIFY(!countdown->isActive());

        // Sent again once the gateway is back: now it counts down.
        m_controller.reset();
        m_settings.smsOrigin = m_sim.Origin();
        MakeController();
        ui->超级按钮10->click();
        QTRY_VERIFY_WITH_TIMEOUT(countdown->isActive(), 10000);
        QVERIFY(!ui->超级按钮10->isEnabled());
        // One message in all: neither the refused send nor the unreachable one left anything in
        // the inbox.
        QCOMPARE(m_sim.SmsInbox().size(), std::size_t{1});
        QCOMPARE(m_boxes.size(), 2);
    }

    // Both refusals come from within click(), so the boxes are compared without waiting. The first
    // is for the empty number, the second for the cleared gateway password, and no request reaches
    // /sms.
    void sendRefusesWithoutNumberOrGateway() {
        MakeController();
        Ui::MainWindowForm* ui = m_window->ui();
        ui->超级按钮10->click();
        QCOMPARE(m_boxes, QStringList{QStringLiteral("请输入电话号码！")});
        QVERIFY(ui->超级按钮10->isEnabled());

        m_controller.reset();
        m_settings.smsPassword.clear();
        MakeController();
        ui->编辑框6->setText(QStringLiteral("13800000001"));
        ui->超级按钮10->click();
        QCOMPARE(m_boxes.size(), 2);
        QVERIFY(m_boxes[1].contains(QStringLiteral("短信网关")));
        QVERIFY(ui->超级按钮10->isEnabled());
        QVERIFY(ui->编辑框6->isEnabled());
        QVERIFY(m_sim.RequestLog("/sms").empty());
    }

    void startAndStopDriveTheWorkers() {
        MakeController();
        Ui::MainWindowForm* ui = m_window->ui();
        guitest::AddTaskRow(ui->超级列表框2, "G101");
        guitest::AddTaskRow(ui->超级列表框2, "G7");
        ui->编辑框6->setText(QStringLiteral("13900000009"));
        ui->选择框2->setChecked(true);
        const QString before = ui->编辑框5->toPlainText();

        ui->超级按钮5->click();
        QTRY_VERIFY(!ui->超级按钮5->isEnabled());
        GrabRequest g101;
        g101.trainDate = test::Today(3);
        g101.trainCode = "G101";
        g101.passengerName = "张三";
        QString success = Q(GrabSuccessLine(g101));
        success.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // The clock line may come after the success line, as timing has it.
        QTRY_VERIFY2_WITH_TIMEOUT(
            guitest::LogWithoutClockLine(ui->编辑框5->toPlainText()).endsWith(success),
            qPrintable(ui->编辑框5->toPlainText()), 20000);
        // Posted in the order made: the start line went in before the success line. The clock
        // line comes once the site's time is known closely enough, which depends on timing.
        QCOMPARE(guitest::LogWithoutClockLine(ui->编辑框5->toPlainText()),
                 before +
                     Q(GrabStartedLine(2)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) +
                     success);
        QVERIFY(ui->透明标签20->text().startsWith(QStringLiteral("尝试次数：")));
        QTRY_COMPARE_WITH_TIMEOUT(m_sim.SmsInbox().size(), std::size_t{1}, 10000);
        QCOMPARE(m_sim.SmsInbox()[0]["content"].get<std::string>(),
                 GrabSuccessMessage("张三", test::Today(3), "G101"));
        QVERIFY(!ui->超级按钮5->isEnabled()); // 二等座, not 硬座

        // G7 never shows seats: its worker runs until Stop.
        QCOMPARE(m_controller->Loop().ActiveWorkers(), 1);
        ui->超级按钮6->click();
        QCOMPARE(m_controller->Loop().ActiveWorkers(), 0);
        QTRY_VERIFY(ui->超级按钮5->isEnabled());
        QCOMPARE(m_controller->Loop().WorkerCount(), std::size_t{0});

        // Start again: G7 gets a new worker; G101 is bought and stays so.
        m_sim.ClearLog();
        ui->超级按钮5->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->Loop().ActiveWorkers() == 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_sim.RequestLog("/otn/leftTicket/query").size() >= 2, 10000);
        QCOMPARE(m_sim.Orders().size(), std::size_t{1});
        ui->超级按钮6->click();
        QTRY_VERIFY(ui->超级按钮5->isEnabled());
    }

    // The site sends the order page to its error page: the task fails with the reason, the log
    // says to finish in the browser, and one question offers the site's page (not opened on No).
    // On both roads.
    void siteRefusingThisClientAsksToOpenTheBrowser_data() {
        QTest::addColumn<bool>("today");
        QTest::newRow("2018") << false;
        QTest::newRow("today") << true;
    }

    void siteRefusingThisClientAsksToOpenTheBrowser() {
        QFETCH(bool, today);
        std::string document = "110101199001011237";
        if (today) {
            document = OpenToday();
            QVERIFY(!document.empty());
        }
        MakeController();
        Ui::MainWindowForm* ui = m_window->ui();
        guitest::AddTaskRow(ui->超级列表框2, "G101", 3, test::Adult("张三", document));
        QVERIFY(
            m_sim.InjectFault({{"path", "/otn/confirmPassenger/initDc"},
                               {"status", 302},
                               {"location", "https://www.12306.cn/mormhweb/logFiles/error.html"},
                               {"count", 10}}));
        ui->超级按钮5->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes, QStringList{QString::fromUtf8(kClientRefusedQuestion)},
                                  20000);
        QTRY_COMPARE_WITH_TIMEOUT(
            ui->超级列表框2->topLevelItem(0)->text(8),
            Q(StatusText(TaskState{TaskStatus::Failed, {}, kClientRefusedReason})), 10000);
        QVERIFY(
            ui->编辑框5->toPlainText().contains(QStringLiteral("请在浏览器中登录12306完成订单")));
        QCOMPARE(m_sim.RequestLog("/otn/confirmPassenger/initDc").size(), std::size_t{1});
        QTRY_VERIFY(ui->超级按钮5->isEnabled());
        QVERIFY(m_sim.ClearFaults());
    }

private:
    // The site in today's protocol and a fresh window on today's QR login of the demo account.
    // The document number the account's list gives 张三 (masked), empty when the login failed.
    std::string OpenToday() {
        m_controller.reset();
        m_window.reset();
        nlohmann::json scenario = Scenario();
        scenario["today"] = true;
        if (!m_sim.LoadScenario(scenario))
            return {};
        m_jar.Set(std::string());
        m_client = std::make_unique<BookingClient>(m_sim.Origin(), HttpSession(m_jar));
        m_client->SetOrderPollInterval(std::chrono::milliseconds(20));
        m_window = std::make_unique<MainWindow>(m_clock);
        const std::string document = guitest::LogInByQr(*m_client, m_sim);
        m_sim.ClearLog();
        return document;
    }

    void MakeController() {
        GrabPauses pauses{std::chrono::milliseconds(50), std::chrono::milliseconds(20)};
        // Short pauses of a test: no query budget stretches them.
        m_settings.maxQueriesPerSecond = 0;
        // The assignment builds the new controller before it destroys an old one. Tests that call
        // this twice reset m_controller first, so that two controllers do not share the window.
        m_controller = std::make_unique<GrabController>(*m_window, *m_client, m_settings, pauses);
    }

    // Members are destroyed in reverse order, so what is built on others is declared after them.
    test::SimServer m_sim;
    CookieJar m_jar;
    std::unique_ptr<BookingClient> m_client;
    Settings m_settings;
    FixedClock m_clock{QDateTime(QDate(2026, 1, 5), QTime(9, 30, 0))};
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<GrabController> m_controller;
    QStringList m_boxes;
};

QTEST_MAIN(GrabPageTest)
#include "tst_grabpage.moc"
