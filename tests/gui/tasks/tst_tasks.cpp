// The task list kept across runs (written at close and on change with every task's state,
// restored on Yes, a file of the earlier format read, a damaged file set aside, no secret in it,
// the write done whole) and the desktop notice of a grabbed
// ticket, with real widgets; the grab runs against the simulator.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "DemoTask.h"
#include "SiteWindowKit.h"
#include "app/grab/GrabController.h"
#include "app/grab/SuccessNotice.h"
#include "app/tasks/TaskItems.h"
#include "app/tasks/TaskListKeeper.h"
#include "app/tasks/TaskStore.h"
#include "grab/TaskRow.h"
#include "ui_MainWindow.h"

using namespace ta;

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

TaskRow G1Task(int plusDays, std::vector<std::string> seats = {"二等座"}) {
    return test::DemoRow("G1", test::Today(plusDays), std::move(seats));
}

// Texts a file format could trip over: quotes, backslashes, control characters, characters
// beyond the basic plane, blanks at the ends (a full-width one too), empty fields, brackets the
// column texts cannot carry.
TaskRow AwkwardTask() {
    return TaskRow{"K\"1\\2",
                   {" 三亚 ", " SEQ"},
                   {},
                   "2026-02-30",
                   {TaskPassenger{"𠮷野 家(\t\n",
                                  {"成人", "1"},
                                  {"学生票", "3"},
                                  {"港澳居民来往内地通行证(港澳)", "C"},
                                  "H1234567\u3000"}},
                   {"硬卧", "硬座", "无座"}};
}

void AddRows(QTreeWidget* list, const std::vector<TaskRow>& rows) {
    // Written as the confirm window writes a row: the item first, then its texts.
    for (const TaskRow& row : rows) {
        auto* item = new QTreeWidgetItem(list);
        WriteTaskRow(*item, row);
    }
}

// Every column (the never-written 状态 one too) of every row.
QList<QStringList> ListTexts(const QTreeWidget* list) {
    QList<QStringList> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList texts;
        for (int column = 0; column < list->columnCount(); ++column)
            texts << list->topLevelItem(i)->text(column);
        rows << texts;
    }
    return rows;
}

// Rows compare field by field.
const std::vector<TaskRow>& Cols(const std::vector<TaskRow>& rows) {
    return rows;
}

// Records compare by their rows and their state's words.
std::vector<std::pair<TaskRow, std::array<std::string, 3>>>
Cols(const std::vector<TaskRecord>& tasks) {
    std::vector<std::pair<TaskRow, std::array<std::string, 3>>> all;
    for (const TaskRecord& task : tasks)
        all.push_back(
            {task.row, {StatusKey(task.state.status), task.state.orderNumber, task.state.reason}});
    return all;
}

TaskRecord Task(TaskRow row, TaskStatus status = TaskStatus::Waiting, std::string order = {},
                std::string reason = {}) {
    return TaskRecord{std::move(row), TaskState{status, std::move(order), std::move(reason)}};
}

std::vector<TaskRecord> Waiting(const std::vector<TaskRow>& rows) {
    std::vector<TaskRecord> tasks;
    for (const TaskRow& row : rows)
        tasks.push_back(Task(row));
    return tasks;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A task file as the earlier version wrote it (the eight column texts), `extra` keys put in.
QByteArray OldFormatFile(const char* extra) {
    const TaskRow row = G1Task(2);
    return QByteArray("{\"version\": 1, \"tasks\": [{") + extra +
           "\"trainCode\": \"G1\", \"fromStation\": \"北京南|VNP\", "
           "\"toStation\": \"上海虹桥|AOH\", \"trainDate\": \"" +
           QByteArray::fromStdString(row.trainDate) +
           "\", \"passenger\": \"张三(成人[1])\", \"ticketType\": \"成人票(1)\", "
           "\"document\": \"中国居民身份证[1](110101199001011237)\", "
           "\"seatOrder\": \"二等座| ,\"}]}";
}

// The tasks a task file holds, read with the store itself.
std::vector<TaskRecord> FileTasks(const QString& folder, const Clock& clock) {
    const TaskFileRead read = TaskStore(folder, clock).Load();
    return read.status == TaskFileRead::Status::Read ? read.rows : std::vector<TaskRecord>{};
}

// Their rows alone.
// A task that holds its first query until a sale opening of its own.
TaskRow Timed(TaskRow row) {
    row.startTime = "2027-01-05 18:00:00";
    return row;
}

std::vector<TaskRow> FileRows(const QString& folder, const Clock& clock) {
    std::vector<TaskRow> rows;
    for (const TaskRecord& task : FileTasks(folder, clock))
        rows.push_back(task.row);
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(TaskRow)
Q_DECLARE_METATYPE(TaskRecord)

class TasksTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_kit.sim.Ok()); }

    void init() {
        m_state = std::make_unique<QTemporaryDir>();
        QVERIFY(m_state->isValid());
        m_folder = m_state->filePath(QStringLiteral("ticket-assistant"));
        QVERIFY(OpenWindow());
    }

    void cleanup() {
        m_grab.reset();
        m_keeper.reset();
        m_store.reset();
        m_kit.Close();
        m_state.reset();
    }

    void storeKeepsEveryText_data() {
        QTest::addColumn<std::vector<TaskRecord>>("rows");
        QTest::newRow("one row") << Waiting({G1Task(2)});
        QTest::newRow("awkward texts") << Waiting({AwkwardTask()});
        QTest::newRow("order kept, duplicates kept")
            << Waiting({G1Task(3, {"一等座"}), AwkwardTask(), G1Task(2), G1Task(2)});
        QTest::newRow("all empty") << Waiting({TaskRow{}});
        QTest::newRow("start time given by hand") << Waiting({Timed(G1Task(9)), G1Task(2)});
        QTest::newRow("every kept state")
            << std::vector<TaskRecord>{Task(G1Task(2), TaskStatus::Succeeded, "E700007919"),
                                       Task(G1Task(3), TaskStatus::Succeeded),
                                       Task(AwkwardTask(), TaskStatus::ManualCheck),
                                       Task(G1Task(4), TaskStatus::Stopped),
                                       Task(G1Task(5), TaskStatus::Failed, {}, "系统资源不足"),
                                       Task(G1Task(6), TaskStatus::Waiting)};
    }

    void storeKeepsEveryText() {
        QFETCH(std::vector<TaskRecord>, rows);
        const TaskStore store(m_folder, m_kit.clock);
        QCOMPARE(store.Save(rows), QString());
        QCOMPARE(store.FilePath(), m_folder + QStringLiteral("/tasks.json"));
        const TaskFileRead read = store.Load();
        QCOMPARE(read.status, TaskFileRead::Status::Read);
        QVERIFY(Cols(read.rows) == Cols(rows));

        // Written again with fewer rows: nothing of the longer list is left behind.
        rows.resize(1);
        QCOMPARE(store.Save(rows), QString());
        QVERIFY(Cols(store.Load().rows) == Cols(rows));
    }

    void stateFolderFollowsXdg_data() {
        QTest::addColumn<QByteArray>("xdg"); // "-" leaves it unset
        QTest::addColumn<QString>("expected");
        const QString home = QStringLiteral("/home/traveller");
        QTest::newRow("set") << QByteArray("/var/state/")
                             << QStringLiteral("/var/state/ticket-assistant");
        QTest::newRow("unset") << QByteArray("-")
                               << home + QStringLiteral("/.local/state/ticket-assistant");
        QTest::newRow("empty") << QByteArray("")
                               << home + QStringLiteral("/.local/state/ticket-assistant");
        QTest::newRow("relative is ignored")
            << QByteArray("state") << home + QStringLiteral("/.local/state/ticket-assistant");
    }

    void stateFolderFollowsXdg() {
        QFETCH(QByteArray, xdg);
        QFETCH(QString, expected);
        const std::optional<QByteArray> oldHome =
            qEnvironmentVariableIsSet("HOME") ? std::optional(qgetenv("HOME")) : std::nullopt;
        const std::optional<QByteArray> oldXdg = qEnvironmentVariableIsSet("XDG_STATE_HOME")
                                                     ? std::optional(qgetenv("XDG_STATE_HOME"))
                                                     : std::nullopt;
        qputenv("HOME", "/home/traveller");
        if (xdg == "-")
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", xdg);
        const QString folder = TaskStore::DefaultFolder();
        const auto restore = [](const char* name, const std::optional<QByteArray>& value) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        };
        restore("HOME", oldHome);
        restore("XDG_STATE_HOME", oldXdg);
        QCOMPARE(folder, expected);
    }

    // Closing the window writes the rows; the next start offers them and restores them exactly
    // on Yes, and leaves the list empty on No.
    void rowsWrittenAtCloseAndOfferedAtStart_data() {
        QTest::addColumn<bool>("restore");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    void rowsWrittenAtCloseAndOfferedAtStart() {
        QFETCH(bool, restore);
        const std::vector<TaskRow> rows{G1Task(2), AwkwardTask(), Timed(G1Task(3, {"硬座"}))};
        QTreeWidget* list = m_kit.window->ui()->超级列表框2;
        AddRows(list, rows);
        // The states go with the rows: one ordered, one stopped, one never started.
        WriteTaskState(*list->topLevelItem(0), TaskState{TaskStatus::Succeeded, "E700015838", {}});
        WriteTaskState(*list->topLevelItem(1), TaskState{TaskStatus::Stopped, {}, {}});
        WriteTaskState(*list->topLevelItem(2), TaskState{TaskStatus::Waiting, {}, {}});
        const QList<QStringList> before = ListTexts(list);
        m_keeper->OfferRestore(); // no file yet: nothing asked
        QVERIFY(m_requests.isEmpty());
        m_kit.window->close();
        QVERIFY(Cols(FileRows(m_folder, m_kit.clock)) == Cols(rows));

        QVERIFY(OpenWindow());
        list = m_kit.window->ui()->超级列表框2;
        m_answer = restore ? QMessageBox::Yes : QMessageBox::No;
        m_keeper->OfferRestore();
        QCOMPARE(m_requests.size(), 1);
        QCOMPARE(m_requests[0].text, TaskListKeeper::RestoreQuestion(3));
        QCOMPARE(m_requests[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(m_requests[0].title, MessageBox::DefaultTitle());
        if (restore) {
            QCOMPARE(ListTexts(list), before);
            // Restored rows are task rows like any other: the grab reads them the same way.
            GrabController grab(*m_kit.window, *m_kit.client, m_kit.settings);
            QVERIFY(Cols(grab.TaskRows()) == Cols(rows));
            QCOMPARE(TaskStateOf(*list->topLevelItem(0)).orderNumber, std::string("E700015838"));
            QCOMPARE(TaskStateOf(*list->topLevelItem(1)).status, TaskStatus::Stopped);
            QCOMPARE(TaskStateOf(*list->topLevelItem(2)).status, TaskStatus::Waiting);
        } else {
            QCOMPARE(list->topLevelItemCount(), 0);
        }
        // The file is untouched until the list changes or the window closes.
        QCoreApplication::processEvents();
        QVERIFY(Cols(FileRows(m_folder, m_kit.clock)) == Cols(rows));

        // Closing with an empty list writes an empty list: nothing to offer next time.
        list->clear();
        m_kit.window->close();
        const TaskFileRead empty = m_store->Load();
        QCOMPARE(empty.status, TaskFileRead::Status::Read);
        QVERIFY(empty.rows.empty());
        QVERIFY(OpenWindow());
        m_keeper->OfferRestore();
        QVERIFY(m_requests.isEmpty());
        QCOMPARE(m_kit.window->ui()->超级列表框2->topLevelItemCount(), 0);
    }

    // A countdown rewrites a running task's row every second; the file is written when a
    // task's state changes, not at every tick.
    void fileWrittenWhenAStateChangesNotWhenItsCountdownTicks() {
        QTreeWidget* list = m_kit.window->ui()->超级列表框2;
        AddRows(list, {G1Task(2), G1Task(3)});
        QTreeWidgetItem* item = list->topLevelItem(0);
        const auto fileBytes = [this] {
            QFile file(m_store->FilePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const auto settle = [] {
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
        };
        for (const TaskStatus status : {TaskStatus::SaleWait, TaskStatus::Running}) {
            WriteTaskState(*item, TaskState{status, {}, "还有60秒"});
            settle();
            const QByteArray first = fileBytes();
            QVERIFY(first.contains(StatusKey(status)));
            for (int second = 59; second > 55; --second) {
                WriteTaskState(*item,
                               TaskState{status, {}, "还有" + std::to_string(second) + "秒"});
                settle();
                QVERIFY(item->text(kTaskStatusColumn).contains(QString::number(second)));
                QCOMPARE(fileBytes(), first);
            }
        }
        // A state that a later run reads is written at once, and so is another task's change.
        WriteTaskState(*item, TaskState{TaskStatus::Succeeded, "E700015838", {}});
        settle();
        QVERIFY(fileBytes().contains("E700015838"));
        WriteTaskState(*list->topLevelItem(1), TaskState{TaskStatus::Failed, {}, "系统资源不足"});
        settle();
        QVERIFY(fileBytes().contains("系统资源不足"));
    }

    // A new row is written without waiting for the close, so a crash does not lose it.
    void rowsWrittenWhenTheListChanges() {
        QTreeWidget* list = m_kit.window->ui()->超级列表框2;
        AddRows(list, {G1Task(2)});
        QTRY_VERIFY(Cols(FileRows(m_folder, m_kit.clock)) == Cols(std::vector<TaskRow>{G1Task(2)}));
        AddRows(list, {AwkwardTask()});
        QTRY_VERIFY((Cols(FileRows(m_folder, m_kit.clock)) ==
                     Cols(std::vector<TaskRow>{G1Task(2), AwkwardTask()})));
        QVERIFY(m_requests.isEmpty());
    }

    // A file written before tasks kept their state reads as waiting tasks; a task saved while
    // its worker ran (the program died) reads as stopped.
    void filesOfEarlierRunsRead_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("status");
        QTest::newRow("no state") << OldFormatFile("") << int(TaskStatus::Waiting);
        QTest::newRow("running") << OldFormatFile(R"("status": "running",)")
                                 << int(TaskStatus::Stopped);
        QTest::newRow("waiting for a login")
            << OldFormatFile(R"("status": "loginWait",)") << int(TaskStatus::Stopped);
        QTest::newRow("succeeded")
            << OldFormatFile(R"("status": "succeeded", "orderNumber": "E1",)")
            << int(TaskStatus::Succeeded);
    }

    void filesOfEarlierRunsRead() {
        QFETCH(QByteArray, content);
        QFETCH(int, status);
        QVERIFY(QDir().mkpath(m_folder));
        QVERIFY(WriteAll(m_store->FilePath(), content));
        const std::vector<TaskRecord> tasks = FileTasks(m_folder, m_kit.clock);
        QCOMPARE(tasks.size(), std::size_t{1});
        QVERIFY(Cols(std::vector<TaskRow>{tasks[0].row}) == Cols(std::vector<TaskRow>{G1Task(2)}));
        QCOMPARE(int(tasks[0].state.status), status);
    }

    // A family's task as the version before the record wrote it (texts only) reads into the
    // record, and the file written again keeps every text key as it was, so that version still
    // reads it.
    void anOlderFamilyTaskReadsIntoTheRecordAndBack() {
        const QByteArray older = R"j({"version": 1, "tasks": [{
            "trainCode": "G101", "fromStation": "北京南|VNP", "toStation": "上海虹桥|AOH",
            "trainDate": "2027-01-06", "passenger": "张三(成人[1])", "ticketType": "成人票(1)",
            "document": "中国居民身份证[1](110101199001011237)", "seatOrder": "二等座 > 一等座",
            "startTime": "2027-01-05 18:00:00", "status": "stopped", "seatWish": "1A",
            "companions": [
                {"passenger": "王小五(儿童[2])", "ticketType": "儿童票(2)",
                 "document": "港澳居民来往内地通行证[C](H1234567)", "berthWish": "下铺"}],
            "waitlist": {"mode": "whenSoldOut", "deadlineMinutes": 0, "acceptNoSeat": false}}]})j";
        QVERIFY(QDir().mkpath(m_folder));
        QVERIFY(WriteAll(m_store->FilePath(), older));
        const std::vector<TaskRecord> tasks = FileTasks(m_folder, m_kit.clock);
        QCOMPARE(tasks.size(), std::size_t{1});
        TaskRow expected = test::DemoRow("G101", "2027-01-06", {"二等座", "一等座"});
        expected.passengers.front().seatWish = "1A";
        TaskPassenger child{
            "王小五", {"儿童", "2"}, {"儿童票", "2"}, {"港澳居民来往内地通行证", "C"}, "H1234567"};
        child.berthWish = "下铺";
        expected.passengers.push_back(child);
        expected.startTime = "2027-01-05 18:00:00";
        expected.waitlist.mode = WaitlistMode::WhenSoldOut;
        QVERIFY(tasks[0].row == expected);
        QCOMPARE(tasks[0].state.status, TaskStatus::Stopped);

        QCOMPARE(m_store->Save(tasks), QString());
        const QJsonObject before =
            QJsonDocument::fromJson(older).object()[QStringLiteral("tasks")][0].toObject();
        const QJsonObject after = QJsonDocument::fromJson(ReadAll(m_store->FilePath()))
                                      .object()[QStringLiteral("tasks")][0]
                                      .toObject();
        for (auto key = before.begin(); key != before.end(); ++key)
            QVERIFY2(after.value(key.key()) == key.value(), qPrintable(key.key()));
        QVERIFY(after.value(QStringLiteral("record")).isObject());
    }

    void damagedFileSetAside_data() {
        static const char kGarbage[] = "\x89PNG\r\n\x1a\n\0\0 not tasks";
        QTest::addColumn<QByteArray>("content");
        QByteArray good =
            QJsonDocument(
                QJsonObject{
                    {QStringLiteral("version"), 1},
                    {QStringLiteral("tasks"),
                     QJsonArray{QJsonObject{{QStringLiteral("trainCode"), QStringLiteral("G1")}}}},
                })
                .toJson();
        QTest::newRow("garbage") << QByteArray::fromRawData(kGarbage, sizeof kGarbage - 1);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short")
            << QByteArray("{\"version\": 1, \"tasks\": [{\"trainCode\": \"G1\", \"fromSt");
        QTest::newRow("array at the top") << QByteArray("[{\"trainCode\": \"G1\"}]");
        QTest::newRow("other version") << QByteArray("{\"version\": 2, \"tasks\": []}");
        QTest::newRow("tasks not a list") << QByteArray("{\"version\": 1, \"tasks\": {\"a\": 1}}");
        QTest::newRow("task without its columns") << good;
        QTest::newRow("column not a text")
            << QByteArray("{\"version\": 1, \"tasks\": [{\"trainCode\": 1, \"fromStation\": \"\", "
                          "\"toStation\": \"\", \"trainDate\": \"\", \"passenger\": \"\", "
                          "\"ticketType\": \"\", \"document\": \"\", \"seatOrder\": \"\"}]}");
        QTest::newRow("not UTF-8") << QByteArray("{\"version\": 1, \"tasks\": [\"\xff\xfe\"]}");
        // A state this program does not know could be a bought ticket: not read as waiting.
        QTest::newRow("unknown state") << OldFormatFile(R"("status": "bought",)");
        QTest::newRow("state not a text") << OldFormatFile(R"("status": 3,)");
        QTest::newRow("order number not a text") << OldFormatFile(R"("orderNumber": ["E1"],)");
        QTest::newRow("companions not a list") << OldFormatFile(R"("companions": "李四",)");
        const QByteArray companion =
            R"j({"passenger": "李四(成人[1])", "ticketType": "成人票(1)", "document": "x"})j";
        QTest::newRow("companion without a document") << OldFormatFile(
            R"j("companions": [{"passenger": "李四(成人[1])", "ticketType": "成人票(1)"}],)j");
        const QByteArray five = "\"companions\": [" + companion + "," + companion + "," +
                                companion + "," + companion + "," + companion + "],";
        QTest::newRow("six passengers") << OldFormatFile(five.constData());
        QTest::newRow("wish not a text") << OldFormatFile(R"("seatWish": 1,)");
        // A 候补 this version cannot read may be one that is paid for: not read as none.
        QTest::newRow("候补 mode unknown") << OldFormatFile(R"("waitlist": {"mode": "always"},)");
        QTest::newRow("候补 without a mode")
            << OldFormatFile(R"("waitlist": {"deadlineMinutes": 20},)");
        QTest::newRow("候补 deadline not a number")
            << OldFormatFile(R"("waitlist": {"mode": "only", "deadlineMinutes": "20"},)");
        QTest::newRow("候补 extra without a date")
            << OldFormatFile(R"("waitlist": {"mode": "only", "extras": [{"trainCode": "G3"}]},)");
        QTest::newRow("候补 state unknown")
            << OldFormatFile(R"("waitlistState": {"status": "paid"},)");
        QTest::newRow("候补 reserve number not a text")
            << OldFormatFile(R"("waitlistState": {"status": "unpaid", "reserveNo": 1},)");
        QTest::newRow("候补 state not an object") << OldFormatFile(R"("waitlistState": "unpaid",)");
    }

    // The 候补 asked for and what became of it are kept in the file and the list, every field;
    // one that was being submitted when the program ended is to be checked (the site may have
    // it); a task without 候补 is written without its keys, as before.
    void waitlistKeptWhole() {
        TaskRow asked = G1Task(2, {"二等座", "一等座"});
        asked.waitlist = WaitlistPlan{WaitlistMode::WhenSoldOut,
                                      360,
                                      true,
                                      {{"G3", asked.trainDate}, {"G1", test::Today(3)}}};
        const WaitlistState unpaid{WaitlistStatus::Unpaid,
                                   "EH9071000300612700",
                                   "2027-01-05 10:30:00",
                                   "136.0",
                                   "55",
                                   "候补人数较少",
                                   "1",
                                   {},
                                   {}};
        TaskRow only = G1Task(4);
        only.waitlist = WaitlistPlan{WaitlistMode::Only, 0, false, {}};
        WaitlistState submitting{WaitlistStatus::Submitting};
        submitting.successRate = "30";
        WaitlistState honoured{WaitlistStatus::Honoured};
        honoured.reserveNo = "EH1";
        honoured.orderNumber = "E700012345";
        const std::vector<TaskRecord> tasks = {
            TaskRecord{asked, TaskState{TaskStatus::Running, {}, {}}, unpaid},
            TaskRecord{only, TaskState{}, submitting},
            TaskRecord{G1Task(5), TaskState{TaskStatus::Succeeded, "E700012345", {}}, honoured},
            Task(G1Task(6))};
        const TaskStore store(m_folder, m_kit.clock);
        QCOMPARE(store.Save(tasks), QString());
        const QByteArray bytes = ReadAll(store.FilePath());
        QCOMPARE(bytes.count("\"waitlist\""), 2);
        QCOMPARE(bytes.count("\"waitlistState\""), 3);
        const TaskFileRead read = store.Load();
        QCOMPARE(read.status, TaskFileRead::Status::Read);
        QCOMPARE(read.rows.size(), tasks.size());
        for (std::size_t i = 0; i < tasks.size(); ++i)
            QVERIFY2(read.rows[i].row == tasks[i].row, qPrintable(QString::number(i)));
        QVERIFY(read.rows[0].waitlist == unpaid);
        submitting.status = WaitlistStatus::ToCheck;
        QVERIFY(read.rows[1].waitlist == submitting);
        QVERIFY(read.rows[2].waitlist == honoured);
        QVERIFY(read.rows[3].waitlist == WaitlistState{});

        // The list shows the mode or the 候补's state, and reads every part back.
        QTreeWidget* list = m_kit.window->ui()->超级列表框2;
        AppendTasks(*list, read.rows);
        QCOMPARE(list->topLevelItem(0)->text(kTaskWaitlistColumn),
                 QStringLiteral("候补待支付（成功率55%，候补人数较少）"));
        QCOMPARE(list->topLevelItem(1)->text(kTaskWaitlistColumn), QStringLiteral("候补待查看"));
        QCOMPARE(list->topLevelItem(2)->text(kTaskWaitlistColumn),
                 QStringLiteral("已兑现：E700012345"));
        QCOMPARE(list->topLevelItem(3)->text(kTaskWaitlistColumn), QString());
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const TaskRecord back = ReadTask(*list->topLevelItem(i));
            QVERIFY(back.row == read.rows[static_cast<std::size_t>(i)].row);
            QVERIFY(back.waitlist == read.rows[static_cast<std::size_t>(i)].waitlist);
        }

        // A change of the 候补 alone is written at once.
        const auto firstInFile = [this] {
            const std::vector<TaskRecord> kept = FileTasks(m_folder, m_kit.clock);
            return kept.empty() ? WaitlistState{} : kept[0].waitlist;
        };
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(); // the list as restored is written first
        WaitlistState queued = unpaid;
        queued.status = WaitlistStatus::Queued;
        WriteWaitlistState(*list->topLevelItem(0), queued);
        QTRY_VERIFY(firstInFile() == queued);
    }

    // A family's task keeps every passenger with their wishes in the file and in the list; a
    // task of one passenger without wishes is written as before (an earlier version reads it).
    void familyTaskKeptWhole() {
        TaskRow family = G1Task(2);
        family.passengers.front().seatWish = "1A";
        TaskPassenger li = test::Adult("李四", "110101199202022222");
        li.seatWish = "1F";
        TaskPassenger wang{"王小五",
                           {"儿童", "2"},
                           {"儿童票", "2"},
                           {"中国居民身份证", "1"},
                           "110101201505055555"};
        wang.berthWish = "下铺";
        family.passengers.insert(family.passengers.end(), {li, wang});
        const TaskStore store(m_folder, m_kit.clock);
        QCOMPARE(store.Save({Task(G1Task(3)), Task(family, TaskStatus::Stopped)}), QString());
        const QByteArray bytes = ReadAll(store.FilePath());
        // Twice each: in the texts every version reads and in the record.
        QCOMPARE(bytes.count("\"companions\""), 1);
        QCOMPARE(bytes.count("\"seatWish\""), 4);
        QCOMPARE(bytes.count("\"berthWish\""), 2);
        const TaskFileRead read = store.Load();
        QCOMPARE(read.status, TaskFileRead::Status::Read);
        QCOMPARE(read.rows.size(), std::size_t{2});
        QVERIFY(read.rows[0].row == G1Task(3));
        QVERIFY(read.rows[1].row == family);

        // In the list every passenger shows, and the row reads back whole.
        QTreeWidget* list = m_kit.window->ui()->超级列表框2;
        AppendTasks(*list, read.rows);
        QCOMPARE(list->topLevelItem(1)->text(4),
                 QStringLiteral("张三(成人[1]) 1A、李四(成人[1]) 1F、王小五(儿童[2]) 下铺"));
        QCOMPARE(list->topLevelItem(1)->text(5), QStringLiteral("成人票(1)、成人票(1)、儿童票(2)"));
        QVERIFY(ReadTask(*list->topLevelItem(1)).row == family);
        QVERIFY(ReadTask(*list->topLevelItem(0)).row == G1Task(3));
        QCOMPARE(list->topLevelItem(0)->text(4), QStringLiteral("张三(成人[1])"));
    }

    // The grid's texts are a view: what the list hands on is the record it was given, however the
    // columns read (a one-passenger task as well as a family's).
    void theListHandsOnTheRecordNotTheGridTexts() {
        TaskRow family = G1Task(2);
        family.passengers.push_back(test::Adult("李四", "110101199202022222"));
        QTreeWidget* list = m_kit.window->ui()->超级列表框2;
        AppendTasks(*list, {Task(G1Task(3, {"一等座", "二等座"})), Task(family)});
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            for (int column = 0; column < 8; ++column)
                list->topLevelItem(i)->setText(column, QStringLiteral("看的"));
        QVERIFY(ReadTask(*list->topLevelItem(0)).row == G1Task(3, {"一等座", "二等座"}));
        QVERIFY(ReadTask(*list->topLevelItem(1)).row == family);
    }

    void damagedFileSetAside() {
        QFETCH(QByteArray, content);
        QVERIFY(QDir().mkpath(m_folder));
        QVERIFY(WriteAll(m_store->FilePath(), content));

        m_keeper->OfferRestore();
        const QString aside = m_store->FilePath() + QStringLiteral(".damaged-20260105-093000");
        QCOMPARE(m_requests.size(), 1);
        QCOMPARE(m_requests[0].icon, QMessageBox::Warning);
        QVERIFY(m_requests[0].text.contains(QStringLiteral("已损坏")));
        QVERIFY(m_requests[0].text.contains(aside));
        QCOMPARE(m_kit.window->ui()->超级列表框2->topLevelItemCount(), 0);
        QVERIFY(!QFile::exists(m_store->FilePath()));
        QCOMPARE(ReadAll(aside), content);

        // A second damaged file in the same second does not take the place of the first.
        QVERIFY(WriteAll(m_store->FilePath(), "{"));
        m_keeper->OfferRestore();
        QCOMPARE(m_requests.size(), 2);
        QVERIFY(m_requests[1].text.contains(aside + QStringLiteral("-2")));
        QCOMPARE(ReadAll(aside), content);
        QCOMPARE(ReadAll(aside + QStringLiteral("-2")), QByteArray("{"));

        // The list of this run is written as usual at close.
        AddRows(m_kit.window->ui()->超级列表框2, {G1Task(2)});
        m_kit.window->close();
        QVERIFY(Cols(FileRows(m_folder, m_kit.clock)) == Cols(std::vector<TaskRow>{G1Task(2)}));
    }

    // One entry that cannot be read costs only itself: the good tasks are offered, and the whole
    // file is kept beside it byte for byte, the window saying where.
    void badEntryCostsOnlyItself() {
        QVERIFY(QDir().mkpath(m_folder));
        const TaskStore& store = *m_store;
        QCOMPARE(store.Save({Task(G1Task(2)), Task(G1Task(3), TaskStatus::ManualCheck),
                             Task(AwkwardTask())}),
                 QString());
        QJsonObject root = QJsonDocument::fromJson(ReadAll(store.FilePath())).object();
        QJsonArray tasks = root.value(QStringLiteral("tasks")).toArray();
        tasks.insert(1, QJsonObject{{QStringLiteral("trainCode"), 7}});
        root.insert(QStringLiteral("tasks"), tasks);
        const QByteArray content = QJsonDocument(root).toJson();
        QVERIFY(WriteAll(store.FilePath(), content));

        m_answer = QMessageBox::Yes;
        m_keeper->OfferRestore();
        QCOMPARE(m_requests.size(), 2);
        const QString aside = store.FilePath() + QStringLiteral(".damaged-20260105-093000");
        QVERIFY(m_requests[0].text.contains(QStringLiteral("1个任务已损坏")));
        QVERIFY2(m_requests[0].text.contains(aside), qPrintable(m_requests[0].text));
        QCOMPARE(m_requests[1].text, TaskListKeeper::RestoreQuestion(3));
        QCOMPARE(ReadAll(aside), content);
        QTreeWidget* list = m_kit.window->ui()->超级列表框2;
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(TaskStateOf(*list->topLevelItem(1)).status, TaskStatus::ManualCheck);
    }

    // A restore applies the confirm window's rule: a second task for the same passenger, train
    // and day is not restored (the one that records an order stays); the file is kept aside.
    void restoreRefusesASecondTaskForTheSameTrip() {
        QVERIFY(QDir().mkpath(m_folder));
        TaskRow again = G1Task(2, {"一等座"});
        QCOMPARE(m_store->Save({Task(G1Task(2)), Task(G1Task(3)),
                                Task(again, TaskStatus::Succeeded, "E123")}),
                 QString());
        const QByteArray content = ReadAll(m_store->FilePath());
        m_answer = QMessageBox::Yes;
        m_keeper->OfferRestore();
        QCOMPARE(m_requests.size(), 2);
        const QString aside = m_store->FilePath() + QStringLiteral(".duplicate-20260105-093000");
        QVERIFY2(m_requests[1].text.contains(QStringLiteral("1个任务")) &&
                     m_requests[1].text.contains(aside),
                 qPrintable(m_requests[1].text));
        QCOMPARE(ReadAll(aside), content);
        QTreeWidget* list = m_kit.window->ui()->超级列表框2;
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(TaskStateOf(*list->topLevelItem(0)).orderNumber, std::string("E123"));
        QCOMPARE(list->topLevelItem(1)->text(3), Q(test::Today(3)));
    }

    // Answering No keeps the tasks not taken beside the file: the next save writes over it.
    void declinedTasksKeptAside() {
        QVERIFY(QDir().mkpath(m_folder));
        QCOMPARE(m_store->Save({Task(G1Task(2), TaskStatus::ManualCheck)}), QString());
        const QByteArray content = ReadAll(m_store->FilePath());
        m_answer = QMessageBox::No;
        m_keeper->OfferRestore();
        const QString aside = m_store->FilePath() + QStringLiteral(".declined-20260105-093000");
        QCOMPARE(ReadAll(aside), content);
        QVERIFY(m_kit.window->ui()->编辑框5->toPlainText().contains(aside));
        m_kit.window->close();
        QCOMPARE(ReadAll(aside), content);
    }

    // A list too large to be read back is not written: the last good file stays, and the window
    // says why.
    void listBeyondTheReadLimitNotWritten() {
        QTreeWidget* list = m_kit.window->ui()->超级列表框2;
        AddRows(list, {G1Task(2)});
        QTRY_VERIFY(Cols(FileRows(m_folder, m_kit.clock)) == Cols(std::vector<TaskRow>{G1Task(2)}));
        const QByteArray before = ReadAll(m_store->FilePath());
        TaskRow huge = G1Task(3);
        huge.seats = {std::string(static_cast<std::size_t>(TaskStore::LargestFile()), 'x')};
        AddRows(list, {huge});
        QTRY_COMPARE(m_requests.size(), 1);
        QCOMPARE(m_requests[0].text, TooManyTasksText(TaskStore::LargestFile()));
        QCOMPARE(ReadAll(m_store->FilePath()), before);
        QVERIFY(
            m_kit.window->ui()->编辑框5->toPlainText().contains(QStringLiteral("抢票任务太多")));
    }

    // Only the eight column texts go to the file: not the password, the account, the phone
    // number and its code, the verification code or a cookie.
    void noSecretInTheFile() {
        QVERIFY(OpenWindow(true));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        ui->编辑框1->setText(QStringLiteral("demo-account-77"));
        ui->编辑框2->setText(QStringLiteral("Pw-Secret-9182"));
        ui->编辑框6->setText(QStringLiteral("13912345678"));
        ui->编辑框7->setText(QStringLiteral("864213"));
        const QString code = ui->验证码编辑框->text();
        QCOMPARE(code.size(), 6);
        AddRows(ui->超级列表框2, {G1Task(2), AwkwardTask()});
        m_kit.window->close();

        const QByteArray bytes = ReadAll(m_store->FilePath());
        QVERIFY(!bytes.isEmpty());
        QStringList secrets{QStringLiteral("demo-account-77"), QStringLiteral("Pw-Secret-9182"),
                            QStringLiteral("13912345678"), QStringLiteral("864213"), code};
        const QString cookies = Q(m_kit.jar.Snapshot());
        QVERIFY(!cookies.isEmpty());
        for (const QString& entry : cookies.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString value = entry.section(QLatin1Char('='), 1).trimmed();
            if (value.size() >= 6)
                secrets << value;
        }
        for (const QString& secret : secrets)
            QVERIFY2(!bytes.contains(secret.toUtf8()), qPrintable(secret));

        // And nothing but the column texts, the record and the state: every task holds exactly
        // these keys.
        const QJsonObject root = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(root.keys(), (QStringList{QStringLiteral("tasks"), QStringLiteral("version")}));
        const QJsonArray tasks = root.value(QStringLiteral("tasks")).toArray();
        QCOMPARE(tasks.size(), 2);
        const QStringList columns{QStringLiteral("document"),   QStringLiteral("fromStation"),
                                  QStringLiteral("passenger"),  QStringLiteral("record"),
                                  QStringLiteral("seatOrder"),  QStringLiteral("status"),
                                  QStringLiteral("ticketType"), QStringLiteral("toStation"),
                                  QStringLiteral("trainCode"),  QStringLiteral("trainDate")};
        for (const QJsonValue& task : tasks)
            QCOMPARE(task.toObject().keys(), columns);
    }

    // The file is replaced, never rewritten in place: a reader of the old file (here a second
    // name of it) keeps the whole old content, and no temporary file is left over.
    void writeReplacesTheFileWhole() {
        const TaskStore& store = *m_store;
        QCOMPARE(store.Save(Waiting({G1Task(2), G1Task(3)})), QString());
        const QByteArray old = ReadAll(store.FilePath());
        const QString second = m_state->filePath(QStringLiteral("old-name.json"));
        QCOMPARE(::link(QFile::encodeName(store.FilePath()).constData(),
                        QFile::encodeName(second).constData()),
                 0);
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(store.FilePath()).constData(), &before), 0);

        QCOMPARE(store.Save(Waiting({AwkwardTask()})), QString());
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(store.FilePath()).constData(), &after), 0);
        QVERIFY(before.st_ino != after.st_ino);
        QCOMPARE(ReadAll(second), old);
        QVERIFY(Cols(FileRows(m_folder, m_kit.clock)) == Cols(std::vector<TaskRow>{AwkwardTask()}));
        QCOMPARE(QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("tasks.json")});
        // Names and documents of travellers: for the owner only.
        QCOMPARE(after.st_mode & 0777, 0600u);
        struct stat folder {};
        QCOMPARE(::stat(QFile::encodeName(m_folder).constData(), &folder), 0);
        QCOMPARE(folder.st_mode & 0777, 0700u);
    }

    void noticeNamesTrainPassengerAndSeat_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("seat");
        QTest::newRow("商务座") << "9"
                                << "商务座";
        QTest::newRow("一等座") << "M"
                                << "一等座";
        QTest::newRow("二等座") << "O"
                                << "二等座";
        QTest::newRow("软卧") << "4"
                              << "软卧";
        QTest::newRow("硬卧") << "3"
                              << "硬卧";
        QTest::newRow("软座") << "2"
                              << "软座";
        QTest::newRow("硬座") << "1"
                              << "硬座";
        QTest::newRow("a code without a name") << "A"
                                               << "A";
    }

    void noticeNamesTrainPassengerAndSeat() {
        QFETCH(QString, code);
        QFETCH(QString, seat);
        GrabRequest request;
        request.trainCode = "G101";
        request.passengerName = "李四";
        request.trainDate = "2026-01-08";
        request.seatType = code.toStdString();
        request.idNumber = "110101199001011237";
        request.secretStr = "secret-of-the-site";
        QCOMPARE(SuccessNotice::Text(request),
                 QStringLiteral("车次：G101，乘车人：李四，座位：%1，乘车日期：2026-01-08。"
                                "请尽快前往12306官网付款！")
                     .arg(seat));
        QCOMPARE(SuccessNotice::Title(), QStringLiteral("抢票成功"));
    }

    // A grabbed ticket reaches the notice with its train, passenger and seat; without a tray
    // (as offscreen) nothing is shown and nothing else changes.
    void grabSuccessReachesTheNotice() {
        QVERIFY(OpenWindow(true));
        Ui::MainWindowForm* ui = m_kit.window->ui();
        m_grab = std::make_unique<GrabController>(
            *m_kit.window, *m_kit.client, m_kit.settings,
            GrabPauses{std::chrono::milliseconds(50), std::chrono::milliseconds(20)});
        SuccessNotice notice(*m_kit.window);
        std::vector<GrabRequest> placed;
        std::vector<bool> shown;
        m_grab->SetOrderPlacedHandler([&](const GrabRequest& request) {
            placed.push_back(request);
            shown.push_back(notice.Show(request));
        });

        AddRows(ui->超级列表框2, {G1Task(2, {"一等座", "二等座"})});
        ui->超级按钮5->click();
        QTRY_COMPARE_WITH_TIMEOUT(placed.size(), std::size_t{1}, 20000);
        m_grab->onStopGrabbing();
        QCOMPARE(placed[0].trainCode, std::string("G1"));
        QCOMPARE(placed[0].passengerName, std::string("张三"));
        QCOMPARE(placed[0].trainDate, test::Today(2));
        QCOMPARE(placed[0].seatType, std::string("M"));
        QVERIFY(SuccessNotice::Text(placed[0]).contains(
            QStringLiteral("车次：G1，乘车人：张三，座位：一等座")));
        QCOMPARE(shown, std::vector<bool>{QSystemTrayIcon::isSystemTrayAvailable()});
        QVERIFY(ui->编辑框5->toPlainText().contains(QStringLiteral("购票成功")));
        QVERIFY(m_requests.isEmpty());
    }

private:
    // A fresh window (the kit's) with a keeper on the test's state folder; every
    // message box is recorded and answered with m_answer.
    bool OpenWindow(bool loggedIn = false) {
        m_grab.reset();
        m_keeper.reset();
        if (!m_kit.Open(test::MinimalScenario(), loggedIn))
            return false;
        MakeKeeper();
        return true;
    }

    void MakeKeeper() {
        m_keeper.reset();
        m_store = std::make_unique<TaskStore>(m_folder, m_kit.clock);
        m_keeper = std::make_unique<TaskListKeeper>(*m_kit.window, *m_store);
        m_requests.clear();
        m_answer = QMessageBox::Ok;
        MessageBox::SetResponder([this](const MessageBoxRequest& request) {
            m_requests.push_back(request);
            return m_answer;
        });
    }

    guitest::SiteWindowKit m_kit;
    std::unique_ptr<QTemporaryDir> m_state;
    QString m_folder;
    std::unique_ptr<TaskStore> m_store;
    std::unique_ptr<TaskListKeeper> m_keeper;
    std::unique_ptr<GrabController> m_grab;
    QList<MessageBoxRequest> m_requests;
    QMessageBox::StandardButton m_answer = QMessageBox::Ok;
};

QTEST_MAIN(TasksTest)
#include "tst_tasks.moc"
