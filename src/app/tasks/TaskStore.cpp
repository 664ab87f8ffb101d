#include "app/tasks/TaskStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <array>
#include <cstdlib>
#include <optional>
#include <utility>

#include "app/shell/Clock.h"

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

QJsonObject ToJson(const TaskRecord& task) {
    QJsonObject object;
    const std::array<std::string, 8> columns = task.row.Columns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        object.insert(QLatin1String(kColumnKeys[i]), QString::fromStdString(columns[i]));
    object.insert(QLatin1String(kStatusKey), QLatin1String(StatusKey(task.state.status)));
    if (!task.state.orderNumber.empty())
        object.insert(QLatin1String(kOrderKey), QString::fromStdString(task.state.orderNumber));
    if (!task.state.reason.empty())
        object.insert(QLatin1String(kReasonKey), QString::fromStdString(task.state.reason));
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
    // No worker outlives the program that ran it.
    if (IsActive(state.status))
        state.status = TaskStatus::Stopped;
    for (const auto& [key, field] :
         {std::pair{kOrderKey, &state.orderNumber}, std::pair{kReasonKey, &state.reason}}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            *field = value.toString().toStdString();
        else if (!value.isUndefined())
            return std::nullopt;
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
    return TaskRecord{TaskRow::FromColumns(columns), *state};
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
            problem = QStringLiteral("task %1 lacks a text column or has a state it cannot read")
                          .arg(i + 1);
            return std::nullopt;
        }
        rows.push_back(std::move(*row));
    }
    return rows;
}

} // namespace

TaskStore::TaskStore(QString folder, const Clock& clock)
    : m_folder(std::move(folder)), m_clock(clock) {}

QString TaskStore::DefaultFolder() {
    // Relative values are invalid for XDG variables and are ignored.
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base = !state.isEmpty() && QDir::isAbsolutePath(state)
                             ? state
                             : QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/ticket-assistant"));
}

QString TaskStore::FilePath() const {
    return QDir(m_folder).filePath(FileName());
}

QString TaskStore::Save(const std::vector<TaskRecord>& rows) const {
    if (rows.empty()) {
        // Nothing to offer at the next start: no file rather than an empty one.
        QFile file(FilePath());
        if (file.exists() && !file.remove())
            return QStringLiteral("cannot remove %1: %2").arg(FilePath(), file.errorString());
        return {};
    }
    if (!QDir().mkpath(m_folder))
        return QStringLiteral("cannot make the folder %1").arg(m_folder);
    // The rows name travellers and their documents: the owner's eyes only.
    QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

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
    QFile file(FilePath());
    if (!file.exists())
        return read;
    std::optional<std::vector<TaskRecord>> rows;
    if (file.size() > kLargestFile) {
        read.problem = QStringLiteral("larger than %1 bytes").arg(kLargestFile);
    } else if (!file.open(QIODevice::ReadOnly)) {
        // Unreadable is not damaged: leave it where it is for the next start.
        read.status = TaskFileRead::Status::Damaged;
        read.problem = QStringLiteral("cannot read: %1").arg(file.errorString());
        return read;
    } else {
        rows = ParseTaskFile(file.readAll(), read.problem);
        file.close();
    }
    if (rows) {
        read.status = TaskFileRead::Status::Read;
        read.rows = std::move(*rows);
        return read;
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
