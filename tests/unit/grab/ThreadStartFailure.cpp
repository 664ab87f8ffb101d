// The grab engine when the system gives no more threads. pthread_create is replaced in this
// executable so that a test can make it fail, as it does when resources are exhausted.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "booking/BookingClient.h"
#include "config/Settings.h"
#include "grab/GrabEvents.h"
#include "grab/GrabLoop.h"
#include "grab/GrabTexts.h"
#include "grab/SmsChoice.h"
#include "net/CookieJar.h"
#include "net/HttpSession.h"
#include "notify/SmsGateway.h"

namespace {
// Threads that may still be created before pthread_create fails; negative: no limit.
std::atomic<int> g_threadsLeft{-1};
} // namespace

// The dynamic linker finds a definition in the executable before the one in the system library, so
// threads started through std::thread pass through here as well. C linkage keeps the symbol name
// the same.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    // RTLD_NEXT looks up the definition after this one; a plain call by name would end up here
    // again. The lookup runs once, at the first call.
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    for (int left = g_threadsLeft.load(); left >= 0;) {
        if (left == 0) {
            // std::thread turns this error code into a std::system_error. The count stays at 0, so
            // later calls fail too until a test sets it anew.
            return EAGAIN;
        }
        // Claims one of the threads left, even when several callers compete. A failed exchange
        // loads the current count into left and the loop decides again: from 2, two calls pass and
        // the third gets EAGAIN.
        if (g_threadsLeft.compare_exchange_weak(left, left - 1)) {
            break;
        }
    }
    return real(thread, attr, start, arg);
}

namespace ta {
namespace {

// Keeps what the engine reports so that a test can compare it afterwards. Reports may come from
// the engine's threads while the test reads, so both lists are touched only under the mutex.
class Recorder : public GrabEvents {
public:
    void AppendLog(const std::string& line) override {
        {
            std::lock_guard lock(m_mutex);
            m_log.push_back(line);
        }
        m_changed.notify_all();
    }
    void ShowAttempts(int, int) override {}
    void SetStartEnabled(bool enabled) override {
        std::lock_guard lock(m_mutex);
        m_enabled.push_back(enabled);
    }
    // Searches the whole log, so a line that arrived before the call counts too. Returns false if
    // it has not come within 20 seconds, which keeps a failing test from hanging.
    bool WaitForLine(const std::string& line) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] {
            return std::find(m_log.begin(), m_log.end(), line) != m_log.end();
        });
    }
    // Returns a copy, so the caller can compare it without holding the lock.
    std::vector<std::string> Log() {
        std::lock_guard lock(m_mutex);
        return m_log;
    }
    std::vector<bool> Enabled() {
        std::lock_guard lock(m_mutex);
        return m_enabled;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_log;
    std::vector<bool> m_enabled;
};

class ThreadStartFailure : public ::testing::Test {
protected:
    ~ThreadStartFailure() override {
        // The limit is shared by the whole process, and a failed ASSERT leaves a test before it
        // lifts the limit. Lifting it here keeps it from reaching the next test.
        g_threadsLeft = -1;
        m_loop.reset();
    }

    static TaskRow Row() {
        return TaskRow{"G1",
                       {"北京南", "VNP"},
                       {"上海虹桥", "AOH"},
                       "2030-01-01",
                       {TaskPassenger{"张三",
                                      {"成人", "1"},
                                      {"成人票", "1"},
                                      {"中国居民身份证", "1"},
                                      "110101199001011237"}},
                       {"二等座"}};
    }

    // Nothing listens there: a worker that does start only fails its queries.
    CookieJar m_jar;
    BookingClient m_client{"http://127.0.0.1:1", HttpSession(m_jar)};
    SmsGateway m_sms{Settings{}};
    SmsChoice m_choice;
    Recorder m_events;
    // Declared last because it is built from the members above; they exist before it and outlive
    // it.
    std::unique_ptr<GrabLoop> m_loop = std::make_unique<GrabLoop>(
        m_client, m_sms, m_choice, m_events, "2029-12-01",
        GrabPauses{std::chrono::milliseconds(50), std::chrono::milliseconds(20)});
};

// With no thread at all, the failure shows within Start itself, so the log can be read right after
// it without waiting. Start is disabled first and enabled again once the starter fails.
TEST_F(ThreadStartFailure, NoStarterThreadLogsItAndLeavesStartEnabled) {
    g_threadsLeft = 0;
    m_loop->Start({Row(), Row()});
    g_threadsLeft = -1;
    EXPECT_EQ(m_events.Log(), std::vector<std::string>{kGrabNotStartedLine});
    EXPECT_EQ(m_events.Enabled(), (std::vector<bool>{false, true}));
    EXPECT_EQ(m_loop->WorkerCount(), 0u);
    m_loop->Stop();
}

TEST_F(ThreadStartFailure, RowsWithoutAThreadStayStoppedAndTheOthersRun) {
    // The starter creates the workers after Start may have returned, so the limit has to stay in
    // force until the line awaited below has appeared.
    g_threadsLeft = 2; // the starter and worker 1
    m_loop->Start({Row(), Row(), Row()});
    ASSERT_TRUE(m_events.WaitForLine(GrabStartedLine(1)));
    g_threadsLeft = -1;
    // The failed rows are logged before the line with the number of running workers, so once that
    // line is there the list is complete.
    EXPECT_EQ(m_events.Log(),
              (std::vector<std::string>{WorkerNotStartedLine(2), WorkerNotStartedLine(3),
                                        GrabStartedLine(1)}));
    EXPECT_EQ(m_loop->WorkerCount(), 1u);
    // One worker is running, so starting stays disabled; a true here would allow a second start
    // beside it.
    EXPECT_EQ(m_events.Enabled(), std::vector<bool>{false});
    m_loop->Stop();
    EXPECT_EQ(m_loop->WorkerCount(), 0u);
}

// The starter runs but gets no worker. It logs each row and then the same line as when it could
// not start itself.
TEST_F(ThreadStartFailure, NoWorkerAtAllEnablesStartAgain) {
    g_threadsLeft = 1; // the starter only
    m_loop->Start({Row(), Row()});
    ASSERT_TRUE(m_events.WaitForLine(kGrabNotStartedLine));
    g_threadsLeft = -1;
    m_loop->Stop();
    EXPECT_EQ(m_events.Log(),
              (std::vector<std::string>{WorkerNotStartedLine(1), WorkerNotStartedLine(2),
                                        kGrabNotStartedLine}));
    // This list is read after Stop and holds true twice, so enabling an already enabled start is
    // expected here.
    EXPECT_EQ(m_events.Enabled(), (std::vector<bool>{false, true, true}));
}

} // namespace
} // namespace ta
