#pragma once
// Keeps the task list 超级列表框2 across runs through a TaskStore: offers the rows of the last
// run at start, writes the rows whenever the list changes and when the main window closes.

#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

#include "grab/TaskRow.h"

class QTreeWidget;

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
    // Yes; a damaged file is reported (it has been set aside by the store).
    void OfferRestore();
    // Writes the list now. On failure returns what went wrong and logs it to standard error.
    QString SaveNow();

    static QString RestoreQuestion(int rows) {
        return QStringLiteral("上次退出时有%1个抢票任务，是否恢复？").arg(rows);
    }

    // Columns 0 to 7 of every row of `list`, and rows appended to it.
    static std::vector<TaskRow> ReadRows(const QTreeWidget& list);
    static void AppendRows(QTreeWidget& list, const std::vector<TaskRow>& rows);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainWindow& m_window;
    const TaskStore& m_store;
    // Coalesces the changes of one row (added, then its texts set) into one write.
    QTimer m_saveSoon;
};

} // namespace ta
