#include "grab/GrabLoop.h"

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <system_error>

#include "booking/BookingClient.h"
#include "booking/LeftTicketAnswer.h"
#include "booking/SeatCodes.h"
#include "booking/SeatWishes.h"
#include "booking/TrainQueryAnswer.h"
#include "grab/Backoff.h"
#include "grab/GrabEvents.h"
#include "grab/GrabTexts.h"
#include "grab/OpeningWait.h"
#include "grab/SeatPlan.h"
#include "grab/SmsChoice.h"
#include "notify/GrabMessages.h"
#include "notify/SmsGateway.h"

namespace ta {

namespace {

// Waits `duration` unless a stop is requested first; false when stopped.
bool PauseFor(const std::stop_token& stop, std::chrono::milliseconds duration) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, stop, duration, [] { return false; });
}

// Holds the workers of one Start until the starter has reported the start.
class StartGate {
public:
    void Open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_wake.notify_all();
    }
    // False when the worker was stopped before the gate opened.
    bool WaitOpen(const std::stop_token& stop) {
        std::unique_lock lock(m_mutex);
        return m_wake.wait(lock, stop, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    bool m_open = false;
};

// The count shows seats for every passenger of the order: a number must cover them all (one
// order takes seats for all or none); "有" and other texts are taken as enough.
bool HasSeatsFor(const std::string& count, std::size_t passengers) {
    if (!IsAvailable(count))
        return false;
    if (passengers <= 1 || count.empty() ||
        !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    return count.size() > 2 || static_cast<std::size_t>(std::stoi(count)) >= passengers;
}

struct ActiveCount {
    explicit ActiveCount(std::atomic<int>& count) : m_count(count) { ++m_count; }
    ~ActiveCount() { --m_count; }
    std::atomic<int>& m_count;
};

} // namespace

GrabLoop::GrabLoop(BookingClient& client, const SmsGateway& sms, const SmsChoice& smsChoice,
                   GrabEvents& events, std::string backTrainDate, GrabPauses pauses)
    : m_client(client), m_sms(sms), m_smsChoice(smsChoice), m_events(events),
      m_backTrainDate(std::move(backTrainDate)), m_pauses(pauses), m_openingChecks(client),
      m_budget(pauses.maxQueriesPerSecond),
      m_streams(
          [this](const QueryRoute& route, std::stop_token stop) {
              QueryReply reply =
                  m_client.FetchLeftTickets(route.student, route.date, route.from, route.to, stop);
              if (const std::string moved = m_client.TakeQueryMoveNotice(); !moved.empty()) {
                  m_events.AppendLog(moved);
              }
              return reply;
          },
          m_budget, [this](const std::string& line) { m_events.AppendLog(line); }) {}

GrabLoop::~GrabLoop() {
    StopAll();
}

void GrabLoop::Start(const std::vector<TaskRow>& rows) {
    std::vector<GrabTask> tasks;
    for (std::size_t i = 0; i < rows.size(); ++i)
        tasks.push_back(GrabTask{static_cast<int>(i) + 1, rows[i]});
    Start(std::move(tasks));
}

void GrabLoop::Start(std::vector<GrabTask> tasks) {
    m_events.SetStartEnabled(false);
    m_budget.ResetNotice();
    // Starters that are done are joined; one still asking the site about the login runs on.
    std::erase_if(m_starters, [](const Starter& s) { return s.done->load(); });
    std::vector<Worker> ended;
    {
        std::lock_guard lock(m_workersMutex);
        for (const GrabTask& task : tasks)
            std::erase(m_cancelled, task.id);
        // Workers that ended on their own: joined here, so that the list holds live ones.
        const auto done = std::stable_partition(m_workers.begin(), m_workers.end(),
                                                [](const Worker& w) { return !w.ended->load(); });
        std::move(done, m_workers.end(), std::back_inserter(ended));
        m_workers.erase(done, m_workers.end());
    }
    ended.clear();
    try {
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::jthread starter([this, tasks, done](std::stop_token stop) {
            StartWorkers(stop, tasks);
            done->store(true);
        });
        m_starters.push_back(Starter{std::move(done), std::move(starter)});
    } catch (const std::system_error&) {
        // No thread to be had (resources exhausted): nothing runs, Start may be tried again.
        m_events.AppendLog(kGrabNotStartedLine);
        for (const GrabTask& task : tasks)
            m_events.ShowStatus(task.id,
                                TaskState{TaskStatus::Failed, {}, kWorkerNotStartedReason});
        m_events.SetStartEnabled(true);
    }
}

bool GrabLoop::NeedsLogin(const std::stop_token& stop) {
    if (m_login.EverLoggedIn())
        return false; // a lost login is the workers' to notice: they query on, order nothing
    // The cookies may hold a login made before this run's watch knew of it: ask the site once.
    const LoginCheck check = m_client.CheckLogin(stop);
    if (check == LoginCheck::LoggedIn) {
        m_login.LoggedIn();
        return false;
    }
    if (check != LoginCheck::LoggedOut || stop.stop_requested())
        return false; // no answer: the order's own login check decides later
    m_events.AppendLog(kLoginFirstLine);
    m_events.LoginNeeded();
    return true;
}

bool GrabLoop::RunningLocked(int id) const {
    return std::any_of(m_workers.begin(), m_workers.end(),
                       [id](const Worker& w) { return w.id == id && !w.ended->load(); });
}

void GrabLoop::StartWorkers(const std::stop_token& stop, const std::vector<GrabTask>& tasks) {
    const bool waitForLogin = NeedsLogin(stop);
    // Workers wait until the start line is out, so that no worker's report (a quick success on a
    // loaded machine) can come before it.
    auto gate = std::make_shared<StartGate>();
    int started = 0;
    std::size_t failed = 0;
    for (const GrabTask& task : tasks) {
        std::lock_guard lock(m_workersMutex);
        if (stop.stop_requested() ||
            std::find(m_cancelled.begin(), m_cancelled.end(), task.id) != m_cancelled.end()) {
            // Stop asks the workers started so far to end, which ends their wait.
            m_events.ShowStatus(task.id, TaskState{TaskStatus::Stopped, {}, {}});
            continue;
        }
        if (RunningLocked(task.id))
            continue; // one worker per task, however often Start is asked
        auto ended = std::make_shared<std::atomic<bool>>(false);
        try {
            std::jthread thread([this, id = task.id, row = task.row, gate, ended,
                                 waitForLogin](std::stop_token workerStop) {
                if (gate->WaitOpen(workerStop))
                    RunWorker(workerStop, id, row, waitForLogin);
                else
                    m_events.ShowStatus(id, TaskState{TaskStatus::Stopped, {}, {}});
                ended->store(true);
            });
            m_workers.push_back(Worker{task.id, std::move(ended), std::move(thread)});
            ++started;
        } catch (const std::system_error&) {
            // This task stays stopped; the others are still tried.
            ++failed;
            m_events.AppendLog(WorkerNotStartedLine(task.id));
            m_events.ShowStatus(task.id,
                                TaskState{TaskStatus::Failed, {}, kWorkerNotStartedReason});
        }
    }
    if (stop.stop_requested())
        return;
    if (started == 0 && failed > 0) {
        m_events.AppendLog(kGrabNotStartedLine);
        m_events.SetStartEnabled(true);
        return;
    }
    m_events.AppendLog(GrabStartedLine(started));
    gate->Open();
    // The starter's last job, beside the workers' first queries.
    if (started > 0 && m_pauses.warmConnections > 0)
        m_client.WarmConnections(m_pauses.warmConnections, stop);
}

void GrabLoop::Stop() {
    StopAll();
    m_events.SetStartEnabled(true);
}

void GrabLoop::StopAll() {
    for (Starter& starter : m_starters)
        starter.thread.request_stop();
    m_starters.clear(); // joined
    std::vector<Worker> workers;
    {
        std::lock_guard lock(m_workersMutex);
        workers.swap(m_workers);
    }
    // Ask all first so they wind down together, then wait.
    for (auto& worker : workers) {
        worker.thread.request_stop();
    }
    for (auto& worker : workers) {
        worker.thread.join();
    }
}

void GrabLoop::StopTask(int id) {
    std::vector<Worker> mine;
    {
        std::lock_guard lock(m_workersMutex);
        m_cancelled.push_back(id); // a starter still at work skips it
        const auto theirs = std::stable_partition(m_workers.begin(), m_workers.end(),
                                                  [id](const Worker& w) { return w.id != id; });
        std::move(theirs, m_workers.end(), std::back_inserter(mine));
        m_workers.erase(theirs, m_workers.end());
    }
    for (auto& worker : mine) {
        worker.thread.request_stop();
        worker.thread.join();
    }
}

bool GrabLoop::IsRunning(int id) const {
    std::lock_guard lock(m_workersMutex);
    return RunningLocked(id);
}

std::size_t GrabLoop::WorkerCount() const {
    std::lock_guard lock(m_workersMutex);
    return m_workers.size();
}

template <typename Text>
bool GrabLoop::CountDown(const std::stop_token& stop, int id,
                         std::chrono::steady_clock::time_point until, Text text) {
    for (auto now = std::chrono::steady_clock::now(); now < until;
         now = std::chrono::steady_clock::now()) {
        const long long seconds = SecondsUntil(until, now);
        m_events.ShowStatus(id, TaskState{TaskStatus::Running, {}, text(seconds)});
        const auto untilNext = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - now - std::chrono::seconds(seconds - 1));
        if (!PauseFor(stop, std::max(untilNext, std::chrono::milliseconds(1)))) {
            return false;
        }
    }
    return true;
}

bool GrabLoop::WaitWhileHeld(const std::stop_token& stop, int id) {
    if (!m_client.UnpaidOrderHeld()) {
        if (m_holdNoted.exchange(false)) {
            m_events.AppendLog(kUnpaidReleasedLine);
        }
        return true;
    }
    if (!m_holdNoted.exchange(true)) {
        // Seen on the unfinished-order page: the site is asked again only after a while.
        {
            std::lock_guard lock(m_holdMutex);
            m_nextHoldCheck = std::chrono::steady_clock::now() + m_pauses.unpaidCheckEvery;
        }
        m_events.AppendLog(UnpaidHoldLine({}));
    }
    m_events.ShowStatus(id, TaskState{TaskStatus::Running, {}, kUnpaidHoldRowText});
    while (m_client.UnpaidOrderHeld()) {
        bool mine = false;
        {
            std::lock_guard lock(m_holdMutex);
            const auto now = std::chrono::steady_clock::now();
            if (now >= m_nextHoldCheck) {
                m_nextHoldCheck = now + m_pauses.unpaidCheckEvery;
                mine = true;
            }
        }
        if (mine) {
            // The answer clears the hold once the order is paid or cancelled.
            std::string answer;
            m_client.QueryUnfinishedOrders(answer, stop);
        }
        if (!PauseFor(stop, std::min(m_pauses.unpaidCheckEvery, std::chrono::milliseconds(200)))) {
            return false;
        }
    }
    if (m_holdNoted.exchange(false)) {
        m_events.AppendLog(kUnpaidReleasedLine);
    }
    m_events.ShowStatus(id, TaskState{TaskStatus::Running, {}, {}});
    return true;
}

void GrabLoop::RunWorker(std::stop_token stop, int id, const TaskRow& row, bool waitForLogin) {
    ActiveCount active(m_active);
    // The task's state when the worker ends, however it ends: stopped unless an outcome came.
    TaskState finalState{TaskStatus::Stopped, {}, {}};
    struct ReportEnd {
        GrabEvents& events;
        int id;
        const TaskState& state;
        ~ReportEnd() { events.ShowStatus(id, state); }
    } reportEnd{m_events, id, finalState};
    if ((waitForLogin || m_login.IsLoggedOut()) && !m_login.Active()) {
        // Nothing is queried for a login that is not there yet.
        m_events.ShowStatus(id, TaskState{TaskStatus::LoginWait, {}, {}});
        if (!m_login.WaitActive(stop))
            return;
    }
    m_events.ShowStatus(id, TaskState{TaskStatus::Running, {}, {}});
    GrabRequest request = ParseTaskRow(row);
    const std::vector<SeatChoice> plan = BuildSeatPlan(row.seatOrder, request.trainCode);
    for (const auto& seat : plan) {
        request.seatPlan.push_back(seat.code);
    }
    const int student = StudentFlagFor(OrderTicketType(request));
    const std::vector<OrderPassenger> passengers = PassengersOf(request);
    TrainRow train;
    int attempts = 0;
    // Every task on this route reads the answers of one stream.
    const std::shared_ptr<QueryStream> stream =
        m_streams.Join(QueryRoute{request.trainDate, request.fromTelecode, request.toTelecode,
                                  student, m_pauses.shareRoutes ? 0 : id});
    std::uint64_t seen = 0;
    bool limited = false; // the row says the site pushed back
    bool wishNoted = false;
    // The account's passengers, as far as the client knows them; a missing one ends the task
    // (the log, the window and the row say who).
    auto passengersOk = [&] {
        bool waiting = false;
        const OrderPassenger* missing = nullptr;
        for (const OrderPassenger& p : passengers) {
            const BookingClient::PassengerCheck check =
                m_client.CheckPassenger(p.passengerName, p.idType, p.idNumber);
            waiting = waiting || check == BookingClient::PassengerCheck::Waiting;
            if (check == BookingClient::PassengerCheck::Missing && missing == nullptr)
                missing = &p;
        }
        if (missing == nullptr) {
            return waiting ? BookingClient::PassengerCheck::Waiting
                           : BookingClient::PassengerCheck::Listed;
        }
        finalState = TaskState{TaskStatus::Failed, {}, kPassengerMissingReason};
        GrabRequest named = request;
        named.passengerName = missing->passengerName;
        named.companions.clear();
        m_events.AppendLog(PassengerMissingLine(named));
        m_events.PassengerMissing(id, named);
        return BookingClient::PassengerCheck::Missing;
    };
    // A task that waits for an opening checks its passengers as it begins to wait and on every
    // wake (a new login's list as soon as it is there). One that grabs now checks them before its
    // orders: a login as the right account meanwhile lets it order.
    auto keepWaiting = [&] { return passengersOk() != BookingClient::PassengerCheck::Missing; };
    // A start time given by hand: nothing is queried before it.
    bool waited = false;
    OpeningAim aim;
    if (!AwaitOpening(stop, id, nullptr, row.startTime, waited, aim, keepWaiting)) {
        return;
    }
    bool aimed = waited;

    std::chrono::milliseconds nextPause = m_pauses.afterEmptyPass;
    // A refused order step costs a pause that grows with every refusal in a row.
    Backoff refusalPause;
    bool refusing = false;
    int busyConfirms = 0; // 系统繁忙 at the confirmation, in a row

    while (!stop.stop_requested()) {
        if (m_login.IsLoggedOut()) {
            // Logged out by the traveller: nothing is queried until the next login.
            m_events.ShowStatus(id, TaskState{TaskStatus::LoginWait, {}, {}});
            if (!m_login.WaitActive(stop))
                return;
            m_events.ShowStatus(id, TaskState{TaskStatus::Running, {}, {}});
        }
        if (!WaitWhileHeld(stop, id)) {
            return;
        }
        ++attempts;
        m_events.ShowAttempts(id, attempts);
        const std::optional<StreamAnswer> answer = stream->Next(
            stop, seen, nextPause, aimed ? std::optional(StreamAim{aim.notBefore}) : std::nullopt);
        if (!answer || stop.stop_requested()) {
            return;
        }
        seen = answer->number;
        if (answer->reply->pushback != Pushback::None) {
            // No order step while the site pushes back; the row counts down to the stream's
            // next try, which the first worker back sends.
            limited = true;
            aimed = false;
            aim.reservation.reset();
            for (auto now = std::chrono::steady_clock::now(); now < answer->retryAt;
                 now = std::chrono::steady_clock::now()) {
                const long long seconds = SecondsUntil(answer->retryAt, now);
                m_events.ShowStatus(id,
                                    TaskState{TaskStatus::Running, {}, PushbackRowText(seconds)});
                const auto untilNext = std::chrono::duration_cast<std::chrono::milliseconds>(
                    answer->retryAt - now - std::chrono::seconds(seconds - 1));
                if (!PauseFor(stop, std::max(untilNext, std::chrono::milliseconds(1)))) {
                    return;
                }
            }
            continue;
        }
        if (limited) {
            limited = false;
            m_events.ShowStatus(id, TaskState{TaskStatus::Running, {}, {}});
        }
        const std::string result = ParseOneTrain(answer->reply->answer, request.trainCode, train);
        if (result != "成功" && !IsTrainList(answer->reply->answer)) {
            // A spoiled answer (garbage, cut off, the site busy) is the route's, not this
            // train's: the stream asks again after its pause, for every task on it.
            nextPause = m_pauses.afterEmptyPass;
            continue;
        }
        if (result != "成功") {
            aimed = false;
            aim.reservation.reset();
            if (!PauseFor(stop, m_pauses.afterFailedQuery)) {
                return;
            }
            continue;
        }
        if (!AwaitOpening(stop, id, &train, row.startTime, waited, aim, keepWaiting)) {
            return;
        }
        if (waited) {
            aimed = true;
            continue; // the query that reaches the site just after the opening
        }
        // Just after the opening a row may still show 起售 (a query a little early, a cached
        // answer): the stream is asked again at once rather than after the usual pause, in the
        // budget's second held for it. Once the row shows the sale, the others have the budget.
        const bool justPassed = OpeningJustPassed(train, m_client.Clock());
        if (!justPassed) {
            aimed = false;
            aim.reservation.reset();
        }
        std::string refusal; // the site's text when the pass's last order was refused
        for (const auto& seat : plan) {
            if (m_login.IsLost()) {
                break; // no order without a login; the queries go on until it is back
            }
            if (!ShowsSeats(train, seat) || !HasSeatsFor(train.*seat.count, passengers.size())) {
                continue;
            }
            // After a login as another account a passenger of the task may not be there: the
            // site would refuse every order, so the task ends and says who.
            const BookingClient::PassengerCheck check = passengersOk();
            if (check == BookingClient::PassengerCheck::Waiting) {
                break; // the new account's list is on its way
            }
            if (check == BookingClient::PassengerCheck::Missing) {
                return;
            }
            TakeTrainValues(request, train, seat.code);
            const std::uint64_t login = m_login.Generation();
            const OrderOutcome outcome = m_client.SubmitOrder(request, m_backTrainDate, stop);
            if (!request.wishNote.empty() && !wishNoted) {
                // Once per task: every later order of it goes the same way.
                wishNoted = true;
                m_events.AppendLog(request.wishNote + "\r\n");
            }
            if (refusing && !outcome.Is(OrderOutcomeKind::Refused) && !outcome.stopped) {
                // The site takes this client's order steps again.
                refusing = false;
                refusalPause.Reset();
                m_events.AppendLog(RefusalEndLine(request));
            }
            if (outcome.Is(OrderOutcomeKind::LoginLost)) {
                // Said once for the whole engine, not per worker and query.
                if (m_login.Lost(login)) {
                    m_events.AppendLog(kLoginLostLine);
                    m_events.LoginLost(login);
                }
                break;
            }
            if (outcome.Is(OrderOutcomeKind::Ordered)) {
                // Reported at once, before the text message: the list keeps it from now on.
                finalState = TaskState{TaskStatus::Succeeded, request.orderId, {}};
                m_events.ShowStatus(id, finalState);
                m_events.AppendLog(GrabSuccessLine(request));
                m_events.OrderPlaced(request);
                const SmsChoice::Value sms = m_smsChoice.Get();
                if (sms.notify) {
                    const SmsOutcome sent =
                        m_sms.SendSms(sms.mobile,
                                      GrabSuccessMessage(PassengerNames(request), request.trainDate,
                                                         request.trainCode),
                                      stop);
                    if (!sent.error.empty()) {
                        m_events.AppendLog(SmsNotSentLine(sent.error));
                    }
                }
                if (seat.code == "1") {
                    m_events.SetStartEnabled(true);
                }
                return;
            }
            if (outcome.Is(OrderOutcomeKind::PassengerMissing)) {
                finalState = TaskState{TaskStatus::Failed, {}, kPassengerMissingReason};
                m_events.AppendLog(PassengerMissingLine(request));
                return;
            }
            if (outcome.Is(OrderOutcomeKind::HandOver)) {
                // Only a browser can go on (the site asks for its slide check): said once, and
                // the task ends instead of asking again and again.
                finalState = TaskState{TaskStatus::ManualCheck, {}, {}};
                m_events.AppendLog(outcome.result);
                return;
            }
            if (outcome.Is(OrderOutcomeKind::MayExist)) {
                // Queued but not confirmed here: the order may exist on the site.
                finalState = TaskState{TaskStatus::ManualCheck, {}, {}};
                m_events.AppendLog(GrabManualCheckLine(request));
                return;
            }
            if (outcome.Is(OrderOutcomeKind::Stopped) || stop.stop_requested()) {
                return;
            }
            const bool busy = outcome.Refused(OrderRefusal::BusyAtConfirm);
            const bool refusedClient = outcome.Is(OrderOutcomeKind::ClientRefused);
            if (refusedClient || (busy && ++busyConfirms >= m_pauses.busyConfirmsToStop)) {
                // Asking again would only hammer the site: the traveller goes on in the browser.
                finalState = TaskState{TaskStatus::Failed, {}, kClientRefusedReason};
                m_events.AppendLog(ClientRefusedLine(
                    request, refusedClient ? "订单页面被转到了网站的错误页" : outcome.siteText));
                m_events.ClientRefused(id);
                return;
            }
            if (!busy) {
                busyConfirms = 0;
            }
            if (outcome.Refused(OrderRefusal::UnpaidOrder)) {
                // Every task of this login waits for the order to be paid or cancelled.
                m_client.HoldForUnpaidOrder(true);
                if (!m_holdNoted.exchange(true)) {
                    {
                        std::lock_guard lock(m_holdMutex);
                        m_nextHoldCheck =
                            std::chrono::steady_clock::now() + m_pauses.unpaidCheckEvery;
                    }
                    m_events.AppendLog(UnpaidHoldLine(outcome.siteText));
                }
                break;
            }
            if (outcome.Is(OrderOutcomeKind::Refused)) {
                // The next seat type of this query may still be taken; the pause comes when the
                // pass ends on a refusal.
                refusal = outcome.siteText;
                continue;
            }
            refusal.clear();
        }
        if (!refusal.empty()) {
            if (!refusing) {
                refusing = true;
                m_events.AppendLog(RefusalStartLine(request, refusal));
            }
            const auto until = std::chrono::steady_clock::now() + refusalPause.Next();
            if (!CountDown(stop, id, until,
                           [&](long long seconds) { return RefusalRowText(refusal, seconds); })) {
                return;
            }
            m_events.ShowStatus(id, TaskState{TaskStatus::Running, {}, {}});
        }
        nextPause = justPassed ? std::min(m_pauses.afterEmptyPass, std::chrono::milliseconds(20))
                               : m_pauses.afterEmptyPass;
    }
}

} // namespace ta
