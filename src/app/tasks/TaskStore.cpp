#include "app/tasks/TaskStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "app/shell/Clock.h"
#include "booking/SeatWishes.h"
#include "config/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ta {

namespace {

constexpr int kFormatVersion = 1;
// A task file is a few kilobytes; anything this large is not one of ours.
constexpr qint64 kLargestFile = 16 * 1024 * 1024;

// The JSON keys of the eight columns, in column order.
constexpr std::array<const char*, 8> kColumnKeys = {"trainCode", "fromStation", "toStation",
                                                    "trainDate", "passenger",   "ticketType",
                                                    "document",  "seatOrder"};

// The state's keys. Optional, so that a file of this version without them (written before tasks
// kept their state) still reads, and a reader that knows only the columns still reads ours.
constexpr const char* kStatusKey = "status";
constexpr const char* kOrderKey = "orderNumber";
constexpr const char* kReasonKey = "reason";
// Optional too: the start time given by hand, China time text.
constexpr const char* kStartTimeKey = "startTime";
// A family's other passengers and the seat wishes, also optional: a task of one passenger
// without wishes is written as before, and files without them still read.
constexpr const char* kSeatWishKey = "seatWish";
constexpr const char* kBerthWishKey = "berthWish";
constexpr const char* kCompanionsKey = "companions";
constexpr std::array<const char*, 3> kPassengerKeys = {"passenger", "ticketType", "document"};

void InsertWishes(QJsonObject& object, const std::string& seatWish, const std::string& berthWish) {
    if (!seatWish.empty())
        object.insert(QLatin1String(kSeatWishKey), QString::fromStdString(seatWish));
    if (!berthWish.empty())
        object.insert(QLatin1String(kBerthWishKey), QString::fromStdString(berthWish));
}

// The wishes of an object into the two texts; false when one is there but not a text.
bool ReadWishes(const QJsonObject& object, std::string& seatWish, std::string& berthWish) {
    for (const auto& [key, field] :
         {std::pair{kSeatWishKey, &seatWish}, std::pair{kBerthWishKey, &berthWish}}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            *field = value.toString().toStdString();
        else if (!value.isUndefined())
            return false;
    }
    return true;
}

QJsonObject CompanionJson(const TaskPassenger& p) {
    QJsonObject object;
    const std::array<const std::string*, 3> texts = {&p.passenger, &p.ticketType, &p.document};
    for (std::size_t i = 0; i < texts.size(); ++i)
        object.insert(QLatin1String(kPassengerKeys[i]), QString::fromStdString(*texts[i]));
    InsertWishes(object, p.seatWish, p.berthWish);
    return object;
}

std::optional<TaskPassenger> CompanionFromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    TaskPassenger p;
    const std::array<std::string*, 3> texts = {&p.passenger, &p.ticketType, &p.document};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const QJsonValue text = object.value(QLatin1String(kPassengerKeys[i]));
        if (!text.isString())
            return std::nullopt;
        *texts[i] = text.toString().toStdString();
    }
    if (!ReadWishes(object, p.seatWish, p.berthWish))
        return std::nullopt;
    return p;
}

QJsonObject ToJson(const TaskRecord& task) {
    QJsonObject object;
    const std::array<std::string, 8> columns = task.row.Columns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        object.insert(QLatin1String(kColumnKeys[i]), QString::fromStdString(columns[i]));
    if (!task.row.startTime.empty())
        object.insert(QLatin1String(kStartTimeKey), QString::fromStdString(task.row.startTime));
    object.insert(QLatin1String(kStatusKey), QLatin1String(StatusKey(task.state.status)));
    if (!task.state.orderNumber.empty())
        object.insert(QLatin1String(kOrderKey), QString::fromStdString(task.state.orderNumber));
    if (!task.state.reason.empty())
        object.insert(QLatin1String(kReasonKey), QString::fromStdString(task.state.reason));
    InsertWishes(object, task.row.seatWish, task.row.berthWish);
    if (!task.row.companions.empty()) {
        QJsonArray companions;
        for (const TaskPassenger& p : task.row.companions)
            companions.append(CompanionJson(p));
        object.insert(QLatin1String(kCompanionsKey), companions);
    }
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
    std::array<std::string, 8> columns;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const QJsonValue column = object.value(QLatin1String(kColumnKeys[i]));
        if (!column.isString())
            return std::nullopt;
        columns[i] = column.toString().toStdString();
    }
    const std::optional<TaskState> state = StateFromJson(object);
    if (!state)
        return std::nullopt;
    TaskRow row = TaskRow::FromColumns(columns);
    const QJsonValue startTime = object.value(QLatin1String(kStartTimeKey));
    if (startTime.isString())
        row.startTime = startTime.toString().toStdString();
    else if (!startTime.isUndefined())
        return std::nullopt;
    if (!ReadWishes(object, row.seatWish, row.berthWish))
        return std::nullopt;
    const QJsonValue companions = object.value(QLatin1String(kCompanionsKey));
    if (companions.isArray()) {
        const QJsonArray array = companions.toArray();
        // One order takes at most five passengers.
        if (array.size() >= static_cast<qsizetype>(kMostOrderPassengers))
            return std::nullopt;
        for (const QJsonValue& companion : array) {
            std::optional<TaskPassenger> p = CompanionFromJson(companion);
            if (!p)
                return std::nullopt;
            row.companions.push_back(std::move(*p));
        }
    } else if (!companions.isUndefined()) {
        return std::nullopt;
    }
    return TaskRecord{std::move(row), *state};
}

// The tasks of a task file, or what is wrong with it.
std::optional<std::vector<TaskRecord>> ParseTaskFile(const QByteArray& bytes, QString& problem) {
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
    const QJsonArray array = tasks.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        std::optional<TaskRecord> row = FromJson(array.at(i));
        if (!row) {
            problem = QStringLiteral("task %1 lacks a text column or has a state or passenger it "
                                     "cannot read")
                          .arg(i + 1);
            return std::nullopt;
        }
        rows.push_back(std::move(*row));
    }
    return rows;
}

// The state folder opened without following a symbolic link, and checked: a real folder owned by
// this user that nobody else may write (else another user could plant or swap the task file).
// `fd` is -1 when it is missing (`missing`) or refused (`problem` names the folder).
struct OpenedFolder {
    int fd = -1;
    bool missing = false;
    QString problem;

    OpenedFolder() = default;
    OpenedFolder(const OpenedFolder&) = delete;
    OpenedFolder& operator=(const OpenedFolder&) = delete;
    ~OpenedFolder() {
        if (fd >= 0)
            ::close(fd);
    }
};

void OpenFolder(const QString& folder, bool create, OpenedFolder& opened) {
    if (folder.isEmpty()) {
        opened.problem = QStringLiteral("no state folder: neither XDG_STATE_HOME nor a home "
                                        "folder is known");
        return;
    }
    const QByteArray path = QFile::encodeName(folder);
    if (create) {
        QDir().mkpath(QFileInfo(folder).path());
        // Made for the owner alone; an existing one is checked below like any other.
        ::mkdir(path.constData(), 0700);
    }
    opened.fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened.fd < 0) {
        const int error = errno;
        if (error == ENOENT && !create) {
            opened.missing = true;
            return;
        }
        opened.problem = error == ELOOP || error == ENOTDIR
                             ? QStringLiteral("the state folder %1 is not a real folder (a "
                                              "symbolic link or a file); remove it")
                                   .arg(folder)
                             : QStringLiteral("cannot open the state folder %1: %2")
                                   .arg(folder, QString::fromLocal8Bit(std::strerror(error)));
        return;
    }
    struct stat info {};
    QString why;
    if (::fstat(opened.fd, &info) != 0 || !S_ISDIR(info.st_mode))
        why = QStringLiteral("is not a real folder");
    else if (info.st_uid != ::geteuid())
        why = QStringLiteral("belongs to another user");
    else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        why = QStringLiteral("may be written by other users (chmod 700 makes it yours alone)");
    if (!why.isEmpty()) {
        opened.problem = QStringLiteral("the state folder %1 %2: the task list is neither read "
                                        "from it nor written to it")
                             .arg(folder, why);
        ::close(opened.fd);
        opened.fd = -1;
        return;
    }
    // The rows name travellers and their documents: the owner's eyes only.
    ::fchmod(opened.fd, S_IRWXU);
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

QString TaskStore::FilePath() const {
    return QDir(m_folder).filePath(FileName());
}

QString TaskStore::Save(const std::vector<TaskRecord>& rows) const {
    if (rows.empty()) {
        // Nothing to offer at the next start: no file rather than an empty one. Only the name
        // goes: a link is removed, not what it points to.
        OpenedFolder folder;
        OpenFolder(m_folder, false, folder);
        if (folder.missing)
            return {};
        if (folder.fd < 0)
            return folder.problem;
        const QByteArray name = QFile::encodeName(FileName());
        if (::unlinkat(folder.fd, name.constData(), 0) != 0 && errno != ENOENT)
            return QStringLiteral("cannot remove %1: %2")
                .arg(FilePath(), QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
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
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);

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
        // Not a file of ours, or unreadable (not damaged): left where it is, and reported.
        read.status = TaskFileRead::Status::Damaged;
        return read;
    case FileRead::TooLarge:
        break;
    case FileRead::Read:
        if (std::optional<std::vector<TaskRecord>> rows = ParseTaskFile(bytes, read.problem)) {
            read.status = TaskFileRead::Status::Read;
            read.rows = std::move(*rows);
            return read;
        }
        break;
    }
    read.status = TaskFileRead::Status::Damaged;
    read.keptAs = KeepAside();
    return read;
}

QString TaskStore::KeepAside() const {
    const QString stem = FilePath() + QStringLiteral(".damaged-") +
                         m_clock.Now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = stem;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = stem + QLatin1Char('-') + QString::number(n);
    return QFile::rename(FilePath(), target) ? target : QString();
}

} // namespace ta
