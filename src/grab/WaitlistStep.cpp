#include "grab/WaitlistStep.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "booking/BookingClient.h"
#include "booking/OrderAnswer.h"
#include "booking/SeatCodes.h"
#include "booking/SeatWishes.h"
#include "datetime/DateTimeFormat.h"
#include "datetime/SiteTime.h"
#include "datetime/StopWait.h"
#include "grab/GrabEvents.h"
#include "grab/LoginWatch.h"

namespace ta {

namespace {

// A refusal that another try will meet again: the task makes no other.
bool RefusedForGood(WaitlistRefusal refusal) {
    switch (refusal) {
    case WaitlistRefusal::FaceCheck:
    case WaitlistRefusal::DeadlineNotAllowed:
    case WaitlistRefusal::SeatClosed:
    case WaitlistRefusal::ParametersRefused:
    case WaitlistRefusal::PassengerMissing:
        return true;
    default:
        return false;
    }
}

// Only the digits: the lists write dates as yyyyMMdd or yyyy-MM-dd.
std::string Digits(std::string_view text) {
    std::string digits;
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits),
                 [](char c) { return c >= '0' && c <= '9'; });
    return digits;
}

// The day `offset` days from today on the site's clock, yyyy-MM-dd.
std::string SiteDayText(int offset) {
    const std::chrono::sys_days today(SiteDateOf(std::chrono::system_clock::now()));
    return DateText(std::chrono::year_month_day(today + std::chrono::days(offset)));
}

// The task record's status for where the site's list says a 候补 stands.
WaitlistStatus StatusOf(WaitlistStanding standing, WaitlistStatus before) {
    switch (standing) {
    case WaitlistStanding::AwaitingPrepay:
        return WaitlistStatus::Unpaid;
    case WaitlistStanding::Waiting:
        return WaitlistStatus::Queued;
    case WaitlistStanding::Honoured:
        return WaitlistStatus::Honoured;
    case WaitlistStanding::Expired:
        return WaitlistStatus::Lapsed;
    case WaitlistStanding::Cancelled:
        return WaitlistStatus::Cancelled;
    case WaitlistStanding::Unknown:
        break;
    }
    return before;
}

// China time "yyyy-MM-dd HH:mm:ss" of an instant in ms since 1970.
std::string SiteTimeText(long long epochMs) {
    const SiteDateTime t = SiteDateTimeOfMs(epochMs);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

std::string Log(int taskId, const std::string& text) {
    return "任务" + std::to_string(taskId) + "：" + text + "\r\n";
}

} // namespace

std::string WaitlistSeatFor(const TrainRow& train, const std::vector<SeatChoice>& plan,
                            WaitlistMode mode) {
    if (mode == WaitlistMode::Off || train.waitlistFlag != "1" || train.secretStr.empty()) {
        return {};
    }
    std::string seat;
    bool soldOut = true;
    bool sells = false;
    for (const SeatChoice& choice : plan) {
        const std::string count = choice.count != nullptr ? train.*choice.count : std::string{};
        if (count.empty() || count == "--") {
            continue; // the train has no such seats
        }
        sells = true;
        soldOut = soldOut && count == "无";
        if (seat.empty() && train.waitlistClosedSeats.find(choice.code) == std::string::npos) {
            seat = choice.code;
        }
    }
    if (mode == WaitlistMode::WhenSoldOut && !(sells && soldOut)) {
        return {};
    }
    return seat;
}

WaitlistStep::WaitlistStep(BookingClient& client, GrabEvents& events, LoginWatch& login,
                           WaitlistDesk& desk, int taskId, const GrabRequest& request,
                           const WaitlistPlan& plan)
    : m_client(client), m_events(events), m_login(login), m_desk(desk), m_taskId(taskId),
      m_request(request), m_plan(plan), m_state(desk.StateOf(taskId)) {
    // One 候补 per task: one the record knows of is watched, not made again. A refusal of an
    // earlier run may be tried again.
    m_tried = m_state.status != WaitlistStatus::None && m_state.status != WaitlistStatus::Refused &&
              m_state.status != WaitlistStatus::Submitting;
}

WaitlistStep::~WaitlistStep() {
    // A 候补 still awaiting its prepayment keeps the account's one place while the program
    // runs; a worker that ends with none gives it back.
    if (m_state.status != WaitlistStatus::Unpaid) {
        m_desk.Release(m_taskId);
    }
}

void WaitlistStep::Show() {
    m_desk.SetState(m_taskId, m_state);
    m_events.ShowWaitlist(m_taskId, m_state);
}

std::optional<std::string> WaitlistStep::Pass(const std::stop_token& stop, const TrainRow& train,
                                              const std::vector<SeatChoice>& plan) {
    if (m_plan.mode == WaitlistMode::Off || !m_client.Dialect().HasWaitlist()) {
        return std::nullopt; // the 2018 road has no 候补
    }
    if (!m_tried && !m_login.IsLost() && std::chrono::steady_clock::now() >= m_retryAt) {
        const std::string seat = WaitlistSeatFor(train, plan, m_plan.mode);
        if (!seat.empty()) {
            Submit(stop, train, seat);
        }
    }
    return m_tried ? Watch(stop) : std::nullopt;
}

std::vector<WaitlistTrain> WaitlistStep::ExtraTrains(const std::stop_token& stop,
                                                     const std::string& seat) {
    // Each extra train or date as the site lists it now: its secretStr goes into plans, for the
    // same seat type, where its row takes 候补 for it.
    std::vector<WaitlistTrain> trains;
    const int student = StudentFlagFor(OrderTicketType(m_request));
    for (const WaitlistExtra& extra : m_plan.extras) {
        TrainRow row;
        if (m_client
                .QueryTrain(student, extra.trainDate, m_request.fromTelecode, m_request.toTelecode,
                            extra.trainCode, row, stop)
                .Found() &&
            row.trainCode == extra.trainCode && row.waitlistFlag == "1" && !row.secretStr.empty() &&
            row.waitlistClosedSeats.find(seat) == std::string::npos) {
            trains.push_back(WaitlistTrain{row.secretStr, seat});
        } else {
            m_events.AppendLog(Log(m_taskId, "候补的备选车次 " + extra.trainDate + " " +
                                                 extra.trainCode + " 现在不能候补，未加入"));
        }
    }
    return trains;
}

void WaitlistStep::Submit(const std::stop_token& stop, const TrainRow& train,
                          const std::string& seat) {
    if (!m_desk.Claim(m_taskId)) {
        return; // another task's 候补 awaits its prepayment: one unpaid per account
    }
    WaitlistRequest request;
    request.first = WaitlistTrain{train.secretStr, seat};
    request.plans = ExtraTrains(stop, seat);
    request.passengers = PassengersOf(m_request);
    request.deadlineMinutes = m_plan.deadlineMinutes;
    request.acceptNoSeat = m_plan.acceptNoSeat;
    m_state = WaitlistState{};
    m_state.status = WaitlistStatus::Submitting;
    Show();
    const std::uint64_t login = m_login.Generation();
    const WaitlistOutcome outcome = m_client.SubmitWaitlist(request, stop);
    if (outcome.refusal == WaitlistRefusal::Stopped) {
        m_state.status = WaitlistStatus::None;
        Show();
        m_desk.Release(m_taskId);
        return;
    }
    m_events.AppendLog(Log(m_taskId, outcome.Text()));
    if (!outcome.Submitted() &&
        !(outcome.refusal == WaitlistRefusal::None && outcome.confirmSent)) {
        Refused(outcome, login);
        return;
    }
    m_tried = true;
    m_state.status = outcome.Submitted() ? WaitlistStatus::Unpaid : WaitlistStatus::ToCheck;
    m_state.reserveNo = outcome.reserveNo;
    m_state.successRate =
        outcome.odds.successRate >= 0 ? std::to_string(outcome.odds.successRate) : "";
    m_state.queueInfo = outcome.odds.queueInfo;
    m_state.queueLevel =
        outcome.odds.queueLevel >= 0 ? std::to_string(outcome.odds.queueLevel) : "";
    if (outcome.prepay) {
        m_state.prepayAmount = outcome.prepay->amount;
        long long by = outcome.prepay->payByEpochMs;
        if (by == 0 && outcome.prepay->minutesToPay > 0) {
            by = std::chrono::duration_cast<std::chrono::milliseconds>(
                     (std::chrono::system_clock::now() +
                      std::chrono::minutes(outcome.prepay->minutesToPay))
                         .time_since_epoch())
                     .count();
        }
        m_state.prepayBy = by > 0 ? SiteTimeText(by) : "";
    }
    m_nextWatch = std::chrono::steady_clock::now() + m_desk.WatchEvery();
    Show();
}

void WaitlistStep::Refused(const WaitlistOutcome& outcome, std::uint64_t login) {
    m_desk.Release(m_taskId);
    m_state = WaitlistState{};
    m_state.status = WaitlistStatus::Refused;
    m_state.reason = WaitlistRefusalText(outcome.refusal, outcome.siteText);
    m_tried = RefusedForGood(outcome.refusal);
    m_retryAt = std::chrono::steady_clock::now() + m_desk.WatchEvery();
    if ((outcome.refusal == WaitlistRefusal::LoginLost ||
         outcome.refusal == WaitlistRefusal::LoginNotValid) &&
        m_login.Lost(login)) {
        // Asked once for the whole engine: the traveller logs in again.
        m_events.AppendLog(Log(m_taskId, "请重新登录后再提交候补"));
        m_events.LoginLost(login);
    }
    Show();
}

std::optional<std::string> WaitlistStep::Watch(const std::stop_token& stop) {
    if (!IsWaitlistPending(m_state.status) || std::chrono::steady_clock::now() < m_nextWatch) {
        return std::nullopt;
    }
    m_nextWatch = std::chrono::steady_clock::now() + m_desk.WatchEvery();
    const auto orders = m_desk.Orders(m_client, stop);
    if (!orders) {
        return std::nullopt;
    }
    const std::string date = Digits(m_request.trainDate);
    const auto mine = std::find_if(orders->begin(), orders->end(), [&](const WaitlistOrder& o) {
        if (!m_state.reserveNo.empty()) {
            return o.reserveNo == m_state.reserveNo;
        }
        // Confirmed without a reserve number: the open 候补 of this train and day.
        return (o.standing == WaitlistStanding::AwaitingPrepay ||
                o.standing == WaitlistStanding::Waiting) &&
               std::any_of(o.needs.begin(), o.needs.end(), [&](const WaitlistNeed& need) {
                   return need.trainCode == m_request.trainCode && Digits(need.trainDate) == date;
               });
    });
    if (mine == orders->end()) {
        return std::nullopt;
    }
    const WaitlistStatus status = StatusOf(mine->standing, m_state.status);
    if (status == m_state.status && mine->reserveNo == m_state.reserveNo) {
        return std::nullopt;
    }
    m_state.reserveNo = mine->reserveNo;
    m_state.status = status;
    if (status != WaitlistStatus::Unpaid) {
        m_desk.Release(m_taskId);
        m_state.prepayBy.clear();
    }
    if (status == WaitlistStatus::Lapsed) {
        m_state.reason = mine->statusName;
    }
    m_events.AppendLog(
        Log(m_taskId, "候补 " + m_state.reserveNo + " " + StandingText(mine->standing)));
    if (status == WaitlistStatus::Honoured) {
        m_state.orderNumber =
            mine->orderNumber.empty() ? HonouredOrderNumber(stop) : mine->orderNumber;
        Show();
        return m_state.orderNumber;
    }
    Show();
    return std::nullopt;
}

std::string WaitlistStep::HonouredOrderNumber(const std::stop_token& stop) {
    // The honoured 候补 is a paid order of the trip: the history names it.
    const std::string answer = m_client.QueryOrderHistory(SiteDayText(-30), SiteDayText(30), stop);
    for (const OrderRecord& ticket : ParseOrderHistory(answer)) {
        if (ticket.station_train_code == m_request.trainCode &&
            Digits(ticket.start_train_date_page).starts_with(Digits(m_request.trainDate)) &&
            ticket.passenger_name == m_request.passengerName) {
            return ticket.sequence_no;
        }
    }
    return {};
}

bool WaitlistStep::RestAfterPass(const std::stop_token& stop, std::chrono::milliseconds usual,
                                 TaskState& finalState) const {
    if (!m_client.Dialect().HasWaitlist()) {
        finalState = TaskState{TaskStatus::Failed, {}, "此网站（2018年的协议）没有候补"};
        return false;
    }
    const bool ended = m_state.status == WaitlistStatus::Lapsed ||
                       m_state.status == WaitlistStatus::Cancelled ||
                       (m_tried && m_state.status == WaitlistStatus::Refused);
    if (ended) {
        finalState = TaskState{TaskStatus::Failed, {}, WaitlistText(m_plan, m_state)};
        return false;
    }
    return PauseFor(stop, m_tried ? m_desk.WatchEvery() : usual);
}

void WaitlistStep::GrabWon(const std::stop_token& stop) {
    if (!IsWaitlistPending(m_state.status)) {
        return;
    }
    if (m_state.reserveNo.empty()) {
        m_events.AppendLog(Log(m_taskId, "已抢到票，但候补没有单号：请在网站上查看并取消候补！"));
        return;
    }
    if (!m_desk.CancelOnGrabWin()) {
        m_events.AppendLog(Log(m_taskId, "已抢到票，候补 " + m_state.reserveNo +
                                             " 仍在等待：可取消它以退还预付款"));
        m_events.WaitlistCancelOffered(m_taskId, m_state.reserveNo);
        return;
    }
    std::string siteText;
    if (m_client.CancelWaitlist(m_state.reserveNo, siteText, stop)) {
        m_state.status = WaitlistStatus::Cancelled;
        m_state.prepayBy.clear();
        m_events.AppendLog(Log(m_taskId, "已抢到票，候补 " + m_state.reserveNo + " 已取消"));
    } else {
        m_events.AppendLog(
            Log(m_taskId, "已抢到票，但取消候补失败：" + siteText + "，请在网站上取消候补！"));
    }
    m_desk.Release(m_taskId);
    Show();
}

} // namespace ta
