// The site's times are China time (UTC+8) whatever the computer's zone: the pay countdown of a
// real unpaid order, the date boxes' "today" and the query's refusal of a past day, under the
// zones of London, Tokyo and New York and across a day on which New York changes its clocks.
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

#include "DemoTask.h"
#include "ScopedTimeZone.h"
#include "SiteWindowKit.h"
#include "app/orders/OrderPagesController.h"
#include "app/orders/PayCountdown.h"
#include "app/query/QueryController.h"
#include "grab/TaskRow.h"
#include "ui_MainWindow.h"

using namespace ta;

namespace {

// POSIX rules, so no zone database is needed: Europe/London, Asia/Tokyo, America/New_York.
constexpr const char* kLondon = "GMT0BST,M3.5.0/1,M10.5.0";
constexpr const char* kTokyo = "JST-9";

QDateTime Utc(int year, int month, int day, int hour, int minute) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

} // namespace

class SiteTimeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_kit.sim.Ok()); }

    void cleanup() {
        m_query.reset();
        m_orders.reset();
        m_kit.Close();
    }

    // One unpaid G1 order, 30 minutes to pay: the same countdown in every zone.
    void countdownOfARealOrder_data() {
        QTest::addColumn<QString>("zone");
        QTest::newRow("Asia/Shanghai") << QString::fromLatin1(test::kChina);
        QTest::newRow("Europe/London") << QString::fromLatin1(kLondon);
        QTest::newRow("Asia/Tokyo") << QString::fromLatin1(kTokyo);
        QTest::newRow("America/New_York") << QString::fromLatin1(test::kNewYork);
    }
    void countdownOfARealOrder() {
        QFETCH(QString, zone);
        const QByteArray zoneText = zone.toLatin1();
        test::ScopedTimeZone scoped(zoneText.constData());
        QVERIFY(m_kit.Open(test::MinimalScenario(), true));
        m_orders = std::make_unique<OrderPagesController>(*m_kit.window, *m_kit.client);
        QVERIFY(PlaceG1Order());
        m_kit.clock.Set(QDateTime::currentDateTimeUtc());

        m_kit.window->ui()->高级选择夹1->setCurrentIndex(MainWindow::kUnfinishedOrderPage);
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QTRY_COMPARE_WITH_TIMEOUT(ui->超级列表框3->topLevelItemCount(), 1, 20000);
        const QString left = ui->标签1->text();
        QVERIFY2(left.startsWith(QStringLiteral("29分")) || left == QStringLiteral("30分0秒"),
                 qPrintable(left));
    }

    // New York moves its clocks from 02:00 to 03:00 on 8 March 2026 (07:00 UTC). A deadline of
    // 15:20 China time (07:20 UTC) is 30 minutes after 01:50 New York time (06:50 UTC).
    void countdownAcrossAClockChange() {
        test::ScopedTimeZone scoped(test::kNewYork);
        const QDateTime deadline = ReadSiteDateTime("2026-03-08 15:20:00");
        QVERIFY(deadline.isValid());
        QCOMPARE(deadline.toMSecsSinceEpoch(), Utc(2026, 3, 8, 7, 20).toMSecsSinceEpoch());
        const QDateTime before = QDateTime(QDate(2026, 3, 8), QTime(1, 50));
        QCOMPARE(CountdownCaption(SecondsLeft(deadline, before)), QStringLiteral("30分0秒"));
        // A deadline that local reading would put in the skipped hour stays a real time.
        QCOMPARE(ReadSiteDateTime("2026-03-08 14:30:00").toMSecsSinceEpoch(),
                 Utc(2026, 3, 8, 6, 30).toMSecsSinceEpoch());
    }

    // At 17:30 UTC on 7 March 2026 it is already 8 March in China (and in Tokyo), still 7 March
    // in London and New York; New York changes its clocks the next night.
    void todayIsTheSitesDay_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDate>("siteDay");
        const QDateTime evening = Utc(2026, 3, 7, 17, 30);
        const QDate march8(2026, 3, 8);
        QTest::newRow("Europe/London") << QString::fromLatin1(kLondon) << evening << march8;
        QTest::newRow("Asia/Tokyo") << QString::fromLatin1(kTokyo) << evening << march8;
        QTest::newRow("America/New_York")
            << QString::fromLatin1(test::kNewYork) << evening << march8;
        // 8 March, 23:30 in New York after its clocks went forward: 9 March 11:30 in China.
        QTest::newRow("America/New_York, clock change day")
            << QString::fromLatin1(test::kNewYork) << Utc(2026, 3, 9, 3, 30) << QDate(2026, 3, 9);
        // London's change (29 March 01:00 UTC): 00:30 UTC is 08:30 in China, the same day.
        QTest::newRow("Europe/London, clock change day")
            << QString::fromLatin1(kLondon) << Utc(2026, 3, 29, 0, 30) << QDate(2026, 3, 29);
    }
    void todayIsTheSitesDay() {
        QFETCH(QString, zone);
        QFETCH(QDateTime, now);
        QFETCH(QDate, siteDay);
        const QByteArray zoneText = zone.toLatin1();
        test::ScopedTimeZone scoped(zoneText.constData());
        m_kit.clock.Set(now);
        QVERIFY(m_kit.Open(test::MinimalScenario(), false));
        m_query = std::make_unique<QueryController>(*m_kit.window, *m_kit.client);
        Ui::MainWindowForm* ui = m_kit.window->ui();
        for (QDateEdit* box : {ui->日期框1, ui->日期框2, ui->日期框3, ui->日期框4})
            QCOMPARE(box->date(), siteDay);

        // The day before the site's today is refused before anything is sent.
        ui->编辑框3->setText(QStringLiteral("北京南|VNP"));
        ui->编辑框4->setText(QStringLiteral("上海虹桥|AOH"));
        ui->日期框1->setDate(siteDay.addDays(-1));
        m_kit.sim.ClearLog();
        ui->超级按钮4->click();
        QCOMPARE(m_kit.boxes, QStringList{QStringLiteral("出发时间不能早于今天！")});
        QVERIFY(m_kit.sim.RequestLog("/otn/leftTicket/query").empty());
    }

private:
    // Orders G1 for 张三 tomorrow with the core, as a grab worker would.
    bool PlaceG1Order() {
        GrabRequest r = RequestOf(test::DemoRow("G1", test::Today(1), {"二等座"}));
        TrainRow train;
        if (!m_kit.client
                 ->QueryTrain(0, r.trainDate, r.fromTelecode, r.toTelecode, r.trainCode, train)
                 .Found())
            return false;
        r.trainLocation = train.trainLocation;
        r.trainNo = train.trainNo;
        r.secretStr = train.secretStr;
        r.leftTicket = train.leftTicket;
        r.seatType = "O";
        return m_kit.client->SubmitOrder(r, test::Today()).Is(OrderOutcomeKind::Ordered);
    }

    guitest::SiteWindowKit m_kit;
    std::unique_ptr<OrderPagesController> m_orders;
    std::unique_ptr<QueryController> m_query;
};

QTEST_MAIN(SiteTimeTest)
#include "tst_sitetime.moc"
