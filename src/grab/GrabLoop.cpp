#include "grab/GrabLoop.h"

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>

#include "booking/BookingClient.h"
#include "grab/GrabEvents.h"
#include "grab/GrabLoopWorker.h"
#include "grab/GrabTexts.h"

namespace ta {

namespace {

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
          m_budget, [this](const std::string& line) { m_events.AppendLog(line); }),
      m_waitlist(pauses.waitlistWatchEvery) {}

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
        m_waitlist.SetState(task.id, task.waitlist); // a 候补 already made is watched, not redone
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

} // namespace ta
