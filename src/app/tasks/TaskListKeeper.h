#pragma once
// Keeps the task list 超级列表框2 across runs through a TaskStore: offers the tasks of the last
// run (rows and states) at start, writes them whenever the list changes and when the main
// window closes.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

#include "grab/TaskState.h"

namespace ta {

class MainWindow;
class TaskStore;

class TaskListKeeper : public QObject {
public:
    // `window` and `store` must outlive the keeper.
    TaskListKeeper(MainWindow& window, const TaskStore& store);

    TaskListKeeper(const TaskListKeeper&) = delete;
    TaskListKeeper& operator=(const TaskListKeeper&) = delete;

    // When the file holds rows, asks whether to restore them and appends them to the list on
    // Yes (a second task for the same trip left out and told); on No a copy of the file is kept
    // beside it. A damaged file, or damaged entries, are reported with where the store kept them.
    void OfferRestore();
    // Writes the list now. On failure returns what went wrong and logs it to standard error.
    QString SaveNow();
    // Asked when the window is about to close, before the list is written: false keeps the
    // window open (the grab asks whether to stop its running tasks).
    void SetCloseGuard(std::function<bool()> guard) { m_closeGuard = std::move(guard); }

    static QString RestoreQuestion(int rows) {
        return QStringLiteral("上次退出时有%1个抢票任务，是否恢复？").arg(rows);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Appends the tasks, leaving out a second task for the same trip (kept in a copy of the file).
    void Restore(const std::vector<TaskRecord>& rows);
    static QString KeptText(const QString& keptAs);

    MainWindow& m_window;
    const TaskStore& m_store;
    // Coalesces the changes of one row (added, then its texts set) into one write.
    QTimer m_saveSoon;
    std::function<bool()> m_closeGuard;
    QString m_toldError; // the last save's failure, told once in the window
};

} // namespace ta
