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

QJsonObject ToJson(const TaskRow& row) {
    QJsonObject object;
    const std::array<std::string, 8> columns = row.Columns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        object.insert(QLatin1String(kColumnKeys[i]), QString::fromStdString(columns[i]));
    return object;
}

std::optional<TaskRow> FromJson(const QJsonValue& value) {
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
    return TaskRow::FromColumns(columns);
}

// The rows of a task file, or what is wrong with it.
std::optional<std::vector<TaskRow>> ParseTaskFile(const QByteArray& bytes, QString& problem) {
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
    std::vector<TaskRow> rows;
    const QJsonArray array = tasks.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        std::optional<TaskRow> row = FromJson(array.at(i));
        if (!row) {
            problem = QStringLiteral("task %1 lacks a text column").arg(i + 1);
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

QString TaskStore::Save(const std::vector<TaskRow>& rows) const {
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
    for (const TaskRow& row : rows)
        tasks.append(ToJson(row));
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
    std::optional<std::vector<TaskRow>> rows;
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
