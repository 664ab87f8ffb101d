#pragma once
// Reading the answers of today's 候补 steps (afterNate/*) into types: what each step allows,
// and every refusal by its kind, so that callers never compare the site's texts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ta {

// Why a 候补 was not submitted (None: it was, or the step went on).
enum class WaitlistRefusal {
    None,
    LoginLost,      // checkUser or login/conf: the login is gone
    LoginNotValid,  // chechFace login_flag false (seen right after a QR login): log in again
    FaceCheck,      // face_flag false: the identity check is not passed
    UnpaidWaitlist, // 目前您已有待支付的候补订单
    TooMany, // the seat has too many 候补 (…候补订单较多…), or too many passengers
    DeadlineNotAllowed, // the deadline is not one the site offers
    SeatClosed,         // the train or seat type takes no 候补 (row fields 37/38)
    ParametersRefused,  // 参数不正确 (the site refuses the fields sent)
    PassengerMissing,   // a passenger of the task is not in the account's list
    SiteRefused,        // another refusal: the site's text says why
    QueueFailed,        // queryQueue status -1: the site's text says why
    NoAnswer,           // no readable answer: nothing is known to be submitted
    Stopped,            // the grab was stopped
};

// A step's answer: its refusal (None when it passed) and the site's text, if any.
struct WaitlistReply {
    WaitlistRefusal refusal = WaitlistRefusal::None;
    std::string siteText;
    bool Passed() const { return refusal == WaitlistRefusal::None; }
};

// The refusal a text of the site means (SiteRefused for one it does not know).
WaitlistRefusal RefusalOfText(std::string_view siteText);

// chechFace: login_flag and face_flag (face_check_code only says why it failed).
WaitlistReply ReadFaceCheck(std::string_view answer);
// What a face_check_code means for a traveller whose check failed.
std::string FaceCheckCodeText(std::string_view code);

// afterNate/submitOrderRequest and confirmHB: data.flag true, else the refusal.
WaitlistReply ReadFlagStep(std::string_view answer);

// passengerInitApi: the deadlines the site offers (minutes before departure) and whether it
// lets 无座 be accepted.
struct WaitlistInit {
    std::vector<int> deadlines;   // jzdhDiffSelect, in the site's order
    std::string latestDate;       // jzdhDateE + " " + jzdhHourE: the latest deadline
    bool canChooseNoSeat = false; // canChooseWseat Y
};
std::optional<WaitlistInit> ReadWaitlistInit(std::string_view answer);
// The deadline to send: `wanted` when the site offers it, the latest (the smallest) when
// `wanted` is 0; nullopt when the site offers neither.
std::optional<int> PickDeadline(const WaitlistInit& init, int wanted);

// querySuccessRate and getQueueNum: what the site says of the chance.
struct WaitlistOdds {
    int successRate = -1; // percent; -1 when not given
    std::string queueInfo;
    int queueLevel = -1;
};
// data.result of querySuccessRate; -1 when absent.
int ReadSuccessRate(std::string_view answer);
// The first entry of getQueueNum's queueNum list.
void ReadQueueNum(std::string_view answer, WaitlistOdds& odds);

// queryQueue: done with a reserve number, failed, or waiting `waitSeconds`.
struct WaitlistQueue {
    enum class State { Waiting, Done, Failed, Unreadable } state = State::Unreadable;
    std::string reserveNo;
    std::string siteText;
    int waitSeconds = -1;
};
WaitlistQueue ReadWaitlistQueue(std::string_view answer);

// afterNatePay/payOrderInit: what the prepayment of the 候补 just made costs and until when it
// can be paid.
struct WaitlistPrepay {
    std::string reserveNo;
    std::string amount;         // prepay_amount, yuan
    long long payByEpochMs = 0; // loseTime; 0 when not given
    int minutesToPay = -1;      // wait_pay_time
};
std::optional<WaitlistPrepay> ReadWaitlistPrepay(std::string_view answer);

// The traveller's words for a refusal (`siteText` added where it says more).
std::string WaitlistRefusalText(WaitlistRefusal refusal, std::string_view siteText);

} // namespace ta
