#pragma once
// The task list kept across runs: tasks.json in the state folder holds the texts of the task
// rows and each task's state (never a password, a cookie or a code). Written whole to a temporary
// file that then replaces the old one, so a crash leaves either the old file or the new one.

#include <QString>

#include <vector>

#include "grab/TaskState.h"

namespace ta {

class Clock;

struct TaskFileRead {
    // Refused: the state folder is not safe to read (see TaskStore).
    enum class Status { Missing, Read, Damaged, Refused };
    Status status = Status::Missing;
    std::vector<TaskRecord> rows; // when Read
    QString problem; // when Damaged or Refused: what is wrong, naming the file or folder
    // When Damaged: where the file was moved (empty if it could not be; it is then left as it
    // is). When Read with `unreadTasks`: where a copy of the whole file was kept.
    QString keptAs;
    int unreadTasks = 0; // when Read: entries that could not be read and are not in `rows`
};

// The file could not hold the list and still be read back at the next start.
inline QString TooManyTasksText(qint64 limit) {
    return QStringLiteral(
               "抢票任务太多：任务文件将超过%1MB，无法再读回，新的任务未保存。请删除一些任务。")
        .arg(limit / (1024 * 1024));
}

class TaskStore {
public:
    // `folder` holds tasks.json and is made on the first write; `clock` stamps damaged files.
    TaskStore(QString folder, const Clock& clock);

    // $XDG_STATE_HOME (when it is an absolute path) or ~/.local/state, + "/ticket-assistant";
    // the home folder as the settings find it. Empty when no home folder is known.
    static QString DefaultFolder();
    // A rehearsal's own folder beside it (ticket-assistant-practice): a practice run never reads,
    // writes or locks the real task list.
    static QString PracticeFolder();
    static QString FileName() { return QStringLiteral("tasks.json"); }
    QString FilePath() const;
    // The largest task file read (and written).
    static qint64 LargestFile() { return 16 * 1024 * 1024; }

    // The folder must be a real folder (not a symbolic link) owned by this user and writable by
    // nobody else, else nothing is read from it or written to it; the file is opened without
    // following a symbolic link and only a regular file is read or replaced.

    // Writes `rows` in list order (an empty list too). Returns an empty text on success, else
    // what went wrong: nothing is written that Load could not read back, nor over a file that
    // Load found but could not read or set aside. A missing folder is made, for the owner alone.
    QString Save(const std::vector<TaskRecord>& rows) const;
    // Reads the file. A task without a state (a file of an earlier version) is waiting; one saved
    // while its worker ran is stopped (no worker survives the program). A file that cannot be read
    // as a task list (unreadable, not a regular file, too large, damaged) is moved aside to
    // tasks.json.damaged-<yyyyMMdd-HHmmss> (numbered when that name is taken) and reported; one
    // with some entries that cannot be read gives the others, and a copy of it is kept there.
    TaskFileRead Load() const;
    // Copies the file as it is to tasks.json.<why>-<yyyyMMdd-HHmmss>, for the owner alone;
    // the copy's path, or empty when it could not be made.
    QString KeepCopy(const QString& why) const;

private:
    QString AsideName(const QString& why) const;
    QString KeepAside() const;

    QString m_folder;
    const Clock& m_clock;
    // The file Load found and could neither read nor set aside; empty when none.
    mutable QString m_keepUntouched;
};

} // namespace ta
