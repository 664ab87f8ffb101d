// The task list under the traveller's hand, with real widgets against the simulator, every
// outcome checked in the site's own orders: a task that succeeded is never ordered again (Stop
// and Start, a restore, a login), a Start that has nothing to start says so, tasks added during
// a grab wait for Start, tasks are removed (a running one after a question; one whose order is on
// the site is kept, on both roads), a close while tasks run asks first, a Start before any login
// waits for it, and one program per user.
#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "DemoTask.h"
#include "SiteWindowKit.h"
#include "app/grab/GrabController.h"
#include "app/shell/SingleInstance.h"
#include "app/tasks/TaskItems.h"
#include "app/tasks/TaskListController.h"
#include "app/tasks/TaskListKeeper.h"
#include "app/tasks/TaskStore.h"
#include "grab/GrabTexts.h"
#include "ui_MainWindow.h"

using namespace ta;

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// G1 and G2 have seats at once, K1 has 硬座, G7 never shows a seat; on the 2018 road unless
// `today`.
nlohmann::json Scenario(bool today = false) {
    nlohmann::json scenario = test::MinimalScenario();
    scenario["today"] = today;
    const auto train = [](const char* code, nlohmann::json seats) {
        return nlohmann::json{{"code", code}, {"from", "VNP"}, {"to", "AOH"}, {"seats", seats}};
    };
    scenario["trains"] = {train("G1", {{"O", 5}}), train("G2", {{"O", 5}}), train("K1", {{"1", 5}}),
                          train("G7", {{"O", 0}})};
    return scenario;
}

constexpr const char* kQuery = "/otn/leftTicket/query";

} // namespace

class TaskListTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_kit.sim.Ok()); }

    void init() {
        m_state = std::make_unique<QTemporaryDir>();
        QVERIFY(m_state->isValid());
        m_folder = m_state->filePath(QStringLiteral("ticket-assistant"));
        QVERIFY(Open(true));
    }

    void cleanup() {
        Release();
        m_kit.Close();
        m_state.reset();
    }

    // After a success, Stop and Start (three times, as a traveller did) start nothing: no query,
    // one order on the site, and the log says why.
    void aSucceededTaskIsNeverOrderedAgain() {
        Ui::MainWindowForm* ui = m_kit.window->ui();
        AddRow("G1");
        ui->超级按钮5->click();
        QTRY_COMPARE_WITH_TIMEOUT(OrdersOf("G1"), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(Status(0), Succeeded(0), 10000);
        QVERIFY(ui->超级按钮5->isEnabled());

        m_kit.sim.ClearLog();
        for (int round = 0; round < 3; ++round) {
            ui->超级按钮6->click();
            ui->超级按钮5->click();
        }
        QTest::qWait(1000); // a worker's first query goes out at once
        QVERIFY(m_kit.sim.RequestLog(kQuery).empty());
        QCOMPARE(OrdersOf("G1"), 1);
        QCOMPARE(Status(0), Succeeded(0));
        QCOMPARE(LogCount(QString::fromUtf8(kNoTaskToStartText)), 3);
        QCOMPARE(LogCount(QStringLiteral("抢票开始！")), 1);
        // Stop with nothing running says that too.
        QCOMPARE(LogCount(QString::fromUtf8(kNothingToStopLine).trimmed()), 3);
        QVERIFY(m_kit.boxes.isEmpty());
    }

    // A 硬座 success while another worker runs: Start has nothing to start (its button off),
    // and a Start that gets through anyway gives no task a second worker. 重新抢票 is the one
    // way to order a done task again, after a question naming its order.
    void aHardSeatSuccessLeavesTheOtherWorkerAlone() {
        Ui::MainWindowForm* ui = m_kit.window->ui();
        AddRow("K1", {"硬座"});
        AddRow("G7");
        ui->超级按钮5->click();
        QTRY_COMPARE_WITH_TIMEOUT(OrdersOf("K1"), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(Status(0), Succeeded(0), 10000);
        QCOMPARE(Status(1), QString::fromUtf8(kTaskRunning));
        QVERIFY(!ui->超级按钮5->isEnabled());

        m_grab->onStartGrabbing();
        QVERIFY(LastLogLine().contains(QString::fromUtf8(kNoTaskToStartText)));
        QTest::qWait(500);
        QCOMPARE(m_grab->Loop().ActiveWorkers(), 1);
        QCOMPARE(OrdersOf("K1"), 1);

        QTreeWidget* list = ui->超级列表框2;
        list->setCurrentItem(list->topLevelItem(1));
        QVERIFY(!m_tasks->AskAgainAction()->isEnabled()); // G7 is not done
        list->setCurrentItem(list->topLevelItem(0));
        QVERIFY(m_tasks->AskAgainAction()->isEnabled());
        const QString order = Q(m_kit.sim.Orders()[0]["sequence_no"].get<std::string>());
        m_kit.answer = QMessageBox::No;
        m_tasks->AskAgainAction()->trigger();
        QCOMPARE(m_kit.boxes.size(), 1);
        QVERIFY(m_kit.boxes[0].contains(order));
        QCOMPARE(Status(0), Succeeded(0));
        m_kit.answer = QMessageBox::Yes;
        m_tasks->AskAgainAction()->trigger();
        QCOMPARE(Status(0), QString::fromUtf8(kTaskWaiting));
        QVERIFY(ui->超级按钮5->isEnabled());
        ui->超级按钮5->click();
        QTRY_COMPARE_WITH_TIMEOUT(OrdersOf("K1"), 2, 20000);
        QCOMPARE(OrdersOf("G7"), 0);
        ui->超级按钮6->click();
    }

    // Closed at 成功 and restored: the row comes back 成功 with its order number, and neither
    // Start nor a new login orders it again.
    void aRestoredSuccessStaysDone() {
        AddRow("G1");
        m_kit.window->ui()->超级按钮5->click();
        QTRY_COMPARE_WITH_TIMEOUT(OrdersOf("G1"), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(Status(0), Succeeded(0), 10000);
        const QString before = Status(0);
        QVERIFY(m_kit.window->close());

        QVERIFY(Open(true, /*keepSite=*/true));
        m_kit.answer = QMessageBox::Yes;
        m_keeper->OfferRestore();
        QCOMPARE(m_kit.window->ui()->超级列表框2->topLevelItemCount(), 1);
        QCOMPARE(Status(0), before);
        m_kit.window->ui()->超级按钮5->click();
        m_grab->onLoggedIn();
        QTest::qWait(1000);
        QVERIFY(m_kit.sim.RequestLog(kQuery).empty());
        QCOMPARE(OrdersOf("G1"), 1);
        QVERIFY(LastLogLine().contains(QString::fromUtf8(kNoTaskToStartText)));
    }

    // Start before any login: "请先登录12306帐号！", the row waits, nothing is queried or
    // reported lost; the login lets it go on.
    void aStartBeforeAnyLoginWaitsForTheLogin() {
        QVERIFY(Open(false));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        AddRow("G1");
        ui->超级按钮5->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_kit.boxes, QStringList{QString::fromUtf8(kLoginFirstText)},
                                  10000);
        QTRY_COMPARE(Status(0), QString::fromUtf8(kTaskLoginWait));
        QTest::qWait(1000);
        QVERIFY(m_kit.sim.RequestLog(kQuery).empty());
        QVERIFY(ui->编辑框5->toPlainText().contains(QString::fromUtf8(kLoginFirstText)));
        QVERIFY(!ui->编辑框5->toPlainText().contains(QString::fromUtf8(kLoginLostText)));
        QCOMPARE(OrdersOf("G1"), 0);

        m_kit.jar.Set(test::LoginCookies(m_kit.sim));
        m_grab->onLoggedIn();
        QTRY_COMPARE_WITH_TIMEOUT(OrdersOf("G1"), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(Status(0), Succeeded(0), 10000);
        QCOMPARE(m_kit.boxes.size(), 1);
    }

    // An empty list, or only done tasks: Start says there is nothing to start. A task added
    // while a grab runs waits (未开始) with Start on, and that Start starts it alone.
    void startStartsWhatWaitsAndSaysWhenNothingDoes() {
        Ui::MainWindowForm* ui = m_kit.window->ui();
        ui->超级按钮5->click();
        QCOMPARE(LastLogLine(), QString::fromUtf8(kNoTaskToStartText));
        QVERIFY(!ui->编辑框5->toPlainText().contains(QStringLiteral("抢票开始！")));
        QVERIFY(ui->超级按钮5->isEnabled());

        AddRow("G7");
        ui->超级按钮5->click();
        QTRY_COMPARE(Status(0), QString::fromUtf8(kTaskRunning));
        QVERIFY(!ui->超级按钮5->isEnabled());
        AddRow("G1");
        QTRY_COMPARE(Status(1), QString::fromUtf8(kTaskWaiting));
        QVERIFY(ui->超级按钮5->isEnabled());
        QCOMPARE(OrdersOf("G1"), 0);
        ui->超级按钮5->click();
        QTRY_COMPARE_WITH_TIMEOUT(OrdersOf("G1"), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(Status(1), Succeeded(0), 10000);
        QCOMPARE(LogCount(Q(GrabStartedLine(1)).trimmed()), 2);
        QCOMPARE(m_grab->Loop().ActiveWorkers(), 1);

        // Every task done or running, then the last one stopped: Start is on again and
        // starts G7 alone.
        ui->超级按钮6->click();
        QCOMPARE(LastLogLine(), Q(GrabStoppedLine(1)).trimmed());
        QCOMPARE(Status(0), QString::fromUtf8(kTaskStopped));
        QVERIFY(ui->超级按钮5->isEnabled());
        ui->超级按钮5->click();
        QTRY_COMPARE(Status(0), QString::fromUtf8(kTaskRunning));
        QCOMPARE(Status(1), Succeeded(0));
        ui->超级按钮6->click();
        QCOMPARE(OrdersOf("G1"), 1);
    }

    // Delete removes the current row; a running one only after a question, and its worker ends
    // with it. The file follows.
    void tasksAreRemoved() {
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QTreeWidget* list = ui->超级列表框2;
        AddRow("G2");
        AddRow("G7");
        list->setCurrentItem(list->topLevelItem(0));
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("G7"));
        QTRY_COMPARE(FileTrains(), QStringList{QStringLiteral("G7")});
        QVERIFY(m_kit.boxes.isEmpty());

        ui->超级按钮5->click();
        QTRY_COMPARE(Status(0), QString::fromUtf8(kTaskRunning));
        QVERIFY(m_kit.sim.WaitForRequests(kQuery, 1, 10000));
        QCOMPARE(m_grab->Loop().ActiveWorkers(), 1);
        list->setCurrentItem(list->topLevelItem(0));
        m_kit.answer = QMessageBox::No;
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(m_kit.boxes, QStringList{TaskListController::RemoveRunningQuestion()});
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(m_grab->Loop().ActiveWorkers(), 1);

        m_kit.answer = QMessageBox::Yes;
        m_tasks->RemoveAction()->trigger();
        QCOMPARE(list->topLevelItemCount(), 0);
        QCOMPARE(m_grab->Loop().ActiveWorkers(), 0);
        QTRY_COMPARE(FileTrains(), QStringList{});
        // Its seats show later: nobody is there to buy them.
        m_kit.sim.ClearLog();
        QVERIFY(
            m_kit.sim.Release({{"train", "G7"}, {"date", test::Today(3)}, {"seats", {{"O", 5}}}}));
        QTest::qWait(1000);
        QVERIFY(m_kit.sim.RequestLog(kQuery).empty());
        QCOMPARE(OrdersOf("G7"), 0);
        QVERIFY(ui->超级按钮5->isEnabled());
    }

    // Deleted while its order waits in the site's queue: the order may exist, so the row stays
    // as 待查看 (the same trip cannot be added and bought again) and the traveller is told.
    // On both roads.
    void aTaskStoppedDuringItsOrderIsKept_data() {
        QTest::addColumn<bool>("today");
        QTest::newRow("2018") << false;
        QTest::newRow("today") << true;
    }

    void aTaskStoppedDuringItsOrderIsKept() {
        QFETCH(bool, today);
        QVERIFY(Open(true, false, today));
        QTreeWidget* list = m_kit.window->ui()->超级列表框2;
        AddRow("G1");
        QVERIFY(m_kit.sim.InjectFault(
            {{"path", "/otn/confirmPassenger/queryOrderWaitTime"}, {"delayMs", 30000}}));
        m_kit.window->ui()->超级按钮5->click();
        QVERIFY(m_kit.sim.WaitForRequests("/otn/confirmPassenger/queryOrderWaitTime", 1, 10000));
        list->setCurrentItem(list->topLevelItem(0));
        m_kit.answer = QMessageBox::Yes;
        m_tasks->RemoveAction()->trigger();
        QCOMPARE(m_kit.boxes, (QStringList{TaskListController::RemoveRunningQuestion(),
                                           TaskListController::KeptAfterOrderText()}));
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(Status(0), QString::fromUtf8(kTaskManualCheck));
        QCOMPARE(m_grab->Loop().ActiveWorkers(), 0);
        QVERIFY(m_kit.window->ui()->超级按钮5->isEnabled());
        m_kit.sim.ClearFaults();
    }

    // Closing while a task runs asks; No keeps everything running, Yes stops the workers and
    // the file keeps the task stopped.
    void closingWhileTasksRunAsks() {
        Ui::MainWindowForm* ui = m_kit.window->ui();
        AddRow("G7");
        AddRow("G1");
        ui->超级按钮5->click();
        QTRY_COMPARE_WITH_TIMEOUT(Status(1), Succeeded(0), 20000);
        QTRY_COMPARE(Status(0), QString::fromUtf8(kTaskRunning));

        m_kit.answer = QMessageBox::No;
        QVERIFY(!m_kit.window->close());
        QCOMPARE(m_kit.boxes, QStringList{QStringLiteral("抢票进行中，确定退出吗？")});
        QCOMPARE(m_grab->Loop().ActiveWorkers(), 1);

        m_kit.answer = QMessageBox::Yes;
        QVERIFY(m_kit.window->close());
        QCOMPARE(m_grab->Loop().ActiveWorkers(), 0);
        const TaskFileRead read = m_store->Load();
        QCOMPARE(read.status, TaskFileRead::Status::Read);
        QCOMPARE(read.rows.size(), std::size_t{2});
        QCOMPARE(read.rows[0].state.status, TaskStatus::Stopped);
        QCOMPARE(read.rows[1].state.status, TaskStatus::Succeeded);
        QCOMPARE(Q(read.rows[1].state.orderNumber),
                 Q(m_kit.sim.Orders()[0]["sequence_no"].get<std::string>()));
    }

    // A second program of the same user is told the first runs, and the first is asked to show
    // its window; once the first is gone the next one runs.
    void oneProgramPerUser() {
        auto first = std::make_unique<SingleInstance>(m_folder);
        QCOMPARE(first->Take(), SingleInstance::Claim::First);
        bool shown = false;
        first->OnShowAsked([&shown] { shown = true; });
        SingleInstance second(m_folder);
        QCOMPARE(second.Take(), SingleInstance::Claim::AlreadyRunning);
        QVERIFY(second.AskFirstToShow());
        QTRY_VERIFY(shown);
        first.reset();
        SingleInstance third(m_folder);
        QCOMPARE(third.Take(), SingleInstance::Claim::First);
    }

private:
    // Controllers go before the kit's window.
    void Release() {
        m_tasks.reset();
        m_grab.reset();
        m_keeper.reset();
        m_store.reset();
    }

    // A fresh window with the grab, the list's controller and a keeper on the test's state
    // folder, wired as the program wires them. With `keepSite` the site keeps its orders; with
    // `today` the site speaks today's protocol and the login is today's QR login.
    bool Open(bool loggedIn, bool keepSite = false, bool today = false) {
        Release();
        m_document = "110101199001011237";
        if (keepSite) {
            m_kit.window.reset();
            m_kit.client.reset();
            m_kit.jar.Set(loggedIn ? test::LoginCookies(m_kit.sim) : std::string());
            m_kit.client =
                std::make_unique<BookingClient>(m_kit.sim.Origin(), HttpSession(m_kit.jar));
            m_kit.client->SetOrderPollInterval(std::chrono::milliseconds(20));
            m_kit.window = std::make_unique<MainWindow>(m_kit.clock);
            m_kit.sim.ClearLog();
            m_kit.boxes.clear();
        } else if (!m_kit.Open(Scenario(today), loggedIn && !today)) {
            return false;
        } else if (today && loggedIn) {
            // The rows name the passenger's document as today's list shows it: masked.
            m_document = guitest::LogInByQr(*m_kit.client, m_kit.sim);
            if (m_document.empty())
                return false;
        }
        m_grab = std::make_unique<GrabController>(
            *m_kit.window, *m_kit.client, m_kit.settings,
            GrabPauses{std::chrono::milliseconds(50), std::chrono::milliseconds(20)});
        m_tasks = std::make_unique<TaskListController>(*m_kit.window, *m_grab);
        m_store = std::make_unique<TaskStore>(m_folder, m_kit.clock);
        m_keeper = std::make_unique<TaskListKeeper>(*m_kit.window, *m_store);
        m_keeper->SetCloseGuard([this] { return m_grab->ConfirmClose(); });
        m_kit.answer = QMessageBox::Ok;
        return true;
    }

    void AddRow(const std::string& train, std::vector<std::string> seats = {"二等座"}) {
        TaskRow row = test::DemoRow(train, test::Today(3), std::move(seats));
        row.passengers.front().documentNumber = m_document;
        WriteTaskRow(*new QTreeWidgetItem(m_kit.window->ui()->超级列表框2), row);
    }

    QString Status(int row) const {
        const QTreeWidgetItem* item = m_kit.window->ui()->超级列表框2->topLevelItem(row);
        return item ? item->text(kTaskStatusColumn) : QString();
    }

    // "成功：" and the number of the site's order `index`.
    QString Succeeded(int index) {
        const auto orders = m_kit.sim.Orders();
        if (orders.size() <= static_cast<std::size_t>(index))
            return QStringLiteral("(no order %1)").arg(index);
        return QString::fromUtf8(kTaskSucceeded) + QStringLiteral("：") +
               Q(orders[static_cast<std::size_t>(index)]["sequence_no"].get<std::string>());
    }

    int OrdersOf(const std::string& train) {
        int count = 0;
        for (const auto& order : m_kit.sim.Orders())
            count += order["train"].get<std::string>() == train ? 1 : 0;
        return count;
    }

    QString LastLogLine() const {
        const QStringList lines =
            m_kit.window->ui()->编辑框5->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return lines.isEmpty() ? QString() : lines.last();
    }

    int LogCount(const QString& text) const {
        return static_cast<int>(m_kit.window->ui()->编辑框5->toPlainText().count(text));
    }

    QStringList FileTrains() const {
        QStringList trains;
        for (const TaskRecord& task : m_store->Load().rows)
            trains << Q(task.row.trainCode);
        return trains;
    }

    guitest::SiteWindowKit m_kit;
    std::unique_ptr<QTemporaryDir> m_state;
    QString m_folder;
    std::string m_document; // the task rows' document number, as the account's list gives it
    std::unique_ptr<GrabController> m_grab;
    std::unique_ptr<TaskListController> m_tasks;
    std::unique_ptr<TaskStore> m_store;
    std::unique_ptr<TaskListKeeper> m_keeper;
};

QTEST_MAIN(TaskListTest)
#include "tst_tasklist.moc"
