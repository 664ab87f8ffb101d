#pragma once
// The one object that speaks to the booking site: one operation per site request. Every
// operation works on its own copy of the answer; lastResponse is only kept for inspection.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "booking/GrabRequest.h"
#include "booking/LoginReply.h"
#include "booking/OrderOutcome.h"
#include "booking/OrderRecord.h"
#include "booking/OrderSteps.h"
#include "booking/PassengerRecord.h"
#include "booking/QueryPushback.h"
#include "booking/SeatWishes.h"
#include "booking/SiteDialect.h"
#include "booking/StationTable.h"
#include "booking/TodayAnswers.h"
#include "booking/TrainQueryAnswer.h"
#include "booking/TrainRow.h"
#include "booking/UnfinishedOrders.h"
#include "booking/today/PassportAnswers.h"
#include "booking/today/WaitlistOrders.h"
#include "booking/today/WaitlistSubmit.h"
#include "net/HttpSession.h"
#include "net/SiteClock.h"
#include "text/Encoding.h"

namespace ta {

// Said when the site sent a request on to another address (RequestFailure::RedirectedAway): the
// site is pushing back, the line is fine.
inline constexpr const char* kSitePushedBack =
    "网站拒绝了这次请求：它把请求转到了别的地址（没有跟随），请稍后再试。";

// One remaining-ticket answer as it came.
struct QueryReply {
    std::string answer;    // decoded body
    bool answered = false; // the site answered (a pushback too); false: the line failed
    Pushback pushback = Pushback::None;
};

class BookingClient {
public:
    // `origin` is scheme and host ("https://host[:port]"), no trailing slash.
    BookingClient(std::string origin, HttpSession session,
                  const StationTable& stations = StationTable::BuiltIn());

    const std::string& Origin() const { return m_origin; }
    const StationTable& Stations() const { return m_stations; }
    // Mode 0 matches names, mode 1 pinyin and short codes; choice texts in table order.
    void SearchStations(std::string_view query, int mode, std::vector<std::string>& out) const {
        m_stations.Search(query, mode == 0 ? StationSearchMode::Name : StationSearchMode::Pinyin,
                          out);
    }

    // Login (the login page for its cookies, then the captcha picture; empty on failure).
    Bytes FetchCaptchaImage(std::stop_token stop = {});
    // checkRandCodeAnsyn, loginAysnSuggest, userLogin (booking/y2018/CaptchaLogin.cpp).
    // CaptchaRefused for a rejected captcha, Refused with the site's message, NoAnswer, or
    // PushedBack (its words: kSitePushedBack and the transport's).
    LoginReply Login(const std::string& account, const std::string& password,
                     const std::string& captchaAnswer, std::stop_token stop = {});

    // initDc for the token, then getPassengerDTOs; appends to `list`. Fails with the site's
    // message. The initDc takes the order turn: the site keeps one order page per login, and a
    // passenger load between a worker's initDc and its confirmation would spend the worker's page.
    // The list becomes Passengers() unless ExpectPassengers was called after this load began.
    StepResult LoadPassengers(std::vector<PassengerRecord>& list, std::stop_token stop = {});

    // A login went through: the list of the account now logged in is on its way. Until a load
    // begun after this call ends, CheckPassenger says Waiting and Passengers() is empty.
    void ExpectPassengers();
    enum class PassengerCheck {
        Unknown, // no list was loaded (or its load failed): the site alone can say
        Waiting, // the logged-in account's list is being loaded
        Listed,  // the passenger is one of the account's
        Missing, // the account's list does not hold the passenger
    };
    // Whether the logged-in account's passenger list holds this passenger (name, ID type code
    // and ID number).
    PassengerCheck CheckPassenger(const std::string& name, const std::string& idType,
                                  const std::string& idNumber) const;
    // The last load of the logged-in account's list failed: no list is known (Unknown).
    bool PassengerListFailed() const;

    // The remaining-ticket request on the query path of this session. An answer naming a moved
    // path (c_url) sends the same query there at once; the path is kept for every later query
    // and the move noted once (TakeQueryMoveNotice). A redirect away is never followed.
    QueryReply FetchLeftTickets(int student, const std::string& date, const std::string& from,
                                const std::string& to, std::stop_token stop = {});
    // Where the remaining-ticket query goes: the path the site named last (login/conf's queryUrl,
    // a c_url answer), else the protocol's ("/otn/leftTicket/query" in 2018, ".../queryG" today).
    std::string QueryPath() const;
    // The log line about a moved query path, handed out once; empty otherwise.
    std::string TakeQueryMoveNotice();

    // Remaining tickets, every train with station names, read as one of its kinds
    // (TrainQueryAnswer); no answer carries the transport's reason, when there is one.
    TrainQueryAnswer QueryTrains(int student, const std::string& date, const std::string& from,
                                 const std::string& to, std::stop_token stop = {});
    // The train whose code is `find` (Found fills `row`; stations stay telecodes), a list
    // without it (NotListed, row untouched), the site's message, no answer or a pushback.
    TrainLookup QueryTrain(int student, const std::string& date, const std::string& from,
                           const std::string& to, const std::string& find, TrainRow& row,
                           std::stop_token stop = {});

    // The eight order steps for one request, through the one pipeline (OrderPipeline).
    // `backTrainDate` is yyyy-MM-dd (the day the program started). Waits and requests end early
    // when `stop` is requested. The site keeps one order page per login, built from its latest
    // submitOrderRequest, so the orders of this client take turns from submitOrderRequest to
    // confirmSingleForQueue (a caller waits, stoppable, for its turn), and an order page of another
    // train or day fails the attempt before checkOrderInfo. Every passenger of the request goes
    // into the one order; their seat wishes go with the confirmation only when checkOrderInfo
    // allows them (else request.wishNote says so).
    OrderOutcome SubmitOrder(GrabRequest& request, const std::string& backTrainDate,
                             std::stop_token stop = {});

    // checkUser read for the login (the first order step, and the keep-alive).
    LoginCheck CheckLogin(std::stop_token stop = {});
    // The order's login check: a watched checkUser (NoteLoginWatched) that answered LoggedIn
    // within kLoginCheckFresh stands for it, so the order does not wait a round trip for it;
    // else one is sent.
    LoginCheck OrderLoginCheck(std::stop_token stop = {});
    // The keep-alive's checkUser sent at `sent` while seats are watched found the login there
    // (or not): what OrderLoginCheck goes by.
    void NoteLoginWatched(std::chrono::steady_clock::time_point sent, bool loggedIn);
    static constexpr std::chrono::milliseconds kLoginCheckFresh{3000};
    // Opens `count` kept-alive connections to the site ahead of need (a HEAD of the query page
    // on each that is not warm), on the calling thread.
    void WarmConnections(std::size_t count, std::stop_token stop = {});
    // submitOrderRequest in the session's dialect.
    StepResult SubmitOrderRequest(const std::string& secretStr, const std::string& trainDate,
                                  const std::string& backTrainDate, const std::string& purposeCode,
                                  const std::string& fromStationName,
                                  const std::string& toStationName, std::stop_token stop = {});
    // The order id, empty when the answer has none.
    std::string QueryOrderWaitTime(const std::string& tourFlag, const std::string& submitToken,
                                   std::stop_token stop = {});
    StepResult ResultOrderForDcQueue(const std::string& orderId, const std::string& submitToken,
                                     std::stop_token stop = {});

    // An unpaid order of the logged-in account holds every grab task of the login: set by the
    // site's refusal that says so, and by the unfinished-order page listing one; cleared by that
    // page listing none, a cancelled order, or a new login.
    void HoldForUnpaidOrder(bool held) { m_unpaidHold.store(held); }
    bool UnpaidOrderHeld() const { return m_unpaidHold.load(); }

    // The unfinished order of the account, read as one of its kinds (its answer kept in it).
    UnfinishedOrders QueryUnfinishedOrders(std::stop_token stop = {});
    // Passes when the site took the cancellation; else the site's reason, when it gave one.
    StepResult CancelOrder(const std::string& sequenceNo, std::stop_token stop = {});
    // The decoded history answer (empty when none came); ParseOrderHistory reads it.
    std::string QueryOrderHistory(const std::string& startDate, const std::string& endDate,
                                  std::stop_token stop = {});

    // Why the calling thread's last request got no answer (origin and transport error text);
    // empty when it got one.
    static std::string LastError() { return HttpSession::LastError(); }
    // The kind of that failure; RedirectedAway is the site pushing back (kSitePushedBack).
    static RequestFailure LastFailure() { return HttpSession::LastFailure(); }
    // The decoded answer of the calling thread's last request of this client (empty: none).
    static const std::string& LastAnswer();

    // --- the protocol and the passport login (BookingToday.cpp, today/PassportLogin.cpp) ---
    // Asks /otn/login/conf: nullopt when no answer came at all; a site that answers with its
    // switches speaks today's protocol (the query path it names is taken), any other answer
    // means the protocol of 2018.
    std::optional<SiteProtocol> DetectProtocol(std::stop_token stop = {});
    // Chooses the session's dialect: the one place that looks at the protocol.
    void SetProtocol(SiteProtocol protocol);
    SiteProtocol Protocol() const;
    // What the session's protocol says its own way; every shared step asks it.
    const SiteDialect& Dialect() const { return *m_dialect.load(); }
    // Sends one request of the dialect (a pipeline's step) and gives its decoded answer, which
    // is also LastAnswer().
    std::string Exchange(const SiteRequest& request, std::stop_token stop = {});
    // The site's last login/conf allowed QR login (is_sweep_login); true until it says otherwise.
    bool QrLoginAllowed() const { return m_qrAllowed.load(); }
    // The login page, login/conf and uamtk-static; true when the passport still holds a login
    // (then FinishPassportLogin alone logs in).
    bool StartPassportLogin(std::stop_token stop = {});
    QrCodeAnswer CreateQrCode(std::stop_token stop = {});
    // checkqr: what the code is doing (Confirmed: the passport login holds).
    QrCheck CheckQrCode(const std::string& uuid, std::stop_token stop = {});
    // checkLoginVerify: the extra check the account needs.
    LoginVerifyAnswer CheckLoginVerify(const std::string& account, std::stop_token stop = {});
    // getMessageCode with the last four characters of the holder's document number.
    LoginReply SendLoginSms(const std::string& account, const std::string& idTail,
                            std::stop_token stop = {});
    // passport/web/login with the SM4 password and the SMS code (empty: no code asked).
    LoginReply PasswordLogin(const std::string& account, const std::string& password,
                             const std::string& smsCode, std::stop_token stop = {});
    // userLogin, passport page, auth/uamtk, uamauthclient, userLogin, login/conf: Done, or
    // Refused / NoAnswer with the words to show.
    LoginReply FinishPassportLogin(std::stop_token stop = {});
    // The name the site gave at today's login (uamauthclient's username); empty otherwise.
    std::string AccountName() const;
    // Logs out on the site (loginOut), then forgets the session's cookies, the account's name
    // and its passengers, whatever the site answered.
    void Logout(std::stop_token stop = {});

    // --- 候补 on today's road (today/Waitlist*.cpp) ---
    // The 2024 sequence from chechFace to queryQueue in the order turn; every refusal by kind.
    WaitlistOutcome SubmitWaitlist(const WaitlistRequest& request, std::stop_token stop = {});
    // One list of the account's 候补 orders: 待兑现 (`unhonoured`) or 已处理, between two dates.
    WaitlistOrderList QueryWaitlistOrders(bool unhonoured, const std::string& startDate,
                                          const std::string& endDate, std::stop_token stop = {});
    // afterNateOrder/queryQueue: the 候补 of the account awaiting its prepayment, if any.
    WaitlistOrderList QueryUnpaidWaitlist(std::stop_token stop = {});
    // cancelWaitingHOrder: true when the site took it, else its text in `siteText`.
    bool CancelWaitlist(const std::string& reserveNo, std::string& siteText,
                        std::stop_token stop = {});

    // Copies taken under the lock.
    std::string LastResponse() const;
    std::string RepeatSubmitToken() const;
    std::vector<PassengerRecord> Passengers() const;

    // The site's clock, kept from the Date headers of every answer this client gets.
    SiteClock& Clock() { return m_clock; }
    const SiteClock& Clock() const { return m_clock; }

    // When the last request to the site was sent (construction time before the first).
    std::chrono::steady_clock::time_point LastRequestTime() const;

    // Pause between empty queryOrderWaitTime answers (2000 ms).
    void SetOrderPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }
    std::chrono::milliseconds OrderPollInterval() const { return m_pollInterval; }

    // The site keeps one order page per login: whatever builds or reads it holds this turn
    // (OrderTurn.h).
    class OrderTurn;
    class WaitlistRun;

private:
    std::string Send(const std::string& path, const std::string& method, const std::string& body,
                     const std::string& headers, std::stop_token stop);
    void KeepLastResponse(const std::string& text);
    void NoteRequest();
    QueryReply SendQuery(const std::string& pathAndQuery, std::stop_token stop);
    // The headers of the remaining-ticket query in the protocol the site speaks.
    std::string QueryHeaders() const;
    // An order, account or login step's headers: the Parts' block on the 2018 road; on today's,
    // the browser's XMLHttpRequest from the page at `refererPath`.
    std::string StepHeaders(std::string_view refererPath, bool post = true) const;
    // Puts a token the passport gave in its JSON into the cookie string unless the answer set it.
    void KeepToken(const std::string& name, const std::string& value);
    // A passport step: cookies go only where their Domain and Path allow.
    void OnPassportRoad();
    // login/conf asked from the page at `referer`: the switches it reads (nullopt: not the
    // site's switches) are kept (QR login allowed, the query path). `answered`, when given, says
    // whether any answer came.
    std::optional<LoginConf> AskLoginConf(std::string_view referer, std::stop_token stop,
                                          bool* answered = nullptr);

    std::string m_origin;
    SiteClock m_clock; // before m_session, whose watcher feeds it
    HttpSession m_session;
    const StationTable& m_stations;
    std::chrono::milliseconds m_pollInterval{2000};
    std::atomic<std::chrono::steady_clock::rep> m_lastRequest;
    // When a checkUser last answered LoggedIn (its send time; 0: never).
    std::atomic<std::chrono::steady_clock::rep> m_loginConfirmed{0};

    std::mutex m_orderMutex; // guards m_ordering
    std::condition_variable_any m_orderTurnFree;
    bool m_ordering = false; // an order is between submitOrderRequest and confirmSingleForQueue
    std::atomic<const SiteDialect*> m_dialect{&DialectOf(SiteProtocol::Y2018)};
    std::atomic<bool> m_qrAllowed{true};
    std::atomic<bool> m_unpaidHold{false};

    mutable std::mutex m_mutex; // guards the members below
    std::string m_lastResponse;
    std::string m_repeatSubmitToken;
    std::vector<PassengerRecord> m_passengers;
    PassengerCheck m_passengerState = PassengerCheck::Unknown; // Unknown, Waiting or Listed
    std::string m_queryPath;                                   // empty: the protocol's own
    std::string m_queryMoveNotice;
    std::uint64_t m_passengerLogin = 0; // counts ExpectPassengers calls
    std::string m_accountName;
};

} // namespace ta
