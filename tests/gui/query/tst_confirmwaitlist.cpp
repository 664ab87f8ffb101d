// The 候补 of a task as the traveller sets it up and sees it, with real widgets against the
// practice site on both roads: the confirm window's 候补 controls (off with a tip on the 2018
// road), the plan the task keeps, the site's limits refused in words; and on the task list the
// 候补's state with the minutes left to prepay, the notice to prepay once per 候补, and 去支付;
// and the whole way from the confirm window through a real 候补 on the practice site to the grab
// that wins, the offer to cancel the 候补, and 取消候补 by hand.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

#include "DemoTask.h"
#include "QueryTestSupport.h"
#include "app/grab/GrabController.h"
#include "app/query/ConfirmWaitlist.h"
#include "app/query/ConfirmWindow.h"
#include "app/query/QueryController.h"
#include "app/tasks/TaskItems.h"
#include "app/tasks/TaskListController.h"
#include "booking/BookingClient.h"
#include "grab/TaskRow.h"
#include "ui_ConfirmWindow.h"

using namespace querytest;
using namespace ta;

namespace {

// The site's standing of 候补 `reserveNo` ("待支付", "已取消", …) as its control call lists it.
std::string SiteStanding(const nlohmann::json& node, const std::string& reserveNo) {
    if (node.is_object() && node.value("reserve_no", "") == reserveNo)
        return node.value("status_name", "");
    if (node.is_structured())
        for (const auto& child : node)
            if (std::string found = SiteStanding(child, reserveNo); !found.empty())
                return found;
    return {};
}

nlohmann::json Scenario(bool today) {
    nlohmann::json scenario = test::MinimalScenario();
    scenario["today"] = today;
    for (const char* code : {"G3", "G5"})
        scenario["trains"].push_back(
            {{"code", code}, {"from", "VNP"}, {"to", "AOH"}, {"seats", {{"M", 0}, {"O", 0}}}});
    return scenario;
}

} // namespace

class ConfirmWaitlistTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_kit.sim.Ok()); }

    void cleanup() {
        m_tasks.reset();
        m_grab.reset();
        m_query.reset();
        m_kit.Close();
    }

    void roads_data() {
        QTest::addColumn<bool>("today");
        QTest::newRow("2018") << false;
        QTest::newRow("today") << true;
    }

    // On today's road the mode opens the other controls; the deadline is the site's latest
    // unless chosen; extras are other trains of the grid or the train on another date, never
    // the task's own trip twice; 确认 keeps the plan with the task and the list shows the mode.
    // On the 2018 road nothing of it can be set and the tip says why.
    void roads() {
        QFETCH(bool, today);
        // On the computer's clock: the choices of a deadline depend on the train's departure.
        m_kit.clock.Set(QDateTime::currentDateTime());
        QVERIFY(OpenOn(today));
        ConfirmWindow* dialog = OpenFor(QStringLiteral("G1"));
        QVERIFY(dialog != nullptr);
        Ui::ConfirmWindowForm* ui = dialog->ui();
        QCOMPARE(ui->组合框5->currentIndex(), 0);
        QCOMPARE(ui->组合框6->currentData().toInt(), 0);
        QCOMPARE(ui->组合框6->count(), int(kWaitlistDeadlines.size()) + 1);
        // G1 leaves tomorrow at 09:00: three days before is past, twenty minutes is not.
        const auto offered = [ui](int minutes) {
            const auto* model = qobject_cast<const QStandardItemModel*>(ui->组合框6->model());
            return model->item(ui->组合框6->findData(minutes))->isEnabled();
        };
        QVERIFY(offered(0));
        QVERIFY(offered(20));
        QVERIFY(!offered(4320));
        QVERIFY(!offered(11520));
        QCOMPARE(ui->组合框7->itemText(0), QStringLiteral("G1"));
        QVERIFY(ui->组合框7->findText(QStringLiteral("G3")) > 0);
        QCOMPARE(ui->日期框3->date(), DayFrom(m_day));
        for (QWidget* control :
             {static_cast<QWidget*>(ui->组合框6), static_cast<QWidget*>(ui->选择框14),
              static_cast<QWidget*>(ui->超级按钮5)})
            QVERIFY(!control->isEnabled());
        QCOMPARE(ui->组合框5->isEnabled(), today);
        QCOMPARE(ui->透明标签19->text(),
                 today ? ConfirmWaitlist::WaitlistTip() : ConfirmWaitlist::NoWaitlistTip());
        ChoosePassengerAndSeat(ui);

        if (!today) {
            // Even a choice made behind the window's back asks for nothing on this road.
            ui->组合框5->setCurrentIndex(2);
            QVERIFY(!ui->组合框6->isEnabled());
            ui->超级按钮2->click();
            QTRY_VERIFY(m_kit.window->findChild<ConfirmWindow*>() == nullptr);
            const QTreeWidgetItem* task = m_kit.window->ui()->超级列表框2->topLevelItem(0);
            QVERIFY(ReadTask(*task).row.waitlist == WaitlistPlan{});
            QCOMPARE(task->text(kTaskWaitlistColumn), QString());
            return;
        }

        ui->组合框5->setCurrentIndex(1); // 无票时候补
        for (QWidget* control :
             {static_cast<QWidget*>(ui->组合框6), static_cast<QWidget*>(ui->选择框14),
              static_cast<QWidget*>(ui->组合框7), static_cast<QWidget*>(ui->超级按钮5)})
            QVERIFY(control->isEnabled());
        ui->组合框6->setCurrentIndex(ui->组合框6->findData(360));
        QTest::mouseClick(ui->选择框14, Qt::LeftButton);
        // The task's own trip is not an extra; the same extra twice neither.
        ui->超级按钮5->click();
        QCOMPARE(m_kit.boxes.size(), 1);
        QCOMPARE(m_kit.boxes.last(), QStringLiteral("该车次和日期已在候补中！"));
        ui->组合框7->setCurrentIndex(ui->组合框7->findText(QStringLiteral("G3")));
        ui->超级按钮5->click();
        ui->超级按钮5->click();
        QCOMPARE(m_kit.boxes.size(), 2);
        ui->组合框7->setCurrentIndex(0);
        ui->日期框3->setDate(DayFrom(m_day).addDays(1));
        ui->超级按钮5->click();
        ui->组合框7->setCurrentIndex(ui->组合框7->findText(QStringLiteral("G5")));
        ui->日期框3->setDate(DayFrom(m_day));
        ui->超级按钮5->click();
        QCOMPARE(ui->列表框2->count(), 3);

        // Three trains on one day is more than the site takes: said, the window stays open.
        ui->超级按钮2->click();
        QCOMPARE(m_kit.boxes.last(), QStringLiteral("候补每天最多2个车次席别！"));
        QVERIFY(dialog->isVisible());
        QCOMPARE(m_kit.window->ui()->超级列表框2->topLevelItemCount(), 0);
        ui->列表框2->setCurrentRow(2);
        ui->超级按钮6->click();
        QCOMPARE(ui->列表框2->count(), 2);
        QCOMPARE(ui->列表框2->item(1)->text(), QStringLiteral("G1 ") + Q(test::Today(2)));

        ui->超级按钮2->click();
        QTRY_VERIFY(m_kit.window->findChild<ConfirmWindow*>() == nullptr);
        const QTreeWidgetItem* task = m_kit.window->ui()->超级列表框2->topLevelItem(0);
        const WaitlistPlan expected{
            WaitlistMode::WhenSoldOut, 360, true, {{"G3", m_day}, {"G1", test::Today(2)}}};
        const WaitlistPlan kept = ReadTask(*task).row.waitlist;
        QCOMPARE(int(kept.mode), int(expected.mode));
        QCOMPARE(kept.deadlineMinutes, expected.deadlineMinutes);
        QCOMPARE(kept.acceptNoSeat, expected.acceptNoSeat);
        QVERIFY(kept.extras == expected.extras);
        QCOMPARE(task->text(kTaskWaitlistColumn), QStringLiteral("无票时候补"));
    }

    // What the engine reports of a 候补 shows on its row: 候补待支付 with the minutes left on
    // the site's clock, counting down as it ticks; the notice to prepay goes once per reserve
    // number; 去支付 is there while the prepayment is due and opens the site's page.
    void waitlistStateOnTheTaskList() {
        QVERIFY(OpenOn(true));
        m_grab = std::make_unique<GrabController>(*m_kit.window, *m_kit.client, m_kit.settings);
        m_tasks = std::make_unique<TaskListController>(*m_kit.window, *m_grab);
        std::vector<Notice> notices;
        m_grab->SetNoticeHandler([&notices](const Notice& notice) { notices.push_back(notice); });
        int opened = 0;
        m_tasks->SetPrepayHandler([&opened] { ++opened; });

        QTreeWidget* list = m_kit.window->ui()->超级列表框2;
        TaskRow row = test::DemoRow("G1", m_day, {"二等座", "一等座"});
        row.waitlist.mode = WaitlistMode::Only;
        AppendTasks(*list, {TaskRecord{row, TaskState{}, WaitlistState{}}});
        QTreeWidgetItem* item = list->topLevelItem(0);
        list->setCurrentItem(item);
        const int id = TaskIdOf(*list, *item);
        QCOMPARE(item->text(kTaskWaitlistColumn), QStringLiteral("只候补"));
        QVERIFY(!m_tasks->PrepayAction()->isEnabled());

        // The kit's clock reads 2026-01-05 09:30 local time; the deadline is 30 minutes on.
        const QDateTime now = m_kit.clock.Now();
        const QDateTime by = now.toUTC().addSecs(8 * 3600 + 30 * 60);
        WaitlistState unpaid{WaitlistStatus::Unpaid};
        unpaid.reserveNo = "EH9071000300612700";
        unpaid.prepayBy = by.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        unpaid.prepayAmount = "136.0";
        unpaid.successRate = "55";
        unpaid.queueInfo = "候补人数较少";
        m_grab->ApplyWaitlist(id, unpaid);
        QCOMPARE(item->text(kTaskWaitlistColumn),
                 QStringLiteral("候补待支付，还有30分钟（成功率55%，候补人数较少）"));
        QCOMPARE(notices.size(), std::size_t{1});
        QCOMPARE(notices[0].event, NoticeEvent::WaitlistPrepay);
        QCOMPARE(notices[0].order, unpaid.reserveNo);
        QCOMPARE(notices[0].minutesToPay, 30);
        QVERIFY(Q(notices[0].text)
                    .contains(QStringLiteral("请在30分钟内到12306网站或手机客户端预付"
                                             "136.0元")));
        QVERIFY(m_tasks->PrepayAction()->isEnabled());
        m_tasks->PrepayAction()->trigger();
        QCOMPARE(opened, 1);

        // A later report of the same 候补 is no new notice; the minutes count down.
        unpaid.queueInfo = "候补人数较多";
        m_grab->ApplyWaitlist(id, unpaid);
        QCOMPARE(notices.size(), std::size_t{1});
        m_kit.clock.Set(now.addSecs(25 * 60 + 30));
        m_tasks->onPrepayTick();
        QCOMPARE(item->text(kTaskWaitlistColumn),
                 QStringLiteral("候补待支付，还有5分钟（成功率55%，候补人数较多）"));
        m_kit.clock.Set(now.addSecs(31 * 60));
        m_tasks->onPrepayTick();
        QVERIFY(
            item->text(kTaskWaitlistColumn).startsWith(QStringLiteral("候补待支付，支付时间已到")));

        // Prepaid: in the queue, nothing left to pay.
        WaitlistState queued = unpaid;
        queued.status = WaitlistStatus::Queued;
        m_grab->ApplyWaitlist(id, queued);
        QCOMPARE(item->text(kTaskWaitlistColumn), QStringLiteral("候补中（候补人数较多）"));
        QVERIFY(!m_tasks->PrepayAction()->isEnabled());
        m_tasks->onPrepay();
        QCOMPARE(opened, 1);
        QVERIFY(ReadTask(*item).waitlist == queued);
        // A report for a task removed meanwhile is dropped.
        delete item;
        m_grab->ApplyWaitlist(id, unpaid);
        QCOMPARE(notices.size(), std::size_t{1});

        // A restored 候补 to prepay shows its minutes at once, not at the next tick.
        m_kit.clock.Set(now);
        AppendTasks(*list, {TaskRecord{row, TaskState{}, unpaid}});
        QTRY_COMPARE(list->topLevelItem(0)->text(kTaskWaitlistColumn),
                     QStringLiteral("候补待支付，还有30分钟（成功率55%，候补人数较多）"));
    }

    // A task whose 候补 is on the site is removed only after a question naming its reserve
    // number; 重新抢票 leaves room for a new 候补 once the old one is over, never while it waits.
    void removeAndAskAgainMindTheWaitlist() {
        QVERIFY(OpenOn(true));
        m_grab = std::make_unique<GrabController>(*m_kit.window, *m_kit.client, m_kit.settings);
        m_tasks = std::make_unique<TaskListController>(*m_kit.window, *m_grab);
        QTreeWidget* list = m_kit.window->ui()->超级列表框2;
        TaskRow row = test::DemoRow("G1", m_day, {"二等座"});
        row.waitlist.mode = WaitlistMode::WhenSoldOut;
        WaitlistState queued{WaitlistStatus::Queued};
        queued.reserveNo = "EH1";
        WaitlistState lapsed{WaitlistStatus::Lapsed};
        lapsed.reserveNo = "EH2";
        const TaskState bought{TaskStatus::Succeeded, "E700012345", {}};
        AppendTasks(*list, {TaskRecord{row, TaskState{}, queued}, TaskRecord{row, bought, queued},
                            TaskRecord{row, bought, lapsed}});

        list->setCurrentItem(list->topLevelItem(0));
        m_kit.answer = QMessageBox::No;
        m_tasks->onRemove();
        QCOMPARE(m_kit.boxes.size(), 1);
        QCOMPARE(m_kit.boxes[0], TaskListController::RemoveWaitlistQuestion(queued));
        QVERIFY(m_kit.boxes[0].contains(QStringLiteral("候补单号：EH1")));
        QCOMPARE(list->topLevelItemCount(), 3);

        m_kit.answer = QMessageBox::Yes;
        list->setCurrentItem(list->topLevelItem(1));
        m_tasks->onAskAgain();
        QVERIFY(WaitlistStateOf(*list->topLevelItem(1)) == queued);
        list->setCurrentItem(list->topLevelItem(2));
        m_tasks->onAskAgain();
        QCOMPARE(TaskStateOf(*list->topLevelItem(2)).status, TaskStatus::Waiting);
        QVERIFY(WaitlistStateOf(*list->topLevelItem(2)) == WaitlistState{});
        QCOMPARE(list->topLevelItem(2)->text(kTaskWaitlistColumn), QStringLiteral("无票时候补"));
        // Nothing on the site: removed without a word; with Yes, the one that waits too.
        const int boxes = int(m_kit.boxes.size());
        m_tasks->onRemove();
        QCOMPARE(int(m_kit.boxes.size()), boxes);
        list->setCurrentItem(list->topLevelItem(0));
        m_tasks->onRemove();
        QCOMPARE(list->topLevelItemCount(), 1);
    }

    void grabWinsWhileTheWaitlistWaits_data() {
        QTest::addColumn<bool>("today");
        QTest::addColumn<bool>("cancelAtOnce"); // the setting: no question, cancelled at once
        QTest::addColumn<bool>("cancelOnOffer");
        QTest::addColumn<bool>("lapsedOnTheSite");
        QTest::newRow("2018") << false << false << false << false;
        QTest::newRow("today: offer taken") << true << false << true << false;
        QTest::newRow("today: kept, then 取消候补") << true << false << false << false;
        QTest::newRow("today: kept, lapsed, 取消候补 refused") << true << false << false << true;
        QTest::newRow("today: cancelled at once by the setting") << true << true << false << false;
    }

    // From the confirm window through a real 候补: G3 is sold out, so the running grab submits
    // its 候补 and the row says 候补待支付; seats come back, the grab wins, and the window offers
    // to cancel the 候补 (the site then shows it 已取消), or keeps it and the row says it still
    // waits, until 取消候补 on the row asks, naming it, and cancels it; a cancel the site refuses
    // is told on the row. With the setting it is cancelled at once, unasked. The 2018 road sends
    // nothing of 候补 and asks nothing.
    void grabWinsWhileTheWaitlistWaits() {
        QFETCH(bool, today);
        QFETCH(bool, cancelAtOnce);
        QFETCH(bool, cancelOnOffer);
        QFETCH(bool, lapsedOnTheSite);
        m_kit.clock.Set(QDateTime::currentDateTime());
        QVERIFY(OpenOn(today));
        m_kit.settings.cancelWaitlistOnWin = cancelAtOnce;
        MakeQuickGrab();
        ConfirmWindow* dialog = OpenFor(QStringLiteral("G3"));
        QVERIFY(dialog != nullptr);
        ChoosePassengerAndSeat(dialog->ui());
        QCOMPARE(dialog->ui()->组合框5->isEnabled(), today);
        if (today)
            dialog->ui()->组合框5->setCurrentIndex(1); // 无票时候补
        dialog->ui()->超级按钮2->click();
        QTRY_VERIFY(m_kit.window->findChild<ConfirmWindow*>() == nullptr);
        QTreeWidget* list = m_kit.window->ui()->超级列表框2;
        QCOMPARE(list->topLevelItemCount(), 1);
        QTreeWidgetItem* item = list->topLevelItem(0);
        m_kit.sim.ClearLog();

        m_kit.window->ui()->超级按钮5->click();
        std::string reserveNo;
        if (today) {
            QTRY_VERIFY_WITH_TIMEOUT(
                item->text(kTaskWaitlistColumn).startsWith(QStringLiteral("候补待支付，还有")),
                20000);
            reserveNo = WaitlistStateOf(*item).reserveNo;
            QVERIFY(!reserveNo.empty());
            QCOMPARE(Q(SiteStanding(SiteWaitlist(), reserveNo)), QStringLiteral("待支付"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(m_kit.sim.RequestLog("/otn/leftTicket/query").size() >= 3,
                                     20000);
        }
        m_kit.answer = cancelOnOffer ? QMessageBox::Yes : QMessageBox::No;
        const int boxesBefore = int(m_kit.boxes.size());
        QVERIFY(m_kit.sim.Release({{"train", "G3"}, {"date", m_day}, {"seats", {{"O", 2}}}}));
        QTRY_COMPARE_WITH_TIMEOUT(TaskStateOf(*item).status, TaskStatus::Succeeded, 20000);

        if (!today || cancelAtOnce) {
            if (today)
                QTRY_COMPARE(item->text(kTaskWaitlistColumn), QStringLiteral("已取消"));
            else
                QVERIFY(m_kit.sim.RequestLog("/otn/afterNate").empty());
            QCOMPARE(item->text(kTaskWaitlistColumn), today ? QStringLiteral("已取消") : QString());
            if (today)
                QCOMPARE(Q(SiteStanding(SiteWaitlist(), reserveNo)), QStringLiteral("已取消"));
            QTest::qWait(200);
            QCOMPARE(int(m_kit.boxes.size()), boxesBefore);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            m_kit.boxes.contains(GrabController::CancelOfferQuestion(reserveNo)), 10000);
        QVERIFY(m_kit.boxes.last().contains(Q(reserveNo)));
        m_grab->WaitForCancels();
        if (cancelOnOffer) {
            QTRY_COMPARE(item->text(kTaskWaitlistColumn), QStringLiteral("已取消"));
            QCOMPARE(Q(SiteStanding(SiteWaitlist(), reserveNo)), QStringLiteral("已取消"));
            QCOMPARE(int(m_kit.sim.RequestLog("/otn/afterNateOrder/cancelWaitingHOrder").size()),
                     1);
            QVERIFY(ReadTask(*item).waitlist.status == WaitlistStatus::Cancelled);
            return;
        }
        // Kept: the row says the 候补 still waits, and the site still holds it.
        QTRY_VERIFY(item->text(kTaskWaitlistColumn)
                        .endsWith(QStringLiteral("；") + Q(GrabController::kKeptNote)));
        QVERIFY(item->text(kTaskWaitlistColumn).startsWith(QStringLiteral("候补待支付")));
        QCOMPARE(Q(SiteStanding(SiteWaitlist(), reserveNo)), QStringLiteral("待支付"));
        QVERIFY(m_kit.sim.RequestLog("/otn/afterNateOrder/cancelWaitingHOrder").empty());
        if (lapsedOnTheSite)
            m_kit.sim.Control("POST", "/sim/waitlist/expire",
                              nlohmann::json{{"reserve_no", reserveNo}}.dump());

        // 取消候补 on the row: asked first, naming the 候补; No leaves it.
        list->setCurrentItem(item);
        QVERIFY(m_tasks->CancelWaitlistAction()->isEnabled());
        m_kit.answer = QMessageBox::No;
        m_tasks->CancelWaitlistAction()->trigger();
        QCOMPARE(m_kit.boxes.last(),
                 TaskListController::CancelWaitlistQuestion(WaitlistStateOf(*item)));
        QVERIFY(m_kit.boxes.last().contains(Q(reserveNo)));
        QVERIFY(m_kit.sim.RequestLog("/otn/afterNateOrder/cancelWaitingHOrder").empty());
        m_kit.answer = QMessageBox::Yes;
        m_tasks->CancelWaitlistAction()->trigger();
        m_grab->WaitForCancels();
        if (lapsedOnTheSite) {
            QTRY_VERIFY(item->text(kTaskWaitlistColumn)
                            .endsWith(QStringLiteral("；取消候补失败：候补订单不存在或不能取消")));
            QCOMPARE(Q(SiteStanding(SiteWaitlist(), reserveNo)), QStringLiteral("已失效"));
            QVERIFY(m_tasks->CancelWaitlistAction()->isEnabled()); // may be tried again
            return;
        }
        QTRY_COMPARE(item->text(kTaskWaitlistColumn), QStringLiteral("已取消"));
        QCOMPARE(Q(SiteStanding(SiteWaitlist(), reserveNo)), QStringLiteral("已取消"));
        QVERIFY(!m_tasks->CancelWaitlistAction()->isEnabled());
    }

    // The 候补 is honoured before any seat comes back: the task is 成功 with the site's order
    // number and its grab stops.
    void honouredFirst() {
        m_kit.clock.Set(QDateTime::currentDateTime());
        QVERIFY(OpenOn(true));
        MakeQuickGrab();
        ConfirmWindow* dialog = OpenFor(QStringLiteral("G3"));
        QVERIFY(dialog != nullptr);
        ChoosePassengerAndSeat(dialog->ui());
        dialog->ui()->组合框5->setCurrentIndex(1); // 无票时候补
        dialog->ui()->超级按钮2->click();
        QTRY_VERIFY(m_kit.window->findChild<ConfirmWindow*>() == nullptr);
        QTreeWidgetItem* item = m_kit.window->ui()->超级列表框2->topLevelItem(0);
        m_kit.window->ui()->超级按钮5->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            item->text(kTaskWaitlistColumn).startsWith(QStringLiteral("候补待支付")), 20000);
        const std::string reserveNo = WaitlistStateOf(*item).reserveNo;
        m_kit.sim.Control("POST", "/sim/waitlist/pay",
                          nlohmann::json{{"reserve_no", reserveNo}}.dump());
        QTRY_VERIFY_WITH_TIMEOUT(
            item->text(kTaskWaitlistColumn).startsWith(QStringLiteral("候补中")), 20000);
        m_kit.sim.Control("POST", "/sim/waitlist/honour",
                          nlohmann::json{{"reserve_no", reserveNo}}.dump());
        QTRY_COMPARE_WITH_TIMEOUT(TaskStateOf(*item).status, TaskStatus::Succeeded, 20000);
        const std::string order = TaskStateOf(*item).orderNumber;
        QVERIFY(!order.empty());
        QVERIFY(m_kit.sim.Orders().dump().find(order) != std::string::npos);
        QCOMPARE(item->text(kTaskWaitlistColumn), QStringLiteral("已兑现：") + Q(order));
        QVERIFY(!m_grab->HasRunningTasks());
        QVERIFY(m_kit.boxes.filter(QStringLiteral("取消候补")).isEmpty());
    }

private:
    // The grab and task list controllers with short pauses and a 候补 watch every 100 ms.
    void MakeQuickGrab() {
        GrabPauses pauses{std::chrono::milliseconds(50), std::chrono::milliseconds(20), 0};
        pauses.warmConnections = 0;
        pauses.waitlistWatchEvery = std::chrono::milliseconds(100);
        m_grab =
            std::make_unique<GrabController>(*m_kit.window, *m_kit.client, m_kit.settings, pauses);
        m_tasks = std::make_unique<TaskListController>(*m_kit.window, *m_grab);
    }

    nlohmann::json SiteWaitlist() {
        return nlohmann::json::parse(m_kit.sim.Control("GET", "/sim/waitlist"), nullptr, false);
    }

    // The window logged in on the road, the query of 北京南 → 上海虹桥 run through its button.
    bool OpenOn(bool today) {
        if (!m_kit.Open(Scenario(today), !today))
            return false;
        if (today) {
            m_kit.client->SetProtocol(SiteProtocol::Today);
            m_kit.client->StartPassportLogin();
            const QrCodeAnswer qr = m_kit.client->CreateQrCode();
            m_kit.sim.Control("POST", "/sim/qr/scan", R"({"account":"demo"})");
            m_kit.sim.Control("POST", "/sim/qr/confirm", "{}");
            if (m_kit.client->CheckQrCode(qr.uuid).state != QrCodeState::Confirmed ||
                !m_kit.client->FinishPassportLogin().Done())
                return false;
        }
        if (!PlayLoggedIn(m_kit))
            return false;
        m_query = std::make_unique<QueryController>(*m_kit.window, *m_kit.client);
        m_kit.window->show();
        return QTest::qWaitForWindowExposed(m_kit.window.get()) &&
               RunQuery(m_kit, QStringLiteral("北京南|VNP"), QStringLiteral("上海虹桥|AOH"), m_day);
    }

    ConfirmWindow* OpenFor(const QString& trainCode) {
        QTableWidget* grid = m_kit.window->ui()->高级表格1;
        const int row = RowOf(grid, trainCode);
        if (row < 0)
            return nullptr;
        DoubleClickRow(grid, row);
        auto* dialog = m_kit.window->findChild<ConfirmWindow*>();
        return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
    }

    static void ChoosePassengerAndSeat(Ui::ConfirmWindowForm* ui) {
        ui->组合框1->setCurrentIndex(0);
        ui->组合框2->setCurrentIndex(0);
        QTest::mouseClick(ui->选择框3, Qt::LeftButton); // 二等座
    }

    guitest::SiteWindowKit m_kit;
    std::unique_ptr<QueryController> m_query;
    std::unique_ptr<GrabController> m_grab;
    std::unique_ptr<TaskListController> m_tasks;
    const std::string m_day = test::Today(1);
};

QTEST_MAIN(ConfirmWaitlistTest)
#include "tst_confirmwaitlist.moc"
