#include "grab/GrabLoop.h"

#include <condition_variable>
#include <memory>
#include <system_error>

#include "booking/BookingClient.h"
#include "grab/GrabEvents.h"
#include "grab/GrabTexts.h"
#include "booking/SeatCodes.h"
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

struct ActiveCount {
    explicit ActiveCount(std::atomic<int>& count) : m_count(count) { ++m_count; }
    ~ActiveCount() { --m_count; }
    std::atomic<int>& m_count;
};

} // namespace

GrabLoop::GrabLoop(BookingClient& client, const SmsGateway& sms, const SmsChoice& smsChoice,
                   GrabEvents& events, std::string backTrainDate, GrabPauses pauses)
    : m_client(client), m_sms(sms), m_smsChoice(smsChoice), m_events(events),
      m_backTrainDate(std::move(backTrainDate)), m_pauses(pauses) {}

GrabLoop::~GrabLoop() {
    StopAll();
}

void GrabLoop::Start(std::vector<TaskRow> rows) {
    m_events.SetStartEnabled(false);
    // A previous starter only starts threads; it is done or nearly so.
    if (m_starter.joinable()) {
        m_starter.join();
    }
    try {
        m_starter = std::jthread(
            [this, rows = std::move(rows)](std::stop_token stop) { StartWorkers(stop, rows); });
    } catch (const std::system_error&) {
        // No thread to be had (resources exhausted): nothing runs, Start may be tried again.
        m_events.AppendLog(kGrabNotStartedLine);
        m_events.SetStartEnabled(true);
    }
}

void GrabLoop::StartWorkers(const std::stop_token& stop, const std::vector<TaskRow>& rows) {
    // Workers wait until the start line is out, so that no worker's report (a quick success on a
    // loaded machine) can come before it.
    auto gate = std::make_shared<StartGate>();
    std::size_t started = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::lock_guard lock(m_workersMutex);
        if (stop.stop_requested()) {
            return; // Stop asks the workers started so far to end, which ends their wait
        }
        const int number = static_cast<int>(i) + 1;
        try {
            m_workers.emplace_back(
                [this, number, row = rows[i], gate](std::stop_token workerStop) {
                    if (gate->WaitOpen(workerStop)) {
                        RunWorker(workerStop, number, row);
                    }
                });
            ++started;
        } catch (const std::system_error&) {
            // This row stays stopped; the others are still tried.
            m_events.AppendLog(WorkerNotStartedLine(number));
        }
    }
    if (started == 0 && !rows.empty()) {
        m_events.AppendLog(kGrabNotStartedLine);
        m_events.SetStartEnabled(true);
        return;
    }
    m_events.AppendLog(kGrabStartedLine);
    gate->Open();
}

void GrabLoop::Stop() {
    StopAll();
    m_events.SetStartEnabled(true);
}

void GrabLoop::StopAll() {
    if (m_starter.joinable()) {
        m_starter.request_stop();
        m_starter.join();
    }
    std::vector<std::jthread> workers;
    {
        std::lock_guard lock(m_workersMutex);
        workers.swap(m_workers);
    }
    // Ask all first so they wind down together, then wait.
    for (auto& worker : workers) {
        worker.request_stop();
    }
    for (auto& worker : workers) {
        worker.join();
    }
}

std::size_t GrabLoop::WorkerCount() const {
    std::lock_guard lock(m_workersMutex);
    return m_workers.size();
}

void GrabLoop::RunWorker(std::stop_token stop, int number, TaskRow row) {
    ActiveCount active(m_active);
    // The row's status when the worker ends, however it ends: stopped unless an outcome came.
    const char* finalStatus = kTaskStopped;
    struct ReportEnd {
        GrabEvents& events;
        int number;
        const char*& status;
        ~ReportEnd() { events.ShowStatus(number, status); }
    } reportEnd{m_events, number, finalStatus};
    m_events.ShowStatus(number, kTaskRunning);
    GrabRequest request = ParseTaskRow(row);
    const std::vector<SeatChoice> plan = BuildSeatPlan(row.seatOrder, request.trainCode);
    for (const auto& seat : plan) {
        request.seatPlan.push_back(seat.code);
    }
    const int student = StudentFlagFor(request.ticketType);
    TrainRow train;
    int attempts = 0;

    while (!stop.stop_requested()) {
        ++attempts;
        m_events.ShowAttempts(number, attempts);
        const std::string result =
            m_client.QueryTrain(student, request.trainDate, request.fromTelecode,
                                request.toTelecode, request.trainCode, train, stop);
        if (stop.stop_requested()) {
            return;
        }
        if (result != "成功") {
            if (!PauseFor(stop, m_pauses.afterFailedQuery)) {
                return;
            }
            continue;
        }
        for (const auto& seat : plan) {
            if (m_login.IsLost()) {
                break; // no order without a login; the queries go on until it is back
            }
            if (seat.count == nullptr || !IsAvailable(train.*seat.count)) {
                continue;
            }
            request.trainNo = train.trainNo;
            request.trainLocation = train.trainLocation;
            request.secretStr = train.secretStr;
            request.leftTicket = train.leftTicket;
            request.bedLevelInfo = train.bedLevelInfo;
            request.seatDiscountInfo = train.seatDiscountInfo;
            request.seatType = seat.code;
            const std::uint64_t login = m_login.Generation();
            const OrderOutcome outcome = m_client.SubmitOrder(request, m_backTrainDate, stop);
            if (outcome.loginLost) {
                // Said once for the whole engine, not per worker and query.
                if (m_login.Lost(login)) {
                    m_events.AppendLog(kLoginLostLine);
                    m_events.LoginLost();
                }
                break;
            }
            if (outcome.result == "成功") {
                finalStatus = kTaskSucceeded;
                m_events.AppendLog(GrabSuccessLine(request));
                m_events.OrderPlaced(request);
                const SmsChoice::Value sms = m_smsChoice.Get();
                if (sms.notify) {
                    const SmsOutcome sent =
                        m_sms.SendSms(sms.mobile,
                                      GrabSuccessMessage(request.passengerName, request.trainDate,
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
            if (outcome.handOver) {
                // Only a browser can go on (the site asks for its slide check): said once, and
                // the task ends instead of asking again and again.
                finalStatus = kTaskManualCheck;
                m_events.AppendLog(outcome.result);
                return;
            }
            if (outcome.result.find("手动") != std::string::npos ||
                (outcome.stopped && outcome.confirmSent)) {
                // Queued but not confirmed here: the order may exist on the site.
                finalStatus = kTaskManualCheck;
                m_events.AppendLog(GrabManualCheckLine(request));
                return;
            }
            if (outcome.stopped || stop.stop_requested()) {
                return;
            }
        }
        if (!PauseFor(stop, m_pauses.afterEmptyPass)) {
            return;
        }
    }
}

} // namespace ta
