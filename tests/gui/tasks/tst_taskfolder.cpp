// The state folder is not trusted blindly: a folder another user could write, a symbolic link in
// the folder's place or the file's, a FIFO or a device as the task file. Nothing is read from or
// written through them, nothing hangs, and the start says which folder or file it is.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <optional>

#include "app/shell/Clock.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MessageBox.h"
#include "app/shell/SingleInstance.h"
#include "app/tasks/TaskListKeeper.h"
#include "app/tasks/TaskStore.h"
#include "ui/FormSetup.h"

using namespace ta;

namespace {

mode_t ModeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Load on a thread of its own, so that a load that hangs fails the test instead of the run.
std::optional<TaskFileRead> LoadWithin(const TaskStore& store, std::chrono::seconds limit) {
    auto loading = std::async(std::launch::async, [&store] { return store.Load(); });
    if (loading.wait_for(limit) != std::future_status::ready)
        return std::nullopt;
    return loading.get();
}

} // namespace

class TaskFolderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { InitUiResources(); }

    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_folder = m_dir->filePath(QStringLiteral("ticket-assistant"));
        m_requests.clear();
        MessageBox::SetResponder([this](const MessageBoxRequest& request) {
            m_requests.push_back(request);
            return QMessageBox::Ok;
        });
    }
    void cleanup() {
        MessageBox::SetResponder({});
        m_dir.reset();
    }

    // A folder that is missing is made for the owner alone, and an existing private one is used.
    void newFolderIsPrivate() {
        const TaskStore store(m_folder, m_clock);
        QCOMPARE(store.Save({TaskRecord{}}), QString());
        QCOMPARE(ModeOf(m_folder), mode_t(0700));
        QCOMPARE(store.Load().status, TaskFileRead::Status::Read);
    }

    void unsafeFolderRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("others may write") << QStringLiteral("0777");
        QTest::newRow("the group may write") << QStringLiteral("0770");
        QTest::newRow("symbolic link to a folder") << QStringLiteral("link");
        QTest::newRow("another user's") << QStringLiteral("owner");
    }
    void unsafeFolderRefused() {
        QFETCH(QString, kind);
        const QString target = m_dir->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(target));
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0755) == 0);
        // a task list planted there, to be offered at start if the folder were trusted
        const QTemporaryDir writer;
        const TaskStore planter(writer.path(), m_clock);
        QCOMPARE(planter.Save({TaskRecord{}}), QString());
        const QByteArray planted = ReadAll(planter.FilePath());
        if (kind == QStringLiteral("link")) {
            QVERIFY(QFile::link(target, m_folder));
            QVERIFY(WriteAll(target + QStringLiteral("/tasks.json"), planted));
        } else {
            QVERIFY(QDir().mkpath(m_folder));
            QVERIFY(WriteAll(m_folder + QStringLiteral("/tasks.json"), planted));
            if (kind == QStringLiteral("owner")) {
                if (::geteuid() != 0)
                    QSKIP("giving the folder to another user needs root");
                const passwd* nobody = ::getpwnam("nobody");
                QVERIFY(nobody != nullptr);
                QVERIFY(::chown(QFile::encodeName(m_folder).constData(), nobody->pw_uid,
                                nobody->pw_gid) == 0);
            } else {
                QVERIFY(::chmod(QFile::encodeName(m_folder).constData(),
                                static_cast<mode_t>(kind.toInt(nullptr, 8))) == 0);
            }
        }
        const mode_t before = ModeOf(kind == QStringLiteral("link") ? target : m_folder);

        const TaskStore store(m_folder, m_clock);
        const TaskFileRead read = store.Load();
        QCOMPARE(read.status, TaskFileRead::Status::Refused);
        QVERIFY2(read.problem.contains(m_folder), qPrintable(read.problem));
        const QString saved = store.Save({TaskRecord{}, TaskRecord{}});
        QVERIFY2(saved.contains(m_folder), qPrintable(saved));
        // nothing written, nothing's permissions changed
        QCOMPARE(ModeOf(kind == QStringLiteral("link") ? target : m_folder), before);
        QCOMPARE(ReadAll(target + QStringLiteral("/tasks.json")),
                 kind == QStringLiteral("link") ? planted : QByteArray());

        // At start: a warning naming the folder, and no question to restore anything.
        MainWindow window(m_clock);
        TaskListKeeper keeper(window, store);
        keeper.OfferRestore();
        QCOMPARE(m_requests.size(), 1);
        QCOMPARE(m_requests[0].icon, QMessageBox::Warning);
        QVERIFY2(m_requests[0].text.contains(m_folder), qPrintable(m_requests[0].text));
    }

    // The task file is opened without following a link and read only when it is a regular file.
    void taskFileNotFollowed_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to the traveller's own file") << QStringLiteral("link");
        QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
        QTest::newRow("FIFO") << QStringLiteral("fifo");
    }
    void taskFileNotFollowed() {
        QFETCH(QString, kind);
        const TaskStore store(m_folder, m_clock);
        QCOMPARE(store.Save({TaskRecord{}}), QString());
        QVERIFY(QFile::remove(store.FilePath()));
        const QString own = m_dir->filePath(QStringLiteral("own-notes.txt"));
        const QByteArray notes("the traveller's own notes\n");
        QVERIFY(WriteAll(own, notes));
        const QByteArray path = QFile::encodeName(store.FilePath());
        if (kind == QStringLiteral("link"))
            QVERIFY(::symlink(QFile::encodeName(own).constData(), path.constData()) == 0);
        else if (kind == QStringLiteral("zero"))
            QVERIFY(::symlink("/dev/zero", path.constData()) == 0);
        else
            QVERIFY(::mkfifo(path.constData(), 0600) == 0);

        const std::optional<TaskFileRead> read = LoadWithin(store, std::chrono::seconds(10));
        if (!read) {
            // unblock the hanging reader before failing
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            QFAIL("loading the task file hangs");
        }
        QCOMPARE(read->status, TaskFileRead::Status::Damaged);
        QVERIFY(read->rows.empty());
        // Set aside as it is (the link itself, the FIFO itself), never removed.
        QVERIFY2(!read->keptAs.isEmpty(), qPrintable(read->problem));
        struct stat aside {};
        QCOMPARE(::lstat(QFile::encodeName(read->keptAs).constData(), &aside), 0);
        QVERIFY(kind == QStringLiteral("fifo") ? S_ISFIFO(aside.st_mode) : S_ISLNK(aside.st_mode));

        // The next save writes a file of its own in the freed place, not through the link.
        QCOMPARE(store.Save({TaskRecord{}}), QString());
        QCOMPARE(ModeOf(store.FilePath()), mode_t{0600});
        QCOMPARE(ReadAll(own), notes);
        QCOMPARE(::lstat(QFile::encodeName(read->keptAs).constData(), &aside), 0);
    }

    // The lock file is checked as the task file is: a planted lock (naming pid 1), a link to
    // /dev/zero or a FIFO neither say that a program runs nor hang the start; a lock whose
    // program is gone is taken over; a lock held by a running program is respected.
    void instanceLockChecked_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("claim");
        QTest::newRow("left by pid 1")
            << QStringLiteral("pid1") << int(SingleInstance::Claim::First);
        QTest::newRow("link to /dev/zero")
            << QStringLiteral("zero") << int(SingleInstance::Claim::Unchecked);
        QTest::newRow("FIFO") << QStringLiteral("fifo") << int(SingleInstance::Claim::Unchecked);
        QTest::newRow("held") << QStringLiteral("held")
                              << int(SingleInstance::Claim::AlreadyRunning);
    }
    void instanceLockChecked() {
        QFETCH(QString, kind);
        QFETCH(int, claim);
        QVERIFY(QDir().mkpath(m_folder));
        QVERIFY(QFile::setPermissions(m_folder,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString lock = QDir(m_folder).filePath(QStringLiteral("instance.lock"));
        const QByteArray path = QFile::encodeName(lock);
        std::unique_ptr<SingleInstance> holder;
        if (kind == QStringLiteral("pid1")) {
            QVERIFY(WriteAll(lock, "1\nticket-assistant\nlocalhost\n"));
        } else if (kind == QStringLiteral("zero")) {
            QVERIFY(::symlink("/dev/zero", path.constData()) == 0);
        } else if (kind == QStringLiteral("fifo")) {
            QVERIFY(::mkfifo(path.constData(), 0600) == 0);
        } else {
            holder = std::make_unique<SingleInstance>(m_folder);
            QCOMPARE(holder->Take(), SingleInstance::Claim::First);
        }
        auto taking = std::async(std::launch::async, [this] {
            SingleInstance second(m_folder);
            return std::pair{second.Take(), second.Problem()};
        });
        if (taking.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            QFAIL("taking the lock hangs");
        }
        const auto [taken, problem] = taking.get();
        QCOMPARE(int(taken), claim);
        if (taken == SingleInstance::Claim::Unchecked)
            QVERIFY2(problem.contains(lock), qPrintable(problem));
        // Once its holder is gone, a lock is taken over.
        holder.reset();
        if (kind == QStringLiteral("held")) {
            SingleInstance third(m_folder);
            QCOMPARE(third.Take(), SingleInstance::Claim::First);
        }
    }

    // With HOME unset the folder is in the user's home all the same, as the settings find it.
    void homeUnsetUsesTheUsersHome() {
        const std::optional<QByteArray> oldHome =
            qEnvironmentVariableIsSet("HOME") ? std::optional(qgetenv("HOME")) : std::nullopt;
        const std::optional<QByteArray> oldXdg = qEnvironmentVariableIsSet("XDG_STATE_HOME")
                                                     ? std::optional(qgetenv("XDG_STATE_HOME"))
                                                     : std::nullopt;
        qunsetenv("HOME");
        qunsetenv("XDG_STATE_HOME");
        const QString folder = TaskStore::DefaultFolder();
        if (oldHome)
            qputenv("HOME", *oldHome);
        if (oldXdg)
            qputenv("XDG_STATE_HOME", *oldXdg);
        const passwd* me = ::getpwuid(::getuid());
        QVERIFY(me != nullptr);
        QCOMPARE(folder, QDir::cleanPath(QFile::decodeName(me->pw_dir) +
                                         QStringLiteral("/.local/state/ticket-assistant")));
    }

private:
    FixedClock m_clock{QDateTime(QDate(2026, 1, 5), QTime(9, 30, 0))};
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    QList<MessageBoxRequest> m_requests;
};

QTEST_MAIN(TaskFolderTest)
#include "tst_taskfolder.moc"
