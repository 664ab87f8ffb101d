// The confirm window opened from a grid row: its fields, the seat order text, the checks of 确认,
// the task row, 返回; and the whole road from a query to an order placed by 开始抢票.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

#include "QueryTestSupport.h"
#include "app/grab/GrabController.h"
#include "app/query/ConfirmWindow.h"
#include "app/query/QueryController.h"
#include "app/query/ResultGrid.h"
#include "app/tasks/TaskItems.h"
#include "booking/SeatWishes.h"
#include "grab/GrabTexts.h"
#include "grab/TaskRow.h"
#include "ui_ConfirmWindow.h"

using namespace querytest;

namespace {

// 张三 and the edge cases of the passenger choice: a shared name, a name and a document kind
// holding "(".
nlohmann::json Scenario() {
    nlohmann::json scenario = ta::test::MinimalScenario();
    auto& passengers = scenario["accounts"][0]["passengers"];
    passengers.push_back({{"passenger_name", "李四"},
                          {"sex_code", "F"},
                          {"passenger_id_no", "110101200203034561"},
                          {"passenger_type", "3"}});
    passengers.push_back({{"passenger_name", "李四"},
                          {"sex_code", "M"},
                          {"passenger_id_type_code", "C"},
                          {"passenger_id_no", "H12345678"},
                          {"passenger_type", "1"}});
    passengers.push_back({{"passenger_name", "Anna(Li)"},
                          {"sex_code", "F"},
                          {"passenger_id_type_code", "B"},
                          {"passenger_id_type_name", "护照(外国人)"},
                          {"passenger_id_no", "E99887766"},
                          {"passenger_type", "1"}});
    // G101 shows no seats until the test releases some; G7 never does.
    scenario["trains"].push_back({{"code", "G101"},
                                  {"from", "VNP"},
                                  {"to", "AOH"},
                                  {"depart", "06:43"},
                                  {"arrive", "12:40"},
                                  {"seats", {{"9", 0}, {"M", 0}, {"O", 0}}}});
    scenario["trains"].push_back(
        {{"code", "G7"}, {"from", "VNP"}, {"to", "AOH"}, {"seats", {{"M", 0}, {"O", 0}}}});
    // Not on sale before the day's last minute: the row names its opening ("23点59分起售").
    scenario["trains"].push_back({{"code", "G9"},
                                  {"from", "VNP"},
                                  {"to", "AOH"},
                                  {"opens", "23:59"},
                                  {"seats", {{"O", 5}}}});
    // A sleeper train: berths, no seat letters.
    scenario["trains"].push_back({{"code", "Z281"},
                                  {"from", "VNP"},
                                  {"to", "AOH"},
                                  {"seats", {{"4", 2}, {"3", 0}, {"1", 5}}}});
    // Sleepers without a column of their own (under 其他): 高级动卧 and 动卧, 高级软卧.
    scenario["trains"].push_back({{"code", "D709"},
                                  {"from", "VNP"},
                                  {"to", "AOH"},
                                  {"seats", {{"A", 3}, {"5", "有"}, {"O", "无"}, {"W", "无"}}}});
    scenario["trains"].push_back(
        {{"code", "Z9"}, {"from", "VNP"}, {"to", "AOH"}, {"seats", {{"6", 2}, {"1", 5}}}});
    // Not bookable at all: "×".
    scenario["trains"].push_back({{"code", "K4"},
                                  {"from", "VNP"},
                                  {"to", "AOH"},
                                  {"canBuy", false},
                                  {"seats", {{"3", "无"}, {"1", "无"}}}});
    return scenario;
}

// A QPlainTextEdit gives its text back with bare \n, so expected log lines go through here before
// they are compared with it. The argument is a copy, so the caller's string stays as it was.
QString Unix(QString line) {
    return line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

class ConfirmWindowTest : public QObject {
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip the test functions, so a simulator that did not start
    // gives one error instead of one for each test.
    void initTestCase() { QVERIFY(m_kit.sim.Ok()); }

    // Runs before each test and each data row. The steps build on one another: passengers are
    // loaded before a confirm window can list them, the query controller exists before the query
    // button is pressed, and the window is exposed before the grid gets real mouse clicks at item
    // positions.
    void init() {
        QVERIFY(m_kit.Open(Scenario(), true));
        QVERIFY(PlayLoggedIn(m_kit));
        m_query = std::make_unique<ta::QueryController>(*m_kit.window, *m_kit.client);
        m_kit.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_kit.window.get()));
        // RunQuery returns once the button is enabled again, so the grid already holds the trains
        // when a test calls OpenFor.
        QVERIFY(
            RunQuery(m_kit, QStringLiteral("北京南|VNP"), QStringLiteral("上海虹桥|AOH"), m_day));
    }

    // The controllers were built on the kit's window and client, so they go before Close takes
    // those away. Qt Test calls this after a failed test too, which is why the grab controller is
    // a member that is reset here and not left to the end of a test.
    void cleanup() {
        m_grab.reset();
        m_query.reset();
        m_kit.Close();
    }

    void openedFromTheChosenRow() {
        ta::ConfirmWindow* dialog = OpenFor(QStringLiteral("G101"));
        QVERIFY(dialog != nullptr);
        const Ui::ConfirmWindowForm* ui = dialog->ui();
        QCOMPARE(ui->编辑框1->text(), QStringLiteral("G101"));
        QCOMPARE(ui->编辑框2->text(), Q(m_day));
        QCOMPARE(ui->编辑框3->text(), QStringLiteral("北京南|VNP"));
        QCOMPARE(ui->编辑框4->text(), QStringLiteral("上海虹桥|AOH"));
        // The two 李四 entries differ in the list only by the type in brackets, so the whole caption
        // is compared, in the account's order.
        QStringList passengers;
        for (int i = 0; i < ui->组合框1->count(); ++i)
            passengers << ui->组合框1->itemText(i);
        QCOMPARE(passengers, (QStringList{"张三(成人[1])", "李四(学生[3])", "李四(成人[1])",
                                          "Anna(Li)(成人[1])"}));
        // Index -1 means nothing is preselected. The refusals of 确认 depend on this: a combo box
        // that started at 0 would pass its check without a choice by the user.
        for (const QComboBox* box : {ui->组合框1, ui->组合框2, ui->组合框3, ui->组合框4})
            QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(ui->组合框2->count(), 4);
        QVERIFY(ui->透明标签13->text().isEmpty());
        // This covers the twelve seat boxes and also 选择框13, which switches the start time on.
        for (const QCheckBox* box : dialog->findChildren<QCheckBox*>())
            QVERIFY(!box->isChecked());
    }

    void seatOrderFollowsTheClicks_data() {
        QTest::addColumn<QList<int>>("clicks"); // box numbers 1..12, each click toggles
        QTest::addColumn<QString>("order");
        // Traced: 3 ticks 二等座, 2 adds 一等座 behind it, 3 takes 二等座 out again and 8 appends 无座, which
        // leaves "一等座 > 无座".
        QTest::newRow("二等 一等, 二等 off, 无座")
            << QList<int>{3, 2, 3, 8} << QStringLiteral("一等座 > 无座");
        QTest::newRow("一等 二等, 一等 off") << QList<int>{2, 3, 2} << QStringLiteral("二等座");
        // 硬卧 is ticked first, then 硬座; the third click removes 硬卧 and the fourth puts it back at
        // the end, not in its old place.
        QTest::newRow("re-ticking moves a seat last")
            << QList<int>{5, 7, 5, 5} << QStringLiteral("硬座 > 硬卧");
        // This row also fixes which box number stands for which seat, and the other tests build on
        // it: 2 is 一等座 and 3 is 二等座.
        QTest::newRow("all twelve in caption order")
            << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}
            << QStringLiteral(
                   "商务座 > 一等座 > 二等座 > 软卧 > 硬卧 > 软座 > 硬座 > 无座 > 特等座 > "
                   "高级软卧 > 动卧 > 高级动卧");
        // Whole names: taking 动卧 off leaves 高级动卧, taking 软卧 off leaves 高级软卧.
        QTest::newRow("高级动卧 动卧, 动卧 off")
            << QList<int>{12, 11, 11} << QStringLiteral("高级动卧");
        // 软卧 is also the tail of 高级软卧, so removing it by plain text search would damage the longer
        // name that has to stay.
        QTest::newRow("高级软卧 软卧, 软卧 off")
            << QList<int>{10, 4, 4} << QStringLiteral("高级软卧");
        QTest::newRow("ticked and unticked again") << QList<int>{6, 6} << QString();
    }
    void seatOrderFollowsTheClicks() {
        QFETCH(QList<int>, clicks);
        QFETCH(QString, order);
        ta::ConfirmWindow* dialog = OpenFor(QStringLiteral("G1"));
        QVERIFY(dialog != nullptr);
        for (int number : clicks)
            SeatBox(dialog, number)->click();
        QCOMPARE(dialog->ui()->透明标签13->text(), order);
    }

    // Berth and seat letter, chosen with the keyboard as a person does: what the train does
    // not offer is taken back with a word.
    void berthAndSeatLetterMustFitTheTrain_data() {
        QTest::addColumn<QString>("train");
        QTest::addColumn<bool>("berth");
        QTest::addColumn<bool>("letter");
        QTest::newRow("G train: seat letters only") << QStringLiteral("G1") << false << true;
        QTest::newRow("sleeper train: berths only") << QStringLiteral("Z281") << true << false;
        QTest::newRow("动卧 and 高级动卧 under 其他") << QStringLiteral("D709") << true << true;
        QTest::newRow("高级软卧 under 其他") << QStringLiteral("Z9") << true << false;
    }
    void berthAndSeatLetterMustFitTheTrain() {
        QFETCH(QString, train);
        QFETCH(bool, berth);
        QFETCH(bool, letter);
        ta::ConfirmWindow* dialog = OpenFor(train);
        QVERIFY(dialog != nullptr);
        const Ui::ConfirmWindowForm* ui = dialog->ui();
        QStringList expected;
        for (QComboBox* box : {ui->组合框3, ui->组合框4}) {
            const bool fits = box == ui->组合框3 ? berth : letter;
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Down);
            QCOMPARE(box->currentIndex(), fits ? 0 : -1);
            if (!fits)
                expected << (box == ui->组合框3
                                 ? QStringLiteral("%1次列车没有卧铺，不能选择铺位！").arg(train)
                                 : QStringLiteral("%1次列车不能选座，选座仅限高铁、动车的一、"
                                                  "二等座！")
                                       .arg(train));
            QCOMPARE(m_kit.boxes, expected);
        }
    }

    void passengerChoiceShowsThatPassengersDocument_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("documentType");
        QTest::addColumn<QString>("documentNumber");
        QTest::newRow("张三") << 0 << QStringLiteral("中国居民身份证[1]")
                              << QStringLiteral("110101199001011237");
        QTest::newRow("second of two 李四")
            << 2 << QStringLiteral("港澳居民来往内地通行证[C]") << QStringLiteral("H12345678");
        QTest::newRow("name holding a parenthesis")
            << 3 << QStringLiteral("护照(外国人)[B]") << QStringLiteral("E99887766");
    }
    void passengerChoiceShowsThatPassengersDocument() {
        QFETCH(int, index);
        QFETCH(QString, documentType);
        QFETCH(QString, documentNumber);
        ta::ConfirmWindow* dialog = OpenFor(QStringLiteral("G1"));
        QVERIFY(dialog != nullptr);
        const Ui::ConfirmWindowForm* ui = dialog->ui();
        ui->组合框1->setCurrentIndex(1); // another passenger first: the choice overwrites
        ui->组合框1->setCurrentIndex(index);
        QCOMPARE(ui->编辑框5->text(), documentType);
        QCOMPARE(ui->编辑框6->text(), documentNumber);
    }

    // The flags say what is filled in before 确认 is pressed. Rows with several gaps pin the order
    // of the checks: train code before passenger, passenger before ticket type. That ticket type
    // comes before seat is pinned by enterConfirmsInsteadOfGoingBack, where both are missing.
    void confirmRefusesInOrder_data() {
        QTest::addColumn<bool>("trainCode");
        QTest::addColumn<bool>("passenger");
        QTest::addColumn<bool>("ticketType");
        QTest::addColumn<bool>("seat");
        QTest::addColumn<QString>("message");
        const QString train = QStringLiteral("列车信息不完整,请重新确认！");
        const QString person = QStringLiteral("乘车人信息不完整,请重新确认！");
        QTest::newRow("train code empty") << false << true << true << true << train;
        QTest::newRow("nothing chosen: train first") << false << false << false << false << train;
        QTest::newRow("no passenger") << true << false << true << true << person;
        QTest::newRow("no passenger before no ticket type")
            << true << false << false << false << person;
        QTest::newRow("no ticket type")
            << true << true << false << true << QStringLiteral("请选择车票类型！");
        QTest::newRow("no seat") << true << true << true << false
                                 << QStringLiteral("请选择座位类型！");
    }
    void confirmRefusesInOrder() {
        QFETCH(bool, trainCode);
        QFETCH(bool, passenger);
        QFETCH(bool, ticketType);
        QFETCH(bool, seat);
        QFETCH(QString, message);
        ta::ConfirmWindow* dialog = OpenFor(QStringLiteral("G1"));
        QVERIFY(dialog != nullptr);
        const Ui::ConfirmWindowForm* ui = dialog->ui();
        // The train code came from the grid row, so it is the one field that has to be emptied to
        // be missing; the others start out unset.
        if (!trainCode)
            ui->编辑框1->clear();
        if (passenger)
            ui->组合框1->setCurrentIndex(0);
        if (ticketType)
            ui->组合框2->setCurrentIndex(0);
        if (seat)
            SeatBox(dialog, 3)->click();
        // Read before the press, since a refusal must leave the user's choices alone. It is "二等座"
        // when the seat flag is set and empty otherwise.
        const QString order = ui->透明标签13->text();

        ui->超级按钮2->click();
        QCOMPARE(m_kit.boxes, QStringList{message});
        QVERIFY(dialog->isVisible());
        QCOMPARE(m_kit.window->ui()->超级列表框2->topLevelItemCount(), 0);
        QCOMPARE(ui->透明标签13->text(), order);
        QCOMPARE(ui->组合框1->currentIndex(), passenger ? 0 : -1);
        QCOMPARE(m_kit.window->ui()->高级选择夹1->currentIndex(), 0);
    }

    void confirmAddsTheTaskRow() {
        Ui::MainWindowForm* main = m_kit.window->ui();
        ta::ConfirmWindow* dialog = OpenFor(QStringLiteral("G1"));
        QVERIFY(dialog != nullptr);
        const Ui::ConfirmWindowForm* ui = dialog->ui();
        ui->组合框1->setCurrentIndex(1);
        ui->组合框2->setCurrentIndex(2);
        SeatBox(dialog, 3)->click();
        SeatBox(dialog, 2)->click();
        ui->超级按钮2->click();

        QVERIFY(m_kit.boxes.isEmpty());
        QCOMPARE(main->超级列表框2->topLevelItemCount(), 1);
        const QTreeWidgetItem* row = main->超级列表框2->topLevelItem(0);
        QStringList texts;
        for (int column = 0; column < 9; ++column)
            texts << row->text(column);
        QCOMPARE(texts, (QStringList{"G1", "北京南|VNP", "上海虹桥|AOH", Q(m_day), "李四(学生[3])",
                                     "学生票(3)", "中国居民身份证[1](110101200203034561)",
                                     "二等座 > 一等座", ""}));
        QCOMPARE(main->高级选择夹1->currentIndex(), 1);
        QVERIFY(ta::ReadTask(*row).row.startTime.empty());
        QTRY_VERIFY(m_kit.window->findChild<ta::ConfirmWindow*>() == nullptr);

        // The engine orders with the record the row carries.
        const ta::GrabRequest request = ta::RequestOf(ta::ReadTask(*row).row);
        QCOMPARE(request.passengerName, std::string("李四"));
        QCOMPARE(request.passengerType, std::string("3"));
        QCOMPARE(request.ticketType, std::string("3"));
        QCOMPARE(request.idType, std::string("1"));
        QCOMPARE(request.idNumber, std::string("110101200203034561"));
        QCOMPARE(request.fromTelecode, std::string("VNP"));
        QCOMPARE(request.toStationName, std::string("上海虹桥"));
        QCOMPARE(request.trainDate, m_day);
    }

    // A start time given by hand goes with the row; one already past on the site's clock is
    // refused and the window stays.
    void startTimeGivenByHand() {
        Ui::MainWindowForm* main = m_kit.window->ui();
        ta::ConfirmWindow* dialog = OpenFor(QStringLiteral("G1"));
        QVERIFY(dialog != nullptr);
        const Ui::ConfirmWindowForm* ui = dialog->ui();
        QVERIFY(!ui->选择框13->isChecked());
        QVERIFY(!ui->日期时间框1->isEnabled());
        ui->组合框1->setCurrentIndex(0);
        ui->组合框2->setCurrentIndex(0);
        SeatBox(dialog, 3)->click();
        ui->选择框13->click();
        QVERIFY(ui->日期时间框1->isEnabled());

        // The kit's clock reads 2026-01-05 09:30 local; whatever the zone, a day earlier is past.
        const QDateTime siteNow =
            QDateTime::fromMSecsSinceEpoch(m_kit.clock.Now().toMSecsSinceEpoch(), Qt::UTC)
                .addSecs(8 * 3600);
        // siteNow carries China's wall time in its date and time fields: an instant of 01:30 UTC
        // reads 09:30. One minute before it is just past, so the refusal is tested close to its
        // limit.
        ui->日期时间框1->setDateTime(siteNow.addSecs(-60));
        ui->超级按钮2->click();
        QCOMPARE(m_kit.boxes, QStringList{QStringLiteral("开抢时间已过，请重新选择！")});
        QCOMPARE(main->超级列表框2->topLevelItemCount(), 0);

        m_kit.boxes.clear();
        // The same window is used again, since the refusal left it open with its choices. 18:00
        // goes in and 18:00:00 must come out in the task and the tooltip, with no shift by zone.
        ui->日期时间框1->setDateTime(QDateTime(QDate(2026, 1, 7), QTime(18, 0), Qt::UTC));
        ui->超级按钮2->click();
        QVERIFY(m_kit.boxes.isEmpty());
        QCOMPARE(main->超级列表框2->topLevelItemCount(), 1);
        const QTreeWidgetItem* row = main->超级列表框2->topLevelItem(0);
        QCOMPARE(ta::ReadTask(*row).row.startTime, std::string("2026-01-07 18:00:00"));
        QVERIFY(row->toolTip(0).contains(QStringLiteral("2026-01-07 18:00:00")));
    }

    // Ticking 定时开抢 chooses no time for the traveller: 确认 asks for one. A row that names its
    // opening offers it.
    void startTimeIsTheTravellersOrTheSitesOpening() {
        Ui::MainWindowForm* main = m_kit.window->ui();
        ta::ConfirmWindow* dialog = OpenFor(QStringLiteral("G1"));
        QVERIFY(dialog != nullptr);
        const Ui::ConfirmWindowForm* ui = dialog->ui();
        ui->组合框1->setCurrentIndex(0);
        ui->组合框2->setCurrentIndex(0);
        SeatBox(dialog, 3)->click();
        ui->选择框13->click();
        QCOMPARE(ui->日期时间框1->text(), QStringLiteral("请设置开抢时间"));
        ui->超级按钮2->click();
        QCOMPARE(m_kit.boxes, QStringList{QStringLiteral("请设置开抢时间！")});
        QCOMPARE(main->超级列表框2->topLevelItemCount(), 0);
        dialog->reject();
        QTRY_VERIFY(m_kit.window->findChild<ta::ConfirmWindow*>() == nullptr);

        // G9's row says when it opens: the time box holds that opening, ticked or not.
        QTableWidget* grid = main->高级表格1;
        const QString sale = grid->item(RowOf(grid, QStringLiteral("G9")), 13)->text();
        const QRegularExpression clock(QStringLiteral("(\\d+)点(?:(\\d+)分)?(?:(\\d+)秒)?起售"));
        const QRegularExpressionMatch named = clock.match(sale);
        if (sale == QStringLiteral("√"))
            QSKIP("G9 is on sale in the day's last minute");
        QVERIFY2(named.hasMatch(), qPrintable(sale));
        const QTime opening(named.captured(1).toInt(), named.captured(2).toInt(),
                            named.captured(3).toInt());
        dialog = OpenFor(QStringLiteral("G9"));
        QVERIFY(dialog != nullptr);
        ui = dialog->ui();
        QVERIFY(!ui->选择框13->isChecked());
        QCOMPARE(ui->日期时间框1->time(), opening);
        QVERIFY(ui->选择框13->toolTip().contains(opening.toString(QStringLiteral("HH:mm:ss"))));
        ui->组合框1->setCurrentIndex(0);
        ui->组合框2->setCurrentIndex(0);
        SeatBox(dialog, 3)->click();
        ui->选择框13->click();
        m_kit.boxes.clear();
        ui->超级按钮2->click();
        QVERIFY(m_kit.boxes.isEmpty());
        QCOMPARE(main->超级列表框2->topLevelItemCount(), 1);
        const ta::TaskRow row = ta::ReadTask(*main->超级列表框2->topLevelItem(0)).row;
        QCOMPARE(row.trainCode, std::string("G9"));
        QCOMPARE(row.startTime.substr(11),
                 opening.toString(QStringLiteral("HH:mm:ss")).toStdString());
    }

    // A date the site does not sell yet gives no rows: 定时开抢 of the grid's menu makes the task
    // for a train and date typed in, on the stations of the boxes, with the traveller's time,
    // shown in its row.
    void timedGrabForATrainTheGridDoesNotList() {
        Ui::MainWindowForm* main = m_kit.window->ui();
        const std::string far = ta::test::Today(31);
        QVERIFY(RunQuery(m_kit, QStringLiteral("北京南|VNP"), QStringLiteral("上海虹桥|AOH"), far));
        QCOMPARE(main->高级表格1->rowCount(), 0);
        QCOMPARE(m_kit.boxes.size(), 1);
        QVERIFY2(m_kit.boxes[0].contains(QStringLiteral("定时开抢")), qPrintable(m_kit.boxes[0]));
        m_kit.boxes.clear();

        QAction* timed = nullptr;
        for (QAction* action : main->高级表格1->actions())
            if (action->text() == ta::QueryController::TimedGrabText())
                timed = action;
        QVERIFY(timed != nullptr);
        timed->trigger();
        auto* dialog = m_kit.window->findChild<ta::ConfirmWindow*>();
        QVERIFY(dialog != nullptr && dialog->isVisible());
        const Ui::ConfirmWindowForm* ui = dialog->ui();
        QVERIFY(ui->选择框13->isChecked());
        QVERIFY(!ui->选择框13->isEnabled());
        QVERIFY(ui->编辑框1->isEnabled());
        QVERIFY(ui->编辑框2->isEnabled());
        QVERIFY(ui->日期时间框1->isEnabled());
        QVERIFY(ui->编辑框1->text().isEmpty());
        QCOMPARE(ui->编辑框2->text(), Q(far));
        QCOMPARE(ui->编辑框3->text(), QStringLiteral("北京南|VNP"));
        QCOMPARE(ui->编辑框4->text(), QStringLiteral("上海虹桥|AOH"));
        ui->组合框1->setCurrentIndex(0);
        ui->组合框2->setCurrentIndex(0);
        SeatBox(dialog, 3)->click();

        // Each missing or unfit field is refused in turn; the window stays.
        const QDateTime at(DayFrom(far).addDays(-1), QTime(8, 0), Qt::UTC);
        struct Step {
            QString train, date;
            bool timeSet;
            QString refusal;
        };
        const Step steps[] = {
            {QStringLiteral("G101"), Q(far), false, QStringLiteral("请设置开抢时间！")},
            {QString(), Q(far), true, QStringLiteral("列车信息不完整,请重新确认！")},
            {QStringLiteral("G 1"), Q(far), true, QStringLiteral("请输入车次，如G101！")},
            {QStringLiteral("g101"), QStringLiteral("2026-02-30"), true,
             QStringLiteral("请输入乘车日期，格式如2026-01-31！")},
            {QStringLiteral("g101"), QStringLiteral("2020-01-01"), true,
             QStringLiteral("出发时间不能早于今天！")}};
        for (const Step& step : steps) {
            m_kit.boxes.clear();
            ui->编辑框1->setText(step.train);
            ui->编辑框2->setText(step.date);
            ui->日期时间框1->setDateTime(step.timeSet ? at : ui->日期时间框1->minimumDateTime());
            ui->超级按钮2->click();
            QCOMPARE(m_kit.boxes, QStringList{step.refusal});
            QCOMPARE(main->超级列表框2->topLevelItemCount(), 0);
        }
        m_kit.boxes.clear();
        ui->编辑框1->setText(QStringLiteral("g101"));
        ui->编辑框2->setText(Q(far));
        ui->超级按钮2->click();
        QVERIFY(m_kit.boxes.isEmpty());
        QCOMPARE(main->超级列表框2->topLevelItemCount(), 1);
        const QTreeWidgetItem* item = main->超级列表框2->topLevelItem(0);
        const ta::TaskRow row = ta::ReadTask(*item).row;
        QCOMPARE(row.trainCode, std::string("G101"));
        QCOMPARE(row.trainDate, far);
        QVERIFY((row.from == ta::NamedCode{"北京南", "VNP"}));
        QVERIFY((row.to == ta::NamedCode{"上海虹桥", "AOH"}));
        QCOMPARE(Q(row.startTime), at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        QCOMPARE(item->text(0),
                 QStringLiteral("G101（%1开抢）").arg(at.toString(QStringLiteral("MM-dd HH:mm"))));
    }

    // The same passenger on the same train and day again, even with other seats or another
    // ticket type, would buy a second ticket: refused, the window stays; another passenger is
    // a task of its own.
    void aSecondTaskForTheSameTripIsRefused() {
        Ui::MainWindowForm* main = m_kit.window->ui();
        // Both returns must have one type, hence the cast of the null pointer. After an accepted
        // task the window closes and may be deleted, so callers just compare the result with null;
        // after a refusal it is still open and can be used.
        const auto confirm = [this](int passenger, int ticketType, int seat) {
            ta::ConfirmWindow* dialog = OpenFor(QStringLiteral("G1"));
            if (dialog == nullptr)
                return static_cast<ta::ConfirmWindow*>(nullptr);
            dialog->ui()->组合框1->setCurrentIndex(passenger);
            dialog->ui()->组合框2->setCurrentIndex(ticketType);
            SeatBox(dialog, seat)->click();
            dialog->ui()->超级按钮2->click();
            return dialog;
        };
        QVERIFY(confirm(0, 0, 3) != nullptr);
        // OpenFor takes the confirm window that findChild meets first, so the old one must be gone
        // before another is opened.
        QTRY_VERIFY(m_kit.window->findChild<ta::ConfirmWindow*>() == nullptr);
        QCOMPARE(main->超级列表框2->topLevelItemCount(), 1);

        // The first pair repeats the task exactly; the second changes both ticket type and seat,
        // to 学生票 and 一等座. Both must be refused, because passenger, train and day are the same.
        for (const auto& [ticketType, seat] : {std::pair{0, 3}, std::pair{2, 2}}) {
            m_kit.boxes.clear();
            ta::ConfirmWindow* again = confirm(0, ticketType, seat);
            QVERIFY(again != nullptr);
            QCOMPARE(m_kit.boxes, QStringList{QString::fromUtf8(ta::kSameTripRefusal)});
            QVERIFY(again->isVisible());
            QCOMPARE(main->超级列表框2->topLevelItemCount(), 1);
            // The refused window is closed by hand so that the next round opens a new one.
            again->ui()->超级按钮1->click();
            QTRY_VERIFY(m_kit.window->findChild<ta::ConfirmWindow*>() == nullptr);
        }

        m_kit.boxes.clear();
        QVERIFY(confirm(1, 0, 3) != nullptr);
        QVERIFY(m_kit.boxes.isEmpty());
        QCOMPARE(main->超级列表框2->topLevelItemCount(), 2);
    }

    // A train showing × cannot be ordered at all: no confirm window, a word instead.
    void aTrainThatCannotBeBookedOpensNoWindow() {
        QTableWidget* grid = m_kit.window->ui()->高级表格1;
        const int row = RowOf(grid, QStringLiteral("K4"));
        QVERIFY(row >= 0);
        QCOMPARE(grid->item(row, ta::kResultColumns - 1)->text(), QStringLiteral("×"));
        QCOMPARE(OpenFor(QStringLiteral("K4")), nullptr);
        QCOMPARE(m_kit.boxes,
                 QStringList{QStringLiteral("K4次列车不能预订（能否购票：×），请选择其他车次。")});
        QVERIFY(m_kit.window->findChild<ta::ConfirmWindow*>() == nullptr);
        m_kit.boxes.clear();
        QVERIFY(OpenFor(QStringLiteral("G101")) != nullptr);
        QVERIFY(m_kit.boxes.isEmpty());
    }

    // 同车乘客 shows each passenger's whole wish: a long line wraps inside the list, which
    // never scrolls sideways.
    void companionsShowTheirWholeWish() {
        ta::ConfirmWindow* dialog = OpenFor(QStringLiteral("D709"));
        QVERIFY(dialog != nullptr);
        Ui::ConfirmWindowForm* ui = dialog->ui();
        ui->组合框1->setCurrentIndex(3); // Anna(Li)(成人[1])
        ui->组合框2->setCurrentIndex(3); // 残军票(4)
        ui->组合框3->setCurrentIndex(2); // 下铺
        ui->组合框4->setCurrentIndex(0); // 1A
        ui->超级按钮3->click();
        QCOMPARE(ui->列表框1->count(), 1);
        QListWidgetItem* item = ui->列表框1->item(0);
        QCOMPARE(item->text(), QStringLiteral("Anna(Li)(成人[1]) 残军票(4) 1A 下铺"));
        QListWidget* list = ui->列表框1;
        QTRY_VERIFY(list->visualItemRect(item).width() > 0);
        const QRect cell = list->visualItemRect(item);
        QVERIFY2(cell.right() < list->viewport()->width(),
                 qPrintable(QString::number(cell.right())));
        const QRect wanted = list->fontMetrics().boundingRect(QRect(0, 0, cell.width(), 1000),
                                                              Qt::TextWordWrap, item->text());
        // (Within the last line's leading.)
        QVERIFY2(wanted.height() <= cell.height() + 2 && wanted.width() <= cell.width(),
                 qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                .arg(wanted.width())
                                .arg(wanted.height())
                                .arg(cell.width())
                                .arg(cell.height())));
        QVERIFY(!list->horizontalScrollBar()->isVisible());
    }

    void backClosesWithoutARow() {
        ta::ConfirmWindow* dialog = OpenFor(QStringLiteral("G1"));
        QVERIFY(dialog != nullptr);
        // The choices are complete, so 确认 would have accepted them; that no row appears is due to
        // 返回 alone.
        dialog->ui()->组合框1->setCurrentIndex(0);
        dialog->ui()->组合框2->setCurrentIndex(0);
        SeatBox(dialog, 3)->click();
        dialog->ui()->超级按钮1->click();
        QTRY_VERIFY(m_kit.window->findChild<ta::ConfirmWindow*>() == nullptr);
        QCOMPARE(m_kit.window->ui()->超级列表框2->topLevelItemCount(), 0);
        QCOMPARE(m_kit.window->ui()->高级选择夹1->currentIndex(), 0);
        QVERIFY(m_kit.boxes.isEmpty());
    }

    void enterConfirmsInsteadOfGoingBack() {
        ta::ConfirmWindow* dialog = OpenFor(QStringLiteral("G1"));
        QVERIFY(dialog != nullptr);
        dialog->ui()->组合框1->setCurrentIndex(0);
        // The key goes to the dialog and not to a field. Had it triggered 返回, the window would
        // close without a message and the choice would be lost.
        QTest::keyClick(dialog, Qt::Key_Return);
        // 确认's checks answer (no ticket type yet) and the window keeps what was chosen.
        QCOMPARE(m_kit.boxes, QStringList{QStringLiteral("请选择车票类型！")});
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->ui()->组合框1->currentIndex(), 0);

        dialog->ui()->组合框2->setCurrentIndex(0);
        SeatBox(dialog, 3)->click();
        QTest::keyClick(dialog, Qt::Key_Return);
        QTRY_VERIFY(m_kit.window->findChild<ta::ConfirmWindow*>() == nullptr);
        QCOMPARE(m_kit.window->ui()->超级列表框2->topLevelItemCount(), 1);
    }

    // Logged in, queried, double-clicked, confirmed, started: the order is placed once the site
    // releases seats, and the row and the log say so.
    void queryToOrder() {
        Ui::MainWindowForm* main = m_kit.window->ui();
        m_grab = std::make_unique<ta::GrabController>(
            *m_kit.window, *m_kit.client, m_kit.settings,
            ta::GrabPauses{std::chrono::milliseconds(200), std::chrono::milliseconds(50)});
        QCOMPARE(main->高级表格1->item(RowOf(main->高级表格1, QStringLiteral("G101")), 6)->text(),
                 QStringLiteral("无"));
        ta::ConfirmWindow* dialog = OpenFor(QStringLiteral("G101"));
        QVERIFY(dialog != nullptr);
        dialog->ui()->组合框1->setCurrentIndex(0);
        dialog->ui()->组合框2->setCurrentIndex(0);
        SeatBox(dialog, 3)->click();
        dialog->ui()->超级按钮2->click();
        QCOMPARE(main->超级列表框2->topLevelItemCount(), 1);
        const QString logBefore = main->编辑框5->toPlainText();

        m_kit.sim.ClearLog();
        main->超级按钮5->click();
        QTreeWidgetItem* row = main->超级列表框2->topLevelItem(0);
        QTRY_COMPARE_WITH_TIMEOUT(row->text(8), QString::fromUtf8(ta::kTaskRunning), 20000);
        // The worker queries and finds nothing; then the site releases seats.
        QVERIFY(m_kit.sim.WaitForRequests("/otn/leftTicket/query", 2, 20000));
        QVERIFY(m_kit.sim.Orders().empty());
        QVERIFY(m_kit.sim.Release({{"train", "G101"}, {"date", m_day}, {"seats", {{"O", 5}}}}));

        ta::GrabRequest done;
        done.trainDate = m_day;
        done.trainCode = "G101";
        done.passengerName = "张三";
        const QString success = Unix(Q(ta::GrabSuccessLine(done)));
        QTRY_VERIFY_WITH_TIMEOUT(
            guitest::LogWithoutClockLine(main->编辑框5->toPlainText()).endsWith(success), 30000);
        QCOMPARE(guitest::LogWithoutClockLine(main->编辑框5->toPlainText()),
                 logBefore + Unix(Q(ta::GrabStartedLine(1))) + success);
        // The row keeps the order number the site gave.
        QTRY_COMPARE_WITH_TIMEOUT(m_kit.sim.Orders().size(), std::size_t{1}, 10000);
        const QString orderNumber = Q(m_kit.sim.Orders()[0]["sequence_no"].get<std::string>());
        QTRY_COMPARE_WITH_TIMEOUT(
            row->text(8),
            QString::fromUtf8(ta::kTaskSucceeded) + QStringLiteral("：") + orderNumber, 10000);
        const int attempts = main->透明标签20->text().remove(QStringLiteral("尝试次数：")).toInt();
        QVERIFY2(attempts >= 2, qPrintable(main->透明标签20->text()));

        const nlohmann::json orders = m_kit.sim.Orders();
        QCOMPARE(orders.size(), std::size_t{1});
        QCOMPARE(orders[0]["train"].get<std::string>(), std::string("G101"));
        QCOMPARE(orders[0]["date"].get<std::string>(), m_day);
        QCOMPARE(orders[0]["passenger"].get<std::string>(), std::string("张三"));
        QCOMPARE(orders[0]["seat"].get<std::string>(), std::string("O"));
        QCOMPARE(orders[0]["status"].get<std::string>(), std::string("unpaid"));
        QVERIFY(m_kit.boxes.isEmpty());
    }

    // Passengers added one by one with their ticket types and seat letters make one task: the
    // row shows them all and the grab orders them in one order with the letters honoured.
    void aFamilyIsOneTaskAndOneOrder() {
        Ui::MainWindowForm* main = m_kit.window->ui();
        m_grab = std::make_unique<ta::GrabController>(
            *m_kit.window, *m_kit.client, m_kit.settings,
            ta::GrabPauses{std::chrono::milliseconds(200), std::chrono::milliseconds(50)});
        ta::ConfirmWindow* dialog = OpenFor(QStringLiteral("G101"));
        QVERIFY(dialog != nullptr);
        Ui::ConfirmWindowForm* ui = dialog->ui();
        const auto add = [ui](int passenger, int ticketType, int letter) {
            ui->组合框1->setCurrentIndex(passenger);
            ui->组合框2->setCurrentIndex(ticketType);
            ui->组合框4->setCurrentIndex(letter);
            ui->超级按钮3->click();
        };
        ui->超级按钮3->click(); // nobody chosen yet
        QCOMPARE(m_kit.boxes, QStringList{QStringLiteral("乘车人信息不完整,请重新确认！")});
        add(0, 0, 0);  // 张三 成人票 1A
        add(2, 0, 0);  // 李四 (the adult) 成人票 1A: the second row takes it
        add(0, 0, -1); // 张三 again
        QCOMPARE(m_kit.boxes.last(), QStringLiteral("张三(成人[1])已在同车乘客中！"));
        add(3, 1, -1); // Anna 儿童票
        add(1, 2, -1); // 李四 the student
        QCOMPARE(ui->列表框1->count(), 4);
        ui->列表框1->setCurrentRow(3);
        ui->超级按钮4->click();
        QCOMPARE(ui->列表框1->count(), 3);
        QCOMPARE(ui->列表框1->item(0)->text(), QStringLiteral("张三(成人[1]) 成人票(1) 1A"));
        QCOMPARE(ui->组合框4->currentIndex(), -1); // the wish went with its passenger
        SeatBox(dialog, 3)->click();
        m_kit.boxes.clear();
        ui->超级按钮2->click();
        QTRY_VERIFY(m_kit.window->findChild<ta::ConfirmWindow*>() == nullptr);
        QVERIFY(m_kit.boxes.isEmpty());

        QCOMPARE(main->超级列表框2->topLevelItemCount(), 1);
        QTreeWidgetItem* row = main->超级列表框2->topLevelItem(0);
        QCOMPARE(row->text(4),
                 QStringLiteral("张三(成人[1]) 1A、李四(成人[1]) 1A、Anna(Li)(成人[1])"));
        QCOMPARE(row->text(5), QStringLiteral("成人票(1)、成人票(1)、儿童票(2)"));
        const ta::TaskRow task = ta::ReadTask(*row).row;
        QCOMPARE(task.passengers.size(), std::size_t{3});
        QCOMPARE(task.passengers[2].documentNumber, std::string("E99887766"));

        main->超级按钮5->click();
        QTRY_COMPARE_WITH_TIMEOUT(row->text(8), QString::fromUtf8(ta::kTaskRunning), 20000);
        QVERIFY(m_kit.sim.Release({{"train", "G101"}, {"date", m_day}, {"seats", {{"O", 5}}}}));
        ta::GrabRequest done;
        done.trainDate = m_day;
        done.trainCode = "G101";
        done.passengerName = "张三";
        done.companions = {ta::OrderPassenger{"李四", {}, {}, {}, {}, {}, {}},
                           ta::OrderPassenger{"Anna(Li)", {}, {}, {}, {}, {}, {}}};
        QTRY_VERIFY_WITH_TIMEOUT(
            main->编辑框5->toPlainText().endsWith(Unix(Q(ta::GrabSuccessLine(done)))), 30000);
        const nlohmann::json orders = m_kit.sim.Orders();
        QCOMPARE(orders.size(), std::size_t{1});
        QCOMPARE(orders[0]["passengers"], (nlohmann::json{"张三", "李四", "Anna(Li)"}));
        const auto seat = [&](int i) { return orders[0]["seatNames"][i].get<std::string>(); };
        QCOMPARE(seat(0).substr(2), std::string("A号"));
        QCOMPARE(seat(1).substr(2), std::string("A号"));
        QVERIFY(seat(0) != seat(1));
    }

    void stoppedRowSaysSo() {
        Ui::MainWindowForm* main = m_kit.window->ui();
        m_grab = std::make_unique<ta::GrabController>(
            *m_kit.window, *m_kit.client, m_kit.settings,
            ta::GrabPauses{std::chrono::milliseconds(200), std::chrono::milliseconds(50)});
        ta::ConfirmWindow* dialog = OpenFor(QStringLiteral("G7"));
        QVERIFY(dialog != nullptr);
        dialog->ui()->组合框1->setCurrentIndex(0);
        dialog->ui()->组合框2->setCurrentIndex(0);
        SeatBox(dialog, 2)->click();
        dialog->ui()->超级按钮2->click();

        main->超级按钮5->click();
        QTreeWidgetItem* row = main->超级列表框2->topLevelItem(0);
        QTRY_COMPARE_WITH_TIMEOUT(row->text(8), QString::fromUtf8(ta::kTaskRunning), 20000);
        // Waits until a number follows the caption, so the stop reaches a worker that has already
        // made an attempt.
        QTRY_VERIFY_WITH_TIMEOUT(main->透明标签20->text() != QStringLiteral("尝试次数："), 20000);
        main->超级按钮6->click();
        QTRY_COMPARE_WITH_TIMEOUT(row->text(8), QString::fromUtf8(ta::kTaskStopped), 10000);
        QVERIFY(m_kit.sim.Orders().empty());
    }

private:
    // Double-clicks the grid row of `trainCode` and returns the confirm window it opened.
    ta::ConfirmWindow* OpenFor(const QString& trainCode) {
        QTableWidget* grid = m_kit.window->ui()->高级表格1;
        const int row = RowOf(grid, trainCode);
        if (row < 0)
            return nullptr;
        // The confirm window does not block this call: the click returns with the window open, and
        // the test can go on to operate it.
        DoubleClickRow(grid, row);
        // The visibility check keeps out a window that is closed but not yet deleted. Null thus
        // means that the train is not in the grid or that no window opened.
        auto* dialog = m_kit.window->findChild<ta::ConfirmWindow*>();
        return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
    }

    // Finds the box by its object name. Numbers 1 to 12 are seats; 13 is the start time switch.
    static QCheckBox* SeatBox(ta::ConfirmWindow* dialog, int number) {
        return dialog->findChild<QCheckBox*>(QStringLiteral("选择框%1").arg(number));
    }

    // Declared first and so destroyed last, after the controllers that use its window and client.
    guitest::SiteWindowKit m_kit;
    std::unique_ptr<ta::QueryController> m_query;
    std::unique_ptr<ta::GrabController> m_grab;
    // Read once, so that the query, the expected rows and the released seats name the same day
    // even if the run passes midnight.
    const std::string m_day = ta::test::Today(1);
};

QTEST_MAIN(ConfirmWindowTest)
#include "tst_confirmwindow.moc"
