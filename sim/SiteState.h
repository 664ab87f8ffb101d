#pragma once

#include "Captcha.h"
#include "Passport.h"
#include "Scenario.h"
#include "SimUtil.h"
#include "SiteWaitlist.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ta::sim {

struct SiteRequest {
    std::string method, path;
    FormFields query, body;
    FormFields rawBody; // the body's pairs as sent, not decoded
    std::map<std::string, std::string> cookies;
    std::map<std::string, std::string> headers; // names in lower case
    // The site's clock when the request came in: the log shows it, and the sale opening is
    // judged by it, so that what the log says came early was answered as early.
    std::int64_t siteMs = 0;
    // The request header `name` (lower case), empty when absent.
    std::string Header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct SiteAnswer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json;charset=UTF-8";
    std::vector<std::string> setCookies; // "name=value", or with its own "; Path=…"
    std::vector<std::pair<std::string, std::string>> headers; // e.g. Location of a 302
    std::string reason; // why the site refused the request, for the request log
};

// What checkOrderInfo says may be chosen for an order's seat class.
struct ChoiceOffer {
    bool seats = false;
    std::string seatCodes; // choose_Seats
    bool beds = false, middle = false;
};

// Why the site refuses the seat letters (choose_seats) or berths (seatDetailType) of a
// confirmation of `passengers` tickets of `seatCode`; empty when it takes them.
std::string WishRefusal(const ChoiceOffer& offer, const std::string& seatCode,
                        std::size_t passengers, const std::string& chooseSeats,
                        const std::string& seatDetailType);

// The booking site and the SMS gateway: every rule and all state, behind one mutex.
class SiteState {
public:
    explicit SiteState(Scenario scenario);

    void Load(Scenario scenario);
    // Answers one site path; nullopt when the path is not the site's.
    std::optional<SiteAnswer> Handle(const SiteRequest& request);

    // Control side
    nlohmann::json ScenarioJson() const;
    nlohmann::json Release(const nlohmann::json& what); // throws std::runtime_error
    nlohmann::json Seats(const std::string& train, const std::string& date);
    // With `passport` the passport's logins go too, so a new login needs a new QR code.
    int ExpireSessions(const std::string& account, bool passport = false);
    nlohmann::json CaptchaAnswer(const std::string& sessionId) const;
    nlohmann::json Orders();
    bool PayOrder(const std::string& sequenceNo);
    nlohmann::json SmsInbox(bool clear);
    void SetSmsPrinter(std::function<void(const std::string&)> printer);
    // Today's protocol: a phone's part of QR login (action scan, confirm, expire, error, or
    // empty to read the newest code), and the switches (today, slidePasscode, queryUrl, rotate).
    nlohmann::json Qr(const std::string& action, const nlohmann::json& body); // throws
    nlohmann::json TodaySwitches(const nlohmann::json& body);                 // throws
    // 候补: list, pay (the prepayment), honour, expire, lapse (SiteWaitlistOrders.cpp).
    nlohmann::json Waitlist(const std::string& action, const nlohmann::json& body); // throws

    // The site's clock runs this far ahead of the machine's (negative: behind). Openings given
    // as a time of day or as a delay stay where they are on the site's clock.
    void SetSkewMs(std::int64_t skewMs) { m_skewMs = skewMs; }
    std::int64_t SkewMs() const { return m_skewMs.load(); }
    std::int64_t SiteNowMs() const { return NowMs() + m_skewMs.load(); }

private:
    struct OrderContext {
        std::size_t train = 0;
        std::string date, from, to, purpose;
    };
    struct TokenState {
        std::optional<OrderContext> context;
        std::string leftTicketStr, keyCheck, passengerTicketStr, oldPassengerStr, orderSeq;
        std::string location; // the page's train_location
        bool checked = false, confirmed = false;
        bool counted = false, logged = false; // today: getQueueCount and basedata/log went
        ChoiceOffer offer;
    };
    struct Session {
        std::string id, account, tk, uamtk;
        bool captchaPassed = false;
        std::optional<Captcha> captcha;
        std::optional<OrderContext> pending;
        std::map<std::string, TokenState> tokens;
        std::deque<std::string> tokenOrder;
        std::int64_t lastUseMs = 0;
        bool today = false; // logged in through the passport: masked passengers, 2024 forms
        std::string uKey;
        std::string userAgent; // today: the browser of this session
    };
    struct TrainDay {
        std::map<int, SeatValue> seats;
        int queries = 0;
        std::vector<bool> fired;
        std::string secretStr, leftTicket;
    };
    enum class OrderStatus { Queued, Unpaid, Paid, Cancelled, Expired };
    // One ticket of an order: whose it is and where they sit.
    struct Ticket {
        Passenger passenger;
        std::string ticketType, coach, seatName, seatNo;
    };
    struct Order {
        std::string sequenceNo, account, date, seatCode;
        std::size_t train = 0;
        int seatField = 0;
        std::vector<Ticket> tickets; // one per passenger, in the order's passenger order
        std::int64_t orderMs = 0, loseMs = 0;
        int polls = 0;
        OrderStatus status = OrderStatus::Queued;
    };
    using Handler = SiteAnswer (SiteState::*)(const SiteRequest&);

    SiteAnswer CaptchaPicture(const SiteRequest& request);
    SiteAnswer LoginInit(const SiteRequest& r);
    SiteAnswer PassCode(const SiteRequest& r);
    SiteAnswer CheckRandCode(const SiteRequest& r);
    SiteAnswer LoginSuggest(const SiteRequest& r);
    SiteAnswer UserLogin(const SiteRequest& r);
    SiteAnswer LoginOut(const SiteRequest& r);
    SiteAnswer TrainOrderPage(const SiteRequest& r);
    SiteAnswer InitDc(const SiteRequest& r);
    SiteAnswer PassengerDTOs(const SiteRequest& r);
    SiteAnswer LeftTicketInit(const SiteRequest& r);
    SiteAnswer LeftTicketQuery(const SiteRequest& r);
    SiteAnswer CheckUser(const SiteRequest& r);
    SiteAnswer SubmitOrderRequest(const SiteRequest& r);
    SiteAnswer CheckOrderInfo(const SiteRequest& r);
    SiteAnswer GetQueueCount(const SiteRequest& r);
    SiteAnswer ConfirmSingleForQueue(const SiteRequest& r);
    SiteAnswer QueryOrderWaitTime(const SiteRequest& r);
    SiteAnswer ResultOrderForDcQueue(const SiteRequest& r);
    SiteAnswer QueryMyOrderNoComplete(const SiteRequest& r);
    SiteAnswer CancelNoCompleteMyOrder(const SiteRequest& r);
    SiteAnswer QueryMyOrder(const SiteRequest& r);
    SiteAnswer Sms(const SiteRequest& r);
    // today's protocol
    SiteAnswer LoginPage(const SiteRequest& r);
    SiteAnswer LoginConf(const SiteRequest& r);
    SiteAnswer UamtkStatic(const SiteRequest& r);
    SiteAnswer CreateQr64(const SiteRequest& r);
    SiteAnswer CheckQr(const SiteRequest& r);
    SiteAnswer UserLoginToday(const SiteRequest& r);
    SiteAnswer PassportPage(const SiteRequest& r);
    SiteAnswer AuthUamtk(const SiteRequest& r);
    SiteAnswer UamAuthClient(const SiteRequest& r);
    SiteAnswer IndexPage(const SiteRequest& r);
    SiteAnswer InitMy12306Api(const SiteRequest& r);
    SiteAnswer CheckLoginVerify(const SiteRequest& r);
    SiteAnswer GetMessageCode(const SiteRequest& r);
    SiteAnswer PassportLogin(const SiteRequest& r);
    SiteAnswer BasedataLog(const SiteRequest& r);
    SiteAnswer TodayQuery(const SiteRequest& r);
    SiteAnswer QueryAnswer(const SiteRequest& r, bool today);
    std::string QueryEntry(const TrainSpec& train, const TrainDay& day, const std::string& date,
                           std::int64_t opening, bool today) const;
    // Today's strictness (SiteTodayRules.cpp): why the browser of the 2024 capture would not have
    // sent this request as it came (the reason goes to the request log), or nullopt.
    std::optional<SiteAnswer> TodayBrowserRefusal(const SiteRequest& r, Session* session);
    // A cookie sent where its Path does not reach (RFC 6265 §5.4): the passport's on /otn, the
    // session's of /otn on the passport.
    std::optional<SiteAnswer> CookiePathRefusal(const SiteRequest& r);
    // The passport's login steps as the site's login page sends them (today's mode, any session).
    std::optional<SiteAnswer> PassportBrowserRefusal(const SiteRequest& r);
    std::optional<SiteAnswer> TodayFormRefusal(const SiteRequest& r, Session& session,
                                               TokenState* token);
    // 候补 (SiteWaitlist*.cpp)
    SiteAnswer ChechFace(const SiteRequest& r);
    SiteAnswer HbSubmitOrderRequest(const SiteRequest& r);
    SiteAnswer LineUpToPayPage(const SiteRequest& r);
    SiteAnswer PassengerInitApi(const SiteRequest& r);
    SiteAnswer QuerySuccessRate(const SiteRequest& r);
    SiteAnswer GetQueueNum(const SiteRequest& r);
    SiteAnswer ConfirmHB(const SiteRequest& r);
    SiteAnswer HbQueryQueue(const SiteRequest& r);
    SiteAnswer LineUpPayConfirmPage(const SiteRequest& r);
    SiteAnswer PayOrderInit(const SiteRequest& r);
    SiteAnswer QueryUnHonourHOrder(const SiteRequest& r);
    SiteAnswer QueryProcessedHOrder(const SiteRequest& r);
    SiteAnswer HOrderQueryQueue(const SiteRequest& r);
    SiteAnswer CancelWaitingHOrder(const SiteRequest& r);
    void WaitlistRowFlags(const TrainSpec& train, const std::map<int, SeatValue>& seats,
                          std::vector<std::string>& f) const;
    // The site's own steps within a 候补: checkUser, then login/conf and getPassengerDTOs.
    void NoteWaitlistStep(const SiteRequest& r);
    std::optional<SiteAnswer> WaitlistStart(const SiteRequest& r, Session*& session);
    std::string WaitlistNeedRefusal(const std::string& secret, const std::string& seat,
                                    WaitlistNeed& need);
    std::string HbPassengersRefusal(const Session& session, const std::string& info,
                                    std::vector<HbPassenger>& passengers) const;
    std::string HbPlansRefusal(const std::string& plans, std::vector<WaitlistNeed>& needs);
    void SettleWaitlist();
    HbOrder* UnpaidHbOrder(const std::string& account);
    nlohmann::ordered_json HbOrderJson(const HbOrder& order) const;
    nlohmann::json HbHonour(HbOrder& order, std::size_t need); // need: 0 first train, then plans
    // The passenger a passengerTicketStr names: by document number (2018) or allEncStr (today).
    const Passenger* TicketPassenger(const Account* account, const std::vector<std::string>& t,
                                     bool today) const;
    std::string AllEncStr(const Passenger& p) const;
    nlohmann::ordered_json PassengerJson(const Passenger& p, int index, std::size_t total,
                                         bool today) const;

    // Scenario loading (SiteControl.cpp): where the openings fall on the site's clock, and the
    // scenario's finished orders.
    void PlaceOpenings(std::int64_t siteNow);
    void AddHistory(const HistoryOrder& h);

    void LapseIdleSession(const SiteRequest& r); // drops or refreshes the request's session
    Session* FindSession(const SiteRequest& r);
    Session* LoggedIn(const SiteRequest& r);
    Session& NewSession(SiteAnswer& answer);
    const Account* FindAccount(const std::string& user) const;
    TrainDay& Day(std::size_t train, const std::string& date);
    void ApplyReleases(std::size_t train, const std::string& date, TrainDay& day);
    bool RunsOn(const TrainSpec& train, const std::string& date) const;
    std::string PresaleRefusal(const std::string& date, bool student) const;
    bool BeforeSaleOpens(const std::string& date, std::int64_t siteMs) const;
    // When the sale of this train and date opens (site clock), or -1 when it is open at siteMs.
    std::int64_t PendingOpening(const TrainSpec& train, const std::string& date,
                                std::int64_t siteMs) const;
    // "18点起售", "17点30分起售", with "M月D日<br/>" in front for another day.
    std::string OpeningText(std::int64_t openingMs) const;
    TokenState* Token(Session& session, const std::string& token);
    void Settle(); // queue and payment deadlines
    void GiveBack(Order& order);
    std::string Price(const TrainSpec& train, const std::string& seatCode) const;
    ChoiceOffer OfferFor(const TrainSpec& train, const std::string& seatCode) const;
    // The seats of a new order: as wished where the train allows it, the others next to them.
    void AssignSeats(Order& order, const std::string& chooseSeats,
                     const std::string& seatDetailType) const;
    nlohmann::ordered_json OrderJson(const Order& order) const;
    // The order steps' parts (SiteOrder.cpp).
    std::optional<SiteAnswer> PassengerRefusal(const Session& session, const OrderContext& context,
                                               const std::vector<std::string>& entries,
                                               const std::vector<std::string>& olds,
                                               std::string& seatCode);
    std::string PlaceOrder(const Session& session, const OrderContext& context,
                           const SeatClass& seatClass, const std::vector<std::string>& entries,
                           const std::string& chooseSeats, const std::string& seatDetailType);
    bool HasUnfinishedOrder(const std::string& account) const;
    bool Ready(const Order& order) const;

    std::atomic<std::int64_t> m_skewMs{0};
    mutable std::mutex m_mutex;
    Scenario m_scenario;
    std::string m_salt;
    std::map<std::string, Session> m_sessions;
    std::map<std::string, std::pair<std::size_t, std::string>> m_secrets; // secretStr -> day
    std::map<std::pair<std::size_t, std::string>, TrainDay> m_days;
    std::vector<Order> m_orders;
    std::string m_lastCaptchaSession;
    nlohmann::json m_smsInbox = nlohmann::json::array();
    std::function<void(const std::string&)> m_smsPrinter;
    std::map<std::string, Handler> m_routes;
    Passport m_passport;
    int m_orderSerial = 0;
    WaitlistBook m_waitlist;
};

} // namespace ta::sim
