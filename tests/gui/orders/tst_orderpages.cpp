// Pages 3 "未完成订单" and 4 "已完成订单" with real widgets against the simulator: the unfinished
// order with its countdown, cancel, where to pay, the queued order, the history, and the
// reload after a grab.
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

#include <memory>

#include "DemoTask.h"
#include "SiteWindowKit.h"
#include "app/grab/GrabController.h"
#include "app/orders/BrowserLauncher.h"
#include "app/orders/OrderPagesController.h"
#include "app/orders/PayCountdown.h"
#include "app/tasks/TaskItems.h"
#include "grab/GrabTexts.h"
#include "grab/TaskRow.h"
#include "ui_MainWindow.h"

using namespace ta;

namespace {

// These paths serve twice: they pick out entries in the simulator's request log, and they name the
// request that an injected fault should hit. A path that matched nothing would let the checks for
// an empty log pass without proving anything.
constexpr const char* kUnfinishedPath = "/otn/queryOrder/queryMyOrderNoComplete";
constexpr const char* kCancelPath = "/otn/queryOrder/cancelNoCompleteMyOrder";
constexpr const char* kHistoryPath = "/otn/queryOrder/queryMyOrder";
constexpr int kHistoryPage = 3;

// fromStdString reads the bytes as UTF-8, which the Chinese station, seat and message texts need
// to compare equal to the QStringLiteral values.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Goes through the same date text that the scenario and the requests use, so a date set in a
// picker and a date expected in a request body come from one source. Day(-30) is thirty days
// before test::Today(0).
QDate Day(int plusDays) {
    return QDate::fromString(Q(test::Today(plusDays)), QStringLiteral("yyyy-MM-dd"));
}

// Reads columns 0 to 9 only, the part both order tables are checked on. The history table has a
// further column 10 with the state, which its test reads on its own.
QStringList RowTexts(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int column = 0; column < 10; ++column) {
        texts << item->text(column);
    }
    return texts;
}

TaskRow G1Task(int plusDays) {
    return test::DemoRow("G1", test::Today(plusDays), {"二等座"});
}

} // namespace

class OrderPagesTest : public QObject {
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip the test functions, so a simulator that did not start is
    // reported once and not as a string of timeouts.
    void initTestCase() { QVERIFY(m_kit.sim.Ok()); }

    // Orders made by a test get their deadline from the real time: the set clock starts there.
    void init() { m_kit.clock.Set(QDateTime::currentDateTime()); }

    // Runs after each test and each data row, also after a failed one. The grab controller goes
    // first because its order-placed handler calls into m_orders. Both controllers were built on
    // the kit's window and client, so they go before Close. The answer returns to Ok because the
    // cancel and pay tests change it to Yes or No.
    void cleanup() {
        m_grab.reset();
        m_orders.reset();
        m_kit.Close();
        m_kit.answer = QMessageBox::Ok;
    }

    void countdownTexts_data() {
        QTest::addColumn<QString>("deadline");
        QTest::addColumn<qint64>("msecsBefore"); // now = deadline - msecsBefore
        QTest::addColumn<QString>("caption");    // empty: counts as passed

        // 90000 ms is 90 s, shown as 1 minute and 30 seconds.
        QTest::newRow("90 s") << "2026-01-05 10:00:00" << qint64{90000} << "1分30秒";
        QTest::newRow("29 min 5 s") << "2026-01-05 10:00:00" << qint64{1745000} << "29分5秒";
        // 59999 ms is one millisecond short of a minute; the part of a second is cut off, not
        // rounded up, so 59 seconds show.
        QTest::newRow("fraction dropped") << "2026-01-05 10:00:00" << qint64{59999} << "0分59秒";
        // Half a second past the deadline still gives 0 whole seconds, because the cut goes
        // towards zero. The order counts as passed only from a full second late, which the next
        // row pins down with -1.
        QTest::newRow("half a second late") << "2026-01-05 10:00:00" << qint64{-500} << "0分0秒";
        QTest::newRow("one second late") << "2026-01-05 10:00:00" << qint64{-1000} << "";
        QTest::newRow("slashes, no seconds") << "2026/1/5 10:00" << qint64{61000} << "1分1秒";
        // A deadline without a time of day is accepted too. 3600 s shows as 60 minutes: the
        // caption has no hours, so minutes run on past 59.
        QTest::newRow("date only") << "2026-01-05" << qint64{3600000} << "60分0秒";
        // From here on the text is no valid date and time. The offset is then not used, and the
        // expected result is a negative number of seconds, the same as for a deadline that has
        // passed.
        QTest::newRow("empty") << "" << qint64{0} << "";
        QTest::newRow("no such day") << "2026-02-30 10:00:00" << qint64{0} << "";
        QTest::newRow("no such hour") << "2026-01-05 25:00:00" << qint64{0} << "";
        QTest::newRow("words") << "tomorrow" << qint64{0} << "";
        QTest::newRow("seven groups") << "2026-01-05 10:00:00 12" << qint64{0} << "";
    }

    void countdownTexts() {
        QFETCH(QString, deadline);
        QFETCH(qint64, msecsBefore);
        QFETCH(QString, caption);
        const QDateTime when = ReadSiteDateTime(deadline.toStdString());
        const QDateTime reference(QDate(2026, 1, 5), QTime(10, 0));
        // The current time is worked back from the parsed deadline, so a row needs only a
        // distance: 90000 puts now 90 s before it and -500 puts it half a second after. An invalid
        // deadline cannot be shifted, hence the fixed reference time.
        const QDateTime now = when.isValid() ? when.addMSecs(-msecsBefore) : reference;
        const qint64 left = SecondsLeft(when, now);
        if (caption.isEmpty()) {
            QVERIFY(left < 0);
        } else {
            QVERIFY(left >= 0);
            QCOMPARE(CountdownCaption(left), caption);
        }
    }

    void unfinishedOrderShownAndCountedDown() {
        QVERIFY(OpenWithOrders(test::MinimalScenario()));
        const GrabRequest order = PlaceOrder();
        QVERIFY(!order.orderId.empty());
        Ui::MainWindowForm* ui = m_kit.window->ui();
        // This timer drives the countdown. It must stay idle until a load has put an order in the
        // table.
        QTimer* timer = m_kit.window->timers().时钟8;
        QVERIFY(!timer->isActive());

        OpenUnfinishedPage();
        // The load answers from a worker, so the row turns up later; QTRY_COMPARE keeps the event
        // loop running until it does. The checks after it rely on the row being there.
        QTRY_COMPARE(ui->超级列表框3->topLevelItemCount(), 1);
        const QStringList row = RowTexts(ui->超级列表框3->topLevelItem(0));
        // The simulator's own record supplies the order date here and the deadline further down,
        // so the page is compared with what the site holds.
        const nlohmann::json placed = m_kit.sim.Orders()[0];
        QCOMPARE(row[0], Q(order.orderId));
        QCOMPARE(row[1], Q(placed["order_date"].get<std::string>()));
        QCOMPARE(row[2], QStringLiteral("G1"));
        QCOMPARE(row[3], QStringLiteral("北京南09:00"));
        QCOMPARE(row[4], QStringLiteral("上海虹桥13:28"));
        QCOMPARE(row[5], QStringLiteral("张三"));
        // The simulator picks the seat, so only its shape is checked: a two-digit car, then a
        // two-digit row and a letter from A to F, as in 05车12A号.
        QVERIFY2(QRegularExpression(QStringLiteral("^成人票\\(\\d\\d车\\d\\d[A-F]号\\)$"))
                     .match(row[6])
                     .hasMatch(),
                 qPrintable(row[6]));
        QCOMPARE(row[7], QStringLiteral("1"));
        QVERIFY(!row[8].isEmpty());
        QCOMPARE(row[9], QStringLiteral("可以"));
        QCOMPARE(ui->分组框6->title(), QStringLiteral("当前未完成订单列表"));
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 1000);

        // The countdown runs from the site's lose_time (China time) on the set clock.
        const QDateTime deadline = ReadSiteDateTime(placed["lose_time"].get<std::string>());
        QVERIFY(deadline.isValid());
        // With the clock set 90 s before the deadline, a tick called by hand must show 1分30秒. The
        // event loop does not run between setting the clock and reading the label, so a real tick
        // cannot get in between.
        m_kit.clock.Set(deadline.addSecs(-90));
        m_orders->onCountdownTick();
        QCOMPARE(ui->标签1->text(), QStringLiteral("1分30秒"));
        m_kit.clock.Set(deadline.addSecs(-(29 * 60 + 5)));
        // Fires the timer's own signal instead of calling the slot, which also proves that the
        // timer is connected to the countdown. QTimer::timeout is a private signal and cannot be
        // emitted from outside, hence invokeMethod; the direct connection runs the handlers before
        // the call returns.
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
        QCOMPARE(ui->标签1->text(), QStringLiteral("29分5秒"));
        QCOMPARE(ui->超级列表框3->topLevelItemCount(), 1);

        // Past the deadline: the table empties, the countdown stops and shows no time at all.
        m_kit.clock.Set(deadline.addSecs(1));
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
        QCOMPARE(ui->超级列表框3->topLevelItemCount(), 0);
        QVERIFY(!timer->isActive());
        QCOMPARE(ui->标签1->text(), QString());
        // An order running out is shown on the page alone, with no message box.
        QVERIFY(m_kit.boxes.isEmpty());
    }

    void noOrderSaysSo() {
        QVERIFY(OpenWithOrders(test::MinimalScenario()));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        OpenUnfinishedPage();
        QTRY_COMPARE(ui->分组框6->title(), QStringLiteral("未查询到订单信息"));
        QCOMPARE(ui->超级列表框3->topLevelItemCount(), 0);
        QVERIFY(!m_kit.window->timers().时钟8->isActive());
        // OpenWithOrders cleared the log, so this is the single request caused by opening the
        // page.
        QCOMPARE(m_kit.sim.RequestLog(kUnfinishedPath).size(), std::size_t{1});

        // Every return to the page asks again; an order placed meanwhile shows and the caption
        // no longer says there is none.
        QVERIFY(!PlaceOrder().orderId.empty());
        // Leaving the page first is needed: setting a tab widget to the index it already has emits
        // no change signal, and then no load would start.
        ui->高级选择夹1->setCurrentIndex(0);
        OpenUnfinishedPage();
        QTRY_COMPARE(ui->超级列表框3->topLevelItemCount(), 1);
        QCOMPARE(ui->分组框6->title(), QStringLiteral("当前未完成订单列表"));
        QCOMPARE(m_kit.sim.RequestLog(kUnfinishedPath).size(), std::size_t{1}); // log cleared
    }

    // The account has an order, but the page must not say there is none when the login is
    // missing or the request failed.
    void failedLoadsSayWhy() {
        QVERIFY(OpenWithOrders(test::MinimalScenario()));
        QVERIFY(!PlaceOrder().orderId.empty());
        Ui::MainWindowForm* ui = m_kit.window->ui();
        const QString loginNeeded = QStringLiteral("请先登录12306帐号，再查看未完成订单！");
        const auto reload = [&](const QString& caption) {
            ui->高级选择夹1->setCurrentIndex(0);
            ui->分组框6->setTitle(QString());
            OpenUnfinishedPage();
            return QTest::qWaitFor([&] { return ui->分组框6->title() == caption; }, 10000);
        };

        // Never logged in: no cookie at all.
        const std::string cookies = m_kit.jar.Snapshot();
        m_kit.jar.Set(std::string());
        QVERIFY(reload(loginNeeded));
        QCOMPARE(ui->超级列表框3->topLevelItemCount(), 0);
        QCOMPARE(ui->标签1->text(), QString());
        QCOMPARE(m_kit.sim.RequestLog(kUnfinishedPath).size(), std::size_t{1});

        m_kit.jar.Set(cookies);
        // A kept-alive connection that drops is tried once more on a new one: both drop.
        QVERIFY(m_kit.sim.InjectFault({{"path", kUnfinishedPath}, {"count", 2}, {"drop", true}}));
        QVERIFY(reload(QStringLiteral("未完成订单查询失败：网站没有回答，请重试")));
        QVERIFY(m_kit.sim.InjectFault({{"path", kUnfinishedPath}, {"refusal", "系统繁忙"}}));
        QVERIFY(reload(QStringLiteral("未完成订单查询失败：系统繁忙")));
        // An error page (the site's 404) or an answer that is no order data is a failure too.
        QVERIFY(m_kit.sim.InjectFault({{"path", kUnfinishedPath}, {"status", 404}}));
        QVERIFY(reload(
            QStringLiteral("未完成订单查询失败：网站的回答不是订单信息（HTTP 404），请稍后重试")));
        QVERIFY(m_kit.sim.InjectFault({{"path", kUnfinishedPath}, {"garbage", true}}));
        QVERIFY(reload(
            QStringLiteral("未完成订单查询失败：网站的回答不是订单信息（HTTP 200），请稍后重试")));
        QVERIFY(reload(QStringLiteral("当前未完成订单列表")));
        QCOMPARE(ui->超级列表框3->topLevelItemCount(), 1);

        // A login that lapsed says the same as none.
        QVERIFY(m_kit.sim.ExpireSession());
        QVERIFY(reload(loginNeeded));
        QCOMPARE(ui->超级列表框3->topLevelItemCount(), 0);
        QVERIFY(!m_kit.window->timers().时钟8->isActive());
        QCOMPARE(ui->标签1->text(), QString());
        QVERIFY(m_kit.boxes.isEmpty());
    }

    void quickPageChangesShowTheOrderOnceAndTheLatestLoadWins() {
        QVERIFY(OpenWithOrders(test::MinimalScenario()));
        QVERIFY(!PlaceOrder().orderId.empty());
        Ui::MainWindowForm* ui = m_kit.window->ui();

        // Two loads in flight at once: one row, not two.
        OpenUnfinishedPage();
        ui->高级选择夹1->setCurrentIndex(0);
        OpenUnfinishedPage();
        // The order of these two calls matters. Once the workers have ended, their results are
        // waiting for the window's thread, and one pass of the event loop delivers them. Checked
        // any earlier, a second row could still be on its way.
        m_orders->WaitForWorkers();
        QCoreApplication::processEvents();
        QCOMPARE(m_kit.sim.RequestLog(kUnfinishedPath).size(), std::size_t{2});
        QCOMPARE(ui->超级列表框3->topLevelItemCount(), 1);

        // The earlier load's broken answer arrives last: it must not wipe the later one's order.
        QVERIFY(m_kit.sim.InjectFault(
            {{"path", kUnfinishedPath}, {"delayMs", 1500}, {"garbage", true}, {"count", 1}}));
        ui->高级选择夹1->setCurrentIndex(0);
        OpenUnfinishedPage();
        // Waits until the slow load, the third request in the log, has reached the simulator. The
        // fault counts for one request only, so if the next load overtook this one it would take
        // the broken answer instead and the test would check the wrong order of events.
        QVERIFY(m_kit.sim.WaitForRequests(kUnfinishedPath, 3));
        ui->高级选择夹1->setCurrentIndex(0);
        OpenUnfinishedPage();
        QTRY_COMPARE(ui->超级列表框3->topLevelItemCount(), 1);
        // Waits out the answer held back for 1.5 s, so the checks below see the page after the
        // outdated result has come in. The log then holds the two loads from before plus these
        // two.
        m_orders->WaitForWorkers();
        QCoreApplication::processEvents();
        QCOMPARE(m_kit.sim.RequestLog(kUnfinishedPath).size(), std::size_t{4});
        QCOMPARE(ui->超级列表框3->topLevelItemCount(), 1);
        QCOMPARE(ui->分组框6->title(), QStringLiteral("当前未完成订单列表"));
        QVERIFY(m_kit.window->timers().时钟8->isActive());
    }

    void cancelNeedsASelectedRow() {
        QVERIFY(OpenWithOrders(test::MinimalScenario()));
        QVERIFY(!PlaceOrder().orderId.empty());
        Ui::MainWindowForm* ui = m_kit.window->ui();
        // The first click meets an empty table, the second a table with a row that is not
        // selected. Both must give the same message, so the list of boxes holds it twice.
        ui->超级按钮7->click();
        OpenUnfinishedPage();
        QTRY_COMPARE(ui->超级列表框3->topLevelItemCount(), 1);
        ui->超级按钮7->click();
        QCOMPARE(m_kit.boxes, QStringList(2, QStringLiteral("请选择欲取消的订单！")));
        // Lets any worker finish before the log is read; otherwise a cancel sent by mistake could
        // arrive after the check.
        m_orders->WaitForWorkers();
        QVERIFY(m_kit.sim.RequestLog(kCancelPath).empty());
        QCOMPARE(ui->超级列表框3->topLevelItemCount(), 1);
    }

    void cancelSelectedOrder_data() {
        QTest::addColumn<bool>("fault");
        QTest::newRow("cancelled") << false;
        QTest::newRow("site refuses") << true;
    }

    void cancelSelectedOrder() {
        QFETCH(bool, fault);
        // The kit gives this answer to each message box, so the question before the cancel is
        // confirmed without a user.
        m_kit.answer = QMessageBox::Yes;
        QVERIFY(OpenWithOrders(test::MinimalScenario()));
        const GrabRequest order = PlaceOrder();
        Ui::MainWindowForm* ui = m_kit.window->ui();
        OpenUnfinishedPage();
        QTRY_COMPARE(ui->超级列表框3->topLevelItemCount(), 1);
        ui->超级列表框3->topLevelItem(0)->setSelected(true);
        // The countdown starts with the load itself and does not show zero until the first tick.
        QVERIFY(ui->标签1->text() != QStringLiteral("0分0秒"));
        if (fault) {
            QVERIFY(
                m_kit.sim.InjectFault({{"path", kCancelPath}, {"refusal", "系统忙，请稍后重试"}}));
        }

        ui->超级按钮7->click();
        // The button is blocked while the cancel is under way, so a second click cannot send the
        // same cancel again. It must be enabled again by the time the result box has appeared.
        QVERIFY(!ui->超级按钮7->isEnabled());
        QTRY_COMPARE(m_kit.boxes.size(), 2);
        QVERIFY(ui->超级按钮7->isEnabled());
        const QString seq = Q(order.orderId);
        QCOMPARE(m_kit.boxes[0], QStringLiteral("确定取消订单%1吗？").arg(seq));
        // Box 0 was the question. With it removed, the result is box 0 in both branches below.
        m_kit.boxes.removeFirst();
        const auto cancels = m_kit.sim.RequestLog(kCancelPath);
        QCOMPARE(cancels.size(), std::size_t{1});
        QCOMPARE(Q(cancels[0]["body"].get<std::string>()),
                 QStringLiteral("sequence_no=%1&cancel_flag=cancel_order").arg(seq));
        const std::string status = m_kit.sim.Orders()[0]["status"].get<std::string>();
        if (fault) {
            QCOMPARE(m_kit.boxes[0], QStringLiteral("订单：%1 取消失败，请重试").arg(seq));
            // A refused cancel leaves everything as it was: the row stays, the simulator still
            // holds the order as unpaid and the countdown goes on.
            QCOMPARE(ui->超级列表框3->topLevelItemCount(), 1);
            QCOMPARE(status, std::string("unpaid"));
            QVERIFY(m_kit.window->timers().时钟8->isActive());
        } else {
            QCOMPARE(m_kit.boxes[0], QStringLiteral("订单：%1 取消成功").arg(seq));
            QCOMPARE(ui->超级列表框3->topLevelItemCount(), 0);
            QCOMPARE(status, std::string("cancelled"));
            // Nothing is left to pay for: no time is shown.
            QVERIFY(!m_kit.window->timers().时钟8->isActive());
            QCOMPARE(ui->标签1->text(), QString());
        }
    }

    void cancelAnsweredNoKeepsTheOrder() {
        QVERIFY(OpenWithOrders(test::MinimalScenario()));
        const GrabRequest order = PlaceOrder();
        Ui::MainWindowForm* ui = m_kit.window->ui();
        OpenUnfinishedPage();
        QTRY_COMPARE(ui->超级列表框3->topLevelItemCount(), 1);
        ui->超级列表框3->topLevelItem(0)->setSelected(true);
        m_kit.answer = QMessageBox::No;
        ui->超级按钮7->click();
        // The question is the only box: after No there is no result to report, and the button is
        // usable at once because no worker was started.
        QCOMPARE(m_kit.boxes,
                 QStringList{QStringLiteral("确定取消订单%1吗？").arg(Q(order.orderId))});
        QVERIFY(ui->超级按钮7->isEnabled());
        m_orders->WaitForWorkers();
        QVERIFY(m_kit.sim.RequestLog(kCancelPath).empty());
        QCOMPARE(m_kit.sim.Orders()[0]["status"].get<std::string>(), std::string("unpaid"));
        QCOMPARE(ui->超级列表框3->topLevelItemCount(), 1);
        QVERIFY(m_kit.window->timers().时钟8->isActive());
    }

    // The program cannot pay: 支付订单 names the order and the minutes left, and Yes opens the
    // site's unfinished-order page in the browser (the practice site serves one naming the
    // order); nothing goes to the site. A browser that cannot be started is told, with the
    // address to open by hand.
    void payButtonSendsToTheSite_data() {
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("browser"); // a shell script; its argument is the page
        QTest::addColumn<bool>("fails");
        QTest::newRow("open the page")
            << true << QStringLiteral("echo \"$0\" > \"$PAGE_FILE\"") << false;
        QTest::newRow("not now") << false << QStringLiteral("echo \"$0\" > \"$PAGE_FILE\"")
                                 << false;
        // xdg-open's answer when it finds no browser.
        QTest::newRow("no browser") << true << QStringLiteral("exit 3") << true;
        QTest::newRow("no xdg-open") << true << QString() << true;
    }

    void payButtonSendsToTheSite() {
        QFETCH(bool, open);
        QFETCH(QString, browser);
        QFETCH(bool, fails);
        QVERIFY(OpenWithOrders(test::MinimalScenario()));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        ui->超级按钮8->click();
        QCOMPARE(m_kit.boxes, QStringList{QStringLiteral("没有待支付的订单！")});
        m_kit.boxes.clear();

        const GrabRequest order = PlaceOrder();
        QVERIFY(!order.orderId.empty());
        OpenUnfinishedPage();
        QTRY_COMPARE(ui->超级列表框3->topLevelItemCount(), 1);
        const QDateTime deadline =
            ReadSiteDateTime(m_kit.sim.Orders()[0]["lose_time"].get<std::string>());
        m_kit.clock.Set(deadline.addSecs(-(12 * 60 + 30)));
        m_kit.sim.ClearLog();

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString pageFile = dir.filePath(QStringLiteral("page"));
        qputenv("PAGE_FILE", pageFile.toLocal8Bit());
        m_orders->Browser().SetCommand(
            browser.isEmpty()
                ? QStringList{dir.filePath(QStringLiteral("no-such-program"))}
                : QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"), browser});
        m_kit.answer = open ? QMessageBox::Yes : QMessageBox::No;
        ui->超级按钮8->click();
        QCOMPARE(m_kit.boxes.size(), 1);
        QCOMPARE(m_kit.boxes[0],
                 OrderPagesController::PaymentAdvice(Q(order.orderId), 12 * 60 + 30));
        QVERIFY2(m_kit.boxes[0].contains(
                     QStringLiteral("请在12306网站或手机客户端完成支付，订单号%1，剩余12分钟")
                         .arg(Q(order.orderId))),
                 qPrintable(m_kit.boxes[0]));
        const QUrl page(Q(m_kit.client->Origin()) + QStringLiteral("/otn/view/train_order.html"));
        if (fails) {
            QTRY_COMPARE(m_kit.boxes.size(), 2);
            QCOMPARE(m_kit.boxes[1], BrowserLauncher::FailureText(page));
            QVERIFY(m_kit.boxes[1].endsWith(page.toString()));
        } else if (open) {
            QTRY_VERIFY(QFile::exists(pageFile));
            QFile file(pageFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(QUrl(QString::fromUtf8(file.readAll()).trimmed()), page);
            // The practice site answers the page, naming the order.
            m_kit.sim.ClearLog();
            // As a browser asks: no cookie of the program's.
            ta::CookieJar browserJar;
            ta::HttpSession browserSession(browserJar);
            const std::string html = browserSession.SendRequest(
                m_kit.sim.Origin() + "/otn/view/train_order.html", "GET", "", "");
            QVERIFY2(html.find(order.orderId) != std::string::npos, html.c_str());
            QTest::qWait(100);
            QCOMPARE(m_kit.boxes.size(), 1);
        } else {
            QTest::qWait(100);
            QVERIFY(!QFile::exists(pageFile));
        }
        QVERIFY(m_kit.sim.RequestLog("/otn/queryOrder/").empty());
        QCOMPARE(ui->超级列表框3->topLevelItemCount(), 1);
    }

    void queuedOrderIsLoggedNotMissing() {
        // The site keeps this order in its queue: no poll ever carries its id.
        nlohmann::json scenario = test::MinimalScenario();
        scenario["queuePolls"] = 50;
        scenario["queueMs"] = 600000;
        QVERIFY(OpenWithOrders(scenario));
        QVERIFY(!PlaceOrder(false).secretStr.empty());
        QCOMPARE(m_kit.sim.Orders()[0]["status"].get<std::string>(), std::string("queued"));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        const QString before = ui->编辑框5->toPlainText();

        OpenUnfinishedPage();
        QTRY_COMPARE(ui->编辑框5->toPlainText(),
                     before +
                         QStringLiteral("G1次列车的订单仍在排队中，请稍后再查看未完成订单！\n"));
        QCOMPARE(ui->超级列表框3->topLevelItemCount(), 0);
        QCOMPARE(ui->分组框6->title(), QStringLiteral("当前未完成订单列表"));
        QVERIFY(m_kit.boxes.isEmpty());
    }

    void historyOfTheDemoAccount() {
        QVERIFY(OpenWithOrders(test::MinimalScenario()));
        QVERIFY(m_kit.sim.LoadDemo());
        // Logs in once the demo data is loaded and puts the new cookies in the jar that the client
        // uses. The log is cleared afterwards so that only the history request is counted.
        m_kit.jar.Set(test::LoginCookies(m_kit.sim));
        m_kit.sim.ClearLog();
        Ui::MainWindowForm* ui = m_kit.window->ui();
        ui->日期框3->setDate(Day(-30));
        ui->日期框4->setDate(Day(0));

        ui->超级按钮9->click();
        // The button is off while the query runs and comes back when its result has been handled,
        // so waiting for it also means waiting for the table to be filled.
        QVERIFY(!ui->超级按钮9->isEnabled());
        QTRY_VERIFY(ui->超级按钮9->isEnabled());
        QCOMPARE(ui->超级列表框4->topLevelItemCount(), 2);
        const auto sent = m_kit.sim.RequestLog(kHistoryPath);
        QCOMPARE(sent.size(), std::size_t{1});
        // The whole body is compared, including field order and the empty train name at the end.
        // The two dates come from the pickers set above.
        QCOMPARE(Q(sent[0]["body"].get<std::string>()),
                 QStringLiteral("come_from_flag=my_order&pageIndex=0&pageSize=8&query_where=H&"
                                "queryStartDate=%1&queryEndDate=%2&queryType=1&"
                                "sequeue_train_name=")
                     .arg(Q(test::Today(-30)), Q(test::Today(0))));

        // Rows are looked up by train number, so the test does not depend on the order in which
        // the two orders are listed.
        QMap<QString, QStringList> byTrain;
        for (int i = 0; i < 2; ++i) {
            const QStringList row = RowTexts(ui->超级列表框4->topLevelItem(i));
            byTrain[row[2]] = row;
        }
        const QStringList g13 = byTrain.value(QStringLiteral("G13"));
        // value() gives an empty list for a train that is not there. Checking the size first turns
        // that into a failed check instead of an index outside the list.
        QCOMPARE(g13.size(), 10);
        QVERIFY(g13[0].startsWith(QLatin1Char('E')));
        QVERIFY(g13[1].startsWith(Q(test::Today(-10))));
        QCOMPARE(g13[3], QStringLiteral("北京南10:00"));
        QCOMPARE(g13[4], QStringLiteral("上海虹桥14:35"));
        QCOMPARE(g13[5], QStringLiteral("张三"));
        QCOMPARE(g13[6], QStringLiteral("成人票(05车12A号)"));
        QCOMPARE(g13[7], QStringLiteral("1"));
        QCOMPARE(g13[9], QStringLiteral("N"));
        // The state tells a paid ticket from a cancelled one.
        QCOMPARE(ui->分组框9->title(), QStringLiteral("历史订单列表"));
        QCOMPARE(ui->超级列表框4->headerItem()->text(10), QStringLiteral("状态"));
        QMap<QString, QString> states;
        for (int i = 0; i < 2; ++i) {
            const QTreeWidgetItem* item = ui->超级列表框4->topLevelItem(i);
            states[item->text(2)] = item->text(10);
        }
        QCOMPARE(states.value(QStringLiteral("G13")), QStringLiteral("已支付"));
        QCOMPARE(states.value(QStringLiteral("T109")), QStringLiteral("已取消"));
        const QStringList t109 = byTrain.value(QStringLiteral("T109"));
        QCOMPARE(t109.size(), 10);
        QCOMPARE(t109[3], QStringLiteral("北京19:33"));
        QCOMPARE(t109[4], QStringLiteral("上海10:42"));
        QCOMPARE(t109[5], QStringLiteral("李四"));
        QCOMPARE(t109[6], QStringLiteral("学生票(05车012号下铺)"));
        QVERIFY(m_kit.boxes.isEmpty());
    }

    void historyRangeEmptyOrReversed() {
        QVERIFY(OpenWithOrders(test::MinimalScenario()));
        QVERIFY(m_kit.sim.LoadDemo());
        m_kit.jar.Set(test::LoginCookies(m_kit.sim));
        m_kit.sim.ClearLog();
        Ui::MainWindowForm* ui = m_kit.window->ui();

        // Nothing was finished in the last five days.
        ui->日期框3->setDate(Day(-5));
        ui->日期框4->setDate(Day(0));
        ui->超级按钮9->click();
        // The demo account's G13 order is ten days old, so it falls outside a five-day range. The
        // request is still sent; the message follows from an empty answer.
        QTRY_COMPARE(m_kit.boxes, QStringList{QStringLiteral("所选时间内没有已完成的订单！")});
        QCOMPARE(ui->超级列表框4->topLevelItemCount(), 0);
        QCOMPARE(m_kit.sim.RequestLog(kHistoryPath).size(), std::size_t{1});

        // An end before the start is refused here and never sent.
        m_kit.boxes.clear();
        m_kit.sim.ClearLog();
        ui->日期框3->setDate(Day(0));
        ui->日期框4->setDate(Day(-1));
        ui->超级按钮9->click();
        // A plain QCOMPARE is enough: the dates are checked during the click itself, before any
        // worker starts, and the button stays enabled.
        QCOMPARE(m_kit.boxes,
                 QStringList{QStringLiteral("结束时间不能早于起始时间，请重新选择！")});
        QVERIFY(ui->超级按钮9->isEnabled());
        m_orders->WaitForWorkers();
        QVERIFY(m_kit.sim.RequestLog(kHistoryPath).empty());

        // Logged out: the site's reason is shown, not "no orders".
        m_kit.boxes.clear();
        QVERIFY(m_kit.sim.ExpireSession());
        ui->日期框3->setDate(Day(-30));
        ui->日期框4->setDate(Day(0));
        ui->超级按钮9->click();
        QTRY_COMPARE(m_kit.boxes, QStringList{QStringLiteral("查询订单失败：用户未登录")});
    }

    void grabSuccessReloadsTheOpenPage() {
        QVERIFY(OpenWithOrders(test::MinimalScenario()));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        m_grab = std::make_unique<GrabController>(
            *m_kit.window, *m_kit.client, m_kit.settings,
            GrabPauses{std::chrono::milliseconds(50), std::chrono::milliseconds(20)});
        m_grab->SetOrderPlacedHandler([this] { m_orders->onOrderPlaced(); });

        // Page closed: nothing is asked until the traveller opens it.
        AddTask(G1Task(2));
        ui->超级按钮5->click();
        QTRY_VERIFY_WITH_TIMEOUT(ui->编辑框5->toPlainText().contains(QStringLiteral("购票成功")),
                                 20000);
        // Once the worker is gone, everything it reported has been posted.
        m_grab->onStopGrabbing();
        QCOMPARE(m_grab->Loop().ActiveWorkers(), 0);
        QCoreApplication::processEvents();
        m_orders->WaitForWorkers();
        QVERIFY(m_kit.sim.RequestLog(kUnfinishedPath).empty());
        OpenUnfinishedPage();
        QTRY_COMPARE(ui->超级列表框3->topLevelItemCount(), 1);

        // The unpaid order holds the account's tasks: the traveller pays it in the browser and
        // the page, opened again, lists none.
        const std::string paid = ui->超级列表框3->topLevelItem(0)->text(0).toStdString();
        QVERIFY(
            m_kit.sim
                .Control("POST", "/sim/orders/pay", nlohmann::json{{"sequence_no", paid}}.dump())
                .find("true") != std::string::npos);
        ui->高级选择夹1->setCurrentIndex(0);
        OpenUnfinishedPage();
        QTRY_VERIFY(!m_kit.client->UnpaidOrderHeld());
        QTRY_COMPARE(ui->超级列表框3->topLevelItemCount(), 0);

        // Page open: the next order shows without leaving it.
        ui->超级列表框2->clear();
        AddTask(G1Task(3));
        QTRY_VERIFY(ui->超级按钮5->isEnabled());
        ui->超级按钮5->click();
        QTRY_COMPARE_WITH_TIMEOUT(ui->超级列表框3->topLevelItemCount(), 1, 20000);
        QVERIFY(ui->超级列表框3->topLevelItem(0)->text(0).toStdString() != paid);
        QCOMPARE(m_kit.sim.RequestLog(kUnfinishedPath).size(), std::size_t{3});
        m_grab->onStopGrabbing();
    }

private:
    // Builds the order pages on a window that is already open, then clears the log so that
    // requests made while opening do not count. If the kit cannot open, m_orders stays null, which
    // is why callers wrap this in QVERIFY.
    bool OpenWithOrders(const nlohmann::json& scenario) {
        if (!m_kit.Open(scenario, true))
            return false;
        m_orders = std::make_unique<OrderPagesController>(*m_kit.window, *m_kit.client);
        m_kit.sim.ClearLog();
        return true;
    }

    // Starts a load only if another tab is current, so tests that want a second load switch to tab
    // 0 first.
    void OpenUnfinishedPage() {
        m_kit.window->ui()->高级选择夹1->setCurrentIndex(MainWindow::kUnfinishedOrderPage);
    }

    // Orders G1 for 张三 with the core, as a grab worker would; the log starts empty after it.
    // With `mustOrder`, an order the site did not confirm gives an empty request.
    GrabRequest PlaceOrder(bool mustOrder = true) {
        GrabRequest r = RequestOf(G1Task(1));
        TrainRow train;
        if (!m_kit.client
                 ->QueryTrain(0, r.trainDate, r.fromTelecode, r.toTelecode, r.trainCode, train)
                 .Found())
            return {};
        r.trainLocation = train.trainLocation;
        r.trainNo = train.trainNo;
        r.secretStr = train.secretStr;
        r.leftTicket = train.leftTicket;
        r.seatType = "O";
        const OrderOutcome outcome = m_kit.client->SubmitOrder(r, test::Today());
        if (mustOrder && !outcome.Is(OrderOutcomeKind::Ordered))
            return {};
        m_kit.sim.ClearLog();
        return r;
    }

    void AddTask(const TaskRow& task) {
        WriteTaskRow(*new QTreeWidgetItem(m_kit.window->ui()->超级列表框2), task);
    }

    // Declared first so that it is destroyed last, after both controllers that were built on its
    // window and client.
    guitest::SiteWindowKit m_kit;
    std::unique_ptr<OrderPagesController> m_orders;
    std::unique_ptr<GrabController> m_grab;
};

// The classes with Q_OBJECT are defined in this source file and not in a header, so their
// generated code has to be included below, after the definitions.
QTEST_MAIN(OrderPagesTest)
#include "tst_orderpages.moc"
