// A login that lapses while the program grabs or sits idle: one log line and one box, the login
// fields open again, no order while logged out, and a new login through the panel that lets the
// running workers order without Stop/Start and without touching the task rows.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <set>

#include "SiteWindowKit.h"
#include "TaskRowKit.h"
#include "app/grab/GrabController.h"
#include "app/login/LoginController.h"
#include "grab/GrabTexts.h"
#include "ui/PictureBox.h"
#include "ui_MainWindow.h"

using namespace ta;

namespace {

constexpr const char* kQuery = "/otn/leftTicket/query";
constexpr const char* kCheckUser = "/otn/login/checkUser";
constexpr const char* kSubmit = "/otn/leftTicket/submitOrderRequest";

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

nlohmann::json Scenario() {
    nlohmann::json scenario = test::MinimalScenario();
    scenario["trains"] = {{{"code", "G1"}, {"from", "VNP"}, {"to", "AOH"}, {"seats", {{"O", 0}}}},
                          {{"code", "G7"}, {"from", "VNP"}, {"to", "AOH"}, {"seats", {{"O", 0}}}}};
    return scenario;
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

    void lostMidGrabThenANewLoginThroughThePanelResumes() {
        MakeControllers(std::chrono::milliseconds(0));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QSignalSpy loggedIn(m_login.get(), &LoginController::loggedIn);
        QVERIFY(m_kit.LogInThroughPanel(QStringLiteral("demo"), QStringLiteral("demo1234")));
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(ui->超级列表框1->topLevelItemCount(), 1, 20000);

        guitest::AddTaskRow(ui->超级列表框2, "G1");
        guitest::AddTaskRow(ui->超级列表框2, "G7");
        const QList<QStringList> rows = RowTexts(ui->超级列表框2);
        ui->超级按钮5->click();
        QVERIFY(m_kit.sim.WaitForRequests(kQuery, 4, 20000));

        // The site drops the login; then G1 shows seats.
        QVERIFY(m_kit.sim.ExpireSession());
        QVERIFY(m_kit.sim.Release(SeatsFor("G1")));
        QTRY_COMPARE_WITH_TIMEOUT(m_kit.boxes, QStringList{Q(kLoginLostText)}, 20000);
        QCOMPARE(LogCount(Q(kLoginLostLine)), 1);
        QVERIFY(ui->编辑框1->isEnabled());
        QVERIFY(ui->编辑框2->isEnabled());
        QVERIFY(ui->超级按钮1->isEnabled());
        QVERIFY(!m_login->LoggedIn());
        QVERIFY(!ui->超级按钮5->isEnabled()); // the grab runs on

        // The workers query on, the seat in sight, and order nothing.
        const int queries = static_cast<int>(m_kit.sim.RequestLog(kQuery).size());
        QVERIFY(m_kit.sim.WaitForRequests(kQuery, queries + 10, 20000));
        QCoreApplication::processEvents();
        QCOMPARE(m_kit.sim.RequestLog(kSubmit).size(), std::size_t{0});
        QCOMPARE(m_kit.boxes.size(), 1);
        QCOMPARE(LogCount(Q(kLoginLostLine)), 1);
        QCOMPARE(m_grab->Loop().ActiveWorkers(), 2);

        // A new login through the panel: the waiting workers order with its cookies.
        QVERIFY(m_kit.LogInThroughPanel(QStringLiteral("demo"), QStringLiteral("demo1234")));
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
