#pragma once
// What became of a grab task: part of the task itself, kept in the task file with its row, so
// that a ticket once bought is never ordered again by a Start, a restore or a new login.

#include <optional>
#include <string>
#include <string_view>

#include "grab/TaskRow.h"

namespace ta {

enum class TaskStatus {
    Waiting,     // not started yet (or asked for again): the next 开始抢票 starts it
    Running,     // a worker queries and orders
    LoginWait,   // a worker waits for the first login before it queries
    SaleWait,    // a worker waits for the sale opening: `reason` holds the countdown
    Succeeded,   // ordered: the order number is kept
    ManualCheck, // the order may exist on the site: the traveller looks it up
    Stopped,     // stopped by the traveller or by the end of the program
    Failed,      // no worker could run it: the reason is kept
};

struct TaskState {
    TaskStatus status = TaskStatus::Waiting;
    std::string orderNumber; // Succeeded: the site's order number, when it gave one
    std::string reason;      // Failed: why; Running: what holds it up, when something does
};

// A task as the list keeps it: the row, its state and its 候补's state.
struct TaskRecord {
    TaskRow row;
    TaskState state;
    WaitlistState waitlist{};
};

// A worker runs the task.
bool IsActive(TaskStatus status);
// Ordered, or perhaps ordered: never started again unless the traveller asks for it.
bool IsDone(TaskStatus status);
// Neither running nor done: 开始抢票 starts it.
bool IsStartable(TaskStatus status);

// The 状态 column: "未开始", "抢票中", "等待登录", "成功：E123456789", "待查看", "已停止",
// "失败：" + reason.
std::string StatusText(const TaskState& state);

// The word a task file stores for a status, and back (nullopt for a word it does not know).
const char* StatusKey(TaskStatus status);
std::optional<TaskStatus> StatusFromKey(std::string_view key);

// One passenger cannot ride one train on one day twice: tasks for the same train and date that
// share a passenger (name and document) would buy a second ticket whatever their seat types.
bool SameTrip(const TaskRow& a, const TaskRow& b);

} // namespace ta
