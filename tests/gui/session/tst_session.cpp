// A login that lapses while the program grabs or sits idle: one log line and one box, the login
// fields open again, no order while logged out, and a new login through the panel that lets the
// running workers order without Stop/Start and without touching the task rows; a lapse during a
// grab is seen before any seat shows, on both roads.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "SiteWindowKit.h"
#include "TaskRowKit.h"
#include "app/grab/GrabController.h"
#include "app/login/LoginController.h"
#include "app/login/LoginTexts.h"
#include "grab/GrabTexts.h"
#include "grab/TaskState.h"
#include "notify/Notice.h"
#include "ui/PictureBox.h"
#include "ui_MainWindow.h"

using namespace ta;

namespace {

constexpr const char* kQuery = "/otn/leftTicket/query";
constexpr const char* kCheckUser = "/otn/login/checkUser";
constexpr const char* kSubmit = "/otn/leftTicket/submitOrderRequest";
constexpr const char* kCreateQr = "/passport/web/create-qr64";

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

constexpr const char* kOther = "other";
constexpr const char* kOtherPassword = "other5678";

// Two accounts: demo with 张三, and another one with 赵六 only.
nlohmann::json Scenario() {
    nlohmann::json scenario = test::MinimalScenario();
    scenario["trains"] = {{{"code", "G1"}, {"from", "VNP"}, {"to", "AOH"}, {"seats", {{"O", 0}}}},
                          {{"code", "G7"}, {"from", "VNP"}, {"to", "AOH"}, {"seats", {{"O", 0}}}}};
    scenario["accounts"].push_back({{"user", kOther},
                                    {"password", kOtherPassword},
                                    {"passengers",
                                     {{{"passenger_name", "赵六"},
                                       {"sex_code", "M"},
                                       {"passenger_id_no", "310101198808081234"},
                                       {"passenger_type", "1"},
                                       {"mobile_no", "13800000006"}}}}});
    return scenario;
}

// The task row of 赵六 for `trainCode`, as the confirm window writes it.
void AddZhaoLiuTask(QTreeWidget* list, const std::string& trainCode) {
    guitest::AddTaskRow(list, trainCode, 3, ta::test::Adult("赵六", "310101198808081234"));
}

QStringList PassengerNames(const QTreeWidget* list) {
    QStringList names;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        names.push_back(list->topLevelItem(row)->text(1));
    return names;
}

nlohmann::json SeatsFor(const std::string& train) {
    return {{"train", train}, {"date", test::Today(3)}, {"seats", {{"O", 5}}}};
}

QList<QStringList> RowTexts(const QTreeWidget* list) {
    QList<QStringList> rows;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QStringList columns;
        for (int column = 0; column < 8; ++column)
            columns.push_back(list->topLevelItem(row)->text(column));
        rows.push_back(columns);
    }
    return rows;
}

QString SuccessLine(const std::string& trainCode) {
    GrabRequest request;
    request.trainDate = test::Today(3);
    request.trainCode = trainCode;
    request.passengerName = "张三";
    return Q(GrabSuccessLine(request));
}

} // namespace

class SessionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_kit.sim.Ok()); }

    void init() {
        QVERIFY(m_kit.Open(Scenario(), false));
        m_kit.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_kit.window.get()));
    }

    void cleanup() {
        m_login.reset();
        m_grab.reset();
        m_kit.Close();
    }

    // The login goes while the workers query (the keep-alive off): the order step of the seat
    // that shows finds it gone; one box, the login panel again (today's on a fresh QR code),
    // nothing ordered meanwhile; a new login through the panel lets the waiting workers order
    // with its cookies. On both roads.
    void lostMidGrabThenANewLoginThroughThePanelResumes_data() {
        QTest::addColumn<bool>("today");
        QTest::newRow("2018, password and picture") << false;
        QTest::newRow("today, QR code") << true;
    }

    void lostMidGrabThenANewLoginThroughThePanelResumes() {
        QFETCH(bool, today);
        QVERIFY(OpenOn(today));
        MakeControllers(std::chrono::milliseconds(0));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QSignalSpy loggedIn(m_login.get(), &LoginController::loggedIn);
        QVERIFY(LogIn(today));
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(ui->超级列表框1->topLevelItemCount(), 1, 20000);

        AddListedTask("G1");
        AddListedTask("G7");
        const QList<QStringList> rows = RowTexts(ui->超级列表框2);
        ui->超级按钮5->click();
        const char* query = QueryPath(today);
        QVERIFY(m_kit.sim.WaitForRequests(query, 4, 20000));

        // The site drops the login (today's passport logins too); then G1 shows seats.
        ExpireLogins();
        QVERIFY(m_kit.sim.Release(SeatsFor("G1")));
        QTRY_COMPARE_WITH_TIMEOUT(m_kit.boxes, QStringList{Q(kLoginLostText)}, 20000);
        QCOMPARE(LogCount(Q(kLoginLostLine)), 1);
        QVERIFY(LoginPanelOpen(today));
        QVERIFY(!m_login->LoggedIn());
        QVERIFY(!ui->超级按钮5->isEnabled()); // the grab runs on

        // The workers query on, the seat in sight, and order nothing.
        const int queries = static_cast<int>(m_kit.sim.RequestLog(query).size());
        QVERIFY(m_kit.sim.WaitForRequests(query, queries + 10, 20000));
        QCoreApplication::processEvents();
        QCOMPARE(m_kit.sim.RequestLog(kSubmit).size(), std::size_t{0});
        QCOMPARE(m_kit.boxes.size(), 1);
        QCOMPARE(LogCount(Q(kLoginLostLine)), 1);
        QCOMPARE(m_grab->Loop().ActiveWorkers(), 2);

        // A new login through the panel: the waiting workers order with its cookies.
        QVERIFY(LogInAgain(today));
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 2, 20000);
        QVERIFY(!ui->编辑框1->isEnabled());
        QVERIFY(!ui->超级按钮1->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(LogCount(SuccessLine("G1")), 1, 30000);
        // And the next release too, on the worker that waited for it.
        QVERIFY(m_kit.sim.Release(SeatsFor("G7")));
        QTRY_COMPARE_WITH_TIMEOUT(LogCount(SuccessLine("G7")), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_grab->Loop().ActiveWorkers(), 0, 20000);

        // No Stop/Start, the task rows as they were (the status column aside), one box only.
        QCOMPARE(LogCount(Q(GrabStartedLine(2))), 1);
        QCOMPARE(RowTexts(ui->超级列表框2), rows);
        QCOMPARE(m_grab->Loop().WorkerCount(), std::size_t{2});
        QCOMPARE(m_kit.boxes, QStringList{Q(kLoginLostText)});
        QCOMPARE(LogCount(Q(kLoginLostLine)), 1);
        QCOMPARE(ui->超级列表框1->topLevelItemCount(), 1); // the passengers not loaded twice
        QCOMPARE(m_kit.sim.RequestLog("/otn/confirmPassenger/confirmSingleForQueue").size(),
                 std::size_t{2});
    }

    // The account logged in is shown; 退出登录 ends the session on the site, clears it here,
    // opens the login fields again and leaves the running task waiting (等待登录, nothing
    // queried, nothing ordered) until the next login, which lets it order. On both roads.
    void logoutLeavesTheTasksWaitingForTheNextLogin_data() {
        QTest::addColumn<bool>("today");
        QTest::newRow("2018, password and picture") << false;
        QTest::newRow("today, QR code") << true;
    }

    void logoutLeavesTheTasksWaitingForTheNextLogin() {
        QFETCH(bool, today);
        QVERIFY(OpenOn(today));
        MakeControllers(std::chrono::milliseconds(0));
        QObject::connect(m_login.get(), &LoginController::loggingOut, m_grab.get(),
                         [this] { m_grab->onLoggedOut(); });
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QSignalSpy loggedIn(m_login.get(), &LoginController::loggedIn);
        QSignalSpy loggedOut(m_login.get(), &LoginController::loggedOut);
        QVERIFY(!ui->退出登录按钮->isVisible());
        QVERIFY(LogIn(today));
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 20000);
        // Who is logged in: the account typed, or the name the site gave after the QR code.
        const QString who = today ? QStringLiteral("张三") : QStringLiteral("demo");
        QCOMPARE(ui->编辑框1->text(), who);
        QCOMPARE(m_login->LoggedInAs(), who);
        QVERIFY(ui->退出登录按钮->isVisible());
        QVERIFY(ui->编辑框5->toPlainText().contains(QStringLiteral("已登录：") + who));
        QTRY_COMPARE_WITH_TIMEOUT(ui->超级列表框1->topLevelItemCount(), 1, 20000);

        QTreeWidgetItem* task = AddListedTask("G1");
        ui->超级按钮5->click();
        QTRY_COMPARE_WITH_TIMEOUT(task->text(8), Q(kTaskRunning), 20000);
        const char* query = QueryPath(today);
        QVERIFY(m_kit.sim.WaitForRequests(query, 2, 20000));

        // No: nothing changes.
        m_kit.answer = QMessageBox::No;
        ui->退出登录按钮->click();
        QCOMPARE(m_kit.boxes.size(), 1);
        QVERIFY(m_kit.boxes[0].contains(QStringLiteral("确定退出登录")));
        QVERIFY(m_login->LoggedIn());
        QCOMPARE(m_kit.sim.RequestLog("/otn/login/loginOut").size(), std::size_t{0});

        m_kit.answer = QMessageBox::Yes;
        ui->退出登录按钮->click();
        QTRY_COMPARE_WITH_TIMEOUT(loggedOut.count(), 1, 20000);
        QCOMPARE(m_kit.sim.RequestLog("/otn/login/loginOut").size(), std::size_t{1});
        QVERIFY(m_kit.jar.Snapshot().empty());
        // The site ended the session: the old cookies open nothing there.
        QVERIFY(!m_login->LoggedIn());
        QVERIFY(ui->编辑框1->isEnabled());
        QVERIFY(ui->编辑框2->isEnabled());
        QVERIFY(ui->超级按钮1->isEnabled());
        QVERIFY(!ui->退出登录按钮->isVisible());
        QCOMPARE(ui->编辑框1->text(), today ? QString() : who);
        QCOMPARE(ui->超级列表框1->topLevelItemCount(), 0);
        QVERIFY(ui->编辑框5->toPlainText().contains(QStringLiteral("已退出登录：") + who));
        QTRY_COMPARE_WITH_TIMEOUT(task->text(8), Q(kTaskLoginWait), 20000);

        // Waiting: no query, and seats shown order nothing.
        QVERIFY(m_kit.sim.Release(SeatsFor("G1")));
        const std::size_t queries = m_kit.sim.RequestLog(query).size();
        QTest::qWait(600);
        QCOMPARE(m_kit.sim.RequestLog(query).size(), queries);
        QCOMPARE(m_kit.sim.RequestLog(kSubmit).size(), std::size_t{0});
        QCOMPARE(task->text(8), Q(kTaskLoginWait));

        // The next login lets the waiting task order.
        m_kit.boxes.clear();
        QVERIFY(LogIn(today));
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 2, 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(LogCount(SuccessLine("G1")) == 1,
                                  qPrintable(ui->编辑框5->toPlainText() + task->text(8)), 30000);
        QVERIFY2(m_kit.boxes.isEmpty(), qPrintable(m_kit.boxes.join(u'|')));
    }

    // While a grab runs and no seat shows, the login is watched whatever the queries send: its
    // lapse gives one log line, one box, the desktop notice and the login panel again (today's on
    // a fresh QR code); the worker orders nothing meanwhile, and a new login lets it order
    // without Stop/Start. On both roads.
    void aLapseDuringAGrabIsToldBeforeSeatsShow_data() {
        QTest::addColumn<bool>("today");
        QTest::newRow("2018, password and picture") << false;
        QTest::newRow("today, QR code") << true;
    }

    void aLapseDuringAGrabIsToldBeforeSeatsShow() {
        QFETCH(bool, today);
        QVERIFY(OpenOn(today));
        MakeControllers(std::chrono::milliseconds(300));
        std::vector<NoticeEvent> notices;
        m_grab->SetNoticeHandler([&](const Notice& notice) { notices.push_back(notice.event); });
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QSignalSpy loggedIn(m_login.get(), &LoginController::loggedIn);
        QVERIFY(LogIn(today));
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(ui->超级列表框1->topLevelItemCount(), 1, 20000);
        QTreeWidgetItem* task = AddListedTask("G1");
        ui->超级按钮5->click();
        QTRY_COMPARE_WITH_TIMEOUT(task->text(8), Q(kTaskRunning), 20000);
        const char* query = QueryPath(today);
        QVERIFY(m_kit.sim.WaitForRequests(query, 3, 20000));
        const int codes = guitest::RequestCount(m_kit.sim.RequestLog(), kCreateQr);

        // The site drops the login (today's passport logins too); no seat shows.
        ExpireLogins();
        QTRY_COMPARE_WITH_TIMEOUT(m_kit.boxes, QStringList{Q(kLoginLostText)}, 20000);
        QCOMPARE(LogCount(Q(kLoginLostLine)), 1);
        QCOMPARE(notices, std::vector<NoticeEvent>{NoticeEvent::LoginLost});
        QVERIFY(!m_login->LoggedIn());
        QVERIFY(LoginPanelOpen(today));
        if (today)
            QCOMPARE(guitest::RequestCount(m_kit.sim.RequestLog(), kCreateQr), codes + 1);

        // Seats now: the worker queries on and orders nothing without a login.
        QVERIFY(m_kit.sim.Release(SeatsFor("G1")));
        const int queries = static_cast<int>(m_kit.sim.RequestLog(query).size());
        QVERIFY(m_kit.sim.WaitForRequests(query, queries + 5, 20000));
        QCoreApplication::processEvents();
        QCOMPARE(m_kit.sim.RequestLog(kSubmit).size(), std::size_t{0});
        QCOMPARE(m_grab->Loop().ActiveWorkers(), 1);

        // A new login through the panel: the worker orders.
        QVERIFY(LogInAgain(today));
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(LogCount(SuccessLine("G1")), 1, 30000);
        QCOMPARE(LogCount(Q(GrabStartedLine(1))), 1);
        QCOMPARE(m_kit.boxes, QStringList{Q(kLoginLostText)});
        QCOMPARE(LogCount(Q(kLoginLostLine)), 1);
        QCOMPARE(
            static_cast<int>(std::count(notices.begin(), notices.end(), NoticeEvent::LoginLost)),
            1);
        QCOMPARE(m_kit.sim.RequestLog("/otn/confirmPassenger/confirmSingleForQueue").size(),
                 std::size_t{1});
    }

    // After a lost login, a login as another account: its passengers replace the list whole, a
    // task whose passenger it lacks says so and orders nothing, the others order.
    void loginAsAnotherAccountReplacesThePassengers() {
        MakeControllers(std::chrono::milliseconds(0));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QSignalSpy loggedIn(m_login.get(), &LoginController::loggedIn);
        QVERIFY(m_kit.LogInThroughPanel(QStringLiteral("demo"), QStringLiteral("demo1234")));
        QTRY_COMPARE_WITH_TIMEOUT(PassengerNames(ui->超级列表框1), QStringList{"张三"}, 20000);

        guitest::AddTaskRow(ui->超级列表框2, "G1"); // 张三
        AddZhaoLiuTask(ui->超级列表框2, "G7");
        ui->超级按钮5->click();
        QVERIFY(m_kit.sim.WaitForRequests(kQuery, 4, 20000));
        // The site drops the login; G1 shows seats and its order finds the login gone.
        QVERIFY(m_kit.sim.ExpireSession());
        QVERIFY(m_kit.sim.Release(SeatsFor("G1")));
        QTRY_COMPARE_WITH_TIMEOUT(m_kit.boxes, QStringList{Q(kLoginLostText)}, 20000);

        QVERIFY(m_kit.LogInThroughPanel(Q(kOther), Q(kOtherPassword)));
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(PassengerNames(ui->超级列表框1), QStringList{"赵六"}, 20000);
        const auto passengers = m_kit.client->Passengers();
        QCOMPARE(passengers.size(), std::size_t{1});
        QCOMPARE(passengers[0].passenger_name, std::string("赵六"));

        // Seats on both trains: 赵六's task orders, 张三's says why it does not.
        QVERIFY(m_kit.sim.Release(SeatsFor("G7")));
        GrabRequest missing;
        missing.trainDate = test::Today(3);
        missing.trainCode = "G1";
        missing.passengerName = "张三";
        QTRY_COMPARE_WITH_TIMEOUT(LogCount(Q(PassengerMissingLine(missing))), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(
            ui->超级列表框2->topLevelItem(0)->text(8),
            Q(StatusText(TaskState{TaskStatus::Failed, {}, kPassengerMissingReason})), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            ui->超级列表框2->topLevelItem(1)->text(8).startsWith(Q(kTaskSucceeded)), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_grab->Loop().ActiveWorkers(), 0, 20000);
        // One order, 赵六's: 张三 was never sent to the site.
        const nlohmann::json orders = m_kit.sim.Orders();
        QCOMPARE(orders.size(), std::size_t{1});
        QCOMPARE(m_kit.sim.RequestLog("/otn/confirmPassenger/checkOrderInfo").size(),
                 std::size_t{1});
    }

    // A task waiting for its opening whose passenger a new login lacks is told at once (log, box,
    // desktop notice, its row), minutes before the opening, not when the sale opens.
    void aWaitingTaskWhosePassengerANewLoginLacksIsToldAtOnce() {
        nlohmann::json scenario = Scenario();
        scenario["trains"][0]["opensAfterMs"] = 600000;
        QVERIFY(m_kit.sim.LoadScenario(scenario));
        MakeControllers(std::chrono::milliseconds(0));
        std::vector<NoticeEvent> notices;
        m_grab->SetNoticeHandler([&](const Notice& notice) { notices.push_back(notice.event); });
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QSignalSpy loggedIn(m_login.get(), &LoginController::loggedIn);
        QVERIFY(m_kit.LogInThroughPanel(QStringLiteral("demo"), QStringLiteral("demo1234")));
        QTRY_COMPARE_WITH_TIMEOUT(PassengerNames(ui->超级列表框1), QStringList{"张三"}, 20000);
        guitest::AddTaskRow(ui->超级列表框2, "G1"); // 张三
        ui->超级按钮5->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            ui->超级列表框2->topLevelItem(0)->text(8).contains(QStringLiteral("起售，还有")),
            20000);

        // The login goes; the waiting row says so too.
        const std::uint64_t first = m_grab->Loop().Login().Generation();
        QVERIFY(m_grab->Loop().Login().Lost(first));
        m_grab->onLoginLost(first);
        QCOMPARE(notices, std::vector<NoticeEvent>{NoticeEvent::LoginLost});
        QTRY_VERIFY_WITH_TIMEOUT(
            ui->超级列表框2->topLevelItem(0)->text(8).contains(Q(kSaleWaitLoginLost)), 5000);

        QVERIFY(m_kit.LogInThroughPanel(Q(kOther), Q(kOtherPassword)));
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 2, 20000);
        GrabRequest missing;
        missing.trainDate = test::Today(3);
        missing.trainCode = "G1";
        missing.passengerName = "张三";
        QTRY_COMPARE_WITH_TIMEOUT(
            ui->超级列表框2->topLevelItem(0)->text(8),
            Q(StatusText(TaskState{TaskStatus::Failed, {}, kPassengerMissingReason})), 20000);
        QCOMPARE(LogCount(Q(PassengerMissingLine(missing))), 1);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_kit.boxes, (QStringList{Q(kLoginLostText), Q(PassengerMissingText(missing))}), 5000);
        QCOMPARE(notices,
                 (std::vector<NoticeEvent>{NoticeEvent::LoginLost, NoticeEvent::TaskFailed}));
        QCOMPARE(m_kit.sim.RequestLog(kQuery).size(), std::size_t{1});
    }

    // A passenger load still on the wire when a newer login comes never adds its list, and a
    // lost-login report about the older login never reopens the panel.
    void olderLoginsLoadAndReportChangeNothing() {
        MakeControllers(std::chrono::milliseconds(0));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QSignalSpy loggedIn(m_login.get(), &LoginController::loggedIn);
        QVERIFY(m_kit.sim.InjectFault(
            {{"path", "/otn/confirmPassenger/getPassengerDTOs"}, {"count", 1}, {"delayMs", 3000}}));
        QVERIFY(m_kit.LogInThroughPanel(QStringLiteral("demo"), QStringLiteral("demo1234")));
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 20000);
        QVERIFY(m_kit.sim.WaitForRequests("/otn/confirmPassenger/getPassengerDTOs", 1, 20000));

        // The engine reports the first login gone (the site still holds the session, so the
        // delayed load will answer for whichever account is logged in on it by then).
        const std::uint64_t first = m_grab->Loop().Login().Generation();
        QVERIFY(m_grab->Loop().Login().Lost(first));
        m_grab->onLoginLost(first);
        QVERIFY(ui->超级按钮1->isEnabled());
        QVERIFY(m_kit.LogInThroughPanel(Q(kOther), Q(kOtherPassword)));
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(PassengerNames(ui->超级列表框1), QStringList{"赵六"}, 20000);

        // A late report about the first login: the panel stays shut, no second box.
        m_grab->onLoginLost(first);
        QVERIFY(!ui->超级按钮1->isEnabled());
        QVERIFY(!ui->编辑框1->isEnabled());
        QCOMPARE(m_kit.boxes, QStringList{Q(kLoginLostText)});

        // The first load answers at last: the list stays the new account's, once.
        QVERIFY(m_kit.sim.WaitForRequests("/otn/confirmPassenger/getPassengerDTOs", 2, 20000));
        QTest::qWait(3500);
        QCOMPARE(PassengerNames(ui->超级列表框1), QStringList{"赵六"});
        QCOMPARE(m_kit.client->Passengers().size(), std::size_t{1});
        QVERIFY(!ui->编辑框5->toPlainText().contains(QStringLiteral("常用联系人加载失败")));
    }

    void keepAliveRunsAfterALoginAndNoticesALapseWhileIdle() {
        MakeControllers(std::chrono::milliseconds(150));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QVERIFY(!m_grab->Keeper().Running());
        QSignalSpy loggedIn(m_login.get(), &LoginController::loggedIn);
        QVERIFY(m_kit.LogInThroughPanel(QStringLiteral("demo"), QStringLiteral("demo1234")));
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 20000);
        QVERIFY(m_grab->Keeper().Running());
        QVERIFY(m_kit.sim.WaitForRequests(kCheckUser, 2, 20000));
        QVERIFY(m_kit.boxes.isEmpty());

        QVERIFY(m_kit.sim.ExpireSession());
        QTRY_COMPARE_WITH_TIMEOUT(m_kit.boxes, QStringList{Q(kLoginLostText)}, 20000);
        QCOMPARE(LogCount(Q(kLoginLostLine)), 1);
        QVERIFY(ui->超级按钮1->isEnabled());
        QVERIFY(ui->编辑框1->isEnabled());
    }

    void keepAliveIntervalComesFromTheSettingsAndZeroTurnsItOff_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("running");
        QTest::newRow("default") << 300 << true;
        QTest::newRow("off") << 0 << false;
    }

    void keepAliveIntervalComesFromTheSettingsAndZeroTurnsItOff() {
        QFETCH(int, seconds);
        QFETCH(bool, running);
        m_kit.settings.keepAliveSeconds = seconds;
        MakeControllers(std::nullopt);
        QCOMPARE(m_grab->Keeper().Interval(), std::chrono::milliseconds(seconds * 1000));
        m_grab->onLoggedIn();
        QCOMPARE(m_grab->Keeper().Running(), running);
    }

private:
    void MakeControllers(std::optional<std::chrono::milliseconds> keepAlive) {
        constexpr std::chrono::milliseconds kShort{100};
        m_grab = std::make_unique<GrabController>(
            *m_kit.window, *m_kit.client, m_kit.settings,
            GrabPauses{std::chrono::milliseconds(50), std::chrono::milliseconds(20)}, keepAlive);
        m_login = std::make_unique<LoginController>(
            *m_kit.window, *m_kit.client, LoginPauses{.afterShow = kShort, .afterRefresh = kShort});
        // Wired as the program wires them.
        m_grab->SetLoginLostHandler([this] { m_login->onLoginLost(); });
        QObject::connect(m_login.get(), &LoginController::loggedIn, m_grab.get(),
                         [this] { m_grab->onLoggedIn(); });
    }

    // Logs in through the login panel on the road: the account, password and picture on the
    // 2018 road, today's QR code scanned and confirmed through the site's phone control. The
    // login's outcome is the caller's to wait for.
    bool LogIn(bool today) {
        if (!today)
            return m_kit.LogInThroughPanel(QStringLiteral("demo"), QStringLiteral("demo1234"));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        ui->选择框1->setChecked(true);
        m_kit.window->NoteCodeSent();
        ui->编辑框7->setText(ui->验证码编辑框->text());
        ui->超级按钮1->click();
        if (!QTest::qWaitFor(
                [this] { return m_login->qr().State() == QrLoginPanel::QrState::Waiting; }, 20000))
            return false;
        m_kit.sim.Control("POST", "/sim/qr/scan", R"({"account":"demo"})");
        m_kit.sim.Control("POST", "/sim/qr/confirm", "{}");
        return true;
    }

    // The window on the site speaking the road's protocol, shown; false when it did not start.
    bool OpenOn(bool today) {
        nlohmann::json scenario = Scenario();
        scenario["today"] = today;
        if (!m_kit.Open(scenario, false))
            return false;
        m_kit.window->show();
        return QTest::qWaitForWindowExposed(m_kit.window.get());
    }

    // The site drops every login, today's passport logins too (a new one needs a new QR code).
    void ExpireLogins() {
        m_kit.sim.Control("POST", "/sim/session/expire", R"({"passport":true})");
    }

    // The login panel is open again after a lapse: the 2018 account and password fields, or
    // today's panel on a code waiting for its scan.
    bool LoginPanelOpen(bool today) {
        Ui::MainWindowForm* ui = m_kit.window->ui();
        if (!today)
            return ui->编辑框1->isEnabled() && ui->编辑框2->isEnabled() &&
                   ui->超级按钮1->isEnabled();
        return ui->外形框2->isVisible() &&
               QTest::qWaitFor(
                   [this] { return m_login->qr().State() == QrLoginPanel::QrState::Waiting; },
                   20000);
    }

    // A new login through the panel a lapse opened: the account, password and picture again on
    // the 2018 road, a scan of the code shown on today's. The outcome is the caller's to wait for.
    bool LogInAgain(bool today) {
        if (!today)
            return m_kit.LogInThroughPanel(QStringLiteral("demo"), QStringLiteral("demo1234"));
        m_kit.sim.Control("POST", "/sim/qr/scan", R"({"account":"demo"})");
        m_kit.sim.Control("POST", "/sim/qr/confirm", "{}");
        return true;
    }

    // 张三's task for `trainCode`, the document as the passenger list shows it (masked on
    // today's road), as the confirm window takes it.
    QTreeWidgetItem* AddListedTask(const std::string& trainCode) {
        Ui::MainWindowForm* ui = m_kit.window->ui();
        return guitest::AddTaskRow(
            ui->超级列表框2, trainCode, 3,
            ta::test::Adult("张三", ui->超级列表框1->topLevelItem(0)->text(5).toStdString()));
    }

    static const char* QueryPath(bool today) { return today ? "/otn/leftTicket/queryG" : kQuery; }

    int LogCount(const QString& line) const {
        const QString log = m_kit.window->ui()->编辑框5->toPlainText();
        return static_cast<int>(log.count(line.trimmed()));
    }

    guitest::SiteWindowKit m_kit;
    std::unique_ptr<GrabController> m_grab;
    std::unique_ptr<LoginController> m_login;
};

QTEST_MAIN(SessionTest)
#include "tst_session.moc"
