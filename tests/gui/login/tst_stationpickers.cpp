// The station pickers of page 1 on the real widgets: candidates, the open list, the choice and
// typing on while the list is open.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QtTest>

#include <memory>

#include "app/login/StationPickerController.h"
#include "app/shell/Clock.h"
#include "app/shell/MainWindow.h"
#include "booking/BookingClient.h"
#include "net/CookieJar.h"
#include "net/HttpSession.h"
#include "ui/FormSetup.h"
#include "ui_MainWindow.h"

using namespace ta;

namespace {

QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.push_back(box->itemText(i));
    return items;
}

QStringList CoreSearch(const BookingClient& client, const std::string& query, int mode) {
    std::vector<std::string> found;
    client.SearchStations(query, mode, found);
    QStringList out;
    for (const auto& choice : found)
        out.push_back(QString::fromStdString(choice));
    return out;
}

// Types as a person does: letters as key presses, Chinese characters as input-method commits.
void Type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(widget, &commit);
        }
    }
}

bool ListOpen(const QComboBox* box) {
    return box->view()->isVisible();
}

} // namespace

class StationPickersTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        InitUiResources();
        InstallFontFallbacks();
    }

    void init() {
        // Station search never touches the network; the origin is never asked.
        m_client = std::make_unique<BookingClient>("http://127.0.0.1:9", HttpSession(m_jar));
        m_window = std::make_unique<MainWindow>(m_clock);
        m_controller = std::make_unique<StationPickerController>(*m_window, *m_client);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup() {
        m_controller.reset();
        m_window.reset();
    }

    void typedTextListsCandidates_data() {
        QTest::addColumn<bool>("arrival");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("first"); // the first candidates, in this order
        QTest::addColumn<QString>("sameAs");    // the candidates equal the core's for this query
        QTest::addColumn<int>("mode");

        const QStringList beijing = {QStringLiteral("北京北|VAP"), QStringLiteral("北京东|BOP"),
                                     QStringLiteral("北京|BJP"), QStringLiteral("北京南|VNP"),
                                     QStringLiteral("北京西|BXP")};
        QTest::newRow("北, departure")
            << false << QStringLiteral("北") << beijing << QStringLiteral("北") << 0;
        QTest::newRow("北, arrival")
            << true << QStringLiteral("北") << beijing << QStringLiteral("北") << 0;
        QTest::newRow("BJ is bj") << false << QStringLiteral("BJ") << beijing
                                  << QStringLiteral("bj") << 1;
        QTest::newRow("bj") << true << QStringLiteral("bj") << beijing << QStringLiteral("bj") << 1;
        QTest::newRow("one letter")
            << false << QStringLiteral("b") << QStringList{} << QStringLiteral("b") << 1;
        QTest::newRow("shq by short code")
            << false << QStringLiteral("shq") << QStringList{QStringLiteral("上海虹桥|AOH")}
            << QStringLiteral("shq") << 1;
        QTest::newRow("shhq: initials are not searched")
            << true << QStringLiteral("shhq") << QStringList{} << QStringLiteral("shhq") << 1;
        QTest::newRow("bj北: mixed text is a name")
            << false << QStringLiteral("bj北") << QStringList{} << QStringLiteral("bj北") << 0;
    }

    void typedTextListsCandidates() {
        QFETCH(bool, arrival);
        QFETCH(QString, typed);
        QFETCH(QStringList, first);
        QFETCH(QString, sameAs);
        QFETCH(int, mode);
        Ui::MainWindowForm* ui = m_window->ui();
        QLineEdit* edit = arrival ? ui->编辑框4 : ui->编辑框3;
        QComboBox* box = arrival ? ui->组合框2 : ui->组合框1;
        QComboBox* other = arrival ? ui->组合框1 : ui->组合框2;
        box->addItem(QStringLiteral("旧的|OLD")); // a new search clears what was there

        edit->setFocus();
        Type(edit, typed);
        QCOMPARE(edit->text(), typed);
        const QStringList items = Items(box);
        QCOMPARE(items.mid(0, first.size()), first);
        QCOMPARE(items, CoreSearch(*m_client, sameAs.toStdString(), mode));
        QVERIFY(!items.contains(QStringLiteral("旧的|OLD")));
        if (typed == QStringLiteral("北")) {
            for (const QString& item : items)
                QVERIFY2(item.startsWith(QStringLiteral("北")), qPrintable(item));
        }
        if (!items.isEmpty())
            QVERIFY(ListOpen(box));
        QCOMPARE(other->count(), 0);
    }

    void choosingCopiesAndClosesAndLaterEditsKeepTheList() {
        Ui::MainWindowForm* ui = m_window->ui();
        Type(ui->编辑框3, QStringLiteral("bj"));
        QComboBox* box = ui->组合框1;
        QVERIFY(ListOpen(box));
        const QStringList before = Items(box);
        const int beijing = before.indexOf(QStringLiteral("北京|BJP"));
        QVERIFY(beijing > 0);

        // Chosen in the open list as a person does: move there and press Enter.
        QAbstractItemView* view = box->view();
        view->setCurrentIndex(box->model()->index(beijing, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(ui->编辑框3->text(), QStringLiteral("北京|BJP"));
        QTRY_VERIFY(!ListOpen(box));
        QCOMPARE(Items(box), before);

        // Still a choice text: searched again, the list kept and opened.
        ui->编辑框3->setFocus();
        ui->编辑框3->end(false);
        QTest::keyClick(ui->编辑框3, Qt::Key_Backspace);
        QCOMPARE(ui->编辑框3->text(), QStringLiteral("北京|BJ"));
        QCOMPARE(Items(box), before);
        QVERIFY(ListOpen(box));
    }

    void typingGoesOnWhileTheListIsOpen() {
        Ui::MainWindowForm* ui = m_window->ui();
        Type(ui->编辑框4, QStringLiteral("sh"));
        QComboBox* box = ui->组合框2;
        QVERIFY(ListOpen(box));
        // The open list has the keyboard: letters still go to the station box.
        QTest::keyClick(box->view(), Qt::Key_Q);
        QCOMPARE(ui->编辑框4->text(), QStringLiteral("shq"));
        QVERIFY(Items(box).contains(QStringLiteral("上海虹桥|AOH")));
        QVERIFY(ListOpen(box)); // refilled while open, and open still
        QTest::keyClick(box->view(), Qt::Key_Backspace);
        QCOMPARE(ui->编辑框4->text(), QStringLiteral("sh"));
        // Enter still chooses in the list.
        box->view()->setCurrentIndex(box->model()->index(0, 0));
        QTest::keyClick(box->view(), Qt::Key_Return);
        QCOMPARE(ui->编辑框4->text(), box->itemText(0));
    }

    // A click goes through the window system as a person's does, so the open list sees it.
    void clickIntoTheOtherBoxMovesTheFocus() {
        Ui::MainWindowForm* ui = m_window->ui();
        ui->编辑框3->setFocus();
        Type(ui->编辑框3, QStringLiteral("bj"));
        QVERIFY(ListOpen(ui->组合框1));

        // The window system settles the list's window before a person can click beside it.
        QTest::qWait(100);
        ClickThroughWindow(ui->编辑框4);
        QTRY_VERIFY(!ListOpen(ui->组合框1));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ui->编辑框4));
        // The next letters go where the click went.
        for (const char key : {'s', 'h', 'q'})
            QTest::keyClick(m_window->windowHandle(), key);
        QCOMPARE(ui->编辑框4->text(), QStringLiteral("shq"));
        QCOMPARE(ui->编辑框3->text(), QStringLiteral("bj"));
        QVERIFY(ListOpen(ui->组合框2));
        QCOMPARE(ui->组合框2->itemText(0), QStringLiteral("上海虹桥|AOH"));

        // A click on the open list's own box closes it without losing anything.
        ClickThroughWindow(ui->编辑框3);
        QTRY_VERIFY(!ListOpen(ui->组合框2));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ui->编辑框3));
        QCOMPARE(ui->编辑框4->text(), QStringLiteral("shq"));
    }

    void telegraphCodeFindsItsStationFirst_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("lower case") << QStringLiteral("bjp");
        QTest::newRow("capitals") << QStringLiteral("BJP");
    }
    void telegraphCodeFindsItsStationFirst() {
        QFETCH(QString, typed);
        Ui::MainWindowForm* ui = m_window->ui();
        ui->编辑框3->setFocus();
        Type(ui->编辑框3, typed);
        QVERIFY(ListOpen(ui->组合框1));
        QCOMPARE(ui->组合框1->itemText(0), QStringLiteral("北京|BJP"));
        QCOMPARE(Items(ui->组合框1).count(QStringLiteral("北京|BJP")), 1);
    }

private:
    void ClickThroughWindow(QWidget* target) {
        const QPoint at = target->mapTo(m_window.get(), target->rect().center());
        QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, at);
    }

    CookieJar m_jar;
    FixedClock m_clock{QDateTime(QDate(2026, 1, 5), QTime(9, 30, 0))};
    std::unique_ptr<BookingClient> m_client;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<StationPickerController> m_controller;
};

QTEST_MAIN(StationPickersTest)
#include "tst_stationpickers.moc"
