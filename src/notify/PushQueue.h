#pragma once
// The phone push channels behind one queue on a thread of its own: Post returns at once, so that
// sending never holds a grab worker or the window. Each notice goes to every configured channel
// at the same time, each send within the time limit of the settings. A channel that fails is
// logged once, with the reason, until it sends again; no secret is ever in the log.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "notify/PushSender.h"

namespace ta {

struct ChannelResult {
    PushChannel channel;
    PushResult result;
};

// Sends `notice` on every configured channel at once and waits for all of them.
std::vector<ChannelResult> SendToAll(const PushTarget& target, const Notice& notice,
                                     const std::stop_token& stop = {});

class PushQueue {
public:
    // `log` gets whole log lines (ending in "\r\n"), on the queue's thread.
    using Log = std::function<void(const std::string& line)>;
    // Every channel's result of one notice, on the queue's thread.
    using Done = std::function<void(const std::vector<ChannelResult>&)>;

    PushQueue(PushTarget target, Log log);
    // Ends the send in flight at once; notices still queued are dropped.
    ~PushQueue();

    PushQueue(const PushQueue&) = delete;
    PushQueue& operator=(const PushQueue&) = delete;

    // Some channel is configured.
    bool HasChannels() const { return !m_channels.empty(); }
    const std::vector<PushChannel>& Channels() const { return m_channels; }

    // Queues the notice for every channel; `done` (if any) gets the results.
    void Post(Notice notice, Done done = {});
    // Tests: waits until everything posted so far was sent (or failed).
    void WaitIdle();

private:
    struct Item {
        Notice notice;
        Done done;
    };

    void Run(std::stop_token stop);
    void LogOnce(const ChannelResult& result);

    const PushTarget m_target;
    const std::vector<PushChannel> m_channels;
    const Log m_log;
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::deque<Item> m_items;
    bool m_busy = false;
    std::map<PushChannel, bool> m_failing; // logged as failing, not sent since
    std::jthread m_thread;                 // last: it starts once the rest is there
};

// "推送失败（Bark）：服务拒绝：…" as the log says it.
std::string PushFailedLine(const ChannelResult& result);

} // namespace ta
