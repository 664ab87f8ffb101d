// Page 1: the query button's checks, the result grid on the simulator's trains, a site message,
// a missing answer and the double-click, with real widgets.
#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QtTest>

#include <memory>

#include "QueryTestSupport.h"
#include "app/login/StationPickerController.h"
#include "app/query/ConfirmWindow.h"
#include "app/query/QueryController.h"
#include "app/query/ResultGrid.h"
#include "booking/LeftTicketAnswer.h"
#include "booking/QueryPushback.h"

using namespace querytest;

namespace {

// The title the tests expect whenever no result belongs to the boxes: after a refused click and
// after a change to a box.
const QString kGroupTitle = QStringLiteral("列车查询结果");
// Used both to read the simulator's request log and to aim injected faults, so the two speak of
// the same request.
const QString kQueryPath = QStringLiteral("/otn/leftTicket/query");

// The query's form fields as the site received them.
std::map<std::string, std::string> QueryFields(const nlohmann::json& request) {
    // Each entry is a [name, value] pair of strings. A name sent twice would keep its last value,
    // and a value that is not a string makes get throw.
    std::map<std::string, std::string> fields;
    for (const auto& pair : request["queryFields"])
        fields[pair[0].get<std::string>()] = pair[1].get<std::string>();
    return fields;
}

} // namespace

class QueryPageTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. If it fails, Qt Test runs none of them, so a simulator that did
    // not start shows up as one failure here.
    void initTestCase() { QVERIFY(m_kit.sim.Ok()); }

    // Runs after each test and each data row, also when a check failed and the test returned
    // early.
    void cleanup() {
        // The controller was built on the kit's window and client, so it has to go before the kit
        // closes.
        m_query.reset();
        m_kit.Close();
    }

    void checksRefuseBeforeAnyRequest_data() {
        // An offset from the date in 日期框2, not from the computer's clock.
        QTest::addColumn<int>("daysFromStart");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        const QString beijing = QStringLiteral("北京南|VNP");
        const QString shanghai = QStringLiteral("上海虹桥|AOH");
        const QString past = QStringLiteral("出发时间不能早于今天！");
        const QString stations = QStringLiteral("请选择站点");
        QTest::newRow("day before the start day") << -1 << beijing << shanghai << past;
        // Both stations are empty too, so 请选择站点 would also fit; the expected message proves that
        // the date is checked first.
        QTest::newRow("date checked before stations") << -1 << QString() << QString() << past;
        QTest::newRow("departure empty") << 0 << QString() << shanghai << stations;
        QTest::newRow("arrival empty") << 0 << beijing << QString() << stations;
        // Typed but not chosen from the list: it would go out as it is and find nothing.
        QTest::newRow("bare code") << 0 << QStringLiteral("VNP") << shanghai << stations;
        // A valid name alone is refused as well; only the name|code form passes.
        QTest::newRow("bare name") << 0 << beijing << QStringLiteral("上海虹桥") << stations;
        QTest::newRow("pinyin typed") << 0 << QStringLiteral("bjn") << shanghai << stations;
        // Both halves exist, but VNP belongs to 北京南. A check of the form alone would let this
        // through, so the name and the code must match each other.
        QTest::newRow("name and code of two stations")
            << 0 << QStringLiteral("北京|VNP") << shanghai << stations;
        // Each box is valid by itself, so this row gets past the station check and reaches the
        // comparison of the two.
        QTest::newRow("same station twice")
            << 0 << beijing << beijing << QStringLiteral("出发站和到达站不能相同！");
    }
    void checksRefuseBeforeAnyRequest() {
        QFETCH(int, daysFromStart);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        QVERIFY(Open(ta::test::MinimalScenario()));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        ui->编辑框3->setText(from);
        ui->编辑框4->setText(to);
        // With -1 this is the day before the one 日期框2 shows; with 0 it is that day itself, which
        // the check accepts.
        ui->日期框1->setDate(ui->日期框2->date().addDays(daysFromStart));

        // click() runs the connected slot before it returns, so the refusal can be checked at once
        // without waiting.
        ui->超级按钮4->click();
        // Comparing the whole list also proves that only one message was shown, even where two
        // checks would have failed.
        QCOMPARE(m_kit.boxes, QStringList{message});
        // A disabled button would mean that a query is under way.
        QVERIFY(ui->超级按钮4->isEnabled());
        QCOMPARE(ui->分组框2->title(), kGroupTitle);
        QCOMPARE(ui->高级表格1->rowCount(), 0);
        // The refusal is made locally: the site must not have seen any request.
        QVERIFY(m_kit.sim.RequestLog(kQueryPath.toStdString()).empty());
    }

    void rowsNotOnSaleAreGreyWithTheSitesWords() {
        // G1 opens an hour from now on the site's clock; G2 is on sale.
        nlohmann::json scenario = ta::test::MinimalScenario();
        scenario["trains"][0]["opensAfterMs"] = 3600 * 1000;
        // Every inner pair starts with a string, so nlohmann::json builds an object here and not a
        // list of lists. The single seat entry is what fills 二等座.
        scenario["trains"].push_back(
            {{"code", "G2"}, {"from", "VNP"}, {"to", "AOH"}, {"seats", {{"O", "有"}}}});
        QVERIFY(Open(scenario));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QTableWidget* grid = ui->高级表格1;
        ui->编辑框3->setText(QStringLiteral("北京南|VNP"));
        ui->编辑框4->setText(QStringLiteral("上海虹桥|AOH"));
        ui->日期框1->setDate(DayFrom(ta::test::Today(1)));
        ui->超级按钮4->click();
        // The answer comes through the event loop, which this macro keeps running. The button
        // being enabled again marks the end of the query, whether it succeeded or not.
        QTRY_VERIFY_WITH_TIMEOUT(ui->超级按钮4->isEnabled(), 30000);
        const int g1 = RowOf(grid, QStringLiteral("G1"));
        const int g2 = RowOf(grid, QStringLiteral("G2"));
        // RowOf gives -1 for a train that is not there, and item() would then return null;
        // stopping here avoids a crash in the lines below.
        QVERIFY(g1 >= 0 && g2 >= 0);
        // Only the ending is fixed, since the opening time in front of it depends on when the test
        // runs.
        QVERIFY2(grid->item(g1, 13)->text().endsWith(QStringLiteral("起售")),
                 qPrintable(grid->item(g1, 13)->text()));
        // Column 6 is 二等座: a train not yet on sale shows the site's asterisk there instead of a
        // number or 有.
        QCOMPARE(grid->item(g1, 6)->text(), QStringLiteral("*"));
        QCOMPARE(grid->item(g2, 13)->text(), QStringLiteral("√"));
        // The colour is set on each cell, so every column is checked, not just the first.
        for (int column = 0; column < ta::kResultColumns; ++column) {
            QCOMPARE(grid->item(g1, column)->foreground().color(), QColor(128, 128, 128));
            // The style is compared because a brush that was never set still reports a colour,
            // black. NoBrush proves that the cell has no colour of its own and follows the view.
            QCOMPARE(grid->item(g2, column)->foreground().style(), Qt::NoBrush);
        }

        // The site's words for a sale opening, maintenance hours (a real answer's row) and a
        // cancelled train.
        std::vector<ta::TrainRow> rows = {
            ta::TrainRowFromEntry("|18点起售|240000G1010C|G101|VNP|AOH|VNP|AOH|06:43|12:40|05:57|"
                                  "IS_TIME_NOT_BUY|x|20261215|3|P3||||||||||||*||||*|*|*"),
            ta::TrainRowFromEntry("null|23:00-06:00系统维护时间|630000K8270J|K830|GZQ|CDW|YLZ|YSZ|"
                                  "01:56|07:32|05:36|IS_TIME_NOT_BUY|kAu%3D|20171224|3|QZ|08|11|"
                                  "0|0||||13|||无||11|有|||||10401030|1413|1"),
            ta::TrainRowFromEntry("|列车停运|240000G1030C|G103|VNP|AOH|VNP|AOH|07:00|12:58|05:58|"
                                  "N|x|20261215|3|P3||||||||||||--||||--|--|--"),
            ta::TrainRowFromEntry("|9月29日<br/>9点起售|240000G1050C|G105|VNP|AOH|VNP|AOH|07:17|"
                                  "13:10|05:53|IS_TIME_NOT_BUY|x|20260930|3|P3"),
        };
        // The rows go to the grid directly, without a query; they replace G1 and G2.
        ta::ShowTrains(grid, rows);
        // The words come from the second field of each entry. The first three are shown unchanged,
        // while the <br/> in 9月29日<br/>9点起售 becomes a space, which keeps the note on one line.
        const QStringList notes = {QStringLiteral("18点起售"),
                                   QStringLiteral("23:00-06:00系统维护时间"),
                                   QStringLiteral("列车停运"), QStringLiteral("9月29日 9点起售")};
        // The rows appear in the order of the vector. The third entry has N where the others have
        // IS_TIME_NOT_BUY, and it too shows its words in grey.
        for (int row = 0; row < 4; ++row) {
            QCOMPARE(grid->item(row, 13)->text(), notes[row]);
            QCOMPARE(grid->item(row, 0)->foreground().color(), QColor(128, 128, 128));
        }
    }

    void demoTrainsFillTheGrid() {
        QVERIFY(Open(DemoScenario(m_kit)));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QTableWidget* grid = ui->高级表格1;
        const std::string day = ta::test::Today(1);
        ui->编辑框3->setText(QStringLiteral("北京|BJP"));
        ui->编辑框4->setText(QStringLiteral("上海|SHH"));
        ui->日期框1->setDate(DayFrom(day));
        ui->超级按钮4->click();
        // The event loop has not run since the click, so this line and the next see the page while
        // it waits. The disabled button prevents a second query meanwhile.
        QVERIFY(!ui->超级按钮4->isEnabled());
        QCOMPARE(ui->分组框2->title(), QStringLiteral("余票查询中！请稍候....."));
        QTRY_VERIFY_WITH_TIMEOUT(ui->超级按钮4->isEnabled(), 30000);

        // The title takes only the name in front of the bar: 北京|BJP is shown as 北京.
        QCOMPARE(ui->分组框2->title(), QStringLiteral("出发日期:") + Q(day) +
                                           QStringLiteral("  北京->上海(共查询到4趟列车)"));
        QCOMPARE(grid->rowCount(), 4);
        const QStringList headers = {"车次",   "出发站", "到达站", "用时",    "商务座",
                                     "一等座", "二等座", "软卧",   "硬卧",    "软座",
                                     "硬座",   "无座",   "其他",   "能否购票"};
        // These positions are the column numbers used throughout the tests, for example 6 for 二等座,
        // 12 for 其他 and 13 for 能否购票.
        for (int column = 0; column < ta::kResultColumns; ++column)
            QCOMPARE(grid->horizontalHeaderItem(column)->text(), headers[column]);
        QCOMPARE(grid->horizontalHeader()->height(), 40);
        // Pairs of column and least width. The check is >= because a column may grow to hold its
        // text.
        const std::pair<int, int> widths[] = {{0, 50}, {1, 80}, {2, 80}, {3, 60}, {13, 60}};
        for (const auto& [column, width] : widths)
            QVERIFY(grid->columnWidth(column) >= width);
        QVERIFY(!grid->wordWrap()); // lines break only where the text does

        // T109: 软卧 5, 硬卧 有, 硬座 有, 无座 有; the station cells hold two lines.
        const int t109 = RowOf(grid, QStringLiteral("T109"));
        QVERIFY(t109 >= 0);
        // The row is gathered into one list, so that a single comparison covers all columns and a
        // failure names the first one that differs.
        QStringList cells;
        for (int column = 0; column < ta::kResultColumns; ++column)
            cells << grid->item(t109, column)->text();
        // 19:33 plus 15:09 is 34:42, which is 10:42 on the next day, hence 次日. Classes the train
        // does not have stay empty.
        QCOMPARE(cells, (QStringList{"T109", "北京|BJP\n19:33", "上海|SHH\n次日10:42", "15:09", "",
                                     "", "", "5", "有", "", "有", "有", "", "√"}));
        // K4 cannot be booked: "×" and the whole row grey; the others keep the normal colour.
        const int k4 = RowOf(grid, QStringLiteral("K4"));
        QVERIFY(k4 >= 0);
        QCOMPARE(grid->item(k4, 13)->text(), QStringLiteral("×"));
        for (int row = 0; row < grid->rowCount(); ++row) {
            // 40 is a lower limit, as two lines of text may need more.
            QVERIFY(grid->rowHeight(row) >= 40);
            for (int column = 0; column < ta::kResultColumns; ++column) {
                const QBrush brush = grid->item(row, column)->foreground();
                if (row == k4)
                    QCOMPARE(brush.color(), QColor(128, 128, 128));
                else
                    QCOMPARE(brush.style(), Qt::NoBrush);
            }
        }

        const nlohmann::json log = m_kit.sim.RequestLog(kQueryPath.toStdString());
        // One click sends exactly one request.
        QCOMPARE(log.size(), std::size_t{1});
        auto fields = QueryFields(log[0]);
        // The date goes out as typed in the scenario's form, and of each station only the code
        // behind the bar is sent.
        QCOMPARE(fields["leftTicketDTO.train_date"], day);
        QCOMPARE(fields["leftTicketDTO.from_station"], std::string("BJP"));
        QCOMPARE(fields["leftTicketDTO.to_station"], std::string("SHH"));
        QCOMPARE(fields["purpose_codes"], std::string("ADULT"));

        // 学生票 asks with the student purpose code; the new answer replaces the rows.
        ui->单选框2->setChecked(true);
        // These boxes differ from the first query's, so the rows that follow can only come from
        // the second answer.
        ui->编辑框3->setText(QStringLiteral("北京南|VNP"));
        ui->编辑框4->setText(QStringLiteral("上海虹桥|AOH"));
        ui->超级按钮4->click();
        QTRY_VERIFY_WITH_TIMEOUT(ui->超级按钮4->isEnabled(), 30000);
        // The log still holds the first query; back() takes the latest one.
        fields = QueryFields(m_kit.sim.RequestLog(kQueryPath.toStdString()).back());
        QCOMPARE(fields["purpose_codes"], std::string("0X00"));
        // Both answers have four trains, so the count alone cannot show that the rows were
        // replaced. G101 present and K4 gone do.
        QCOMPARE(grid->rowCount(), 4);
        QVERIFY(RowOf(grid, QStringLiteral("G101")) >= 0);
        QCOMPARE(RowOf(grid, QStringLiteral("K4")), -1);
        QVERIFY(ui->分组框2->title().endsWith(
            QStringLiteral("北京南->上海虹桥(共查询到4趟列车)  学生票")));
        QVERIFY(m_kit.boxes.isEmpty());
    }

    // Every cell's text is whole in its cell: both times under a four-character station, the
    // next-day mark, the classes listed under 其他, and the header; a student query says so.
    void everyTextIsWholeInItsCell() {
        QVERIFY(Open(DemoScenario(m_kit)));
        // Cell sizes are measured below, so the window has to be on screen with its layout done.
        m_kit.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_kit.window.get()));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QTableWidget* grid = ui->高级表格1;
        ui->单选框2->setChecked(true);
        QVERIFY(RunQuery(m_kit, QStringLiteral("北京南|VNP"), QStringLiteral("上海虹桥|AOH"),
                         ta::test::Today(1)));
        QVERIFY(ui->分组框2->title().endsWith(QStringLiteral("(共查询到4趟列车)  学生票")));
        const int d709 = RowOf(grid, QStringLiteral("D709"));
        QVERIFY(d709 >= 0);
        QCOMPARE(grid->item(d709, 2)->text(), QStringLiteral("上海虹桥|AOH\n次日07:28"));
        // Classes without a column of their own share 其他, one per line with name and count.
        QCOMPARE(grid->item(d709, 12)->text(), QStringLiteral("高级动卧 3\n动卧 有"));

        const QFontMetrics metrics(grid->font());
        for (int row = 0; row < grid->rowCount(); ++row) {
            for (int column = 0; column < ta::kResultColumns; ++column) {
                const QTableWidgetItem* item = grid->item(row, column);
                // Only the size of this rectangle is used, not its position.
                const QRect cell = grid->visualItemRect(item);
                // Word wrap is off, so lines break only at the newline. The widest single line
                // must fit the width, and all lines together the height.
                const QStringList lines = item->text().split(QLatin1Char('\n'));
                int wide = 0;
                for (const QString& line : lines)
                    wide = std::max(wide, metrics.horizontalAdvance(line));
                // Names the text and the cell size in a failure, for example "K4 in 50x40".
                const QString where = item->text() + QStringLiteral(" in ") +
                                      QString::number(cell.width()) + QLatin1Char('x') +
                                      QString::number(cell.height());
                QVERIFY2(wide <= cell.width(), qPrintable(where));
                QVERIFY2(lines.size() * metrics.lineSpacing() <= cell.height(), qPrintable(where));
            }
        }
        // The header can have a font of its own, so it is measured separately from the cells.
        const QFontMetrics headerMetrics(grid->horizontalHeader()->font());
        for (int column = 0; column < ta::kResultColumns; ++column) {
            const QString title = grid->horizontalHeaderItem(column)->text();
            QVERIFY2(headerMetrics.horizontalAdvance(title) <= grid->columnWidth(column),
                     qPrintable(title));
        }
    }

    // The next-day mark counts the days from the departure time and the duration.
    void arrivalDays_data() {
        QTest::addColumn<QString>("depart");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("arrive");
        QTest::addColumn<QString>("shown");
        // 09:00 plus 04:28 is 13:28, before midnight, so there is no mark.
        QTest::newRow("same day") << "09:00"
                                  << "04:28"
                                  << "13:28"
                                  << "13:28";
        // 19:36 plus 11:52 is 31:28, one full day and 07:28.
        QTest::newRow("next day") << "19:36"
                                  << "11:52"
                                  << "07:28"
                                  << "次日07:28";
        // 20:00 plus 04:00 is exactly 24:00, and that already counts as the next day.
        QTest::newRow("arrives at midnight") << "20:00"
                                             << "04:00"
                                             << "00:00"
                                             << "次日00:00";
        // 21:00 plus 34:30 is 55:30, two full days and 07:30. From two days on the mark is a
        // number instead of 次日.
        QTest::newRow("two nights") << "21:00"
                                    << "34:30"
                                    << "07:30"
                                    << "+2日07:30";
        // Without a duration only the clock times are left: 06:00 is earlier than 22:10, so the
        // train must have passed midnight.
        QTest::newRow("no duration, earlier clock") << "22:10"
                                                    << ""
                                                    << "06:00"
                                                    << "次日06:00";
        // "--" counts as no duration as well. 08:00 is later than 06:10, so the same day is
        // assumed.
        QTest::newRow("no duration, later clock") << "06:10"
                                                  << "--"
                                                  << "08:00"
                                                  << "08:00";
    }
    void arrivalDays() {
        QFETCH(QString, depart);
        QFETCH(QString, duration);
        QFETCH(QString, arrive);
        QFETCH(QString, shown);
        // A plain function of three texts, so no window or scenario is opened here.
        QCOMPARE(
            ta::ArrivalText(depart.toStdString(), duration.toStdString(), arrive.toStdString()),
            shown);
    }

    // A station the site names by a code missing from the station list shows that code; only
    // chosen stations can be asked for, so the site's answer is given to the grid directly.
    void codeMissingFromStationListShownAsCode() {
        QVERIFY(Open(ta::test::MinimalScenario()));
        QTableWidget* grid = m_kit.window->ui()->高级表格1;
        ta::TrainRow train;
        train.trainCode = "G9";
        train.fromStation = "北京南";
        train.fromTelecode = "VNP";
        // The code stands in for the name too, which is why the cell below reads QZX|QZX.
        train.toStation = "QZX";
        train.toTelecode = "QZX";
        train.departTime = "08:00";
        train.arriveTime = "09:00";
        ta::ShowTrains(grid, {train});
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("北京南|VNP\n08:00"));
        QCOMPARE(grid->item(0, 2)->text(), QStringLiteral("QZX|QZX\n09:00"));
    }

    void siteMessageKeepsTheGrid() {
        QVERIFY(Open(ta::test::MinimalScenario()));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QVERIFY(RunQuery(m_kit, QStringLiteral("北京南|VNP"), QStringLiteral("上海虹桥|AOH"),
                         ta::test::Today(1)));
        QCOMPARE(ui->高级表格1->rowCount(), 1);
        // Injected after the first query, so that the grid already has a row to keep when the
        // refusal comes.
        QVERIFY(m_kit.sim.InjectFault(
            {{"path", kQueryPath.toStdString()}, {"refusal", "系统繁忙，请稍后重试！"}}));

        // The same stations and day as before: a changed box would empty the grid and hide what is
        // tested here.
        QVERIFY(RunQuery(m_kit, QStringLiteral("北京南|VNP"), QStringLiteral("上海虹桥|AOH"),
                         ta::test::Today(1)));
        // The site's message is passed on word for word.
        QCOMPARE(m_kit.boxes, QStringList{QStringLiteral("系统繁忙，请稍后重试！")});
        // Neither the waiting title nor a train count may remain, since the rows shown are not
        // this query's answer.
        QCOMPARE(ui->分组框2->title(), QStringLiteral("查询结果"));
        QCOMPARE(ui->高级表格1->rowCount(), 1);
        QCOMPARE(ui->高级表格1->item(0, 0)->text(), QStringLiteral("G1"));
        QCOMPARE(ui->高级表格1->item(0, 6)->text(), QStringLiteral("有"));
    }

    void noTrainsIsAnAnswer() {
        QVERIFY(Open(ta::test::MinimalScenario()));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        const std::string day = ta::test::Today(1);
        const QString logBefore = ui->编辑框5->toPlainText();
        // A pair without trains: the site answers an empty list; nothing goes to the log.
        QVERIFY(RunQuery(m_kit, QStringLiteral("上海虹桥|AOH"), QStringLiteral("北京南|VNP"), day));
        QCOMPARE(ui->高级表格1->rowCount(), 0);
        QCOMPARE(ui->分组框2->title(), QStringLiteral("出发日期:") + Q(day) +
                                           QStringLiteral("  上海虹桥->北京南(共查询到0趟列车)"));
        // Zero trains is a valid result, told by the title alone. A failed query would add a line
        // to the log and show a box.
        QCOMPARE(ui->编辑框5->toPlainText(), logBefore);
        QVERIFY(m_kit.boxes.isEmpty());
    }

    // A failed query says so and keeps the rows of the same boxes; it never reads as 0 trains.
    void failedQueryKeepsTheGrid_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("reasonGiven"); // the transport says why
        QTest::newRow("dropped connection") << QStringLiteral("drop") << true;
        // (a 5xx is the site pushing back: see pushbackSaysWhatHappened)
        QTest::newRow("HTTP 404 page") << QStringLiteral("status") << false;
        QTest::newRow("garbage") << QStringLiteral("garbage") << false;
        QTest::newRow("cut off") << QStringLiteral("truncate") << false;
    }
    void failedQueryKeepsTheGrid() {
        QFETCH(QString, fault);
        QFETCH(bool, reasonGiven);
        QVERIFY(Open(ta::test::MinimalScenario()));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        const std::string day = ta::test::Today(1);
        QVERIFY(RunQuery(m_kit, QStringLiteral("北京南|VNP"), QStringLiteral("上海虹桥|AOH"), day));
        QCOMPARE(ui->高级表格1->rowCount(), 1);
        const QString logBefore = ui->编辑框5->toPlainText();

        nlohmann::json injected = {{"path", kQueryPath.toStdString()}};
        if (fault == QStringLiteral("status"))
            injected["status"] = 404;
        else
            injected[fault.toStdString()] = true;
        // A kept-alive connection that drops is tried once more on a new one: both drop.
        if (fault == QStringLiteral("drop"))
            injected["count"] = 2;
        QVERIFY(m_kit.sim.InjectFault(injected));
        ui->超级按钮4->click();
        QTRY_VERIFY_WITH_TIMEOUT(ui->超级按钮4->isEnabled(), 30000);

        QCOMPARE(m_kit.boxes.size(), 1);
        const QString box = m_kit.boxes[0];
        if (reasonGiven)
            QVERIFY2(
                box.startsWith(ta::QueryController::NoAnswerText() + QStringLiteral("\n原因：")),
                qPrintable(box));
        else
            QCOMPARE(box, ta::QueryController::NoAnswerText());
        QCOMPARE(ui->高级表格1->rowCount(), 1);
        QCOMPARE(ui->高级表格1->item(0, 0)->text(), QStringLiteral("G1"));
        QCOMPARE(ui->分组框2->title(), QStringLiteral("查询结果"));
        QVERIFY(!ui->分组框2->title().contains(QStringLiteral("共查询到")));
        QString noAnswer = ta::QueryController::NoAnswerLine();
        noAnswer.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QCOMPARE(ui->编辑框5->toPlainText(), logBefore + noAnswer);
    }

    // The grid only shows the result of the boxes as they are: a task is made from what shows.
    void changedBoxesEmptyTheGrid() {
        QVERIFY(Open(ta::test::MinimalScenario()));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QTableWidget* grid = ui->高级表格1;
        const std::string day = ta::test::Today(1);
        // Puts both stations and the date back each time, so every step below starts from the same
        // full grid and changes one box.
        const auto query = [&] {
            return RunQuery(m_kit, QStringLiteral("北京南|VNP"), QStringLiteral("上海虹桥|AOH"),
                            day);
        };

        QVERIFY(query());
        QCOMPARE(grid->rowCount(), 1);
        // The change alone empties the grid; no click is needed.
        ui->日期框1->setDate(ui->日期框1->date().addDays(1));
        QCOMPARE(grid->rowCount(), 0);
        QCOMPARE(ui->分组框2->title(), kGroupTitle);

        QVERIFY(query());
        QCOMPARE(grid->rowCount(), 1);
        ui->编辑框4->setText(QStringLiteral("上海|SHH"));
        QCOMPARE(grid->rowCount(), 0);
        QVERIFY(query());
        ui->编辑框3->setText(QStringLiteral("北京|BJP"));
        QCOMPARE(grid->rowCount(), 0);

        // A refused query after a change shows nothing of the earlier result either.
        QVERIFY(query());
        // This change empties the grid, and the click that follows is refused before any request,
        // so nothing can fill it again.
        ui->日期框1->setDate(ui->日期框2->date().addDays(-1));
        ui->超级按钮4->click();
        QCOMPARE(m_kit.boxes, QStringList{QStringLiteral("出发时间不能早于今天！")});
        QCOMPARE(grid->rowCount(), 0);

        // The date changes while a query is on its way: its answer belongs to the old date.
        QVERIFY(m_kit.sim.InjectFault({{"path", kQueryPath.toStdString()}, {"delayMs", 1500}}));
        ui->日期框1->setDate(DayFrom(day));
        ui->超级按钮4->click();
        QVERIFY(m_kit.sim.WaitForRequests(kQueryPath.toStdString(), 1));
        ui->日期框1->setDate(DayFrom(ta::test::Today(2)));
        // The button must come back even though the answer is thrown away, or the page could not
        // query again.
        QTRY_VERIFY_WITH_TIMEOUT(ui->超级按钮4->isEnabled(), 30000);
        QCOMPARE(grid->rowCount(), 0);
        QCOMPARE(ui->分组框2->title(), kGroupTitle);
        // Still only the box from the refused click: dropping a late answer is not reported as an
        // error.
        QCOMPARE(m_kit.boxes.size(), 1);
    }

    // With a station list open, one click on 车票查询 queries (through the window system, as a
    // person's click comes).
    void queryClickedWhileTheListIsOpen() {
        QVERIFY(Open(ta::test::MinimalScenario()));
        // A local object, so it is gone before cleanup closes the window and client it works on.
        ta::StationPickerController pickers(*m_kit.window, *m_kit.client);
        Ui::MainWindowForm* ui = m_kit.window->ui();
        m_kit.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_kit.window.get()));
        ui->日期框1->setDate(DayFrom(ta::test::Today(1)));
        ui->编辑框3->setText(QStringLiteral("北京南|VNP"));
        ui->编辑框4->setFocus();
        // The first entry of the list for these letters is 上海虹桥, as the choice below confirms.
        QTest::keyClicks(ui->编辑框4, QStringLiteral("shq"));
        QVERIFY(ui->组合框2->view()->isVisible());
        // Chosen from the list, which closes it; typed on, which opens it again.
        ui->组合框2->view()->setCurrentIndex(ui->组合框2->model()->index(0, 0));
        QTest::keyClick(ui->组合框2->view(), Qt::Key_Return);
        QCOMPARE(ui->编辑框4->text(), QStringLiteral("上海虹桥|AOH"));
        // The cursor goes to the end with nothing selected, so Backspace removes only the last
        // letter: AOH becomes AO, and typing H restores it. The box is valid again while its list
        // is open.
        ui->编辑框4->end(false);
        QTest::keyClick(ui->编辑框4, Qt::Key_Backspace);
        QTest::keyClicks(ui->编辑框4, QStringLiteral("H"));
        QCOMPARE(ui->编辑框4->text(), QStringLiteral("上海虹桥|AOH"));
        QVERIFY(ui->组合框2->view()->isVisible());
        // The window system settles the list's window before a person can click beside it.
        QTest::qWait(100);

        // A click sent to the window needs the button's centre in the window's coordinates, not
        // the button's own.
        const QPoint at = ui->超级按钮4->mapTo(m_kit.window.get(), ui->超级按钮4->rect().center());
        // Sent to the native window and not to the button. A click given straight to the widget
        // would bypass the open list, and the test would prove nothing.
        QTest::mouseClick(m_kit.window->windowHandle(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(!ui->组合框2->view()->isVisible());
        QVERIFY(m_kit.sim.WaitForRequests(kQueryPath.toStdString(), 1, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(ui->超级按钮4->isEnabled(), 30000);
        QCOMPARE(ui->高级表格1->rowCount(), 1);
        // The click that closes the list must also reach the button, and it must not count twice.
        QCOMPARE(m_kit.sim.RequestLog(kQueryPath.toStdString()).size(), std::size_t{1});
        QVERIFY(m_kit.boxes.isEmpty());
    }

    void pushbackSaysWhatHappened_data() {
        QTest::addColumn<QString>("kind");
        // The enum is carried as an int, a type Qt's test data knows without registration, and is
        // cast back for the comparison.
        QTest::addColumn<int>("pushback");
        using ta::Pushback;
        QTest::newRow("302 to the error page") << "redirect" << int(Pushback::ErrorPage);
        QTest::newRow("HTML page") << "html" << int(Pushback::HtmlPage);
        QTest::newRow("busy") << "busy" << int(Pushback::Busy);
        QTest::newRow("403") << "forbidden" << int(Pushback::Forbidden);
        QTest::newRow("5xx") << "server" << int(Pushback::ServerError);
    }
    void pushbackSaysWhatHappened() {
        QFETCH(QString, kind);
        QFETCH(int, pushback);
        QVERIFY(Open(ta::test::MinimalScenario()));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QVERIFY(RunQuery(m_kit, QStringLiteral("北京南|VNP"), QStringLiteral("上海虹桥|AOH"),
                         ta::test::Today(1)));
        QCOMPARE(ui->高级表格1->rowCount(), 1);
        // The block covers the query's path and lasts 60 seconds, longer than the second query
        // takes. It is set after the first query, so the grid has a row to keep.
        const nlohmann::json block = {
            {"kind", kind.toStdString()}, {"durationMs", 60000}, {"path", "/otn/leftTicket/"}};
        // Control returns the simulator's reply as text; "true" in it is taken as the sign that
        // the block was accepted.
        QVERIFY(m_kit.sim.Control("POST", "/sim/block", block.dump()).find("true") !=
                std::string::npos);

        QVERIFY(RunQuery(m_kit, QStringLiteral("北京南|VNP"), QStringLiteral("上海虹桥|AOH"),
                         ta::test::Today(1)));
        // Not a day without trains: the box says the site limits the queries, the grid stays.
        QCOMPARE(m_kit.boxes,
                 QStringList{Q(ta::PushbackText(static_cast<ta::Pushback>(pushback)))});
        QCOMPARE(ui->分组框2->title(), QStringLiteral("查询结果"));
        QCOMPARE(ui->高级表格1->rowCount(), 1);
        // The error page elsewhere is never asked for.
        QCOMPARE(m_kit.sim.RequestLog(kQueryPath.toStdString()).size(), std::size_t{2});
        // Lifts the block before its 60 seconds are over, as the same simulator serves the rows
        // that follow.
        m_kit.sim.Control("DELETE", "/sim/block");
    }

    void movedQueryFollowedAndLoggedOnce() {
        QVERIFY(Open(ta::test::MinimalScenario()));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        // From now on the old path only answers with the new one, leftTicket/queryZ.
        QVERIFY(m_kit.sim.Control("POST", "/sim/query/move", R"({"c_url":"leftTicket/queryZ"})")
                    .find("true") != std::string::npos);
        // Sets the counts back to zero, so that only the two queries below are counted.
        m_kit.sim.Control("GET", "/sim/counts?clear=1");
        const QString logBefore = ui->编辑框5->toPlainText();
        // The second day changes the date box and so empties the grid; the row seen then comes
        // from the second answer.
        for (int day = 1; day <= 2; ++day) {
            QVERIFY(RunQuery(m_kit, QStringLiteral("北京南|VNP"), QStringLiteral("上海虹桥|AOH"),
                             ta::test::Today(day)));
            QCOMPARE(ui->高级表格1->rowCount(), 1);
            QCOMPARE(ui->高级表格1->item(0, 0)->text(), QStringLiteral("G1"));
        }
        QVERIFY(m_kit.boxes.isEmpty());
        // One request wasted on the old path; the second query went straight to the new one.
        const nlohmann::json counts =
            nlohmann::json::parse(m_kit.sim.Control("GET", "/sim/counts"))["counts"];
        // The first query asks the old path and then queryZ, the second only queryZ: 1 and 2. A
        // path never asked for is missing from the counts, so value() supplies 0.
        QCOMPARE(counts.value(kQueryPath.toStdString(), 0), 1);
        QCOMPARE(counts.value("/otn/leftTicket/queryZ", 0), 2);
        // Cuts off what the log held before, leaving only the lines these two queries added.
        const QString added = ui->编辑框5->toPlainText().mid(logBefore.size());
        QCOMPARE(added.count(QStringLiteral("/otn/leftTicket/queryZ")), 1);
    }

    void doubleClick() {
        QVERIFY(Open(ta::test::MinimalScenario()));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        QTableWidget* grid = ui->高级表格1;
        m_kit.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_kit.window.get()));
        QVERIFY(RunQuery(m_kit, QStringLiteral("北京南|VNP"), QStringLiteral("上海虹桥|AOH"),
                         ta::test::Today(1)));

        // No current row: nothing happens.
        grid->setCurrentCell(-1, -1);
        // The slot is called directly, because a real double-click would make the clicked row
        // current.
        m_query->onGridDoubleClicked();
        QVERIFY(m_kit.boxes.isEmpty());
        QVERIFY(m_kit.window->findChild<ta::ConfirmWindow*>() == nullptr);

        // Nobody logged in (超级按钮1 enabled): refused.
        DoubleClickRow(grid, 0);
        QCOMPARE(m_kit.boxes, QStringList{QStringLiteral("请先登录12306帐号！")});
        QVERIFY(m_kit.window->findChild<ta::ConfirmWindow*>() == nullptr);

        // Logged in: the confirm window opens over the main window for that row.
        QVERIFY(PlayLoggedIn(m_kit));
        DoubleClickRow(grid, 0);
        // Found as a child of the main window, which also proves that it was given that parent.
        auto* dialog = m_kit.window->findChild<ta::ConfirmWindow*>();
        QVERIFY(dialog != nullptr);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        // The one box is still the earlier refusal; opening the window shows no further message.
        QCOMPARE(m_kit.boxes.size(), 1);
        dialog->reject();
        // Closing does not have to delete the window at once, so the check keeps the event loop
        // running until it is gone.
        QTRY_VERIFY(m_kit.window->findChild<ta::ConfirmWindow*>() == nullptr);
    }

private:
    // Returns a bool for the caller's QVERIFY, since a QVERIFY in here could only leave this
    // helper and not the test.
    bool Open(const nlohmann::json& scenario) {
        if (!m_kit.Open(scenario, true))
            return false;
        // Made after the kit has opened, because it takes references to the window and client that
        // exist only then.
        m_query = std::make_unique<ta::QueryController>(*m_kit.window, *m_kit.client);
        return true;
    }

    guitest::SiteWindowKit m_kit;
    // Declared after m_kit and therefore destroyed before it, the same order cleanup keeps.
    std::unique_ptr<ta::QueryController> m_query;
};

// Supplies main() with an application object for the widgets. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(QueryPageTest)
#include "tst_querypage.moc"
