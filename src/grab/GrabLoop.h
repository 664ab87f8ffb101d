#pragma once
// The grab engine: one worker thread per task that queries its train again and again and orders
// the first wanted seat type that shows seats. Start and Stop are called from one thread (the
// window's); everything else runs on the engine's own threads. A task never has two workers.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "booking/TrainRow.h"
#include "grab/LoginWatch.h"
#include "grab/OpeningChecks.h"
#include "grab/QueryBudget.h"
#include "grab/QueryStream.h"
#include "grab/TaskRow.h"
#include "grab/WaitlistStep.h"

namespace ta {

// A task handed to the engine: its row, the number that names it in every report, and what
// became of its 候补 so far (one on the site already is not submitted again).
struct GrabTask {
    int id = 0;
    TaskRow row;
    WaitlistState waitlist{};
};

class BookingClient;
class GrabEvents;
class SmsChoice;
class SmsGateway;
struct OpeningAim;
struct OrderOutcome;
struct SeatChoice;
struct StreamAnswer;
struct WorkerRun;

struct GrabPauses {
    // After a query that did not give the train: keeps an unlisted train from being hammered.
    std::chrono::milliseconds afterFailedQuery{5000};
    // After a pass over the seat plan that ordered nothing: the pace of a route's query stream.
    std::chrono::milliseconds afterEmptyPass{200};
    // Remaining-ticket queries a second at most, all routes together (0: no limit).
    int maxQueriesPerSecond = 5;
    // Tasks on one route share its query stream; false gives every task its own (measurements).
    bool shareRoutes = true;
    // Kept-alive connections opened at Start (after the workers), so that an order finds one.
    std::size_t warmConnections = 2;
    // While an unpaid order holds the tasks, the site's unfinished orders are asked this often
    // (by one worker for all) to see whether it was paid or cancelled.
    std::chrono::milliseconds unpaidCheckEvery{10000};
    // The site answering 系统繁忙 to the confirmation this many times in a row refuses the client.
    int busyConfirmsToStop = 3;
    // How often the account's 候补 lists are asked while a task's 候补 waits (all tasks together).
    std::chrono::milliseconds waitlistWatchEvery{60000};
};

class GrabLoop {
public:
    // `backTrainDate` is the day the program started (yyyy-MM-dd), sent with every order.
    GrabLoop(BookingClient& client, const SmsGateway& sms, const SmsChoice& smsChoice,
             GrabEvents& events, std::string backTrainDate, GrabPauses pauses = {});
    // Ends every worker and waits for them; the window is not told.
    ~GrabLoop();

    GrabLoop(const GrabLoop&) = delete;
    GrabLoop& operator=(const GrabLoop&) = delete;

    // Disables Start and returns at once (never waiting for an earlier starter, which may be
    // waiting for the site); a starter thread starts a worker for every task whose id has no
    // running worker, then logs GrabStartedLine. Workers of an earlier Start keep
    // running. Before any login of this run the starter asks the site once: logged out, it logs
    // kLoginFirstLine, reports LoginNeeded, and the workers wait for LoggedIn() before they query.
    // A thread the system cannot give is logged and its task reported failed; with no worker
    // started Start is enabled again.
    void Start(std::vector<GrabTask> tasks);
    // The same with ids 1 … n for rows[0 … n-1].
    void Start(const std::vector<TaskRow>& rows);

    // Ends every worker (pauses and requests in flight are abandoned), waits for them, empties
    // the worker list and enables Start. A worker stopped after its order was queued still logs
    // the line that asks the traveller to look the order up.
    void Stop();

    // Ends the worker of task `id` (if it has one) and waits for it; the others run on.
    void StopTask(int id);
    // Task `id` has a worker that has not ended.
    bool IsRunning(int id) const;

    // Workers in the list (ended ones stay there until Stop or the next Start).
    std::size_t WorkerCount() const;
    // Workers whose loop has not ended yet.
    int ActiveWorkers() const { return m_active.load(); }

    // The login as the workers see it. When an order's checkUser shows it gone, the first worker
    // to see it logs kLoginLostLine and reports LoginLost once; every worker then queries on but
    // orders nothing until LoggedIn() is called for a new login (its cookies are in the client).
    LoginWatch& Login() { return m_login; }

    // The tasks' 候补 wishes and the account's one unpaid 候补.
    WaitlistDesk& Waitlist() { return m_waitlist; }

    // Query streams held by running workers now.
    std::size_t StreamCount() const { return m_streams.Count(); }

private:
    struct Worker {
        int id = 0;
        std::shared_ptr<std::atomic<bool>> ended;
        std::jthread thread;
    };

    void StopAll();
    void StartWorkers(const std::stop_token& stop, const std::vector<GrabTask>& tasks);
    bool NeedsLogin(const std::stop_token& stop);
    bool RunningLocked(int id) const;
    // The worker of one task: it waits for a login when there is none, reads the task once,
    // waits for a start time given by hand, then takes turns until it ends (GrabLoopWorker.cpp).
    void RunWorker(std::stop_token stop, int id, const TaskRow& row, bool waitForLogin);
    // The task's order request, seat plan and passengers, and the route's stream joined.
    void ReadTask(WorkerRun& run, const TaskRow& row);
    // One answer of the route and what follows from it; false when the worker ends.
    bool GrabTurn(WorkerRun& run);
    // The answer names the train: its opening waited for, then a pass over the seat plan and
    // the pause after it; false when the worker ends.
    bool OnTrain(WorkerRun& run);

    // What a seat type's turn in a pass leaves to the pass (GrabLoopOrder.cpp).
    enum class SeatTurn { NextSeat, EndPass, EndWorker };
    // One pass over the seat plan; `refusal` keeps the site's text when the pass's last order was
    // refused. False when the worker ends.
    bool OrderPass(WorkerRun& run, std::string& refusal);
    SeatTurn TryOrder(WorkerRun& run, const SeatChoice& seat, std::string& refusal);
    // What the order's outcome means for the task.
    SeatTurn ReadOutcome(WorkerRun& run, const SeatChoice& seat, const OrderOutcome& outcome,
                         std::uint64_t login, std::string& refusal);
    // The outcome ends the task (ordered, perhaps ordered, a passenger missing, only a browser
    // can go on, stopped, the client refused); the row and the log say how.
    bool EndsTask(WorkerRun& run, const SeatChoice& seat, const OrderOutcome& outcome);
    // Ordered: the row, the log, the window and the text message say so.
    void ReportOrdered(WorkerRun& run, const SeatChoice& seat);
    // The pass ended on a refusal: the row counts down a pause that grows with every refusal in
    // a row; false when stopped.
    bool PauseAfterRefusal(WorkerRun& run, const std::string& refusal);

    // The worker's waits (GrabLoopWaits.cpp, GrabLoopOpening.cpp).
    // Before a query: a logout by the traveller and an unpaid order are waited out; false when
    // stopped.
    bool AwaitQueryTurn(WorkerRun& run);
    // The site pushed back: the row counts down to the stream's next try; false when stopped.
    bool WaitOutPushback(WorkerRun& run, const StreamAnswer& answer);
    // Waits for the opening `train` shows (or the start time given by hand) when it lies ahead on
    // the site's clock; `waited` says whether it did, and `aim` then holds the query after it.
    // False when stopped, or when `keepWaiting` said no.
    bool AwaitOpening(const std::stop_token& stop, int id, const TrainRow* train,
                      const std::string& startTime, bool& waited, OpeningAim& aim,
                      const std::function<bool()>& keepWaiting);
    // While an unpaid order of the account holds the tasks: the row says so, one worker at a time
    // asks the site whether it is still there, and the log says once when the hold starts and
    // once when it ends. False when stopped.
    bool WaitWhileHeld(const std::stop_token& stop, int id);
    // The log says once that an unpaid order holds the tasks (with the site's text, when it gave
    // one); the site is asked again only after a while.
    void NoteHold(const std::string& siteText);
    // The row counts down to `until` with `text(seconds)`; false when stopped.
    bool CountDown(const std::stop_token& stop, int id, std::chrono::steady_clock::time_point until,
                   const std::function<std::string(long long)>& text);

    BookingClient& m_client;
    const SmsGateway& m_sms;
    const SmsChoice& m_smsChoice;
    GrabEvents& m_events;
    const std::string m_backTrainDate;
    const GrabPauses m_pauses;

    struct Starter {
        std::shared_ptr<std::atomic<bool>> done;
        std::jthread thread;
    };
    std::vector<Starter> m_starters;   // Start and Stop alone touch the list (one thread)
    mutable std::mutex m_workersMutex; // guards m_workers: the starter appends, Stop empties
    std::vector<Worker> m_workers;
    std::vector<int> m_cancelled; // tasks stopped alone while a starter may still start them
    std::atomic<int> m_active{0};
    LoginWatch m_login;
    OpeningChecks m_openingChecks;
    std::atomic<bool> m_holdNoted{false}; // the log said the unpaid order holds the tasks
    std::mutex m_holdMutex;               // guards m_nextHoldCheck
    std::chrono::steady_clock::time_point m_nextHoldCheck{};
    QueryBudget m_budget;
    QueryStreams m_streams;
    WaitlistDesk m_waitlist;
};

} // namespace ta
