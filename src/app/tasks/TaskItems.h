#pragma once
// The task list 超级列表框2 as records: each item shows a task's row in columns 0 to 7 and its
// state in 状态 (column 8), and carries the state and a number that names the task for as long
// as the program runs (the grab engine reports by it; rows move when one is removed).

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "grab/TaskState.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace ta {

inline constexpr int kTaskStatusColumn = 8;
// 候补: the mode asked for, then the 候补's own state (see WaitlistText).
inline constexpr int kTaskWaitlistColumn = 9;

// The row and the state an item carries; an item nobody set a state on is Waiting, one nobody
// wrote a row into (WriteTaskRow) has an empty row.
TaskRecord ReadTask(const QTreeWidgetItem& item);
std::vector<TaskRecord> ReadTasks(const QTreeWidget& list);
TaskState TaskStateOf(const QTreeWidgetItem& item);
// Sets the state and the 状态 text.
void WriteTaskState(QTreeWidgetItem& item, const TaskState& state);
// The 候补's state the item carries (None when nobody set one).
WaitlistState WaitlistStateOf(const QTreeWidgetItem& item);
// Sets it and the 候补 text; `minutesToPrepay` while it waits for the prepayment.
void WriteWaitlistState(QTreeWidgetItem& item, const WaitlistState& state,
                        std::optional<long long> minutesToPrepay = std::nullopt);
// Writes the row into the item: the record itself and the texts shown (every passenger of a
// family in its columns).
void WriteTaskRow(QTreeWidgetItem& item, const TaskRow& row);
// Appends items for `tasks`, texts and states.
void AppendTasks(QTreeWidget& list, const std::vector<TaskRecord>& tasks);

// The item's number, given on first ask (from 1, never reused in the list's life).
int TaskIdOf(QTreeWidget& list, QTreeWidgetItem& item);
// The item numbered `id`, or null when it was removed.
QTreeWidgetItem* FindTask(const QTreeWidget& list, int id);
inline constexpr const char* kSameTripRefusal = "该乘车人在此车次、此日期已有抢票任务！";
// The first item other than `except` whose task is the same trip as `row` (see SameTrip).
QTreeWidgetItem* FindSameTrip(const QTreeWidget& list, const TaskRow& row,
                              const QTreeWidgetItem* except = nullptr);

} // namespace ta
