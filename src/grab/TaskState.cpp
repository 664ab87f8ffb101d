#include "grab/TaskState.h"

#include <array>
#include <utility>

#include "grab/GrabTexts.h"

namespace ta {

namespace {

// StatusKey and StatusFromKey both read this table, so the two directions cannot disagree. A new
// status needs a row and a higher array size, or its key comes out as "waiting". Changing a word
// makes keys written with the old one unreadable.
constexpr std::array<std::pair<TaskStatus, const char*>, 8> kKeys = {{
    {TaskStatus::Waiting, "waiting"},
    {TaskStatus::Running, "running"},
    {TaskStatus::LoginWait, "loginWait"},
    {TaskStatus::SaleWait, "saleWait"},
    {TaskStatus::Succeeded, "succeeded"},
    {TaskStatus::ManualCheck, "manualCheck"},
    {TaskStatus::Stopped, "stopped"},
    {TaskStatus::Failed, "failed"},
}};

} // namespace

bool IsActive(TaskStatus status) {
    return status == TaskStatus::Running || status == TaskStatus::LoginWait ||
           status == TaskStatus::SaleWait;
}

bool IsDone(TaskStatus status) {
    return status == TaskStatus::Succeeded || status == TaskStatus::ManualCheck;
}

bool IsStartable(TaskStatus status) {
    // Of the statuses in kKeys this leaves Waiting, Stopped and Failed. ManualCheck counts as
    // done, so such a task is not startable.
    return !IsActive(status) && !IsDone(status);
}

std::string StatusText(const TaskState& state) {
    switch (state.status) {
    case TaskStatus::Waiting:
        return kTaskWaiting;
    case TaskStatus::Running:
        // A running task may say what holds it up ("被限制，12秒后重试").
        return state.reason.empty() ? std::string(kTaskRunning) : state.reason;
    case TaskStatus::LoginWait:
        return kTaskLoginWait;
    case TaskStatus::SaleWait:
        // There is no fixed text to fall back on, so an empty reason shows as an empty status.
        return state.reason;
    case TaskStatus::Succeeded:
        // With the order number E1 the text ends in "：E1"; without a number the colon is left out
        // too.
        return state.orderNumber.empty() ? std::string(kTaskSucceeded)
                                         : std::string(kTaskSucceeded) + "：" + state.orderNumber;
    case TaskStatus::ManualCheck:
        return kTaskManualCheck;
    case TaskStatus::Stopped:
        return kTaskStopped;
    case TaskStatus::Failed:
        return state.reason.empty() ? std::string(kTaskFailed)
                                    : std::string(kTaskFailed) + "：" + state.reason;
    }
    // Reached only by a value that none of the cases names.
    return {};
}

const char* StatusKey(TaskStatus status) {
    for (const auto& [value, key] : kKeys)
        if (value == status)
            return key;
    return "waiting";
}

std::optional<TaskStatus> StatusFromKey(std::string_view key) {
    for (const auto& [value, word] : kKeys)
        if (key == word)
            return value;
    // An unknown word is reported to the caller, unlike StatusKey, which falls back to "waiting".
    return std::nullopt;
}

bool SameTrip(const TaskRow& a, const TaskRow& b) {
    if (a.trainCode != b.trainCode || a.trainDate != b.trainDate)
        return false;
    // Any passenger in both would get two tickets.
    for (const TaskPassenger& x : a.passengers)
        for (const TaskPassenger& y : b.passengers)
            if (x.name == y.name && x.document.code == y.document.code &&
                x.documentNumber == y.documentNumber)
                return true;
    return false;
}

} // namespace ta
