// The whole road a traveller walks on the practice site, through the program's own window with
// every controller attached, driven by the controls' object names: phone code, agreement, login
// with the captcha, passengers, stations, query, confirm window, grab, the SMS, the unfinished
// order with its countdown, cancel, history. Each step checks what the traveller sees and which
// requests reached the site. The steps run in order and share one window; once a step fails, the
// later ones are skipped.
//
// With TA_ROAD_PICTURES naming a folder, the main steps are also drawn into PNG files there (the
// README's pictures come from here).
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <map>
#include <memory>
#include <set>

#include "SiteWindowKit.h"
#include "app/orders/PayCountdown.h"
#include "app/query/ConfirmWindow.h"
#include "app/query/ResultGrid.h"
#include "app/shell/ProgramWindow.h"
#include "grab/GrabTexts.h"
#include "notify/GrabMessages.h"
#include "notify/VerificationCode.h"
#include "ui/PictureBox.h"

using namespace ta;

// A macro rather than a function, because QVERIFY2 returns from the function it stands in: here it
// ends the calling step and reports that step's own line. The variadic form lets braced lists with
// commas through.
#define CHECK_REQUESTS(...)                                                                        \
    do {                                                                                           \
        const QString wrong = UnexpectedRequests(__VA_ARGS__);                                     \
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));                                              \
    } while (false)

namespace {

// Typed into the number box in the first step, and expected as the addressee of both text messages
// on the road.
constexpr const char* kMobile = "13912345678";
constexpr int kWait = 30000; // ms; generous, the machine may be loaded

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// QPlainTextEdit hands its text back with plain \n, so the expected log lines are brought to the
// same form before they are compared.
QString Unix(QString line) {
    return line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QDate Day(int plusDays) {
    return QDate::fromString(Q(test::Today(plusDays)), Qt::ISODate);
}

// The demo scenario, except that G101 gets its seats only when the test releases them, so that
// the grab is seen running first.
nlohmann::json DemoWithoutRelease(test::SimServer& sim) {
    // On failure the result is a null json value, which the is_object() check in initTestCase
    // turns into a failed start.
    if (!sim.LoadDemo())
        return {};
    // Read back from the simulator after the demo was loaded, so this scenario follows the demo in
    // all but the one edit below.
    nlohmann::json scenario =
        nlohmann::json::parse(sim.Control("GET", "/sim/scenario"), nullptr, false)["scenario"];
    // The reference matters: erase has to change the scenario itself, not a copy of the train.
    for (auto& train : scenario["trains"])
        if (train["code"] == "G101")
            train.erase("releases");
    return scenario;
}

// The six digits of the verification message, or empty when `message` is not one.
QString CodeOf(const QString& message) {
    // The marker is five characters long, so with the marker at position 3 the code is read from
    // position 8. Whether the six characters are digits is not checked here; the first step does
    // that with a pattern.
    const QString before = QStringLiteral("验证码为：");
    const qsizetype at = message.indexOf(before);
    if (at < 0)
        return {};
    return message.mid(at + before.size(), 6);
}

QStringList Column(const QTreeWidget* list, int column) {
    QStringList texts;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        texts << list->topLevelItem(row)->text(column);
    return texts;
}

void ClickItem(QTreeWidget* list, int row) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    // Scrolling comes first because visualItemRect is in viewport coordinates: for a row out of
    // view its centre would lie outside the viewport and the click would miss.
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

void ClickTab(QTabWidget* tabs, int index) {
    QTabBar* bar = tabs->tabBar();
    // tabRect is in the tab bar's coordinates, so the click goes to the bar and not to the tab
    // widget around it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

// Chooses `wanted` in the station list opened by typing `typed` into `edit`, as a person does:
// moves there in the open list and presses Enter.
bool PickStation(QLineEdit* edit, QComboBox* list, const QString& typed, const QString& wanted) {
    edit->setFocus();
    QTest::keyClicks(edit, typed);
    // findText gives -1 when the typed letters did not bring up the wanted station. The list must
    // also be open, or the Enter below would not be a choice from it.
    const int index = list->findText(wanted);
    if (index < 0 || !list->view()->isVisible())
        return false;
    // This only moves the highlight in the open list; the Enter that follows makes the choice.
    list->view()->setCurrentIndex(list->model()->index(index, 0));
    QTest::keyClick(list->view(), Qt::Key_Return);
    // The text must be in the edit box as soon as Enter has been handled, while the closing of the
    // list may take a few turns of the event loop.
    return edit->text() == wanted && QTest::qWaitFor([list] { return !list->view()->isVisible(); });
}

} // namespace

class RoadTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_kit.sim.Ok());
        const nlohmann::json scenario = DemoWithoutRelease(m_kit.sim);
        QVERIFY(scenario.is_object());
        // The site's dates and the order deadlines come from the real time: so does the clock.
        m_kit.clock.Set(QDateTime::currentDateTime());
        QVERIFY(m_kit.Open(scenario, false));
        // Taken before any step can place an order, so that NewOrders can later tell the road's
        // order from those the demo came with.
        for (const auto& order : m_kit.sim.Orders())
            m_history.insert(order["sequence_no"].get<std::string>());
        QVERIFY(!m_history.empty());
        m_kit.window.reset(); // the program's own window is made below
        // Boxes are recorded and answered here instead of waiting for a person. Steps then compare
        // Texts() with the full list they expect, so a surplus box fails them as well.
        MessageBox::SetResponder([this](const MessageBoxRequest& request) {
            m_boxes.push_back(request);
            // The traveller means it when cancelling.
            return request.text.startsWith(QStringLiteral("确定取消订单")) ? QMessageBox::Yes
                                                                           : QMessageBox::Ok;
        });
        // With one query per pass, a pause of 100 ms after an empty pass allows at most 1000 / 100
        // = 10 queries a second, which is the budget set below. A shorter pause would leave the
        // budget to set the pace.
        const ProgramPauses pauses{.login = {.afterShow = std::chrono::milliseconds(100),
                                             .afterRefresh = std::chrono::milliseconds(100)},
                                   .grab = {.afterFailedQuery = std::chrono::milliseconds(200),
                                            .afterEmptyPass = std::chrono::milliseconds(100)}};
        // The road's pace is twice the program's: a budget to match keeps it from being stretched.
        m_kit.settings.maxQueriesPerSecond = 10;
        // Built on the kit's clock and client, which lets the steps move the time and count the
        // requests the window causes.
        m_program =
            std::make_unique<ProgramWindow>(m_kit.clock, *m_kit.client, m_kit.settings, pauses);
        m_program->window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_program->window()));
        m_pictures = qEnvironmentVariable("TA_ROAD_PICTURES");
        if (!m_pictures.isEmpty())
            QVERIFY(QDir().mkpath(m_pictures));
    }

    void init() {
        // The flag is not cleared once set, and a skipped step does not count as failed, so
        // everything after the first failure is reported as skipped.
        if (m_broken)
            QSKIP("an earlier step of the road failed");
        // CHECK_REQUESTS counts from here, so each step answers only for requests that arrive
        // after it began.
        m_kit.sim.ClearLog();
    }

    void cleanup() {
        // cleanup runs after each step while its result is still known, which makes it the place
        // to notice a failure wherever the step returned.
        if (QTest::currentTestFailed())
            m_broken = true;
    }

    void cleanupTestCase() {
        // The window goes first because it was built on the kit's clock and client, which Close
        // may take away.
        m_program.reset();
        m_kit.Close();
    }

    void phoneCodeIsSentToTheNumber() {
        Find<QLineEdit>("编辑框6")->setFocus();
        QTest::keyClicks(Find<QLineEdit>("编辑框6"), QString::fromLatin1(kMobile));
        QPushButton* send = Find<QPushButton>("超级按钮10");
        QCOMPARE(send->text(), QStringLiteral("获取验证码"));
        QTest::mouseClick(send, Qt::LeftButton);
        // Checked without waiting: the click itself must lock the button and the number box, so
        // the number cannot change while the code is on its way.
        QVERIFY(!send->isEnabled());
        QVERIFY(!Find<QLineEdit>("编辑框6")->isEnabled());
        // The countdown runs on the window's own timer.
        QTRY_VERIFY_WITH_TIMEOUT(send->text().startsWith(QStringLiteral("请在")), kWait);
        QVERIFY(send->text().endsWith(QStringLiteral("秒后再试")));

        QTRY_COMPARE_WITH_TIMEOUT(m_kit.sim.SmsInbox().size(), std::size_t{1}, kWait);
        const nlohmann::json sms = m_kit.sim.SmsInbox()[0];
        QCOMPARE(sms["mobile"].get<std::string>(), std::string(kMobile));
        const QString text = Q(sms["content"].get<std::string>());
        m_code = CodeOf(text);
        // Digits 1 to 9 only: a zero anywhere in the code fails the step. The pattern also catches
        // the empty or short result CodeOf gives for an unfamiliar message.
        QVERIFY2(QRegularExpression(QStringLiteral("^[1-9]{6}$")).match(m_code).hasMatch(),
                 qPrintable(text));
        // Building the message again from the extracted code checks the whole text, not just the
        // part around the digits.
        QCOMPARE(text, Q(VerificationMessage(m_code.toStdString())));
        // The window knows the gateway took it: 登录12306 checks the typed code from now on.
        QTRY_VERIFY_WITH_TIMEOUT(m_program->window().CodeSent(), kWait);
        QVERIFY(m_boxes.isEmpty());
        CHECK_REQUESTS({{"/sms", 1}});
    }

    void agreementIsShownWhenTicked() {
        QCheckBox* agreement = Find<QCheckBox>("选择框1");
        QVERIFY(!agreement->isChecked());
        QTest::mouseClick(agreement, Qt::LeftButton);
        QVERIFY(agreement->isChecked());
        QCOMPARE(Texts(), QStringList{MainWindow::AgreementText()});
        // Emptied because later steps expect either no box at all or exactly their own.
        m_boxes.clear();
        CHECK_REQUESTS({});
    }

    void typedCodeMustMatchTheMessage() {
        QTest::keyClicks(Find<QLineEdit>("编辑框1"), QStringLiteral("demo"));
        QTest::keyClicks(Find<QLineEdit>("编辑框2"), QStringLiteral("demo1234"));
        // Five of the six digits: the login goes nowhere.
        QLineEdit* typed = Find<QLineEdit>("编辑框7");
        // For a code 123456 this types 12345, and the mid(5) below adds the 6 to what already
        // stands in the box.
        QTest::keyClicks(typed, m_code.left(5));
        QTest::mouseClick(Find<QPushButton>("超级按钮1"), Qt::LeftButton);
        QCOMPARE(Texts(), QStringList{QStringLiteral("你的验证码错误")});
        QCOMPARE(m_boxes[0].title, QStringLiteral("错误"));
        // A wrong code must stop the login before the captcha appears; the empty request list at
        // the end shows that the site was not asked either.
        QVERIFY(Find<QFrame>("外形框1")->isHidden());
        m_boxes.clear();

        QTest::keyClicks(typed, m_code.mid(5));
        QCOMPARE(typed->text(), m_code);
        CHECK_REQUESTS({});
    }

    void loginShowsTheCaptcha() {
        QTest::mouseClick(Find<QPushButton>("超级按钮1"), Qt::LeftButton);
        // The site is asked which login it takes: the practice site of 2018 has no switches.
        QTRY_VERIFY_WITH_TIMEOUT(!Find<QFrame>("外形框1")->isHidden(), kWait);
        QVERIFY(Find<QFrame>("外形框2")->isHidden());
        // The frame may show before its picture has arrived, so the picture and the button are
        // each waited for.
        QTRY_VERIFY_WITH_TIMEOUT(!Find<PictureBox>("图片框1")->picture().isNull(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(Find<QPushButton>("超级按钮3")->isEnabled(), kWait);
        QVERIFY(m_boxes.isEmpty());

        // The cells of the tiles the picture asks for.
        const auto answer =
            nlohmann::json::parse(m_kit.sim.Control("GET", "/sim/captcha/answer"), nullptr, false);
        QVERIFY(answer.contains("tiles"));
        // A set, so that a tile named twice is clicked once, and so that the loop over all the
        // cells can ask whether a tile belongs to the answer.
        std::set<int> tiles;
        for (const auto& tile : answer["tiles"])
            tiles.insert(tile.get<int>());
        QVERIFY(!tiles.empty());
        for (int tile : tiles)
            QTest::mouseClick(Cell(tile), Qt::LeftButton);
        // All eight cells are looked at: a click that marked a neighbouring cell fails here just
        // as a missing mark does.
        for (int tile = 1; tile <= 8; ++tile)
            QCOMPARE(Cell(tile)->text(), tiles.contains(tile) ? QStringLiteral("√") : QString());
        Picture(&m_program->window(), "road-captcha.png");
        // A single picture request also shows that marking the cells did not fetch a new captcha.
        CHECK_REQUESTS({{"/otn/login/conf", 1},
                        {"/otn/login/init", 1},
                        {"/otn/passcodeNew/getPassCodeNew", 1}});
    }

    void confirmedLoginLoadsThePassengers() {
        QTest::mouseClick(Find<QPushButton>("超级按钮3"), Qt::LeftButton);
        QTreeWidget* passengers = Find<QTreeWidget>("超级列表框1");
        // The filled list is the last visible result of the login chain, so once it is there the
        // checks below need no waiting.
        QTRY_COMPARE_WITH_TIMEOUT(passengers->topLevelItemCount(), 3, kWait);
        QCOMPARE(Column(passengers, 1), (QStringList{"张三", "李四", "王小五"}));
        QVERIFY(Find<QFrame>("外形框1")->isHidden());
        QVERIFY(!Find<QLineEdit>("编辑框1")->isEnabled());
        QVERIFY(!Find<QLineEdit>("编辑框2")->isEnabled());
        QVERIFY(!Find<QPushButton>("超级按钮1")->isEnabled());
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(m_program->login().LoggedIn());
        // The passenger list needs an order page's token first.
        CHECK_REQUESTS({{"/otn/passcodeNew/checkRandCodeAnsyn", 1},
                        {"/otn/login/loginAysnSuggest", 1},
                        {"/otn/login/userLogin", 1},
                        {"/otn/confirmPassenger/initDc", 1},
                        {"/otn/confirmPassenger/getPassengerDTOs", 1}});
    }

    void stationsPickedByPinyin() {
        QVERIFY(PickStation(Find<QLineEdit>("编辑框3"), Find<QComboBox>("组合框1"),
                            QStringLiteral("bjn"), QStringLiteral("北京南|VNP")));
        QVERIFY(PickStation(Find<QLineEdit>("编辑框4"), Find<QComboBox>("组合框2"),
                            QStringLiteral("shq"), QStringLiteral("上海虹桥|AOH")));
        // Narrowing the list and choosing from it must work without asking the site.
        CHECK_REQUESTS({});
    }

    void queryTomorrowListsTheTrains() {
        Find<QDateEdit>("日期框1")->setDate(Day(1));
        QPushButton* query = Find<QPushButton>("超级按钮4");
        QTest::mouseClick(query, Qt::LeftButton);
        // The enabled button stands for a finished query. This relies on the click having disabled
        // it before returning; otherwise the wait would end at once with the grid not yet filled.
        QTRY_VERIFY_WITH_TIMEOUT(query->isEnabled(), kWait);
        QTableWidget* grid = Find<QTableWidget>("高级表格1");
        QStringList trains;
        for (int row = 0; row < grid->rowCount(); ++row)
            trains << grid->item(row, 0)->text();
        QCOMPARE(trains, (QStringList{"G1", "G101", "G13", "D709"}));
        const int g101 = trains.indexOf(QStringLiteral("G101"));
        // The state DemoWithoutRelease arranges. Were seats on sale already, the grab would
        // succeed at once and grabRunsUntilSeatsShow would have no empty passes to watch.
        QCOMPARE(grid->item(g101, 6)->text(), QStringLiteral("无")); // 二等座
        QCOMPARE(Find<QGroupBox>("分组框2")->title(),
                 ResultCaption(Q(test::Today(1)), QStringLiteral("北京南|VNP"),
                               QStringLiteral("上海虹桥|AOH"), 4));
        QVERIFY(m_boxes.isEmpty());
        Picture(&m_program->window(), "road-query.png");
        CHECK_REQUESTS({{"/otn/leftTicket/query", 1}});
    }

    void confirmWindowAddsTheTask() {
        QTableWidget* grid = Find<QTableWidget>("高级表格1");
        QTableWidgetItem* g101 = grid->findItems(QStringLiteral("G101"), Qt::MatchExactly).value(0);
        QVERIFY(g101 != nullptr);
        // Item rectangles are in viewport coordinates, so both clicks go to the viewport and not
        // to the table.
        const QPoint at = grid->visualItemRect(g101).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        auto* dialog = m_program->window().findChild<ConfirmWindow*>();
        QVERIFY(dialog != nullptr);
        QTRY_VERIFY(dialog->isVisible());
        // Looked up from the dialog, because its control names also occur in the main window: 编辑框1
        // is the account box there.
        QCOMPARE(FindIn<QLineEdit>(dialog, "编辑框1")->text(), QStringLiteral("G101"));
        QCOMPARE(FindIn<QLineEdit>(dialog, "编辑框2")->text(), Q(test::Today(1)));

        QComboBox* passenger = FindIn<QComboBox>(dialog, "组合框1");
        // If the passenger were missing, findText would give -1 and clear the choice, and the
        // document number expected below would not appear.
        passenger->setCurrentIndex(passenger->findText(QStringLiteral("张三(成人[1])")));
        QCOMPARE(FindIn<QLineEdit>(dialog, "编辑框6")->text(),
                 QStringLiteral("110101199001011237"));
        QComboBox* ticket = FindIn<QComboBox>(dialog, "组合框2");
        ticket->setCurrentIndex(ticket->findText(QStringLiteral("成人票(1)")));
        QVERIFY(ticket->currentIndex() >= 0);
        QTest::mouseClick(FindIn<QCheckBox>(dialog, "选择框3"), Qt::LeftButton); // 二等座
        QCOMPARE(FindIn<QLabel>(dialog, "透明标签13")->text(), QStringLiteral("二等座"));
        Picture(dialog, "road-confirm.png");

        QTest::mouseClick(FindIn<QPushButton>(dialog, "超级按钮2"), Qt::LeftButton); // 确认
        // The dialog has to be destroyed, not just hidden: findChild would still find a hidden
        // one.
        QTRY_VERIFY(m_program->window().findChild<ConfirmWindow*>() == nullptr);
        QCOMPARE(Find<QTabWidget>("高级选择夹1")->currentIndex(), 1);
        QTreeWidget* tasks = Find<QTreeWidget>("超级列表框2");
        QCOMPARE(tasks->topLevelItemCount(), 1);
        // A new task waits for 开始抢票.
        QTRY_COMPARE(tasks->topLevelItem(0)->text(8), QString::fromUtf8(kTaskWaiting));
        // Columns 0 to 8 hold train, from, to, date, passenger, ticket, document, seat and state.
        // The later steps follow the task through column 8.
        QStringList row;
        for (int column = 0; column < 9; ++column)
            row << tasks->topLevelItem(0)->text(column);
        QCOMPARE(row,
                 (QStringList{"G101", "北京南|VNP", "上海虹桥|AOH", Q(test::Today(1)),
                              "张三(成人[1])", "成人票(1)", "中国居民身份证[1](110101199001011237)",
                              "二等座", QString::fromUtf8(kTaskWaiting)}));
        QVERIFY(m_boxes.isEmpty());
        CHECK_REQUESTS({});
    }

    void grabRunsUntilSeatsShow() {
        QCheckBox* sms = Find<QCheckBox>("选择框2");
        QTest::mouseClick(sms, Qt::LeftButton);
        QVERIFY(sms->isChecked());
        QPlainTextEdit* log = Find<QPlainTextEdit>("编辑框5");
        m_logBefore = log->toPlainText();

        QPushButton* start = Find<QPushButton>("超级按钮5");
        QTest::mouseClick(start, Qt::LeftButton);
        QTreeWidgetItem* task = Find<QTreeWidget>("超级列表框2")->topLevelItem(0);
        QTRY_COMPARE_WITH_TIMEOUT(task->text(8), QString::fromUtf8(kTaskRunning), kWait);
        QVERIFY(!start->isEnabled());
        // The worker queries and finds no seat, again and again.
        QVERIFY(m_kit.sim.WaitForRequests("/otn/leftTicket/query", 2, kWait));
        QTRY_VERIFY_WITH_TIMEOUT(Attempts() >= 2, kWait);
        QCOMPARE(log->toPlainText(), m_logBefore + Unix(Q(GrabStartedLine(1))));
        QVERIFY(NewOrders().empty());
        Picture(&m_program->window(), "road-grab.png");
        // Beside the queries: a HEAD of the query page for each connection warmed at Start, and
        // the login watched while the grab runs.
        CHECK_REQUESTS({},
                       {"/otn/leftTicket/query", "/otn/leftTicket/init", "/otn/login/checkUser"});
    }

    void releasedSeatsAreOrderedAndTexted() {
        QVERIFY(m_kit.sim.Release(
            {{"train", "G101"}, {"date", test::Today(1)}, {"seats", {{"O", 5}}}}));
        GrabRequest done;
        done.trainDate = test::Today(1);
        done.trainCode = "G101";
        done.passengerName = "张三";
        const QString success = Unix(Q(GrabSuccessLine(done)));
        QPlainTextEdit* log = Find<QPlainTextEdit>("编辑框5");
        QTRY_VERIFY_WITH_TIMEOUT(log->toPlainText().endsWith(success), kWait);
        // The site-clock line comes when timing allows, so it is left out of the comparison.
        QCOMPARE(guitest::LogWithoutClockLine(log->toPlainText()),
                 guitest::LogWithoutClockLine(m_logBefore) + Unix(Q(GrabStartedLine(1))) + success);
        QTreeWidgetItem* task = Find<QTreeWidget>("超级列表框2")->topLevelItem(0);
        QTRY_VERIFY_WITH_TIMEOUT(
            task->text(8).startsWith(QString::fromUtf8(kTaskSucceeded) + QStringLiteral("：E")),
            kWait);

        QTRY_COMPARE_WITH_TIMEOUT(m_kit.sim.SmsInbox().size(), std::size_t{2}, kWait);
        const nlohmann::json sms = m_kit.sim.SmsInbox()[1];
        QCOMPARE(sms["mobile"].get<std::string>(), std::string(kMobile));
        QCOMPARE(sms["content"].get<std::string>(),
                 GrabSuccessMessage("张三", test::Today(1), "G101"));

        const nlohmann::json orders = NewOrders();
        QCOMPARE(orders.size(), std::size_t{1});
        QCOMPARE(orders[0]["train"].get<std::string>(), std::string("G101"));
        QCOMPARE(orders[0]["passenger"].get<std::string>(), std::string("张三"));
        QCOMPARE(orders[0]["seat"].get<std::string>(), std::string("O"));
        QCOMPARE(orders[0]["status"].get<std::string>(), std::string("unpaid"));
        m_order = orders[0];
        QVERIFY(m_boxes.isEmpty());
        // One order: the order pipeline once, the site's queue polled until the order id came.
        // The login checks are the watch's, on its own beat (the order goes by a recent one).
        CHECK_REQUESTS({{"/otn/leftTicket/submitOrderRequest", 1},
                        {"/otn/confirmPassenger/initDc", 1},
                        {"/otn/confirmPassenger/checkOrderInfo", 1},
                        {"/otn/confirmPassenger/getQueueCount", 1},
                        {"/otn/confirmPassenger/confirmSingleForQueue", 1},
                        {"/otn/confirmPassenger/resultOrderForDcQueue", 1},
                        {"/sms", 1}},
                       {"/otn/leftTicket/query", "/otn/confirmPassenger/queryOrderWaitTime",
                        "/otn/login/checkUser"});
    }

    void unfinishedOrderCountsDown() {
        // The countdown is read from the clock the window asks: set it to the real time now.
        m_kit.clock.Set(QDateTime::currentDateTime());
        // Opening the page is enough to load the order: no button is pressed, and one request is
        // expected.
        ClickTab(Find<QTabWidget>("高级选择夹1"), MainWindow::kUnfinishedOrderPage);
        QTreeWidget* table = Find<QTreeWidget>("超级列表框3");
        QTRY_COMPARE_WITH_TIMEOUT(table->topLevelItemCount(), 1, kWait);
        const QTreeWidgetItem* row = table->topLevelItem(0);
        m_sequenceNo = row->text(0);
        QCOMPARE(m_sequenceNo, Q(m_order["sequence_no"].get<std::string>()));
        QCOMPARE(row->text(2), QStringLiteral("G101"));
        QCOMPARE(row->text(3), QStringLiteral("北京南06:43"));
        QCOMPARE(row->text(4), QStringLiteral("上海虹桥12:40"));
        QCOMPARE(row->text(5), QStringLiteral("张三"));
        QVERIFY(row->text(6).startsWith(QStringLiteral("成人票(")));

        // The expected caption is worked out from the simulator's own deadline and the kit's
        // clock, the same clock the window was given, so the label can be compared exactly.
        const QDateTime deadline = ReadSiteDateTime(m_order["lose_time"].get<std::string>());
        QVERIFY(deadline.isValid());
        QLabel* left = Find<QLabel>("标签1");
        QCOMPARE(left->text(), CountdownCaption(SecondsLeft(deadline, m_kit.clock.Now())));
        QVERIFY(left->text().endsWith(QStringLiteral("秒")));
        Picture(&m_program->window(), "road-unfinished.png");

        // The window's timer keeps counting: a minute later the label says a minute less.
        QVERIFY(m_program->window().timers().时钟8->isActive());
        // A step of 61 seconds changes both minutes and seconds: 1790 s left (29 min 50 s) become
        // 1729 s (28 min 49 s). The label follows only when the timer next fires, hence the wait.
        m_kit.clock.Set(m_kit.clock.Now().addSecs(61));
        QTRY_COMPARE_WITH_TIMEOUT(
            left->text(), CountdownCaption(SecondsLeft(deadline, m_kit.clock.Now())), kWait);
        QVERIFY(m_boxes.isEmpty());
        CHECK_REQUESTS({{"/otn/queryOrder/queryMyOrderNoComplete", 1}});
    }

    void cancelledOrderLeavesTheList() {
        QTreeWidget* table = Find<QTreeWidget>("超级列表框3");
        // The row is selected first, as that tells 取消订单 which order is meant.
        ClickItem(table, 0);
        QVERIFY(table->topLevelItem(0)->isSelected());
        QTest::mouseClick(Find<QPushButton>("超级按钮7"), Qt::LeftButton); // 取消订单
        // The question must come before the result. The responder answers Yes to texts that start
        // with 确定取消订单, and without that answer the second box would not follow.
        QTRY_COMPARE_WITH_TIMEOUT(
            Texts(),
            (QStringList{QStringLiteral("确定取消订单%1吗？").arg(m_sequenceNo),
                         QStringLiteral("订单：%1 取消成功").arg(m_sequenceNo)}),
            kWait);
        // Not waited for: the row, the countdown text and the timer must all be gone by the time
        // the success box shows up in the list.
        QCOMPARE(table->topLevelItemCount(), 0);
        QCOMPARE(Find<QLabel>("标签1")->text(), QString());
        QVERIFY(!m_program->window().timers().时钟8->isActive());
        const nlohmann::json orders = NewOrders();
        // Cancelling changes the status and keeps the order in the simulator, which is why the
        // history step can still find it.
        QCOMPARE(orders.size(), std::size_t{1});
        QCOMPARE(orders[0]["status"].get<std::string>(), std::string("cancelled"));
        m_boxes.clear();
        // The row disappears without the list of unfinished orders being fetched again.
        CHECK_REQUESTS({{"/otn/queryOrder/cancelNoCompleteMyOrder", 1}});
    }

    void historyListsTheCancelledOrder() {
        // Unlike the unfinished page, this one loads nothing when opened; the single request
        // expected below belongs to the button.
        ClickTab(Find<QTabWidget>("高级选择夹1"), 3);
        // The range starts and ends today, the day of the order.
        QCOMPARE(Find<QDateEdit>("日期框3")->date(), Day(0));
        QCOMPARE(Find<QDateEdit>("日期框4")->date(), Day(0));
        QPushButton* query = Find<QPushButton>("超级按钮9");
        QTest::mouseClick(query, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(query->isEnabled(), kWait);
        QTreeWidget* history = Find<QTreeWidget>("超级列表框4");
        // One row although the demo account has past orders: the range of a single day must keep
        // those out.
        QCOMPARE(history->topLevelItemCount(), 1);
        QCOMPARE(history->topLevelItem(0)->text(0), m_sequenceNo);
        QCOMPARE(history->topLevelItem(0)->text(2), QStringLiteral("G101"));
        QCOMPARE(history->topLevelItem(0)->text(5), QStringLiteral("张三"));
        QVERIFY(m_boxes.isEmpty());
        CHECK_REQUESTS({{"/otn/queryOrder/queryMyOrder", 1}});
    }

private:
    template <typename T> T* FindIn(QWidget* window, const char* name) {
        auto* found = window->findChild<T*>(QString::fromUtf8(name));
        // A missing name or a wrong type ends the whole run instead of failing one step, so
        // callers can use the result without a null check.
        if (found == nullptr)
            qFatal("no control %s", name);
        return found;
    }
    template <typename T> T* Find(const char* name) {
        return FindIn<T>(&m_program->window(), name);
    }

    // Captcha cell of tile 1 … 8.
    QLabel* Cell(int tile) {
        // Tile 1 is 透明标签7 and tile 8 is 透明标签14. The temporary byte array lives until Find has
        // returned, so the pointer into it stays valid for the lookup.
        return Find<QLabel>(QStringLiteral("透明标签%1").arg(tile + 6).toUtf8().constData());
    }

    // The requests the simulator saw since the step began: each of `exact` as often as it says
    // and none else, apart from `repeated` (any number). Empty when so, else what differs.
    QString UnexpectedRequests(const std::map<std::string, int>& exact,
                               const std::set<std::string>& repeated = {}) {
        std::map<std::string, int> seen;
        for (const auto& request : m_kit.sim.RequestLog())
            ++seen[request["path"].get<std::string>()];
        QStringList wrong;
        for (const auto& [path, count] : seen) {
            const auto want = exact.find(path);
            // A path named in `exact` must match its count; any other must be listed in
            // `repeated`. With {"/sms", 1} expected and two seen, the result is "/sms sent 2
            // times".
            if (want == exact.end() ? !repeated.contains(path) : want->second != count)
                wrong << QStringLiteral("%1 sent %2 times").arg(Q(path)).arg(count);
        }
        // The loop above visits only paths that were seen, so those never requested need this
        // second pass. A path in `repeated` may be absent without complaint.
        for (const auto& [path, count] : exact)
            if (!seen.contains(path))
                wrong << QStringLiteral("%1 not sent").arg(Q(path));
        return wrong.join(QStringLiteral("; "));
    }

    // The simulator's orders apart from the demo account's history.
    nlohmann::json NewOrders() {
        nlohmann::json placed = nlohmann::json::array();
        // Orders are filtered by sequence number alone, so a cancelled order of the road is still
        // included.
        for (const auto& order : m_kit.sim.Orders())
            if (!m_history.contains(order["sequence_no"].get<std::string>()))
                placed.push_back(order);
        return placed;
    }

    int Attempts() {
        // "尝试次数：12" gives 12. Text that is not a number after the prefix is removed gives 0, which
        // the waiting step takes as no attempts yet.
        return Find<QLabel>("透明标签20")->text().remove(QStringLiteral("尝试次数：")).toInt();
    }

    void Picture(QWidget* window, const char* name) {
        if (m_pictures.isEmpty())
            return;
        // Lets pending layout and paint events run, so the picture shows the state the step has
        // just checked.
        QCoreApplication::processEvents();
        const QString path = QDir(m_pictures).filePath(QString::fromUtf8(name));
        // A failure here returns from Picture only. The step carries on but counts as failed, and
        // cleanup then marks the road as broken.
        QVERIFY2(window->grab().save(path), qPrintable(path));
    }

    QStringList Texts() const {
        QStringList texts;
        for (const auto& box : m_boxes)
            texts << box.text;
        return texts;
    }

    // Declared before m_program: members are destroyed in reverse order, so the window goes before
    // the clock and client it was built on, even if cleanupTestCase did not run.
    guitest::SiteWindowKit m_kit;
    std::unique_ptr<ProgramWindow> m_program;
    // Filled by the responder from initTestCase, in the order the boxes appeared.
    QList<MessageBoxRequest> m_boxes;
    QString m_pictures;
    bool m_broken = false;
    // Read from the text message in the first step and typed in two parts by
    // typedCodeMustMatchTheMessage.
    QString m_code;
    QString m_logBefore;
    nlohmann::json m_order;
    std::set<std::string> m_history; // sequence numbers of the demo's past orders
    // Read from the unfinished order's row, then expected in the cancel texts and in the history.
    QString m_sequenceNo;
};

QTEST_MAIN(RoadTest)
#include "tst_road.moc"
