#pragma once
// The 候补 (waitlist) part of a grab task: what the traveller asked for in the confirm window
// (kept with the task's row) and what became of the 候补 on the site (kept with its state). Only
// today's site has a waitlist; on the 2018 road the plan stays off.

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ta {

struct TaskRow;

enum class WaitlistMode {
    Off,
    WhenSoldOut, // 无票时候补: submitted once every wanted seat type shows 无 on a train that
                 // allows it
    Only,        // 只候补: submitted at once, no order is grabbed
};

// Another train of the task's route, or a train of it on another date, that the 候补 also asks
// for (the site's "plans"), with the task's seat types.
struct WaitlistExtra {
    std::string trainCode;
    std::string trainDate; // yyyy-MM-dd

    bool operator==(const WaitlistExtra&) const = default;
};

// The deadlines the site offers (its jzdhDiffSelect): minutes before departure by which the
// 候补 must be honoured.
inline constexpr std::array<int, 14> kWaitlistDeadlines = {
    20, 60, 120, 180, 360, 720, 1440, 2880, 4320, 5760, 7200, 8640, 10080, 11520};

struct WaitlistPlan {
    WaitlistMode mode = WaitlistMode::Off;
    // Minutes before departure (one of kWaitlistDeadlines); 0: the latest the site offers for
    // this trip (the fewest minutes among its choices).
    int deadlineMinutes = 0;
    bool acceptNoSeat = false; // 接受无座 (if_receive_wseat)
    std::vector<WaitlistExtra> extras{};

    bool IsOn() const { return mode != WaitlistMode::Off; }
    bool operator==(const WaitlistPlan&) const = default;
};

// The limits of one 候补 the site is known to hold to: train × seat type candidates in all and
// on one date, dates (next to each other), passengers ("候补订单最多3个联系人").
inline constexpr std::size_t kMostWaitlistCandidates = 4;
inline constexpr std::size_t kMostWaitlistCandidatesADay = 2;
inline constexpr std::size_t kMostWaitlistDates = 2;
inline constexpr std::size_t kMostWaitlistPassengers = 3;

enum class WaitlistStatus {
    None,       // nothing submitted
    Submitting, // the steps run, no reserve number yet
    ToCheck,    // submitted but the reserve number never came back: see the account's 候补 orders
    Unpaid,     // 候补待支付: the reserve number is there, the prepayment is due by `prepayBy`
    Queued,     // 候补中: prepaid, waiting for a ticket
    Honoured,   // 已兑现: the site made the order (`orderNumber`)
    Lapsed,     // 已失效: the deadline passed, or the prepayment did not come in time
    Cancelled,  // 已取消: by the traveller, or because the grab won (the prepayment is refunded)
    Refused,    // the site would not take it: `reason` says why in plain words
};

struct WaitlistState {
    WaitlistStatus status = WaitlistStatus::None;
    std::string reserveNo{};    // the site's reserve_no
    std::string prepayBy{};     // China time "yyyy-MM-dd HH:mm:ss" by which to prepay (Unpaid)
    std::string prepayAmount{}; // "136.0", as the site gave it
    std::string successRate{};  // querySuccessRate's result, a percentage ("55")
    std::string queueInfo{};    // getQueueNum's queue_info ("候补人数较少")
    std::string queueLevel{};   // and its queue_level ("1")
    std::string orderNumber{};  // Honoured: the order the site made
    std::string reason{};       // Refused or Lapsed: why; Unpaid or Queued: what the window
                                // said of it since (a grab won, a cancel the site refused)
    // The traveller's 取消候补 is on its way to the site. Never kept in the task file: no
    // cancel outlives the program, and one kept would forbid every later cancel.
    bool cancelAsked = false;

    bool operator==(const WaitlistState&) const = default;
};

// A 候补 is on the site (to prepay, in the queue, or perhaps): one per task, so no second one
// is submitted, and a grab that wins must see to it.
bool IsWaitlistPending(WaitlistStatus status);

// The words a task file stores, and back (nullopt for a word it does not know).
const char* WaitlistModeKey(WaitlistMode mode);
std::optional<WaitlistMode> WaitlistModeFromKey(std::string_view key);
const char* WaitlistStatusKey(WaitlistStatus status);
std::optional<WaitlistStatus> WaitlistStatusFromKey(std::string_view key);

// What the 候补 column says while a 取消候补 is on its way.
inline constexpr const char* kCancellingNote = "正在取消候补";

// "无票时候补" / "只候补" / "" (off).
std::string WaitlistModeText(WaitlistMode mode);
// "开车前20分钟", "开车前6小时", "开车前2天"; "最晚" for 0.
std::string WaitlistDeadlineText(int minutes);

// The task list's 候补 column: the mode while nothing is submitted, else the 候补's state:
// "候补待支付，还有25分钟（成功率55%，候补人数较少）", "候补中", "已兑现：E123", "已失效",
// "已取消", "候补未提交：" + reason; a note on one that waits follows "；". `minutesToPrepay` is
// the time left to prepay, when known.
std::string WaitlistText(const WaitlistPlan& plan, const WaitlistState& state,
                         std::optional<long long> minutesToPrepay = std::nullopt);

// What the site gave of the odds: "成功率55%，候补人数较少"; empty when nothing.
std::string WaitlistOddsText(const WaitlistState& state);

// Whole minutes left (rounded up, 0 once it passed) until `prepayBy`; nullopt when it does not
// read as a time.
std::optional<long long> MinutesToPrepay(const WaitlistState& state,
                                         std::chrono::system_clock::time_point now);

// What keeps a task's 候补 plan from being taken, in the window's words; empty when fit.
// Extras must be other trains or dates of the route, and the whole within the site's limits.
std::string WaitlistPlanProblem(const TaskRow& row);

} // namespace ta
