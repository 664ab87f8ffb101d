// Today's road through the program's own window with every controller attached, against the
// practice site speaking today's protocol as strictly as the 2024 capture: the QR code scanned
// and confirmed by the site's phone control, the masked passengers, the query on the path
// login/conf names, the confirm window, the grab up to 成功, the unfinished order and its
// cancel. The site refuses any request the browser would not send and notes why in its log:
// none may be refused along the whole road.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

#include "SiteWindowKit.h"
#include "app/query/ConfirmWindow.h"
#include "app/shell/ProgramWindow.h"
#include "booking/today/TodayHeaders.h"
#include "grab/GrabTexts.h"
#include "ui/PictureBox.h"

using namespace ta;

namespace {

constexpr int kWait = 30000; // ms; generous, the machine may be loaded

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QDate Day(int plusDays) {
    return QDate::fromString(Q(test::Today(plusDays)), Qt::ISODate);
}

void ClickTab(QTabWidget* tabs, int index) {
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

bool PickStation(QLineEdit* edit, QComboBox* list, const QString& typed, const QString& wanted) {
    edit->setFocus();
    QTest::keyClicks(edit, typed);
    const int index = list->findText(wanted);
    if (index < 0 || !list->view()->isVisible())
        return false;
    list->view()->setCurrentIndex(list->model()->index(index, 0));
    QTest::keyClick(list->view(), Qt::Key_Return);
    return edit->text() == wanted && QTest::qWaitFor([list] { return !list->view()->isVisible(); });
}

} // namespace

class TodayRoadTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_kit.sim.Ok());
        nlohmann::json scenario = test::MinimalScenario();
        scenario["today"] = true;
        scenario["queryUrl"] = "leftTicket/queryU";
        scenario["trains"][0]["seats"] = {{"9", 0}, {"M", 0}, {"O", 0}, {"W", "--"}};
        m_kit.clock.Set(QDateTime::currentDateTime());
        QVERIFY(m_kit.Open(scenario, false));
        m_kit.window.reset(); // the program's own window is made below
        MessageBox::SetResponder([this](const MessageBoxRequest& request) {
            m_boxes << request.text;
            return request.text.startsWith(QStringLiteral("确定取消订单")) ? QMessageBox::Yes
                                                                           : QMessageBox::Ok;
        });
        const ProgramPauses pauses{.login = {.afterShow = std::chrono::milliseconds(100),
                                             .afterRefresh = std::chrono::milliseconds(100)},
                                   .grab = {.afterFailedQuery = std::chrono::milliseconds(200),
                                            .afterEmptyPass = std::chrono::milliseconds(100)}};
        m_kit.settings.maxQueriesPerSecond = 10;
        m_program =
            std::make_unique<ProgramWindow>(m_kit.clock, *m_kit.client, m_kit.settings, pauses);
        m_program->window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_program->window()));
        m_kit.sim.ClearLog();
    }

    void cleanupTestCase() {
        MessageBox::SetResponder({});
        m_program.reset();
        m_kit.Close();
    }

    void qrLoginToAGrabbedAndCancelledOrder() {
        MainWindow& window = m_program->window();
        // Agreement ticked and the phone code as sent; the QR code needs no account.
        Find<QCheckBox>("选择框1")->setChecked(true);
        window.NoteCodeSent();
        Find<QLineEdit>("编辑框7")->setText(Find<QLineEdit>("验证码编辑框")->text());
        m_boxes.clear();
        QTest::mouseClick(Find<QPushButton>("超级按钮1"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Find<QFrame>("外形框2")->isVisible(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!Find<PictureBox>("二维码图片框")->picture().isNull(), kWait);
        // (The polls need the event loop: waited for with it running.)
        QTRY_VERIFY_WITH_TIMEOUT(Count("/passport/web/checkqr") >= 1, kWait);
        Phone("scan", {{"account", "demo"}});
        Phone("confirm");
        QTreeWidget* passengers = Find<QTreeWidget>("超级列表框1");
        QTRY_COMPARE_WITH_TIMEOUT(passengers->topLevelItemCount(), 1, kWait);
        QCOMPARE(passengers->topLevelItem(0)->text(1), QStringLiteral("张三"));
        QVERIFY(passengers->topLevelItem(0)->text(5).contains(QLatin1Char('*')));
        QVERIFY(Find<QFrame>("外形框2")->isHidden());
        // The passengers came without an order page.
        QCOMPARE(Count("/otn/confirmPassenger/initDc"), 0);

        // The query on the path login/conf names.
        QVERIFY(PickStation(Find<QLineEdit>("编辑框3"), Find<QComboBox>("组合框1"),
                            QStringLiteral("bjn"), QStringLiteral("北京南|VNP")));
        QVERIFY(PickStation(Find<QLineEdit>("编辑框4"), Find<QComboBox>("组合框2"),
                            QStringLiteral("shq"), QStringLiteral("上海虹桥|AOH")));
        Find<QDateEdit>("日期框1")->setDate(Day(1));
        QPushButton* query = Find<QPushButton>("超级按钮4");
        QTest::mouseClick(query, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(query->isEnabled(), kWait);
        QTableWidget* grid = Find<QTableWidget>("高级表格1");
        QTRY_COMPARE_WITH_TIMEOUT(grid->rowCount(), 1, kWait);
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("G1"));
        QCOMPARE(Count("/otn/leftTicket/queryU"), 1);

        // The confirm window makes the task, the passenger's document masked as listed.
        const QPoint at = grid->visualItemRect(grid->item(0, 0)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        auto* dialog = window.findChild<ConfirmWindow*>();
        QVERIFY(dialog != nullptr);
        QTRY_VERIFY(dialog->isVisible());
        QComboBox* passenger = FindIn<QComboBox>(dialog, "组合框1");
        passenger->setCurrentIndex(passenger->findText(QStringLiteral("张三(成人[1])")));
        QComboBox* ticket = FindIn<QComboBox>(dialog, "组合框2");
        ticket->setCurrentIndex(ticket->findText(QStringLiteral("成人票(1)")));
        QTest::mouseClick(FindIn<QCheckBox>(dialog, "选择框3"), Qt::LeftButton); // 二等座
        QTest::mouseClick(FindIn<QPushButton>(dialog, "超级按钮2"), Qt::LeftButton);
        QTRY_VERIFY(window.findChild<ConfirmWindow*>() == nullptr);
        QTreeWidget* tasks = Find<QTreeWidget>("超级列表框2");
        QCOMPARE(tasks->topLevelItemCount(), 1);

        // The grab runs until seats show, then orders in today's forms.
        QTest::mouseClick(Find<QPushButton>("超级按钮5"), Qt::LeftButton);
        QTreeWidgetItem* task = tasks->topLevelItem(0);
        QTRY_COMPARE_WITH_TIMEOUT(task->text(8), QString::fromUtf8(kTaskRunning), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(Count("/otn/leftTicket/queryU") >= 3, kWait);
        QVERIFY(
            m_kit.sim.Release({{"train", "G1"}, {"date", test::Today(1)}, {"seats", {{"O", 5}}}}));
        QTRY_VERIFY_WITH_TIMEOUT(
            task->text(8).startsWith(QString::fromUtf8(kTaskSucceeded) + QStringLiteral("：E")),
            kWait);
        const QString sequenceNo = task->text(8).mid(3);
        QCOMPARE(Count("/otn/confirmPassenger/getQueueCount"), 1);
        QCOMPARE(Count("/otn/basedata/log"), 1);

        // The unfinished order, and its cancel.
        ClickTab(Find<QTabWidget>("高级选择夹1"), MainWindow::kUnfinishedOrderPage);
        QTreeWidget* table = Find<QTreeWidget>("超级列表框3");
        QTRY_COMPARE_WITH_TIMEOUT(table->topLevelItemCount(), 1, kWait);
        QCOMPARE(table->topLevelItem(0)->text(0), sequenceNo);
        QTreeWidgetItem* order = table->topLevelItem(0);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualItemRect(order).center());
        QVERIFY(order->isSelected());
        m_boxes.clear();
        QTest::mouseClick(Find<QPushButton>("超级按钮7"), Qt::LeftButton); // 取消订单
        QTRY_COMPARE_WITH_TIMEOUT(
            m_boxes,
            (QStringList{QStringLiteral("确定取消订单%1吗？").arg(sequenceNo),
                         QStringLiteral("订单：%1 取消成功").arg(sequenceNo)}),
            kWait);
        QCOMPARE(table->topLevelItemCount(), 0);
        QCOMPARE(m_kit.sim.Orders().back()["status"].get<std::string>(), std::string("cancelled"));

        // The whole road as one browser: one User-Agent, nothing the site refused.
        for (const auto& request : m_kit.sim.RequestLog()) {
            const std::string path = request["path"];
            if (path == "/sms")
                continue;
            QVERIFY2(!request.contains("refused"),
                     qPrintable(Q(path + ": " + request.value("refused", ""))));
            std::string agent;
            for (const auto& header : request["headers"])
                if (header[0] == "User-Agent")
                    agent = header[1];
            QCOMPARE(Q(agent), Q(std::string(kTodayUserAgent)));
        }
    }

private:
    template <typename T> T* FindIn(QWidget* parent, const char* name) {
        T* widget = parent->findChild<T*>(QString::fromUtf8(name));
        if (widget == nullptr)
            qFatal("no %s", name);
        return widget;
    }
    template <typename T> T* Find(const char* name) {
        return FindIn<T>(&m_program->window(), name);
    }

    int Count(const std::string& path) {
        int count = 0;
        for (const auto& request : m_kit.sim.RequestLog())
            if (request["path"] == path)
                ++count;
        return count;
    }

    void Phone(const std::string& action, const nlohmann::json& body = nlohmann::json::object()) {
        m_kit.sim.Control("POST", "/sim/qr/" + action, body.dump());
    }

    guitest::SiteWindowKit m_kit;
    std::unique_ptr<ProgramWindow> m_program;
    QStringList m_boxes;
};

QTEST_MAIN(TodayRoadTest)
#include "tst_todayroad.moc"
