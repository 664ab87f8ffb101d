#include "app/tasks/WaitlistJson.h"

#include <QJsonArray>
#include <QJsonValue>

#include <array>
#include <optional>
#include <string>
#include <utility>

namespace ta {

namespace {

constexpr const char* kPlanKey = "waitlist";
constexpr const char* kStateKey = "waitlistState";
constexpr const char* kModeKey = "mode";
constexpr const char* kDeadlineKey = "deadlineMinutes";
constexpr const char* kNoSeatKey = "acceptNoSeat";
constexpr const char* kExtrasKey = "extras";
constexpr const char* kTrainKey = "trainCode";
constexpr const char* kDateKey = "trainDate";
constexpr const char* kStatusKey = "status";
// More extras than any client sends (peers cap a 候补 at 60 train × seat pairs): not ours.
constexpr qsizetype kMostExtras = 60;

QLatin1String K(const char* key) {
    return QLatin1String(key);
}

// The texts of the state, by key.
std::array<std::pair<const char*, std::string WaitlistState::*>, 8> StateTexts() {
    return {{{"reserveNo", &WaitlistState::reserveNo},
             {"prepayBy", &WaitlistState::prepayBy},
             {"prepayAmount", &WaitlistState::prepayAmount},
             {"successRate", &WaitlistState::successRate},
             {"queueInfo", &WaitlistState::queueInfo},
             {"queueLevel", &WaitlistState::queueLevel},
             {"orderNumber", &WaitlistState::orderNumber},
             {"reason", &WaitlistState::reason}}};
}

// A text key of `object` into `out`: absent leaves it, another kind of value is unreadable.
bool ReadText(const QJsonObject& object, const char* key, std::string& out) {
    const QJsonValue value = object.value(K(key));
    if (value.isString())
        out = value.toString().toStdString();
    return value.isString() || value.isUndefined();
}

bool ReadPlan(const QJsonObject& object, WaitlistPlan& plan) {
    std::string mode;
    if (!ReadText(object, kModeKey, mode))
        return false;
    const std::optional<WaitlistMode> known = WaitlistModeFromKey(mode);
    if (!known)
        return false;
    plan.mode = *known;
    const QJsonValue deadline = object.value(K(kDeadlineKey));
    if (deadline.isDouble() && deadline.toDouble() >= 0 && deadline.toDouble() <= 100000 &&
        deadline.toDouble() == static_cast<double>(deadline.toInt()))
        plan.deadlineMinutes = deadline.toInt();
    else if (!deadline.isUndefined())
        return false;
    const QJsonValue noSeat = object.value(K(kNoSeatKey));
    if (noSeat.isBool())
        plan.acceptNoSeat = noSeat.toBool();
    else if (!noSeat.isUndefined())
        return false;
    const QJsonValue extras = object.value(K(kExtrasKey));
    if (extras.isUndefined())
        return true;
    if (!extras.isArray() || extras.toArray().size() > kMostExtras)
        return false;
    for (const QJsonValue& value : extras.toArray()) {
        const QJsonObject extra = value.toObject();
        WaitlistExtra read;
        if (!value.isObject() || !extra.value(K(kTrainKey)).isString() ||
            !extra.value(K(kDateKey)).isString())
            return false;
        read.trainCode = extra.value(K(kTrainKey)).toString().toStdString();
        read.trainDate = extra.value(K(kDateKey)).toString().toStdString();
        plan.extras.push_back(std::move(read));
    }
    return true;
}

bool ReadState(const QJsonObject& object, WaitlistState& state) {
    std::string status;
    if (!ReadText(object, kStatusKey, status))
        return false;
    const std::optional<WaitlistStatus> known = WaitlistStatusFromKey(status);
    if (!known)
        return false;
    state.status = *known;
    for (const auto& [key, field] : StateTexts())
        if (!ReadText(object, key, state.*field))
            return false;
    if (state.status == WaitlistStatus::Submitting)
        state.status = WaitlistStatus::ToCheck;
    // Files of earlier versions kept the cancel's note as the reason, which forbade a new one.
    if (state.reason == kCancellingNote)
        state.reason.clear();
    return true;
}

} // namespace

void InsertWaitlist(QJsonObject& task, const WaitlistPlan& plan, const WaitlistState& state) {
    if (plan != WaitlistPlan{}) {
        QJsonObject object;
        object.insert(K(kModeKey), K(WaitlistModeKey(plan.mode)));
        object.insert(K(kDeadlineKey), plan.deadlineMinutes);
        object.insert(K(kNoSeatKey), plan.acceptNoSeat);
        if (!plan.extras.empty()) {
            QJsonArray extras;
            for (const WaitlistExtra& extra : plan.extras)
                extras.append(QJsonObject{{K(kTrainKey), QString::fromStdString(extra.trainCode)},
                                          {K(kDateKey), QString::fromStdString(extra.trainDate)}});
            object.insert(K(kExtrasKey), extras);
        }
        task.insert(K(kPlanKey), object);
    }
    if (state != WaitlistState{}) {
        QJsonObject object;
        object.insert(K(kStatusKey), K(WaitlistStatusKey(state.status)));
        for (const auto& [key, field] : StateTexts())
            if (!(state.*field).empty())
                object.insert(K(key), QString::fromStdString(state.*field));
        task.insert(K(kStateKey), object);
    }
}

bool ReadWaitlist(const QJsonObject& task, WaitlistPlan& plan, WaitlistState& state) {
    for (const char* key : {kPlanKey, kStateKey}) {
        const QJsonValue value = task.value(K(key));
        if (!value.isUndefined() && !value.isObject())
            return false;
    }
    const QJsonValue planValue = task.value(K(kPlanKey));
    if (planValue.isObject() && !ReadPlan(planValue.toObject(), plan))
        return false;
    const QJsonValue stateValue = task.value(K(kStateKey));
    return !stateValue.isObject() || ReadState(stateValue.toObject(), state);
}

} // namespace ta
