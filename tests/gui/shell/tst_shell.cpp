// The shell's own behaviour: the welcome line and the log, the title clock, the page-change hook,
// the agreement box, the verification code and the message box helper.

#include "ShellTestSupport.h"
#include "app/shell/AgreementMemory.h"
#include "app/shell/Clock.h"
#include "app/shell/MainWindow.h"
#include "app/shell/TitleClock.h"
#include "ui_MainWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

class ShellTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ta::FixedClock> m_clock;
    std::unique_ptr<ta::MainWindow> m_window;

private slots:
    void initTestCase() { shelltest::InitGui(); }

    void init() {
        m_clock = std::make_unique<ta::FixedClock>(QDateTime(QDate(2018, 12, 9), QTime(7, 42, 55)));
        m_window = std::make_unique<ta::MainWindow>(*m_clock);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup() { m_window.reset(); }

    void logStartsWithTheWelcomeLineOnly() {
        QCOMPARE(m_window->ui()->编辑框5->toPlainText(), u"欢迎使用本软件，请多提意见！\n"_s);
    }

    // Lines go to the end whatever the caret does, and the end is scrolled into view.
    void logAppendsAtTheEnd() {
        QPlainTextEdit* log = m_window->ui()->编辑框5;
        m_window->ui()->高级选择夹1->setCurrentIndex(1);
        log->moveCursor(QTextCursor::Start);
        QString expected = log->toPlainText();
        for (int i = 1; i <= 60; ++i) {
            m_window->AppendLog(u"第%1行\r\n"_s.arg(i));
            expected += u"第%1行\n"_s.arg(i);
            if (i == 30)
                log->moveCursor(QTextCursor::Start);
        }
        QCOMPARE(log->toPlainText(), expected);
        QVERIFY(log->verticalScrollBar()->maximum() > 0);
        QTextCursor end = log->textCursor();
        end.movePosition(QTextCursor::End);
        QCOMPARE(log->textCursor().position(), end.position());
        QTRY_VERIFY(log->viewport()->rect().contains(log->cursorRect(end)));
    }

    // Hours of grabbing: the log keeps the newest lines and lets the oldest go.
    void logKeepsTheNewestLines() {
        QPlainTextEdit* log = m_window->ui()->编辑框5;
        const int lines = ta::MainWindow::kLogLineLimit + 50;
        for (int i = 1; i <= lines; ++i)
            m_window->AppendLog(u"第%1行\r\n"_s.arg(i));
        QVERIFY(log->document()->blockCount() <= ta::MainWindow::kLogLineLimit);
        const QString text = log->toPlainText();
        QVERIFY(!text.contains(u"欢迎使用"_s));
        QVERIFY(text.endsWith(u"第%1行\n"_s.arg(lines)));
        // Only the oldest went: the first line left is one of the limit's newest lines.
        const QString first = text.section(u'\n', 0, 0);
        QVERIFY(first.startsWith(u"第"_s));
        const int firstNumber = first.mid(1, first.size() - 2).toInt();
        QVERIFY(lines - firstNumber + 1 >= ta::MainWindow::kLogLineLimit - 1);
    }

    // Workers write the log from their own threads: the lines arrive on the window's thread
    // in the order each thread wrote them.
    void logAppendFromWorkerThreadsKeepsOrder() {
        QPlainTextEdit* log = m_window->ui()->编辑框5;
        const QString before = log->toPlainText();
        auto writer = [this](int worker) {
            for (int i = 0; i < 200; ++i)
                m_window->AppendLog(u"w%1 %2\r\n"_s.arg(worker).arg(i));
        };
        std::thread first(writer, 1);
        std::thread second(writer, 2);
        first.join();
        second.join();
        QTRY_COMPARE(log->toPlainText().count(u'\n'), before.count(u'\n') + 400);
        const QStringList lines =
            log->toPlainText().mid(before.size()).split(u'\n', Qt::SkipEmptyParts);
        int next[3] = {0, 0, 0};
        for (const QString& line : lines) {
            const int worker = line.mid(1, 1).toInt();
            QCOMPARE(line, u"w%1 %2"_s.arg(worker).arg(next[worker]));
            ++next[worker];
        }
        QCOMPARE(next[1], 200);
        QCOMPARE(next[2], 200);
    }

    // The title's clock is labelled: the computer's clock read in China time, whatever the
    // computer's zone, and the site's clock beside it once known.
    void titleCaption_data() {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("timeText");
        const auto china = [](QDate day, QTime time) {
            return QDateTime(day, time, Qt::OffsetFromUTC, 8 * 3600);
        };
        QTest::newRow("seconds") << china(QDate(2018, 12, 9), QTime(7, 42, 55))
                                 << u"2018年12月9日7时42分55秒"_s;
        QTest::newRow("whole minute")
            << china(QDate(2019, 1, 20), QTime(13, 5, 0)) << u"2019年1月20日13时5分0秒"_s;
        QTest::newRow("whole hour")
            << china(QDate(2018, 12, 9), QTime(8, 0, 0)) << u"2018年12月9日8时0分0秒"_s;
        QTest::newRow("midnight") << china(QDate(2018, 12, 10), QTime(0, 0, 0))
                                  << u"2018年12月10日0时0分0秒"_s;
        QTest::newRow("seconds after midnight")
            << china(QDate(2018, 12, 10), QTime(0, 0, 7)) << u"2018年12月10日0时0分7秒"_s;
        // A computer on UTC at 23:30 reads 7:30 of the next day in China.
        QTest::newRow("computer in UTC") << QDateTime(QDate(2018, 12, 9), QTime(23, 30, 0), Qt::UTC)
                                         << u"2018年12月10日7时30分0秒"_s;
        QTest::newRow("computer in New York")
            << QDateTime(QDate(2018, 12, 9), QTime(19, 0, 0), QTimeZone("America/New_York"))
            << u"2018年12月10日8时0分0秒"_s;
    }

    void titleCaption() {
        QFETCH(QDateTime, when);
        QFETCH(QString, timeText);
        QCOMPARE(ta::TitleCaption(when), u"渡川抢票助手软件 当前版本：V1.1"_s + u"           "_s +
                                             u"北京时间（本机时钟）"_s + timeText);
        // The site's clock, 3.4 s ahead.
        QCOMPARE(ta::TitleCaption(when, when.toMSecsSinceEpoch() + 3400),
                 ta::TitleCaption(when) + u"　12306网站时间 "_s +
                     ta::TitleDateTimeText(when.addMSecs(3400).toOffsetFromUtc(8 * 3600))
                         .section(u'日', 1));
    }

    // The window keeps its template caption until the clock's first tick, then asks the clock,
    // and the site's clock once it is given one.
    void titleClockTicks() {
        QCOMPARE(m_window->windowTitle(), u"渡川抢票助手 当前版本：V1.1"_s);
        const QString head = u"渡川抢票助手软件 当前版本：V1.1           北京时间（本机时钟）"_s;
        m_clock->Set(QDateTime(QDate(2018, 12, 9), QTime(8, 0, 0), Qt::OffsetFromUTC, 8 * 3600));
        QTRY_COMPARE_WITH_TIMEOUT(m_window->windowTitle(), head + u"2018年12月9日8时0分0秒"_s,
                                  3000);
        m_clock->Set(QDateTime(QDate(2018, 12, 9), QTime(16, 0, 0), Qt::UTC));
        QTRY_COMPARE_WITH_TIMEOUT(m_window->windowTitle(), head + u"2018年12月10日0时0分0秒"_s,
                                  3000);
        const qint64 site =
            QDateTime(QDate(2018, 12, 10), QTime(0, 0, 5), Qt::OffsetFromUTC, 8 * 3600)
                .toMSecsSinceEpoch();
        m_window->SetSiteClock([site]() -> std::optional<qint64> { return site; });
        QTRY_COMPARE_WITH_TIMEOUT(m_window->windowTitle(),
                                  head + u"2018年12月10日0时0分0秒　12306网站时间 0时0分5秒"_s,
                                  3000);
        m_window->SetSiteClock({});
    }

    void unfinishedOrdersLoadOnEverySwitchToPage3() {
        QSignalSpy loads(m_window.get(), &ta::MainWindow::unfinishedOrderLoadRequested);
        QTabWidget* tabs = m_window->ui()->高级选择夹1;
        for (int page : {1, 3, 4, 0})
            tabs->setCurrentIndex(page);
        QCOMPARE(loads.count(), 0);
        tabs->setCurrentIndex(2);
        QCOMPARE(loads.count(), 1);
        tabs->setCurrentIndex(4);
        QCOMPARE(loads.count(), 1);
        // By a click on the tab as well.
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
        QCOMPARE(tabs->currentIndex(), 2);
        QCOMPARE(loads.count(), 2);
    }

    // Every click shows the agreement and keeps the new state.
    void agreementBoxClicks() {
        shelltest::MessageBoxRecorder boxes;
        QCheckBox* agreement = m_window->ui()->选择框1;
        QVERIFY(!agreement->isChecked());
        const QList<bool> states = {true, false, true};
        for (int i = 0; i < states.size(); ++i) {
            QTest::mouseClick(agreement, Qt::LeftButton);
            QCOMPARE(agreement->isChecked(), states[i]);
            QCOMPARE(int(boxes.shown().size()), i + 1);
            const ta::MessageBoxRequest& box = boxes.shown().back();
            QCOMPARE(box.title, u"信息："_s);
            QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(box.text, u"本软件仅用于交流学习使用，不可以用于任何商业用途，如发现将追究刑事"
                               u"责任，请知晓，任何BUG遇到的问题都可以在关于里面扫描我的微信加我，"
                               u"备注：渡川抢票助手。"_s);
        }
        // Changing the state from the program is no click: no box.
        agreement->setChecked(false);
        QCOMPARE(int(boxes.shown().size()), 3);
    }

    // Accepted once, the agreement stays ticked at the next start; unticked, it is asked for
    // again; a file with another agreement's fingerprint ticks nothing.
    void agreementRememberedOnceAccepted() {
        shelltest::MessageBoxRecorder boxes;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(u"state"_s);
        const auto start = [&] {
            auto window = std::make_unique<ta::MainWindow>(*m_clock);
            new ta::AgreementMemory(*window, folder);
            return window;
        };
        {
            auto window = start();
            QCheckBox* agreement = window->ui()->选择框1;
            QVERIFY(!agreement->isChecked());
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            QTest::mouseClick(agreement, Qt::LeftButton);
            QVERIFY(agreement->isChecked());
        }
        QVERIFY(QFileInfo(folder).permissions() ==
                (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                 QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser));
        {
            auto window = start();
            QVERIFY(window->ui()->选择框1->isChecked());
            window->ui()->选择框1->setChecked(false);
        }
        QVERIFY(!start()->ui()->选择框1->isChecked());
        QFile other(QDir(folder).filePath(ta::AgreementMemory::FileName()));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("0000\n");
        other.close();
        QVERIFY(!start()->ui()->选择框1->isChecked());
    }

    void verificationSetUp() {
        QCOMPARE(m_window->ui()->标签2->text(), u"60"_s);
        const QString code = m_window->ui()->验证码编辑框->text();
        QVERIFY2(QRegularExpression(u"^[1-9]{6}$"_s).match(code).hasMatch(), qPrintable(code));
        // Every run draws its own code: of three runs, not all hold the same one (a false alarm
        // needs the same six digits drawn three times, one chance in 9^12).
        ta::MainWindow second(*m_clock);
        ta::MainWindow third(*m_clock);
        const QString secondCode = second.ui()->验证码编辑框->text();
        QVERIFY(QRegularExpression(u"^[1-9]{6}$"_s).match(secondCode).hasMatch());
        QVERIFY(secondCode != code || third.ui()->验证码编辑框->text() != code);
    }

    // The helper's real box: the standard title, one OK button, modal; answered here by a timer.
    void messageBoxShowsOneOkButton() {
        QString title;
        QList<QAbstractButton*> buttons;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            buttons = box->buttons();
            box->button(QMessageBox::Ok)->click();
        });
        const auto answer = ta::MessageBox::Show(m_window.get(), u"请输入电话号码！"_s);
        QCOMPARE(answer, QMessageBox::Ok);
        QCOMPARE(title, u"信息："_s);
        QCOMPARE(buttons.size(), 1);
    }

    // Every real box speaks Chinese: the restore question's 是/否, the cancel question's, OK.
    void messageBoxButtonsAreChinese_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<int>("press");
        QTest::newRow("ok") << int(QMessageBox::Ok) << QStringList{u"确定"_s}
                            << int(QMessageBox::Ok);
        QTest::newRow("yes/no, no pressed")
            << int(QMessageBox::Yes | QMessageBox::No) << QStringList{u"否"_s, u"是"_s}
            << int(QMessageBox::No);
        QTest::newRow("ok/cancel") << int(QMessageBox::Ok | QMessageBox::Cancel)
                                   << QStringList{u"取消"_s, u"确定"_s} << int(QMessageBox::Cancel);
    }
    void messageBoxButtonsAreChinese() {
        QFETCH(int, buttons);
        QFETCH(QStringList, captions);
        QFETCH(int, press);
        QStringList shown;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            for (QAbstractButton* button : box->buttons())
                shown << button->text();
            box->button(static_cast<QMessageBox::StandardButton>(press))->click();
        });
        const auto answer =
            ta::MessageBox::Show(m_window.get(), u"恢复吗？"_s, ta::MessageBox::DefaultTitle(),
                                 QMessageBox::Question, QMessageBox::StandardButtons(buttons));
        QCOMPARE(int(answer), press);
        shown.sort();
        captions.sort();
        QCOMPARE(shown, captions);
    }
};

QTEST_MAIN(ShellTest)
#include "tst_shell.moc"
