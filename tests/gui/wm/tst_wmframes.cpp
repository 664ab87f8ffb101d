// The windows on a real X screen under a window manager, which adds a frame with a title bar
// and decides where a window goes: the confirm window shows its whole form, the main window opens
// within the screen, and the task list's and the order tables' 状态 columns and the log are in
// view at the window's size on that screen.
#include <QGuiApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>

#include "app/query/ConfirmWindow.h"
#include "app/shell/Clock.h"
#include "app/shell/MainWindow.h"
#include "app/tasks/TaskItems.h"
#include "ui/FormSetup.h"
#include "ui_ConfirmWindow.h"
#include "ui_MainWindow.h"

using namespace ta;

namespace {

constexpr int kWait = 10000;

// The window manager has put its frame (with a title bar) around `window`.
bool Framed(QWidget* window) {
    const QWindow* handle = window->windowHandle();
    return handle != nullptr && handle->frameMargins().top() > 0;
}

QRect Room() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The right edge of `list`'s last column, in its viewport.
int LastColumnEnd(QTreeWidget* list) {
    const int last = list->columnCount() - 1;
    return list->header()->sectionViewportPosition(last) + list->header()->sectionSize(last);
}

} // namespace

class WmFramesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        InitUiResources();
        InstallFontFallbacks();
    }

    // The title bar comes on top of the client area, never out of it: 返回, 确认 and the
    // 定时开抢 time box show whole.
    void confirmWindowShowsItsWholeForm() {
        ConfirmWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(Framed(&window), kWait);
        Ui::ConfirmWindowForm* ui = window.ui();
        const auto whole = [&window] {
            for (QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (control->isVisible() && !window.rect().contains(control->geometry()))
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(whole(), 2000);
        for (QWidget* control :
             {static_cast<QWidget*>(ui->超级按钮1), static_cast<QWidget*>(ui->超级按钮2),
              static_cast<QWidget*>(ui->日期时间框1)})
            QVERIFY2(window.rect().contains(control->geometry()),
                     qPrintable(control->objectName()));
        QVERIFY(Room().contains(window.frameGeometry()));
    }

    // On a 1024-wide screen the window is as wide as the screen allows; on a large one it opens
    // at its start size and place.
    void mainWindowOpensWithinTheScreen() {
        FixedClock clock{QDateTime(QDate(2026, 1, 5), QTime(9, 30))};
        MainWindow window(clock);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(Framed(&window), kWait);
        QTRY_VERIFY2_WITH_TIMEOUT(Room().contains(window.frameGeometry()),
                                  qPrintable(QStringLiteral("%1 %2 %3 %4")
                                                 .arg(window.frameGeometry().x())
                                                 .arg(window.frameGeometry().width())
                                                 .arg(Room().width())
                                                 .arg(Room().height())),
                                  kWait);
        if (Room().width() >= 1200) {
            QCOMPARE(window.size(), MainWindow::kStartSize);
            QCOMPARE(window.frameGeometry().topLeft(), Room().topLeft() + QPoint(50, 50));
        } else {
            QCOMPARE(window.frameGeometry().width(), Room().width());
        }
    }

    // The README's task on 车票预定 and a paid order on 已完成订单: their 状态 columns end
    // inside the tables, and the log holds a line of 24 characters (18 on a 1024-wide screen).
    void stateColumnsAndLogInView() {
        FixedClock clock{QDateTime(QDate(2026, 1, 5), QTime(9, 30))};
        MainWindow window(clock);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(Framed(&window), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(Room().contains(window.frameGeometry()), kWait);
        Ui::MainWindowForm* ui = window.ui();

        QTreeWidget* tasks = ui->超级列表框2;
        TaskRow row{
            "G101",
            {"北京南", "VNP"},
            {"上海虹桥", "AOH"},
            "2026-01-06",
            {TaskPassenger{"张三", {"成人", "1"}, {"成人票", "1"}, {}, "110101199001011237"}},
            {"二等座", "一等座", "无座"}};
        auto* task = new QTreeWidgetItem(tasks);
        WriteTaskRow(*task, row);
        WriteTaskState(*task, TaskState{TaskStatus::SaleWait, {}, "18:00起售，还有3分12秒"});

        QTreeWidget* orders = ui->超级列表框4;
        const QStringList order = {QStringLiteral("E123456789"),
                                   QStringLiteral("2026-01-05 09:31:07"),
                                   QStringLiteral("G101"),
                                   QStringLiteral("北京南"),
                                   QStringLiteral("上海虹桥"),
                                   QStringLiteral("张三"),
                                   QStringLiteral("2026-01-06 07:00开 02车厢 05D号 二等座"),
                                   QStringLiteral("1"),
                                   QStringLiteral("553.0"),
                                   QStringLiteral("否"),
                                   QStringLiteral("已支付")};
        new QTreeWidgetItem(orders, order);

        QTabWidget* pages = ui->高级选择夹1;
        pages->setCurrentIndex(1);
        QTRY_VERIFY2_WITH_TIMEOUT(LastColumnEnd(tasks) <= tasks->viewport()->width(),
                                  qPrintable(QStringLiteral("%1 > %2")
                                                 .arg(LastColumnEnd(tasks))
                                                 .arg(tasks->viewport()->width())),
                                  2000);
        const int characters = Room().width() >= 1200 ? 24 : 18;
        QPlainTextEdit* log = ui->编辑框5;
        QVERIFY2(log->viewport()->width() >=
                     characters * log->fontMetrics().horizontalAdvance(QStringLiteral("抢")),
                 qPrintable(QString::number(log->viewport()->width())));
        pages->setCurrentIndex(3);
        QTRY_VERIFY2_WITH_TIMEOUT(LastColumnEnd(orders) <= orders->viewport()->width(),
                                  qPrintable(QStringLiteral("%1 > %2")
                                                 .arg(LastColumnEnd(orders))
                                                 .arg(orders->viewport()->width())),
                                  2000);
    }
};

QTEST_MAIN(WmFramesTest)
#include "tst_wmframes.moc"
