// The main window as a traveller sizes and reads it: resizable with the tables and the log taking
// the room, columns as wide as their texts, a tip for a cell still cut, and Qt's own texts in
// Chinese.
#include "ShellTestSupport.h"
#include "app/shell/ChineseLocale.h"
#include "app/shell/Clock.h"
#include "app/shell/MainWindow.h"
#include "ui/FormSetup.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QRect InPage(QWidget* control) {
    return QRect(control->mapTo(control->window(), QPoint(0, 0)), control->size());
}

// Hovers the cell at `row`, `column` of `list` and returns the tool tip then shown.
QString TipOver(QTreeWidget* list, int row, int column) {
    const QRect cell = list->visualRect(list->model()->index(row, column));
    const QPoint at = cell.center();
    QHelpEvent event(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ta::FixedClock> m_clock;
    std::unique_ptr<ta::MainWindow> m_window;

private slots:
    void initTestCase() { shelltest::InitGui(); }

    void init() {
        m_clock = std::make_unique<ta::FixedClock>(QDateTime(QDate(2026, 12, 9), QTime(7, 0, 0)));
        m_window = std::make_unique<ta::MainWindow>(*m_clock);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup() { m_window.reset(); }

    void opensAtTheCatalogueSizeAndMayBeResized() {
        QCOMPARE(m_window->size(), QSize(1088, 542));
        QVERIFY(m_window->minimumSize().width() <= 1000); // fits a 1024-wide screen
        QCOMPARE(m_window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QVERIFY(m_window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    }

    // The grid, the task list, the log and the order tables take the room a larger window
    // gives; nothing overlaps and the countdown row stays below its table.
    void tablesAndLogTakeTheRoom_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("larger") << QSize(1400, 800);
        QTest::newRow("least") << ta::MainWindow::kLeastSize;
    }
    void tablesAndLogTakeTheRoom() {
        QFETCH(QSize, size);
        Ui::MainWindowForm* ui = m_window->ui();
        QWidget* const stretched[] = {ui->高级表格1,   ui->超级列表框2, ui->编辑框5,
                                      ui->超级列表框3, ui->超级列表框4, ui->超级列表框1};
        std::vector<QSize> before;
        for (QWidget* control : stretched)
            before.push_back(control->size());
        m_window->resize(size);
        QTRY_COMPARE(m_window->size(), size);
        const int dx = size.width() - 1088;
        const int dy = size.height() - 542;
        QCOMPARE(ui->高级表格1->size(), before[0] + QSize(dx, dy));
        QCOMPARE(ui->超级列表框2->width(), before[1].width() + dx);
        QVERIFY(qAbs(ui->超级列表框2->height() - (before[1].height() + dy / 2)) <= 1);
        QCOMPARE(ui->编辑框5->width(), before[2].width() + dx);
        QVERIFY(qAbs(ui->编辑框5->height() - (before[2].height() + dy / 2)) <= 1);
        QCOMPARE(ui->超级列表框3->size(), before[3] + QSize(dx, dy));
        QCOMPARE(ui->超级列表框4->size(), before[4] + QSize(dx, dy));
        QCOMPARE(ui->超级列表框1->height(), before[5].height() + dy);

        // Page 2: the task frame above the log frame, both inside the page, the buttons and the
        // sponsor frame beside the log.
        ui->高级选择夹1->setCurrentIndex(1);
        const QRect page = InPage(ui->高级选择夹1->currentWidget());
        const QRect tasks = InPage(ui->分组框3);
        const QRect log = InPage(ui->分组框4);
        const QRect sponsor = InPage(ui->分组框5);
        for (const QRect& frame : {tasks, log, sponsor})
            QVERIFY2(page.contains(frame),
                     qPrintable(u"%1,%2 %3x%4 outside %5,%6 %7x%8"_s.arg(frame.x())
                                    .arg(frame.y())
                                    .arg(frame.width())
                                    .arg(frame.height())
                                    .arg(page.x())
                                    .arg(page.y())
                                    .arg(page.width())
                                    .arg(page.height())));
        QVERIFY(tasks.bottom() < log.top());
        QVERIFY(log.right() < sponsor.left());
        QVERIFY(log.contains(InPage(ui->超级按钮5)) && log.contains(InPage(ui->超级按钮6)));
        QVERIFY(!InPage(ui->编辑框5).intersects(InPage(ui->超级按钮5)));
        // Page 3: the countdown row below the order table, inside the page.
        ui->高级选择夹1->setCurrentIndex(2);
        const QRect orders = InPage(ui->分组框6);
        for (QWidget* control :
             {static_cast<QWidget*>(ui->标签1), static_cast<QWidget*>(ui->超级按钮7),
              static_cast<QWidget*>(ui->超级按钮8)}) {
            QVERIFY(InPage(control).top() > orders.bottom());
            QVERIFY(InPage(ui->高级选择夹1->currentWidget()).contains(InPage(control)));
        }
    }

    // A task row's texts widen its columns; a column narrowed by hand shows the cut text whole
    // in a tip, a whole text shows none.
    void columnsFitAndCutTextsShowTips() {
        Ui::MainWindowForm* ui = m_window->ui();
        ui->高级选择夹1->setCurrentIndex(1);
        QTreeWidget* list = ui->超级列表框2;
        const QString document = u"中国居民身份证[1](110101199001011237)"_s;
        auto* item = new QTreeWidgetItem(list);
        const QStringList texts = {u"G101"_s,       u"上海虹桥|AOH"_s,    u"北京南|VNP"_s,
                                   u"2026-12-10"_s, u"王小五(儿童[2])"_s, u"儿童票(2)"_s,
                                   document,        u"二等座 > 无座"_s,   u"抢票中"_s};
        for (int column = 0; column < texts.size(); ++column)
            item->setText(column, texts[column]);
        QTRY_VERIFY(list->columnWidth(6) > 80);
        // The columns share the list's width: 状态 ends in view, and a text that had to give
        // up room shows whole in its tip.
        const QFontMetrics metrics(list->font());
        int cut = 0;
        for (int column = 0; column < texts.size(); ++column) {
            const QString tip = TipOver(list, 0, column);
            QVERIFY2(tip.isEmpty() || tip == texts[column], qPrintable(tip));
            if (tip.isEmpty())
                QVERIFY2(list->columnWidth(column) >= metrics.horizontalAdvance(texts[column]),
                         qPrintable(texts[column]));
            cut += tip.isEmpty() ? 0 : 1;
            QToolTip::hideText();
            QTRY_VERIFY(!QToolTip::isVisible());
        }
        QVERIFY(cut <= 1);
        const int last = list->columnCount() - 1;
        QVERIFY(list->header()->sectionViewportPosition(last) + list->columnWidth(last) <=
                list->viewport()->width());
        list->setColumnWidth(6, 40);
        QCOMPARE(TipOver(list, 0, 6), ta::PlainTip(document));
        TipOver(list, 0, 0); // a whole text takes the tip away
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    // Qt's own texts are Chinese: the calendar's day names and the standard buttons.
    void qtTextsInChinese() {
        QVERIFY2(ta::InstallChineseLocale(*QCoreApplication::instance()),
                 "Qt's Chinese translations (qt6-translations-l10n) are missing");
        QCOMPARE(QLocale().language(), QLocale::Chinese);
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), u"取消"_s);
        // A window made after the start speaks Chinese in its calendar.
        ta::MainWindow window(*m_clock);
        QCalendarWidget* calendar = window.ui()->日期框1->calendarWidget();
        QCOMPARE(calendar->locale().language(), QLocale::Chinese);
        QCOMPARE(calendar->locale().dayName(1, QLocale::ShortFormat), u"周一"_s);
    }
};

QTEST_MAIN(WindowTest)
#include "tst_window.moc"
