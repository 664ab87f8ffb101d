#include "app/tasks/TaskStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringList>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "app/shell/Clock.h"
#include "app/tasks/StateFolder.h"
#include "app/tasks/TaskRowJson.h"
#include "app/tasks/WaitlistJson.h"
#include "config/Settings.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ta {

namespace {

constexpr int kFormatVersion = 1;
// A task file is a few kilobytes; anything this large is not one of ours.
const qint64 kLargestFile = TaskStore::LargestFile();

// The state's keys. Optional, so that a file of this version without them (written before tasks
// kept their state) still reads, and a reader that knows only the columns still reads ours.
constexpr const char* kStatusKey = "status";
constexpr const char* kOrderKey = "orderNumber";
constexpr const char* kReasonKey = "reason";
QJsonObject ToJson(const TaskRecord& task) {
    QJsonObject object;
    InsertTaskRow(object, task.row);
    object.insert(QLatin1String(kStatusKey), QLatin1String(StatusKey(task.state.status)));
    if (!task.state.orderNumber.empty())
        object.insert(QLatin1String(kOrderKey), QString::fromStdString(task.state.orderNumber));
    if (!task.state.reason.empty())
        object.insert(QLatin1String(kReasonKey), QString::fromStdString(task.state.reason));
    InsertWaitlist(object, task.row.waitlist, task.waitlist);
    return object;
}

// The state of a task object; nullopt when a state key is there but not one we can read.
std::optional<TaskState> StateFromJson(const QJsonObject& object) {
    TaskState state;
    const QJsonValue status = object.value(QLatin1String(kStatusKey));
    if (status.isString()) {
        const std::optional<TaskStatus> known = StatusFromKey(status.toString().toStdString());
        if (!known)
            return std::nullopt;
        state.status = *known;
    } else if (!status.isUndefined()) {
        return std::nullopt;
    }
    for (const auto& [key, field] :
         {std::pair{kOrderKey, &state.orderNumber}, std::pair{kReasonKey, &state.reason}}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            *field = value.toString().toStdString();
        else if (!value.isUndefined())
            return std::nullopt;
    }
    // No worker outlives the program that ran it, nor what held it up.
    if (IsActive(state.status)) {
        state.status = TaskStatus::Stopped;
        state.reason.clear();
    }
    return state;
}

std::optional<TaskRecord> FromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    TaskRow row;
    if (!ReadTaskRow(object, row))
        return std::nullopt;
    const std::optional<TaskState> state = StateFromJson(object);
    if (!state)
        return std::nullopt;
    WaitlistState waitlist;
    if (!ReadWaitlist(object, row.waitlist, waitlist))
        return std::nullopt;
    return TaskRecord{std::move(row), *state, std::move(waitlist)};
}

// The tasks of a task file, or what is wrong with it. An entry that cannot be read is counted in
// `unread` and skipped: the others are still the traveller's tasks.
std::optional<std::vector<TaskRecord>> ParseTaskFile(const QByteArray& bytes, QString& problem,
                                                     int& unread) {
    unread = 0;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        problem =
            QStringLiteral("not JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset);
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    if (!document.isObject() || root.value(QLatin1String("version")).toInt() != kFormatVersion) {
        problem = QStringLiteral("not a task list of version %1").arg(kFormatVersion);
        return std::nullopt;
    }
    const QJsonValue tasks = root.value(QLatin1String("tasks"));
    if (!tasks.isArray()) {
        problem = QStringLiteral("no task array");
        return std::nullopt;
    }
    std::vector<TaskRecord> rows;
    QStringList bad;
    const QJsonArray array = tasks.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        std::optional<TaskRecord> row = FromJson(array.at(i));
        if (!row) {
            ++unread;
            bad << QString::number(i + 1);
            continue;
        }
        rows.push_back(std::move(*row));
    }
    if (unread > 0)
        problem = QStringLiteral("task %1 lacks a text column or has a state, passenger or 候补 "
                                 "it cannot read")
                      .arg(bad.join(QStringLiteral(", ")));
    if (rows.empty() && unread > 0)
        return std::nullopt;
    return rows;
}

// What lies at `name` in the folder: 0 when nothing, else its st_mode (a link not followed).
mode_t EntryType(int folderFd, const char* name) {
    struct stat info {};
    return ::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 ? info.st_mode : 0;
}

enum class FileRead { Read, Missing, NotRegular, Unreadable, TooLarge };

// Reads the task file without following a link and without waiting on a FIFO; only a regular
// file is read, and at most `limit` + 1 bytes of it. `problem` says what went wrong.
FileRead ReadTaskFile(int folderFd, const char* name, qint64 limit, QByteArray& bytes,
                      QString& problem) {
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return FileRead::Missing;
        problem = error == ELOOP ? QStringLiteral("a symbolic link, not a regular file")
                                 : QStringLiteral("cannot read: %1")
                                       .arg(QString::fromLocal8Bit(std::strerror(error)));
        return error == ELOOP ? FileRead::NotRegular : FileRead::Unreadable;
    }
    FileRead outcome = FileRead::Read;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = QStringLiteral("not a regular file");
        outcome = FileRead::NotRegular;
    } else {
        bytes.resize(limit + 1);
        qint64 got = 0;
        while (got < bytes.size()) {
            const ssize_t n =
                ::read(fd, bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                problem = QStringLiteral("cannot read: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(errno)));
                outcome = FileRead::Unreadable;
                break;
            }
            if (n == 0)
                break;
            got += n;
        }
        bytes.resize(got);
        if (outcome == FileRead::Read && got > limit) {
            problem = QStringLiteral("larger than %1 bytes").arg(limit);
            outcome = FileRead::TooLarge;
        }
    }
    ::close(fd);
    return outcome;
}

} // namespace

TaskStore::TaskStore(QString folder, const Clock& clock)
    : m_folder(std::move(folder)), m_clock(clock) {}

QString TaskStore::DefaultFolder() {
    // Relative values are invalid for XDG variables and are ignored.
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!state.isEmpty() && QDir::isAbsolutePath(state))
        return QDir::cleanPath(state + QStringLiteral("/ticket-assistant"));
    // The settings' home lookup: with HOME unset this is still the user's own home.
    const QString home = QFile::decodeName(HomeDirectory().c_str());
    if (home.isEmpty())
        return {};
    return QDir::cleanPath(home + QStringLiteral("/.local/state/ticket-assistant"));
}

QString TaskStore::PracticeFolder() {
    const QString folder = DefaultFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("-practice");
}

QString TaskStore::FilePath() const {
    return QDir(m_folder).filePath(FileName());
}

QString TaskStore::Save(const std::vector<TaskRecord>& rows) const {
    // A file found at start that could not be read as a task list and could not be set aside
    // stays as it is: it may be the only record of a bought ticket.
    if (!m_keepUntouched.isEmpty())
        return QStringLiteral("%1 was not read as a task list and is left as it is")
            .arg(m_keepUntouched);
    OpenedFolder folder;
    OpenFolder(m_folder, true, folder);
    if (folder.fd < 0)
        return folder.problem;
    // The save replaces whatever the name points to: only a regular file is replaced.
    const QByteArray name = QFile::encodeName(FileName());
    if (const mode_t type = EntryType(folder.fd, name.constData()); type != 0 && !S_ISREG(type))
        return QStringLiteral("%1 is not a regular file (a symbolic link or another kind); "
                              "remove it")
            .arg(FilePath());

    QJsonArray tasks;
    for (const TaskRecord& task : rows)
        tasks.append(ToJson(task));
    QJsonObject root;
    root.insert(QLatin1String("version"), kFormatVersion);
    root.insert(QLatin1String("tasks"), tasks);
    // An empty list is written as one: the file then says that no task is left.
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // What could not be read back at the next start is not written: the file of the last good
    // save stays.
    if (bytes.size() > kLargestFile)
        return TooManyTasksText(kLargestFile);

    QSaveFile file(FilePath());
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(FilePath(), file.errorString());
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return QStringLiteral("cannot write %1: %2").arg(FilePath(), error);
    }
    if (!file.commit())
        return QStringLiteral("cannot write %1: %2").arg(FilePath(), file.errorString());
    return {};
}

TaskFileRead TaskStore::Load() const {
    TaskFileRead read;
    m_keepUntouched.clear();
    OpenedFolder folder;
    OpenFolder(m_folder, false, folder);
    if (folder.missing)
        return read;
    if (folder.fd < 0) {
        read.status = TaskFileRead::Status::Refused;
        read.problem = folder.problem;
        return read;
    }
    const QByteArray name = QFile::encodeName(FileName());
    QByteArray bytes;
    switch (ReadTaskFile(folder.fd, name.constData(), kLargestFile, bytes, read.problem)) {
    case FileRead::Missing:
        return read;
    case FileRead::NotRegular:
    case FileRead::Unreadable:
    case FileRead::TooLarge:
        break;
    case FileRead::Read:
        if (std::optional<std::vector<TaskRecord>> rows =
                ParseTaskFile(bytes, read.problem, read.unreadTasks)) {
            read.status = TaskFileRead::Status::Read;
            read.rows = std::move(*rows);
            // The entries not offered stay with the whole file, byte for byte.
            if (read.unreadTasks > 0)
                read.keptAs = KeepCopy(QStringLiteral("damaged"));
            return read;
        }
        break;
    }
    // Not read as a task list (damaged, unreadable, too large, not a regular file): moved aside
    // whole, never removed or written over; when even that fails, it is left alone for good.
    read.status = TaskFileRead::Status::Damaged;
    read.keptAs = KeepAside();
    if (read.keptAs.isEmpty())
        m_keepUntouched = FilePath();
    return read;
}

QString TaskStore::AsideName(const QString& why) const {
    const QString stem = FilePath() + QLatin1Char('.') + why + QLatin1Char('-') +
                         m_clock.Now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = stem;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = stem + QLatin1Char('-') + QString::number(n);
    return target;
}

QString TaskStore::KeepAside() const {
    // A rename needs no read right and keeps a link, a FIFO or a file of mode 000 as it is.
    const QString target = AsideName(QStringLiteral("damaged"));
    const QByteArray from = QFile::encodeName(FilePath());
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return target;
    // A file system without the no-replace rename: the name was just found free.
    if (errno == EINVAL && ::rename(from.constData(), to.constData()) == 0)
        return target;
    return {};
}

QString TaskStore::KeepCopy(const QString& why) const {
    OpenedFolder folder;
    OpenFolder(m_folder, false, folder);
    if (folder.fd < 0)
        return {};
    QByteArray bytes;
    QString problem;
    const QByteArray name = QFile::encodeName(FileName());
    if (ReadTaskFile(folder.fd, name.constData(), kLargestFile, bytes, problem) != FileRead::Read)
        return {};
    const QString target = AsideName(why);
    const int fd = ::openat(folder.fd, QFile::encodeName(QFileInfo(target).fileName()).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written,
                                  static_cast<std::size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    const bool whole = written == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    return whole ? target : QString();
}

} // namespace ta
