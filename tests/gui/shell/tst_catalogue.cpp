// Both windows against their control catalogue: every control's kind, parent, geometry, caption,
// initial state, font, colours; the tab pages, list-view columns, grid header, pictures, timers.

#include "CatalogueData.h"
#include "ShellTestSupport.h"
#include "app/query/ConfirmWindow.h"
#include "app/shell/Clock.h"
#include "app/shell/MainWindow.h"
#include "ui/PictureBox.h"
#include "ui_ConfirmWindow.h"
#include "ui_MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOption>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <iterator>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The width a caption needs in `font`: its widest line (buttons may hold two).
int TextWidth(const QFont& font, const QString& text) {
    // horizontalAdvance() measures a string as one line, so the text is split first; unsplit, a
    // two-line button caption would count as about the sum of both lines. An empty text gives one
    // empty line and width 0.
    const QFontMetrics metrics(font);
    int width = 0;
    for (const QString& line : text.split(u'\n'))
        width = qMax(width, metrics.horizontalAdvance(line));
    return width;
}

// The message prints needed before room, the reverse of the parameter order. Both strings go into
// one arg() call, which fills %1 and %2 in a single pass, so a marker inside `what` is not
// replaced by `text`.
QString Cut(const QString& what, const QString& text, int room, int needed) {
    return u"%1 \"%2\": needs %3 px, has %4"_s.arg(what, text).arg(needed).arg(room);
}

// A label that wraps its caption: the lines must fit across, and the glyphs of the first to the
// last line must fit from top to bottom (the font's line gap may reach beyond the box).
QString WrappedCut(QLabel* label, QSize room) {
    const QFontMetrics metrics(label->font());
    // The room only sets where lines break; the result is not clipped to it. A word too long to
    // break makes the block wider than the room, and further lines make it taller, and the test
    // below looks for both.
    const QRect block = metrics.boundingRect(
        QRect(QPoint(0, 0), room), int(label->alignment()) | Qt::TextWordWrap, label->text());
    // Works the line count back from the block height, which is one font height plus one line
    // spacing for each further line. With height 14 and spacing 16, a block of 30 gives 1 + (30 -
    // 14) / 16 = 2 lines.
    const int lines = 1 + (block.height() - metrics.height()) / metrics.lineSpacing();
    // The last line counts with its inked height only. With two lines, spacing 16 and glyphs 12 px
    // high this is 16 + 12 = 28, so a box 28 px high passes although the block itself is 30.
    const int height =
        (lines - 1) * metrics.lineSpacing() + metrics.tightBoundingRect(label->text()).height();
    if (block.width() <= room.width() && height <= room.height())
        return {};
    return u"%1 \"%2\": needs %3×%4 px in %5 lines, has %6×%7"_s
        .arg(label->objectName(), label->text())
        .arg(block.width())
        .arg(height)
        .arg(lines)
        .arg(room.width())
        .arg(room.height());
}

// Labels, check and radio boxes, buttons and group box titles of `window` whose caption is cut.
QStringList CutCaptions(QWidget* window) {
    // Collects one message per cut caption instead of stopping at the first. Each kind of control
    // gets its room from the rectangle its style leaves for the text, not from its outer size.
    QStringList cut;
    const auto widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        const QString name = widget->objectName();
        if (name.isEmpty() || name.startsWith("qt_"_L1))
            continue; // the parts Qt builds inside a control
        // A style sheet's font reaches a widget only when it is polished, which may not have
        // happened on a tab page that was never shown. Without this call the caption could be
        // measured in the wrong font.
        widget->ensurePolished();
        QStyle* style = widget->style();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty())
                continue;
            // QLabel keeps its margin free on all four sides inside contentsRect(), so it comes
            // off twice each way: 100×20 with a margin of 2 leaves 96×16.
            const int margin = label->margin();
            const QSize room =
                label->contentsRect().adjusted(margin, margin, -margin, -margin).size();
            if (label->wordWrap()) {
                if (QString wrapped = WrappedCut(label, room); !wrapped.isEmpty())
                    cut << wrapped;
                continue;
            }
            // Without word wrap only the width is judged; the height of a one-line label is not
            // checked.
            const int needed = TextWidth(label->font(), label->text());
            if (needed > room.width())
                cut << Cut(name, label->text(), room.width(), needed);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (button->text().isEmpty())
                continue;
            // initFrom() fills only the fields common to all widgets, such as rectangle, state and
            // font metrics. The caption and the flat feature must be set by hand for the style to
            // see them.
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            // Check and radio boxes lose part of their width to the indicator, so each has its own
            // content rectangle. Taking the push button's for them would overstate the room.
            QStyle::SubElement contents = QStyle::SE_PushButtonContents;
            if (qobject_cast<QCheckBox*>(button))
                contents = QStyle::SE_CheckBoxContents;
            else if (qobject_cast<QRadioButton*>(button))
                contents = QStyle::SE_RadioButtonContents;
            else if (auto* push = qobject_cast<QPushButton*>(button); push && push->isFlat())
                option.features |= QStyleOptionButton::Flat;
            const int room = style->subElementRect(contents, &option, button).width();
            const int needed = TextWidth(button->font(), button->text());
            if (needed > room)
                cut << Cut(name, button->text(), room, needed);
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            if (group->title().isEmpty())
                continue;
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.textAlignment = group->alignment();
            // The style places the title according to the sub-controls, text and alignment in the
            // option, so all three are set before asking for the label rectangle.
            option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            const QRect title = style->subControlRect(QStyle::CC_GroupBox, &option,
                                                      QStyle::SC_GroupBoxLabel, group);
            // The title's room runs from where the style puts it to the frame's right end.
            const int room = group->width() - qMax(0, title.left());
            const int needed = TextWidth(group->font(), group->title());
            // A title that starts left of the box is cut whatever its width, hence the separate
            // test. The qMax above keeps such a start from adding room: left -4 in a box 100 wide
            // still gives 100, not 104.
            if (title.left() < 0 || needed > room)
                cut << Cut(name, group->title(), room, needed);
        }
    }
    return cut;
}

// Column titles of the list views and the grid that their columns cut.
QStringList CutColumnTitles(QWidget* window) {
    QStringList cut;
    const auto views = window->findChildren<QAbstractItemView*>();
    for (QAbstractItemView* view : views) {
        if (view->objectName().isEmpty() || view->objectName().startsWith("qt_"_L1))
            continue;
        QHeaderView* header = nullptr;
        if (auto* table = qobject_cast<QTableView*>(view))
            header = table->horizontalHeader();
        else if (auto* tree = qobject_cast<QTreeView*>(view))
            header = tree->header();
        if (!header)
            continue;
        header->ensurePolished();
        for (int section = 0; section < header->count(); ++section) {
            const QString text = header->model()->headerData(section, Qt::Horizontal).toString();
            if (text.isEmpty() || header->isSectionHidden(section))
                continue;
            QStyleOptionHeader option;
            option.initFrom(header);
            option.rect = QRect(0, 0, header->sectionSize(section), header->height());
            option.section = section;
            option.text = text;
            option.textAlignment = header->defaultAlignment();
            option.orientation = Qt::Horizontal;
            const int room =
                header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header).width();
            const int needed = TextWidth(header->font(), text);
            if (needed > room)
                cut << Cut(u"%1 column %2"_s.arg(view->objectName()).arg(section), text, room,
                           needed);
        }
    }
    return cut;
}

} // namespace

class CatalogueTest : public QObject {
    Q_OBJECT

private:
    // MainWindow gets this clock by reference. It is declared before the windows, and
    // cleanupTestCase() destroys only them, so it outlives both.
    std::unique_ptr<ta::FixedClock> m_clock;
    std::unique_ptr<ta::MainWindow> m_main;
    std::unique_ptr<ta::ConfirmWindow> m_confirm;

    // Any name other than "main" yields the confirm window, so a misspelt window name in a table
    // shows up as a missing control or a wrong parent.
    QWidget* Window(const QString& which) const {
        return which == "main"_L1 ? static_cast<QWidget*>(m_main.get()) : m_confirm.get();
    }
    // The window has to be given because names repeat: both forms have a 组合框1, for example. The
    // search covers all levels below the window and returns null if nothing matches.
    QWidget* Control(const QString& window, const QString& name) const {
        return Window(window)->findChild<QWidget*>(name);
    }

private slots:
    void initTestCase() {
        // Resources and font fallbacks come before the windows are built, so that pictures and
        // faces can be resolved during construction.
        shelltest::InitGui();
        // dateBoxes() expects this same date in the date boxes; change the two together.
        m_clock = std::make_unique<ta::FixedClock>(QDateTime(QDate(2018, 12, 9), QTime(7, 42, 55)));
        m_main = std::make_unique<ta::MainWindow>(*m_clock);
        m_confirm = std::make_unique<ta::ConfirmWindow>();
        // This has to stay ahead of the exposure waits below: they process events, and a running
        // timer can fire from then on.
        QCOMPARE(m_main->windowTitle(), u"渡川抢票助手 当前版本：V1.1"_s); // until the clock ticks
        m_main->show();
        m_confirm->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        QVERIFY(QTest::qWaitForWindowExposed(m_confirm.get()));
    }

    void cleanupTestCase() {
        m_confirm.reset();
        m_main.reset();
    }

    void controls_data() {
        // Only the index travels through the data column, so the row type needs no registration
        // with Qt's meta-type system. The row name, window/control, tells which entry failed.
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(kControls)); ++i)
            QTest::addRow("%s/%s", kControls[i].window, kControls[i].name) << i;
    }

    void controls() {
        QFETCH(int, row);
        const ControlRow& spec = kControls[row];
        const QString window = QString::fromUtf8(spec.window);
        QWidget* widget = Control(window, QString::fromUtf8(spec.name));
        QVERIFY2(widget, "control missing");
        // Compares the exact class name, so a subclass fails here even though the qobject_casts
        // below would accept it.
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()),
                 QString::fromLatin1(spec.className));

        // Parent and position (controls on a page are placed relative to the tab control).
        const QString parent = QString::fromUtf8(spec.parent);
        const QRect expected(spec.left, spec.top, spec.width, spec.height);
        // The parent column has three forms: "window" for a direct child of the window, "page"
        // with a number counted from 1, or the object name of the containing control.
        if (parent == "window"_L1) {
            QCOMPARE(widget->parentWidget(), Window(window));
            QCOMPARE(widget->geometry(), expected);
        } else if (parent.startsWith("page"_L1)) {
            QTabWidget* tabs = m_main->ui()->高级选择夹1;
            // "page2" leaves "2" after the four letters, and 2 - 1 gives tab index 1.
            QCOMPARE(widget->parentWidget(), tabs->widget(parent.mid(4).toInt() - 1));
            // A widget's own geometry() is relative to its page, which the tab control places
            // below or beside its tab bar. Mapping the corner to the tab control brings it into
            // the catalogue's coordinates.
            QCOMPARE(QRect(widget->mapTo(tabs, QPoint(0, 0)), widget->size()), expected);
        } else {
            QCOMPARE(widget->parentWidget()->objectName(), parent);
            QCOMPARE(widget->geometry(), expected);
        }

        // A null caption skips the check, while an empty string is still compared and demands an
        // empty text. A caption given for a control of another kind fails the row rather than
        // passing unchecked.
        if (spec.caption) {
            const QString caption = QString::fromUtf8(spec.caption);
            if (auto* label = qobject_cast<QLabel*>(widget))
                QCOMPARE(label->text(), caption);
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                QCOMPARE(button->text(), caption);
            else if (auto* group = qobject_cast<QGroupBox*>(widget))
                QCOMPARE(group->title(), caption);
            else if (auto* edit = qobject_cast<QLineEdit*>(widget))
                QCOMPARE(edit->text(), caption);
            else if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
                QCOMPARE(text->toPlainText(), caption);
            else
                QFAIL("caption on a control without one");
        }

        // isHidden() reports only an explicit hide. isVisible() would also be false for every
        // control on a tab page that is not in front.
        QCOMPARE(widget->isHidden(), spec.hidden);
        QCOMPARE(widget->isEnabled(), !spec.disabled);
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            QCOMPARE(button->isChecked(), spec.checked);

        const QFont font = widget->font();
        // family() returns the name that was asked for, not the installed face it resolves to, so
        // this holds on systems without the Windows fonts. Without a face in the row, only labels,
        // buttons and group boxes are checked, against the default.
        if (spec.fontFace) {
            QCOMPARE(font.family(), QString::fromUtf8(spec.fontFace));
            QCOMPARE(font.pixelSize(), spec.fontPixels);
            QCOMPARE(font.bold(), spec.bold);
        } else if (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget) ||
                   qobject_cast<QGroupBox*>(widget)) {
            // The windows' default, also where the control was styled before the skin came.
            QCOMPARE(font.family(), u"宋体"_s);
            QCOMPARE(font.pixelSize(), 12);
        }
        if (spec.textColour) {
            // Edit fields draw their content with the Text role, the other controls checked here
            // are read through WindowText. QColor::name() gives lower-case #rrggbb, so the table
            // must use that form.
            const bool isEdit =
                qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget);
            const QColor colour =
                widget->palette().color(isEdit ? QPalette::Text : QPalette::WindowText);
            QCOMPARE(colour.name(), QString::fromLatin1(spec.textColour));
        }
        if (spec.alignment) {
            Qt::Alignment alignment;
            if (auto* label = qobject_cast<QLabel*>(widget))
                alignment = label->alignment();
            else if (auto* edit = qobject_cast<QLineEdit*>(widget))
                alignment = edit->alignment();
            else if (qobject_cast<QPlainTextEdit*>(widget))
                alignment = Qt::AlignLeft; // plain text is always left-aligned
            else
                QFAIL("alignment on a control without one");
            const QByteArray want(spec.alignment);
            // The mask drops the vertical part: AlignRight with AlignVCenter compares as
            // AlignRight. Any word in the table other than "centre" and "right" is checked as
            // left.
            const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
            if (want == "centre")
                QCOMPARE(horizontal, Qt::AlignHCenter);
            else if (want == "right")
                QCOMPARE(horizontal, Qt::AlignRight);
            else
                QVERIFY(horizontal == Qt::AlignLeft || horizontal == Qt::AlignLeading);
        }
    }

    // Every caption and column title shows whole in its box, with the fonts installed here.
    void captionsFit_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("main") << u"main"_s;
        QTest::newRow("confirm") << u"confirm"_s;
    }

    void captionsFit() {
        QFETCH(QString, window);
        // Both lists are gathered before the check, so one run names every cut text of the window,
        // including those on tab pages at the back.
        const QStringList cut = CutCaptions(Window(window)) + CutColumnTitles(Window(window));
        QVERIFY2(cut.isEmpty(), qPrintable(u"\n"_s + cut.join(u'\n')));
    }

    void flatButtons_data() {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(kFlatButtons)); ++i)
            QTest::addRow("%s/%s", kFlatButtons[i].window, kFlatButtons[i].name) << i;
    }

    // The colours as drawn: the background inside the frame, normal and under the mouse.
    void flatButtons() {
        QFETCH(int, row);
        const FlatButtonRow& spec = kFlatButtons[row];
        // One window at a time: the confirm window is modal, and both lie at the same place.
        const bool onConfirm = QByteArray(spec.window) == "confirm";
        m_confirm->setVisible(onConfirm);
        m_main->setVisible(!onConfirm);
        if (onConfirm) {
            m_confirm->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_confirm.get()));
        }
        auto* button = qobject_cast<QPushButton*>(
            Control(QString::fromUtf8(spec.window), QString::fromUtf8(spec.name)));
        QVERIFY(button);
        QVERIFY(button->isFlat());
        // Bring the button into view: its page to the front, the captcha panel shown.
        QTabWidget* tabs = m_main->ui()->高级选择夹1;
        // Walks up from the button, and the ancestor that is a page is brought to the front.
        // indexOf() gives -1 for everything else, so a button of the confirm window changes no
        // tab.
        for (QWidget* up = button->parentWidget(); up; up = up->parentWidget()) {
            if (tabs->indexOf(up) >= 0)
                tabs->setCurrentWidget(up);
        }
        const bool captcha = m_main->ui()->外形框1->isAncestorOf(button);
        m_main->ui()->外形框1->setVisible(captcha);
        // QCOMPARE and QVERIFY return from the function when they fail, so the restoring is done
        // by a guard that runs on every way out. tabPages() relies on the first page being current
        // again.
        auto restore = qScopeGuard([&] {
            m_main->ui()->外形框1->hide();
            // Keeps the tab control's own currentChanged from reaching its receivers during the
            // reset; the page still switches, because the inner tab bar is not blocked.
            QSignalBlocker quiet(tabs);
            tabs->setCurrentIndex(0);
        });
        // True only if every ancestor is visible as well, so it confirms that the page and panel
        // steps above worked.
        QVERIFY(button->isVisible());
        QCOMPARE(button->palette().color(QPalette::ButtonText).name(),
                 QString::fromLatin1(spec.text));
        // The point (3, 3) is inside the frame and near the corner, away from a centred caption.
        // HoverTextColour() takes its background from the same point.
        QCOMPARE(shelltest::PixelAt(button, QPoint(3, 3)).name(),
                 QString::fromLatin1(spec.background));
        // Column 0 at half height is on the left edge: for a button 30 px high, (0, 15). A border
        // is expected in the text colour; without one the background reaches the edge.
        const QColor edge = shelltest::PixelAt(button, QPoint(0, button->height() / 2));
        if (spec.border)
            QCOMPARE(edge.name(), QString::fromLatin1(spec.text));
        else
            QCOMPARE(edge.name(), QString::fromLatin1(spec.background));

        QWidget* window = button->window();
        // Parks the pointer in the last pixel of the window first, (1087, 541) at a size of
        // 1088×542. If it already lay on the button, the next move would bring no enter event and
        // no hover change.
        const QPoint outside(window->width() - 1, window->height() - 1);
        QTest::mouseMove(window, outside);
        QTest::mouseMove(button, button->rect().center());
        // The hover state arrives through the event loop, so it is polled before the pixels are
        // read.
        QTRY_VERIFY(button->underMouse());
        QCOMPARE(shelltest::PixelAt(button, QPoint(3, 3)).name(),
                 QString::fromLatin1(spec.hoverBackground));
        QCOMPARE(shelltest::HoverTextColour(button).name(), QString::fromLatin1(spec.hoverText));
        QTest::mouseMove(window, outside);
        QTRY_VERIFY(!button->underMouse());
        // Checks that leaving restores the normal colour, which also means the row ends without a
        // button left in its hover state.
        QCOMPARE(shelltest::PixelAt(button, QPoint(3, 3)).name(),
                 QString::fromLatin1(spec.background));
    }

    void windows() {
        m_main->show();
        m_confirm->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        QVERIFY(QTest::qWaitForWindowExposed(m_confirm.get()));
        // The catalogue's size is the start size of the client area; the window may be resized.
        QCOMPARE(m_main->geometry().size(), QSize(1088, 542));
        QCOMPARE(m_main->frameGeometry().topLeft(), QPoint(50, 50));
        QCOMPARE(shelltest::PixelAt(m_main.get(), QPoint(700, 535)).name(), u"#ffffff"_s);
        QCOMPARE(m_confirm->windowTitle(), u"确认车次"_s);
        QVERIFY(m_confirm->isModal());
        // The form's whole size is the client area; the frame comes around it.
        QCOMPARE(m_confirm->geometry().size(), QSize(785, 391));
        QCOMPARE(m_confirm->frameGeometry().topLeft(), QPoint(50, 50));
        QVERIFY(m_confirm->frameGeometry().contains(m_confirm->geometry()));
        QCOMPARE(shelltest::PixelAt(m_confirm.get(), QPoint(5, m_confirm->height() - 2)).name(),
                 u"#c0c0c0"_s);
    }

    void tabPages() {
        QTabWidget* tabs = m_main->ui()->高级选择夹1;
        // The spaces around some titles are part of the text and are compared exactly.
        const QStringList titles = {u"火车票查询 "_s, u" 车票预定 "_s, u"未完成订单"_s,
                                    u"已完成订单"_s, u"关于"_s};
        const QStringList tips = {u"12306火车票查询页面"_s, u"这里进行车票购买操作"_s,
                                  u"这里显示未完成订单以及订单支付"_s, u"这里查询已完成订单"_s,
                                  QString()};
        QCOMPARE(tabs->count(), 5);
        QCOMPARE(tabs->currentIndex(), 0);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(tabs->tabText(i), titles[i]);
            QCOMPARE(tabs->tabToolTip(i), tips[i]);
        }
    }

    void listViews_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<int>>("widths");
        const QStringList orders = {u"订单号"_s,   u"订单日期"_s, u"车次"_s,     u"出发站"_s,
                                    u"到达站"_s,   u"乘客"_s,     u"车票信息"_s, u"车票数量"_s,
                                    u"车票金额"_s, u"可否取消"_s};
        const QList<int> orderWidths = {60, 90, 50, 80, 80, 60, 120, 60, 60, 60};
        QTest::newRow("passengers")
            << u"超级列表框1"_s
            << QStringList{u"序号"_s,     u"姓名"_s,   u"性别"_s,  u"乘客类型"_s,
                           u"证件类型"_s, u"证件号"_s, u"手机号"_s}
            << QList<int>{40, 80, 40, 80, 60, 150, 100};
        QTest::newRow("tasks") << u"超级列表框2"_s
                               << QStringList{u"车次"_s,     u"出发站"_s,   u"到达站"_s,
                                              u"出发日期"_s, u"乘车人"_s,   u"乘客类型"_s,
                                              u"证件号码"_s, u"座位类型"_s, u"状态"_s,
                                              u"候补"_s}
                               << QList<int>{60, 65, 65, 80, 80, 70, 80, 90, 50, 150};
        QTest::newRow("unfinished") << u"超级列表框3"_s << orders << orderWidths;
        QTest::newRow("history") << u"超级列表框4"_s << (QStringList(orders) << u"状态"_s)
                                 << (QList<int>(orderWidths) << 60);
    }

    void listViews() {
        QFETCH(QString, name);
        QFETCH(QStringList, titles);
        QFETCH(QList<int>, widths);
        auto* list = m_main->findChild<QTreeWidget*>(name);
        QVERIFY(list);
        QCOMPARE(list->columnCount(), titles.size());
        QCOMPARE(list->topLevelItemCount(), 0);
        QVERIFY(!list->isHeaderHidden());
        QVERIFY(!list->rootIsDecorated());
        // The passenger list shows name, ticket type and document; the rest is in each row's tip.
        const QList<int> hidden = name == u"超级列表框1"_s ? QList<int>{0, 2, 4, 6} : QList<int>{};
        for (int i = 0; i < titles.size(); ++i) {
            QCOMPARE(list->headerItem()->text(i), titles[i]);
            QCOMPARE(list->isColumnHidden(i), hidden.contains(i));
            if (hidden.isEmpty())
                QCOMPARE(list->columnWidth(i), widths[i]);
        }
        // The narrow passenger list gives up the form's widths so as not to scroll sideways.
        if (!hidden.isEmpty()) {
            int shown = 0;
            for (int i = 0; i < titles.size(); ++i)
                shown += list->isColumnHidden(i) ? 0 : list->columnWidth(i);
            QVERIFY2(shown <= list->viewport()->width(), qPrintable(QString::number(shown)));
        }
    }

    void grid() {
        QTableWidget* grid = m_main->ui()->高级表格1;
        const QStringList header = {u"车次"_s,   u"出发站"_s,  u"到达站"_s, u"用时"_s,
                                    u"商务座"_s, u"一等座"_s,  u"二等座"_s, u"软卧"_s,
                                    u"硬卧"_s,   u"软座"_s,    u"硬座"_s,   u"无座"_s,
                                    u"其他"_s,   u"能否购票"_s};
        QCOMPARE(grid->columnCount(), 14);
        QCOMPARE(grid->rowCount(), 0); // only the header row
        QVERIFY(grid->horizontalHeader()->isVisible());
        QCOMPARE(grid->horizontalHeader()->height(), 40);
        for (int column = 0; column < 14; ++column)
            QCOMPARE(grid->horizontalHeaderItem(column)->text(), header[column]);
        // Every column title is whole, and at the start size the whole header is in view.
        const QFontMetrics metrics(grid->horizontalHeader()->font());
        int total = 0;
        for (int column = 0; column < 14; ++column) {
            // Compares the bare text width with the column, whereas captionsFit() measures against
            // the label rectangle of the style.
            QVERIFY2(grid->columnWidth(column) >= metrics.horizontalAdvance(header[column]),
                     qPrintable(header[column]));
            total += grid->columnWidth(column);
        }
        // If the columns together were wider than the viewport, the grid would need to scroll
        // sideways to show the last ones.
        QVERIFY2(total <= grid->viewport()->width(), qPrintable(QString::number(total)));
    }

    void comboBoxes() {
        const auto items = [](QComboBox* box) {
            QStringList texts;
            for (int i = 0; i < box->count(); ++i)
                texts << box->itemText(i);
            return texts;
        };
        // Station boxes: an edit field with a list the station search fills.
        for (QComboBox* box : {m_main->ui()->组合框1, m_main->ui()->组合框2}) {
            QVERIFY(box->isEditable());
            QCOMPARE(box->count(), 0);
        }
        const Ui::ConfirmWindowForm* form = m_confirm->ui();
        for (QComboBox* box : {form->组合框1, form->组合框2, form->组合框3, form->组合框4})
            QVERIFY(!box->isEditable());
        QCOMPARE(form->组合框1->count(), 0);
        // Compares the whole list, so the order of the entries and the code in brackets count as
        // well as the wording.
        QCOMPARE(items(form->组合框2),
                 (QStringList{u"成人票(1)"_s, u"儿童票(2)"_s, u"学生票(3)"_s, u"残军票(4)"_s}));
        QCOMPARE(items(form->组合框3), (QStringList{u"上铺"_s, u"中铺"_s, u"下铺"_s}));
        QCOMPARE(items(form->组合框4), (QStringList{u"1A"_s, u"1B"_s, u"1C"_s, u"1D"_s, u"1F"_s}));
    }

    void editBoxes() {
        QLineEdit* password = m_main->ui()->编辑框2;
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        // Three characters must show as three asterisks, which checks the mask character as well
        // as the echo mode. The field is cleared afterwards because the window is shared with the
        // other tests.
        password->setText(u"ab3"_s);
        QCOMPARE(password->displayText(), u"***"_s);
        password->clear();

        QPlainTextEdit* log = m_main->ui()->编辑框5;
        QVERIFY(log->isReadOnly());
        QCOMPARE(log->frameShape(), QFrame::NoFrame);

        // Every edit box of the confirm window is disabled.
        const auto edits = m_confirm->findChildren<QLineEdit*>();
        int fields = 0;
        for (QLineEdit* edit : edits) {
            if (edit->objectName().startsWith(u"编辑框"_s)) {
                QVERIFY2(!edit->isEnabled(), qPrintable(edit->objectName()));
                ++fields;
            }
        }
        QCOMPARE(fields, 6);
    }

    void hiddenStorage() {
        for (QWidget* store : {static_cast<QWidget*>(m_main->ui()->标签2),
                               static_cast<QWidget*>(m_main->ui()->验证码编辑框)}) {
            QVERIFY(!store->isVisible());
            QCOMPARE(store->focusPolicy(), Qt::NoFocus);
            // right() is left + width - 1, so a negative value puts the whole widget left of its
            // parent: left -100 with width 80 gives -21.
            QVERIFY(store->geometry().right() < 0); // outside its parent as well
        }
    }

    void dateBoxes() {
        // The date the fixed clock was given in initTestCase(), not the real one. The hidden 日期框2
        // has to hold it too.
        const QDate today(2018, 12, 9);
        QVERIFY(m_main->ui()->日期框2->isHidden());
        for (QDateEdit* box : {m_main->ui()->日期框1, m_main->ui()->日期框2, m_main->ui()->日期框3,
                               m_main->ui()->日期框4})
            QCOMPARE(box->date(), today);
    }

    void pictures() {
        const Ui::MainWindowForm* form = m_main->ui();
        for (ta::PictureBox* box : {form->图片框2, form->图片框3, form->图片框4}) {
            QVERIFY2(!box->picture().isNull(), qPrintable(box->objectName()));
            QVERIFY(box->contentsRect().contains(box->pictureRect()));
            const QSize fitted = box->pictureRect().size();
            // Scaled to fit: one side fills the box, the aspect ratio is kept.
            QVERIFY(fitted.width() == box->contentsRect().width() ||
                    fitted.height() == box->contentsRect().height());
            // The cast avoids integer division. The tolerance covers rounding to whole pixels: a
            // 400×300 picture fitted to a width of 101 becomes about 101×76, ratio 1.329 against
            // 1.333.
            const double ratio = double(box->picture().width()) / box->picture().height();
            QVERIFY(qAbs(double(fitted.width()) / fitted.height() - ratio) < 0.02);
        }
        QVERIFY(form->图片框1->picture().isNull()); // the captcha comes later
    }

    // The Windows faces the forms name resolve to installed faces that hold Chinese text.
    void fontFallbacks_data() {
        QTest::addColumn<QString>("face");
        for (const char* face : {"宋体", "新宋体", "楷体", "黑体", "微软雅黑"})
            QTest::newRow(face) << QString::fromUtf8(face);
    }

    void fontFallbacks() {
        QFETCH(QString, face);
        QFont font(face);
        font.setPixelSize(16);
        // Both characters occur in the main window's title; a face without Chinese glyphs would
        // fail on them.
        QVERIFY(QFontMetrics(font).inFontUcs4(U'票'));
        QVERIFY(QFontMetrics(font).inFontUcs4(U'渡'));
    }

    void timers() {
        const ta::MainWindow::Timers& timers = m_main->timers();
        QCOMPARE(timers.时钟7->objectName(), u"时钟7"_s);
        QCOMPARE(timers.时钟2->objectName(), u"时钟2"_s);
        QCOMPARE(timers.时钟8->objectName(), u"时钟8"_s);
        // The timer in the struct must be the same object as the window's child of that name, not
        // a second one.
        QCOMPARE(m_main->findChild<QTimer*>(u"时钟2"_s), timers.时钟2);
        QVERIFY(timers.时钟7->isActive());
        QCOMPARE(timers.时钟7->interval(), 1000);
        for (QTimer* stopped : {timers.时钟2, timers.时钟8}) {
            QVERIFY(!stopped->isActive());
            // A QTimer started at interval 0 fires on every pass of the event loop, so code that
            // starts these two has to give an interval unless it wants that.
            QCOMPARE(stopped->interval(), 0);
        }
    }
};

// Supplies main() with an application object. The moc file is included below because the Q_OBJECT
// class is defined in this source file, not in a header.
QTEST_MAIN(CatalogueTest)
#include "tst_catalogue.moc"
