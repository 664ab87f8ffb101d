#include "app/tasks/TaskItems.h"

#include "grab/TaskRowText.h"
#include "ui/FormSetup.h"

#include <QTreeWidget>
#include <QVariant>

#include <array>

Q_DECLARE_METATYPE(ta::TaskRow)
Q_DECLARE_METATYPE(ta::WaitlistState)

namespace ta {

namespace {

// Item data of column 0: the task's number, its status, its order number and failure reason.
constexpr int kIdRole = Qt::UserRole;
constexpr int kStatusRole = Qt::UserRole + 1;
constexpr int kOrderRole = Qt::UserRole + 2;
constexpr int kReasonRole = Qt::UserRole + 3;
// The task's record; the columns are only its view.
constexpr int kRowRole = Qt::UserRole + 4;
// The 候补's state, once it has one.
constexpr int kWaitlistRole = Qt::UserRole + 5;
constexpr const char* kNextIdProperty = "taNextTaskId";

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

TaskState TaskStateOf(const QTreeWidgetItem& item) {
    TaskState state;
    const QVariant status = item.data(0, kStatusRole);
    // An unset role would turn into 0 through toInt, so the default status is kept instead.
    if (status.isValid())
        state.status = static_cast<TaskStatus>(status.toInt());
    state.orderNumber = item.data(0, kOrderRole).toString().toStdString();
    state.reason = item.data(0, kReasonRole).toString().toStdString();
    return state;
}

WaitlistState WaitlistStateOf(const QTreeWidgetItem& item) {
    const QVariant state = item.data(0, kWaitlistRole);
    return state.canConvert<WaitlistState>() ? state.value<WaitlistState>() : WaitlistState{};
}

TaskRecord ReadTask(const QTreeWidgetItem& item) {
    const QVariant row = item.data(0, kRowRole);
    return TaskRecord{row.canConvert<TaskRow>() ? row.value<TaskRow>() : TaskRow{},
                      TaskStateOf(item), WaitlistStateOf(item)};
}

std::vector<TaskRecord> ReadTasks(const QTreeWidget& list) {
    std::vector<TaskRecord> tasks;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        tasks.push_back(ReadTask(*list.topLevelItem(i)));
    return tasks;
}

void WriteTaskState(QTreeWidgetItem& item, const TaskState& state) {
    item.setData(0, kStatusRole, static_cast<int>(state.status));
    item.setData(0, kOrderRole, Q(state.orderNumber));
    item.setData(0, kReasonRole, Q(state.reason));
    item.setText(kTaskStatusColumn, Q(StatusText(state)));
}

void WriteWaitlistState(QTreeWidgetItem& item, const WaitlistState& state,
                        std::optional<long long> minutesToPrepay) {
    item.setData(0, kWaitlistRole,
                 state == WaitlistState{} ? QVariant() : QVariant::fromValue(state));
    item.setText(kTaskWaitlistColumn,
                 Q(WaitlistText(ReadTask(item).row.waitlist, state, minutesToPrepay)));
}

void WriteTaskRow(QTreeWidgetItem& item, const TaskRow& row) {
    const TaskColumns columns = ShownColumnsOf(row);
    for (std::size_t column = 0; column < columns.size(); ++column)
        item.setText(static_cast<int>(column), Q(columns[column]));
    // The columns are the view; the record travels with the item, so that the workers, the
    // notices and the file read the task, never what the grid shows.
    item.setData(0, kRowRole, QVariant::fromValue(row));
    item.setText(kTaskWaitlistColumn, Q(WaitlistText(row.waitlist, WaitlistStateOf(item))));
    // The train column tells a task that holds its first query until a time of its own.
    item.setToolTip(
        0, row.startTime.empty()
               ? QString()
               : PlainTip(QStringLiteral("%1 (%2开始抢票)").arg(item.text(0), Q(row.startTime))));
    // A start time of its own shows in the row: "G101（01-31 08:00开抢）".
    if (row.startTime.size() >= 16) {
        const std::string at = row.startTime.size() >= 19 && row.startTime.substr(16, 3) == ":00"
                                   ? row.startTime.substr(5, 11)
                                   : row.startTime.substr(5);
        item.setText(0, Q(row.trainCode) + QStringLiteral("（") + Q(at) + QStringLiteral("开抢）"));
    }
}

void AppendTasks(QTreeWidget& list, const std::vector<TaskRecord>& tasks) {
    for (const TaskRecord& task : tasks) {
        auto* item = new QTreeWidgetItem(&list);
        WriteTaskRow(*item, task.row);
        WriteTaskState(*item, task.state);
        WriteWaitlistState(*item, task.waitlist);
    }
}

int TaskIdOf(QTreeWidget& list, QTreeWidgetItem& item) {
    const QVariant id = item.data(0, kIdRole);
    if (id.isValid())
        return id.toInt();
    // An unset property reads as 0, so the first task gets 1 and 2 is stored for the next;
    // removals never lower the counter.
    const int next = std::max(1, list.property(kNextIdProperty).toInt());
    list.setProperty(kNextIdProperty, next + 1);
    item.setData(0, kIdRole, next);
    return next;
}

QTreeWidgetItem* FindTask(const QTreeWidget& list, int id) {
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list.topLevelItem(i);
        const QVariant itemId = item->data(0, kIdRole);
        // Unnumbered items are passed over; toInt alone would make them match id 0.
        if (itemId.isValid() && itemId.toInt() == id)
            return item;
    }
    return nullptr;
}

QTreeWidgetItem* FindSameTrip(const QTreeWidget& list, const TaskRow& row,
                              const QTreeWidgetItem* except) {
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list.topLevelItem(i);
        // Without the exception, a task being changed could be found as its own duplicate.
        if (item != except && SameTrip(ReadTask(*item).row, row))
            return item;
    }
    return nullptr;
}

} // namespace ta
