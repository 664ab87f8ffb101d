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
    QString keptAs;  // when Damaged: where the file was moved; empty if it could not be
};

class TaskStore {
public:
    // `folder` holds tasks.json and is made on the first write; `clock` stamps damaged files.
    TaskStore(QString folder, const Clock& clock);

    // $XDG_STATE_HOME (when it is an absolute path) or ~/.local/state, + "/ticket-assistant";
    // the home folder as the settings find it. Empty when no home folder is known.
    static QString DefaultFolder();
    static QString FileName() { return QStringLiteral("tasks.json"); }
    QString FilePath() const;

    // The folder must be a real folder (not a symbolic link) owned by this user and writable by
    // nobody else, else nothing is read from it or written to it; the file is opened without
    // following a symbolic link and only a regular file is read or replaced.

    // Writes `rows` in list order; an empty list removes the file. Returns an empty text on
    // success, else what went wrong. A missing folder is made, for the owner alone.
    QString Save(const std::vector<TaskRecord>& rows) const;
    // Reads the file. A task without a state (a file of an earlier version) is waiting; one saved
    // while its worker ran is stopped (no worker survives the program). A file that cannot be read
    // as a task list is moved aside to tasks.json.damaged-<yyyyMMdd-HHmmss> (numbered when that
    // name is taken) and reported.
    TaskFileRead Load() const;

private:
    QString KeepAside() const;

    QString m_folder;
    const Clock& m_clock;
};

} // namespace ta
