#pragma once
// The grab engine: one worker thread per task row that queries its train again and again and
// orders the first wanted seat type that shows seats. Start and Stop are called from one thread
// (the window's); everything else runs on the engine's own threads.

#include <atomic>
#include <chrono>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "booking/TrainRow.h"
#include "grab/LoginWatch.h"
#include "grab/TaskRow.h"

namespace ta {

class BookingClient;
class GrabEvents;
class SmsChoice;
class SmsGateway;

struct GrabPauses {
    // After a query that did not give the train: keeps an unlisted train from being hammered.
    std::chrono::milliseconds afterFailedQuery{5000};
    // After a pass over the seat plan that ordered nothing.
    std::chrono::milliseconds afterEmptyPass{200};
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

    // Disables Start and returns at once; a starter thread starts worker n (from 1) for rows[n-1]
    // and then logs "抢票开始！". Workers of an earlier Start keep running. A thread the system
    // cannot give is logged and its row stays stopped; with no worker running Start is enabled.
    void Start(std::vector<TaskRow> rows);

    // Ends every worker (pauses and requests in flight are abandoned), waits for them, empties
    // the worker list and enables Start. A worker stopped after its order was queued still logs
    // the line that asks the traveller to look the order up.
    void Stop();

    // Workers in the list (ended ones stay there until Stop).
    std::size_t WorkerCount() const;
    // Workers whose loop has not ended yet.
    int ActiveWorkers() const { return m_active.load(); }

    // The login as the workers see it. When an order's checkUser shows it gone, the first worker
    // to see it logs kLoginLostLine and reports LoginLost once; every worker then queries on but
    // orders nothing until LoggedIn() is called for a new login (its cookies are in the client).
    LoginWatch& Login() { return m_login; }

private:
    void StopAll();
    void StartWorkers(const std::stop_token& stop, const std::vector<TaskRow>& rows);
    void RunWorker(std::stop_token stop, int number, TaskRow row);
    // Waits for the opening `train` shows (or the start time given by hand) when it lies ahead on
    // the site's clock; `waited` says whether it did. False when stopped.
    bool AwaitOpening(const std::stop_token& stop, int number, const TrainRow* train,
                      const std::string& startTime, bool& waited);

    BookingClient& m_client;
    const SmsGateway& m_sms;
    const SmsChoice& m_smsChoice;
    GrabEvents& m_events;
    const std::string m_backTrainDate;
    const GrabPauses m_pauses;

    std::jthread m_starter;
    mutable std::mutex m_workersMutex; // guards m_workers: the starter appends, Stop empties
    std::vector<std::jthread> m_workers;
    std::atomic<int> m_active{0};
    LoginWatch m_login;
};

} // namespace ta
