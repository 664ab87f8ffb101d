#include "grab/TaskWaitlist.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

#include "datetime/SiteTime.h"
#include "grab/TaskRow.h"

namespace ta {

namespace {

constexpr std::array<std::pair<WaitlistMode, const char*>, 3> kModeKeys = {{
    {WaitlistMode::Off, "off"},
    {WaitlistMode::WhenSoldOut, "whenSoldOut"},
    {WaitlistMode::Only, "only"},
}};

constexpr std::array<std::pair<WaitlistStatus, const char*>, 9> kStatusKeys = {{
    {WaitlistStatus::None, "none"},
    {WaitlistStatus::Submitting, "submitting"},
    {WaitlistStatus::ToCheck, "toCheck"},
    {WaitlistStatus::Unpaid, "unpaid"},
    {WaitlistStatus::Queued, "queued"},
    {WaitlistStatus::Honoured, "honoured"},
    {WaitlistStatus::Lapsed, "lapsed"},
    {WaitlistStatus::Cancelled, "cancelled"},
    {WaitlistStatus::Refused, "refused"},
}};

template <typename Value, std::size_t N>
std::optional<Value> FromKey(const std::array<std::pair<Value, const char*>, N>& keys,
                             std::string_view key) {
    for (const auto& [value, word] : keys)
        if (key == word)
            return value;
    return std::nullopt;
}

// A date "yyyy-MM-dd" as a day number; nullopt when it is not one.
std::optional<std::chrono::sys_days> DayOf(const std::string& date) {
    const std::optional<std::chrono::sys_seconds> point = SitePointOf(
        CivilDateTime{date.size() == 10 ? std::atoi(date.substr(0, 4).c_str()) : 0,
                      date.size() == 10 ? std::atoi(date.substr(5, 2).c_str()) : 0,
                      date.size() == 10 ? std::atoi(date.substr(8, 2).c_str()) : 0, 12, 0, 0});
    if (!point || date[4] != '-' || date[7] != '-')
        return std::nullopt;
    return std::chrono::floor<std::chrono::days>(*point);
}

// "yyyy-MM-dd HH:mm:ss" (seconds optional) as the instant it names on the site's clock.
std::optional<std::chrono::sys_seconds> SiteInstantOf(const std::string& text) {
    if (text.size() < 16 || text[4] != '-' || text[7] != '-' || text[13] != ':')
        return std::nullopt;
    const auto part = [&text](std::size_t at, std::size_t length) {
        const std::string digits = text.substr(at, length);
        return std::all_of(digits.begin(), digits.end(),
                           [](char c) { return c >= '0' && c <= '9'; })
                   ? std::atoi(digits.c_str())
                   : -1;
    };
    const int second = text.size() >= 19 ? part(17, 2) : 0;
    return SitePointOf(
        CivilDateTime{part(0, 4), part(5, 2), part(8, 2), part(11, 2), part(14, 2), second});
}

} // namespace

bool IsWaitlistPending(WaitlistStatus status) {
    return status == WaitlistStatus::Submitting || status == WaitlistStatus::ToCheck ||
           status == WaitlistStatus::Unpaid || status == WaitlistStatus::Queued;
}

const char* WaitlistModeKey(WaitlistMode mode) {
    for (const auto& [value, key] : kModeKeys)
        if (value == mode)
            return key;
    return "off";
}

std::optional<WaitlistMode> WaitlistModeFromKey(std::string_view key) {
    return FromKey(kModeKeys, key);
}

const char* WaitlistStatusKey(WaitlistStatus status) {
    for (const auto& [value, key] : kStatusKeys)
        if (value == status)
            return key;
    return "none";
}

std::optional<WaitlistStatus> WaitlistStatusFromKey(std::string_view key) {
    return FromKey(kStatusKeys, key);
}

std::string WaitlistModeText(WaitlistMode mode) {
    switch (mode) {
    case WaitlistMode::Off:
        return {};
    case WaitlistMode::WhenSoldOut:
        return "无票时候补";
    case WaitlistMode::Only:
        return "只候补";
    }
    return {};
}

std::string WaitlistDeadlineText(int minutes) {
    if (minutes <= 0)
        return "最晚";
    if (minutes < 60)
        return "开车前" + std::to_string(minutes) + "分钟";
    if (minutes < 1440 || minutes % 1440 != 0)
        return "开车前" + std::to_string(minutes / 60) + "小时";
    return "开车前" + std::to_string(minutes / 1440) + "天";
}

namespace {

std::string WithNote(std::string text, const std::string& note) {
    return note.empty() ? text : text + "；" + note;
}

} // namespace

std::string WaitlistText(const WaitlistPlan& plan, const WaitlistState& state,
                         std::optional<long long> minutesToPrepay) {
    switch (state.status) {
    case WaitlistStatus::None:
        return WaitlistModeText(plan.mode);
    case WaitlistStatus::Submitting:
        return "候补提交中";
    case WaitlistStatus::ToCheck:
        return "候补待查看";
    case WaitlistStatus::Unpaid: {
        std::string text = "候补待支付";
        if (minutesToPrepay)
            text += *minutesToPrepay > 0 ? "，还有" + std::to_string(*minutesToPrepay) + "分钟"
                                         : std::string("，支付时间已到");
        const std::string odds = WaitlistOddsText(state);
        return WithNote(odds.empty() ? text : text + "（" + odds + "）", state.reason);
    }
    case WaitlistStatus::Queued:
        return WithNote(state.queueInfo.empty() ? std::string("候补中")
                                                : "候补中（" + state.queueInfo + "）",
                        state.reason);
    case WaitlistStatus::Honoured:
        return state.orderNumber.empty() ? std::string("已兑现") : "已兑现：" + state.orderNumber;
    case WaitlistStatus::Lapsed:
        return state.reason.empty() ? std::string("已失效") : "已失效：" + state.reason;
    case WaitlistStatus::Cancelled:
        return "已取消";
    case WaitlistStatus::Refused:
        return state.reason.empty() ? std::string("候补未提交") : "候补未提交：" + state.reason;
    }
    return {};
}

std::string WaitlistOddsText(const WaitlistState& state) {
    std::string odds;
    if (!state.successRate.empty())
        odds = "成功率" + state.successRate + "%";
    if (!state.queueInfo.empty())
        odds += (odds.empty() ? "" : "，") + state.queueInfo;
    return odds;
}

std::optional<long long> MinutesToPrepay(const WaitlistState& state,
                                         std::chrono::system_clock::time_point now) {
    const std::optional<std::chrono::sys_seconds> by = SiteInstantOf(state.prepayBy);
    if (!by)
        return std::nullopt;
    const auto left = std::chrono::ceil<std::chrono::minutes>(*by - now).count();
    return std::max<long long>(0, left);
}

std::string WaitlistPlanProblem(const TaskRow& row) {
    const WaitlistPlan& plan = row.waitlist;
    if (!plan.IsOn())
        return {};
    if (plan.deadlineMinutes != 0 && std::find(kWaitlistDeadlines.begin(), kWaitlistDeadlines.end(),
                                               plan.deadlineMinutes) == kWaitlistDeadlines.end())
        return "候补截止时间不是网站提供的选项！";
    if (row.passengers.size() > kMostWaitlistPassengers)
        return "候补订单最多" + std::to_string(kMostWaitlistPassengers) + "位乘车人！";
    // 无座 is asked for by 接受无座, not as a seat type of its own.
    std::size_t seats = 0;
    for (const std::string& name : row.seats)
        seats += name == "无座" ? 0 : 1;
    if (seats == 0)
        return "候补需要选择无座以外的座位类型！";
    std::map<std::string, std::size_t> trainsADay{{row.trainDate, 1}};
    std::vector<std::pair<std::string, std::string>> seen{{row.trainCode, row.trainDate}};
    for (const WaitlistExtra& extra : plan.extras) {
        const std::pair<std::string, std::string> trip{extra.trainCode, extra.trainDate};
        if (extra.trainCode.empty() || !DayOf(extra.trainDate))
            return "候补的其他车次或日期不完整！";
        if (std::find(seen.begin(), seen.end(), trip) != seen.end())
            return "候补的车次和日期重复了！";
        seen.push_back(trip);
        ++trainsADay[extra.trainDate];
    }
    if (trainsADay.size() > kMostWaitlistDates)
        return "候补最多" + std::to_string(kMostWaitlistDates) + "个相邻日期！";
    const std::optional<std::chrono::sys_days> first = DayOf(trainsADay.begin()->first);
    const std::optional<std::chrono::sys_days> last = DayOf(trainsADay.rbegin()->first);
    if (!first || !last || *last - *first > std::chrono::days(1))
        return "候补的日期须相邻！";
    std::size_t candidates = 0;
    for (const auto& [date, trains] : trainsADay) {
        if (trains * seats > kMostWaitlistCandidatesADay)
            return "候补每天最多" + std::to_string(kMostWaitlistCandidatesADay) + "个车次席别！";
        candidates += trains * seats;
    }
    if (candidates > kMostWaitlistCandidates)
        return "候补最多" + std::to_string(kMostWaitlistCandidates) + "个车次席别！";
    return {};
}

} // namespace ta
