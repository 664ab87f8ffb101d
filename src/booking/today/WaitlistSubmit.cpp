// Today's 候补 submission, a pipeline of today's dialect: the 2024 browser's sequence from
// chechFace to queryQueue with the dialect's headers and passenger list, in the login's order turn
// (the site keeps one order session per login, and afterNate/submitOrderRequest builds it as the
// ticket order's does).
#include "booking/today/WaitlistSubmit.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "booking/BookingClient.h"
#include "booking/OrderTurn.h"
#include "booking/TodayAnswers.h"
#include "booking/today/TodayDialect.h"
#include "datetime/StopWait.h"

namespace ta {

namespace {} // namespace

class BookingClient::WaitlistRun {
public:
    WaitlistRun(BookingClient& client, const WaitlistRequest& request, std::stop_token stop)
        : m_client(client), m_request(request), m_stop(std::move(stop)) {}

    WaitlistOutcome Run();

private:
    // A step's answer: false (and the outcome says why) unless it passed.
    bool Passed(const WaitlistReply& step);
    bool Refuse(WaitlistRefusal refusal, std::string siteText = {});
    std::string Post(std::string_view path, const std::string& body, std::string_view page);
    bool OpenWaitlistPage(std::vector<WaitlistPassenger>& passengers);
    bool Choose(std::vector<WaitlistPassenger>& passengers);
    void PollQueue();

    BookingClient& m_client;
    const WaitlistRequest& m_request;
    std::stop_token m_stop;
    WaitlistOutcome m_outcome;
};

std::string WaitlistOutcome::Text() const {
    if (Submitted()) {
        std::string text = "候补已提交，候补单号 " + reserveNo;
        if (odds.successRate >= 0) {
            text += "，成功率 " + std::to_string(odds.successRate) + "%";
        }
        if (!odds.queueInfo.empty()) {
            text += "，" + odds.queueInfo;
        }
        if (prepay && !prepay->amount.empty()) {
            text += "，预付 " + prepay->amount + " 元";
        }
        if (prepay && prepay->minutesToPay > 0) {
            text += "，请在 " + std::to_string(prepay->minutesToPay) + " 分钟内支付";
        }
        return text + "。候补需预付后才开始排队：请尽快到网站去支付！";
    }
    if (refusal == WaitlistRefusal::None && confirmSent) {
        return "候补可能已提交，但网站没有给出候补单号：请查看账号的候补订单！";
    }
    return WaitlistRefusalText(refusal, siteText);
}

std::string BookingClient::WaitlistRun::Post(std::string_view path, const std::string& body,
                                             std::string_view page) {
    return m_client.Send(std::string(path), "POST", body,
                         TodayRoad().StepHeaders(m_client.m_origin, page, true), m_stop);
}

bool BookingClient::WaitlistRun::Refuse(WaitlistRefusal refusal, std::string siteText) {
    m_outcome.refusal = m_stop.stop_requested() ? WaitlistRefusal::Stopped : refusal;
    m_outcome.siteText = std::move(siteText);
    return false;
}

bool BookingClient::WaitlistRun::Passed(const WaitlistReply& step) {
    if (m_stop.stop_requested()) {
        return Refuse(WaitlistRefusal::Stopped);
    }
    return step.Passed() || Refuse(step.refusal, step.siteText);
}

bool BookingClient::WaitlistRun::OpenWaitlistPage(std::vector<WaitlistPassenger>& passengers) {
    const BookingClient& c = m_client;
    m_client.Send(std::string(kWaitlistPage), "GET", {},
                  TodayRoad().PageHeaders(c.m_origin, kQueryPage), m_stop);
    const auto conf = ReadLoginConf(Post("/otn/login/conf", {}, kWaitlistPage));
    if (!conf || !conf->loggedIn) {
        return Refuse(conf ? WaitlistRefusal::LoginLost : WaitlistRefusal::NoAnswer);
    }
    // The list as the 候补 page reads it: allEncStr stands for each passenger in passengerInfo.
    std::vector<PassengerRecord> listed;
    if (!TodayRoad()
             .ReadPassengers(Post("/otn/confirmPassenger/getPassengerDTOs", {}, kWaitlistPage),
                             listed)
             .ok) {
        return Refuse(WaitlistRefusal::NoAnswer);
    }
    for (const OrderPassenger& wanted : m_request.passengers) {
        const auto found = std::find_if(listed.begin(), listed.end(), [&](const auto& p) {
            return p.passenger_name == wanted.passengerName &&
                   p.passenger_id_no == wanted.idNumber && !p.allEncStr.empty();
        });
        if (found == listed.end()) {
            return Refuse(WaitlistRefusal::PassengerMissing);
        }
        passengers.push_back(WaitlistPassenger{wanted.ticketType, *found});
    }
    return !m_stop.stop_requested() || Refuse(WaitlistRefusal::Stopped);
}

bool BookingClient::WaitlistRun::Choose(std::vector<WaitlistPassenger>& passengers) {
    const auto init = ReadWaitlistInit(Post("/otn/afterNate/passengerInitApi", {}, kWaitlistPage));
    if (!init) {
        return Refuse(WaitlistRefusal::NoAnswer);
    }
    const auto deadline = PickDeadline(*init, m_request.deadlineMinutes);
    if (!deadline) {
        // Nothing is sent for a deadline the site would refuse.
        return Refuse(WaitlistRefusal::DeadlineNotAllowed);
    }
    m_outcome.deadlineMinutes = *deadline;
    m_outcome.odds.successRate = ReadSuccessRate(
        Post("/otn/afterNate/querySuccessRate",
             SuccessRateBody(m_request.plans, *deadline, passengers.size()), kWaitlistPage));
    ReadQueueNum(Post("/otn/afterNate/getQueueNum", {}, kWaitlistPage), m_outcome.odds);
    return !m_stop.stop_requested() || Refuse(WaitlistRefusal::Stopped);
}

void BookingClient::WaitlistRun::PollQueue() {
    // The site answers in about a second; a queue that takes longer is left to the watch, which
    // finds the 候补 in the account's list.
    for (int poll = 0; poll < 30 && !m_stop.stop_requested(); ++poll) {
        const WaitlistQueue queue =
            ReadWaitlistQueue(Post("/otn/afterNate/queryQueue", {}, kWaitlistPage));
        if (queue.state == WaitlistQueue::State::Done) {
            m_outcome.reserveNo = queue.reserveNo;
            // The page the browser goes on to: the prepayment and the time left for it.
            m_client.Send(std::string(kWaitlistPayPage), "GET", {},
                          TodayRoad().PageHeaders(m_client.m_origin, kWaitlistPage), m_stop);
            m_outcome.prepay =
                ReadWaitlistPrepay(Post("/otn/afterNatePay/payOrderInit", {}, kWaitlistPayPage));
            return;
        }
        if (queue.state == WaitlistQueue::State::Failed) {
            Refuse(RefusalOfText(queue.siteText) == WaitlistRefusal::SiteRefused
                       ? WaitlistRefusal::QueueFailed
                       : RefusalOfText(queue.siteText),
                   queue.siteText);
            return;
        }
        if (WaitStopped(m_stop, m_client.m_pollInterval)) {
            break;
        }
    }
}

WaitlistOutcome BookingClient::WaitlistRun::Run() {
    OrderTurn turn(m_client, m_stop);
    if (!turn.Held()) {
        Refuse(WaitlistRefusal::Stopped);
        return m_outcome;
    }
    const std::string secret = WaitlistSecretBody(m_request.first);
    std::vector<WaitlistPassenger> passengers;
    if (!Passed(ReadFaceCheck(Post("/otn/afterNate/chechFace", secret, kQueryPage)))) {
        return m_outcome;
    }
    const LoginCheck login = m_client.CheckLogin(m_stop);
    if (login != LoginCheck::LoggedIn) {
        Refuse(login == LoginCheck::LoggedOut ? WaitlistRefusal::LoginLost
                                              : WaitlistRefusal::NoAnswer);
        return m_outcome;
    }
    if (!Passed(ReadFlagStep(Post("/otn/afterNate/submitOrderRequest", secret, kQueryPage))) ||
        !OpenWaitlistPage(passengers) || !Choose(passengers)) {
        return m_outcome;
    }
    m_outcome.confirmSent = true;
    const WaitlistReply confirmed =
        ReadFlagStep(Post("/otn/afterNate/confirmHB",
                          ConfirmWaitlistBody(passengers, m_outcome.deadlineMinutes,
                                              m_request.acceptNoSeat, m_request.plans),
                          kWaitlistPage));
    turn.Release();
    if (confirmed.refusal == WaitlistRefusal::NoAnswer) {
        return m_outcome; // its fate is open: the account's list tells
    }
    m_outcome.confirmSent = confirmed.Passed();
    if (Passed(confirmed)) {
        PollQueue();
    }
    return m_outcome;
}

WaitlistOutcome BookingClient::SubmitWaitlist(const WaitlistRequest& request,
                                              std::stop_token stop) {
    return WaitlistRun(*this, request, std::move(stop)).Run();
}

} // namespace ta
