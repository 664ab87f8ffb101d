#include "booking/BookingClient.h"

#include "booking/LeftTicketAnswer.h"
#include "booking/OrderAnswer.h"
#include "booking/OrderSteps.h"
#include "booking/OrderTurn.h"
#include "booking/PassengerAnswer.h"
#include "text/Encoding.h"

#include <utility>

namespace ta {

// The station table is held by reference and must outlive the client. The watcher captures `this`,
// which stays valid because the mutex members make the client neither copyable nor movable.
BookingClient::BookingClient(std::string origin, HttpSession session, const StationTable& stations)
    : m_origin(std::move(origin)), m_session(std::move(session)), m_stations(stations),
      m_lastRequest(std::chrono::steady_clock::now().time_since_epoch().count()) {
    // Every answer tells the site's time; the clock needs no requests of its own.
    m_session.SetAnswerWatcher([this](const AnswerHeaders& answer) {
        m_clock.AddAnswer(answer.lines, answer.sent, answer.answered);
    });
}

// Called before a request goes out, so one that fails or is stopped still counts as the latest.
// The time is stored as a bare tick count, which an atomic can hold without taking m_mutex.
void BookingClient::NoteRequest() {
    m_lastRequest.store(std::chrono::steady_clock::now().time_since_epoch().count());
}

std::chrono::steady_clock::time_point BookingClient::LastRequestTime() const {
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(m_lastRequest.load()));
}

namespace {

thread_local std::string t_lastAnswer;

} // namespace

const std::string& BookingClient::LastAnswer() {
    return t_lastAnswer;
}

void BookingClient::SetProtocol(SiteProtocol protocol) {
    m_dialect.store(&DialectOf(protocol));
    // Today's site scopes its cookies by path (/passport, /otn); the 2018 road keeps its one
    // cookie string for every request.
    m_session.Cookies().KeepScopes(Dialect().ScopedCookies());
}

SiteProtocol BookingClient::Protocol() const {
    return Dialect().Protocol();
}

std::string BookingClient::QueryPath() const {
    {
        std::lock_guard lock(m_mutex);
        if (!m_queryPath.empty()) {
            return m_queryPath;
        }
    }
    return std::string(Dialect().DefaultQueryPath());
}

std::string BookingClient::QueryHeaders() const {
    return Dialect().QueryHeaders(m_origin);
}

std::string BookingClient::StepHeaders(std::string_view refererPath, bool post) const {
    return Dialect().StepHeaders(m_origin, refererPath, post);
}

std::string BookingClient::Exchange(const SiteRequest& request, std::stop_token stop) {
    return Send(request.path, request.method, request.body, request.headers, stop);
}

std::string BookingClient::Send(const std::string& path, const std::string& method,
                                const std::string& body, const std::string& headers,
                                std::stop_token stop) {
    NoteRequest();
    const Bytes answer =
        m_session.SendRequest(m_origin + path, method, body, headers, false, {}, {}, stop);
    t_lastAnswer = DecodeAnswer(answer);
    return t_lastAnswer;
}

void BookingClient::KeepLastResponse(const std::string& text) {
    std::lock_guard lock(m_mutex);
    m_lastResponse = text;
}

// Returns a copy, because a reference would be read after the lock is gone while another thread
// may be replacing the text.
std::string BookingClient::LastResponse() const {
    std::lock_guard lock(m_mutex);
    return m_lastResponse;
}

std::string BookingClient::RepeatSubmitToken() const {
    std::lock_guard lock(m_mutex);
    return m_repeatSubmitToken;
}

std::vector<PassengerRecord> BookingClient::Passengers() const {
    std::lock_guard lock(m_mutex);
    return m_passengers;
}

StepResult BookingClient::LoadPassengers(std::vector<PassengerRecord>& list, std::stop_token stop) {
    std::uint64_t login = 0;
    {
        std::lock_guard lock(m_mutex);
        login = m_passengerLogin;
    }
    const SiteDialect& dialect = Dialect();
    std::string token;
    if (const std::optional<SiteRequest> page = dialect.PassengerPage(m_origin)) {
        std::string answer;
        {
            OrderTurn turn(*this, stop);
            if (!turn.Held()) {
                return {};
            }
            answer = Exchange(*page, stop);
        }
        token = RepeatSubmitTokenOf(answer);
        std::lock_guard lock(m_mutex);
        m_lastResponse = answer;
        m_repeatSubmitToken = token;
    }
    const std::string answer = Exchange(dialect.PassengerList(m_origin, token), stop);
    StepResult result = dialect.ReadPassengers(answer, list);
    std::lock_guard lock(m_mutex);
    m_lastResponse = result.ok ? answer : result.reason;
    // A load begun before a newer login speaks for the older account: it changes nothing.
    if (login == m_passengerLogin) {
        if (result.ok) {
            m_passengers = list;
            m_passengerState = PassengerCheck::Listed;
        } else {
            m_passengers.clear();
            m_passengerState = PassengerCheck::Unknown;
        }
    }
    return result;
}

void BookingClient::ExpectPassengers() {
    std::lock_guard lock(m_mutex);
    ++m_passengerLogin;
    m_unpaidHold.store(false); // the hold was the earlier login's
    m_passengers.clear();
    m_passengerState = PassengerCheck::Waiting;
}

bool BookingClient::PassengerListFailed() const {
    std::lock_guard lock(m_mutex);
    return m_passengerState == PassengerCheck::Unknown;
}

// Missing is worked out here and not stored: it is the answer when a list is present but no entry
// matches. Name, ID type code and number must all be equal, so the right name with another ID type
// is still Missing.
BookingClient::PassengerCheck BookingClient::CheckPassenger(const std::string& name,
                                                            const std::string& idType,
                                                            const std::string& idNumber) const {
    std::lock_guard lock(m_mutex);
    if (m_passengerState != PassengerCheck::Listed) {
        return m_passengerState;
    }
    for (const PassengerRecord& p : m_passengers) {
        if (p.passenger_name == name && p.passenger_id_type_code == idType &&
            p.passenger_id_no == idNumber) {
            return PassengerCheck::Listed;
        }
    }
    return PassengerCheck::Missing;
}

QueryReply BookingClient::SendQuery(const std::string& pathAndQuery, std::stop_token stop) {
    NoteRequest();
    QueryReply reply;
    reply.answer = DecodeAnswer(m_session.SendRequest(m_origin + pathAndQuery, "GET", {},
                                                      QueryHeaders(), false, {}, {}, stop));
    // The failure and status belong to this thread's latest request, so they must be read before
    // it sends another. A redirect away counts as answered whatever the status, which keeps a
    // pushback apart from a failed line.
    const bool away = HttpSession::LastFailure() == RequestFailure::RedirectedAway;
    reply.answered = away || HttpSession::LastStatus() != 0;
    reply.pushback = PushbackOf(HttpSession::LastStatus(), away, reply.answer);
    return reply;
}

// Sends at most two requests. If the answer names another path, that path is stored and asked
// once; the second answer is returned as it is, even if it names yet another path, so answers
// pointing at each other cannot cause a loop.
QueryReply BookingClient::FetchLeftTickets(int student, const std::string& date,
                                           const std::string& from, const std::string& to,
                                           std::stop_token stop) {
    // One copy serves both to build the request and to compare with the moved path, so another
    // thread changing m_queryPath meanwhile cannot confuse the comparison.
    const std::string path = QueryPath();
    QueryReply reply = SendQuery(LeftTicketQueryPath(student, date, from, to, path), stop);
    if (reply.pushback != Pushback::None || stop.stop_requested()) {
        return reply;
    }
    const std::string moved = MovedQueryPath(reply.answer);
    if (moved.empty() || moved == path) {
        return reply;
    }
    {
        std::lock_guard lock(m_mutex);
        // Two queries may bring the same news: the first to take the path notes it.
        if (m_queryPath != moved) {
            m_queryPath = moved;
            m_queryMoveNotice =
                "网站的余票查询地址改为" + moved + "，本次运行都用这个地址查询。\r\n";
        }
    }
    return SendQuery(LeftTicketQueryPath(student, date, from, to, moved), stop);
}

// Taking and emptying the notice is one step under the lock, so two callers cannot both log it. A
// second move before the notice is taken replaces the first text.
std::string BookingClient::TakeQueryMoveNotice() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_queryMoveNotice, std::string());
}

TrainQueryAnswer BookingClient::QueryTrains(int student, const std::string& date,
                                            const std::string& from, const std::string& to,
                                            std::stop_token stop) {
    const QueryReply reply = FetchLeftTickets(student, date, from, to, stop);
    if (reply.pushback != Pushback::None) {
        KeepLastResponse(PushbackText(reply.pushback));
        TrainQueryAnswer read;
        read.kind = TrainQueryKind::PushedBack;
        read.pushback = reply.pushback;
        read.message = PushbackText(reply.pushback);
        return read;
    }
    const std::string& answer = reply.answer;
    KeepLastResponse(HasSiteMessage(answer) ? SiteMessageOf(answer) : ResultArrayText(answer));
    TrainQueryAnswer read = ReadTrainQueryAnswer(answer, m_stations);
    if (read.kind == TrainQueryKind::NoAnswer)
        read.message = HttpSession::LastError();
    return read;
}

TrainLookup BookingClient::QueryTrain(int student, const std::string& date, const std::string& from,
                                      const std::string& to, const std::string& find, TrainRow& row,
                                      std::stop_token stop) {
    const QueryReply reply = FetchLeftTickets(student, date, from, to, stop);
    if (reply.pushback != Pushback::None) {
        KeepLastResponse(PushbackText(reply.pushback));
        return {TrainLookupKind::PushedBack, PushbackText(reply.pushback), reply.pushback};
    }
    const std::string& answer = reply.answer;
    KeepLastResponse(HasSiteMessage(answer) ? SiteMessageOf(answer) : ResultArrayText(answer));
    TrainLookup found = ReadOneTrain(answer, find, row);
    if (found.kind == TrainLookupKind::NoAnswer)
        found.message = HttpSession::LastError();
    return found;
}

UnfinishedOrders BookingClient::QueryUnfinishedOrders(std::stop_token stop) {
    std::string answer = Send("/otn/queryOrder/queryMyOrderNoComplete", "POST",
                              "_json_att=", StepHeaders(kOrdersPage), stop);
    if (const std::optional<bool> hold = UnpaidHoldOf(answer)) {
        m_unpaidHold.store(*hold);
    }
    return ReadUnfinishedOrders(std::move(answer), HttpSession::LastStatus());
}

StepResult BookingClient::CancelOrder(const std::string& sequenceNo, std::stop_token stop) {
    const std::string answer =
        Send("/otn/queryOrder/cancelNoCompleteMyOrder", "POST",
             // The number comes from the site's answer: encoded,
             // it can only ever be the one field.
             "sequence_no=" + UrlEncode(sequenceNo, true, true) + "&cancel_flag=cancel_order",
             StepHeaders(kOrdersPage), stop);
    StepResult result = ReadCancelOrder(answer);
    if (result.ok) {
        // Another unpaid order, if any, holds again at its next refusal or listing.
        m_unpaidHold.store(false);
    }
    return result;
}

std::string BookingClient::QueryOrderHistory(const std::string& startDate,
                                             const std::string& endDate, std::stop_token stop) {
    return Send("/otn/queryOrder/queryMyOrder", "POST",
                "come_from_flag=my_order&pageIndex=0&pageSize=8&query_where=H&queryStartDate=" +
                    startDate + "&queryEndDate=" + endDate + "&queryType=1&sequeue_train_name=",
                StepHeaders(kOrdersPage), stop);
}

} // namespace ta
