#include "notify/PushQueue.h"

namespace ta {

std::vector<ChannelResult> SendToAll(const PushTarget& target, const Notice& notice,
                                     const std::stop_token& stop) {
    const std::vector<PushChannel> channels = ConfiguredChannels(target.notify);
    std::vector<ChannelResult> results;
    for (PushChannel channel : channels)
        results.push_back({channel, {}});
    {
        // One thread a channel: a slow service never delays the others.
        std::vector<std::jthread> sends;
        for (ChannelResult& slot : results) {
            try {
                sends.emplace_back([&slot, &target, &notice, &stop] {
                    slot.result = SendPush(slot.channel, target, notice, stop);
                });
            } catch (const std::system_error&) {
                slot.result = SendPush(slot.channel, target, notice, stop);
            }
        }
    }
    return results;
}

std::string PushFailedLine(const ChannelResult& result) {
    return std::string("推送失败（") + ChannelName(result.channel) + "）：" +
           ResultText(result.result) + "\r\n";
}

PushQueue::PushQueue(PushTarget target, Log log)
    : m_target(std::move(target)), m_channels(ConfiguredChannels(m_target.notify)),
      m_log(std::move(log)), m_thread([this](std::stop_token stop) { Run(stop); }) {}

PushQueue::~PushQueue() {
    m_thread.request_stop();
    m_changed.notify_all();
}

void PushQueue::Post(Notice notice, Done done) {
    if (m_channels.empty()) {
        if (done)
            done({});
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(Item{std::move(notice), std::move(done)});
    }
    m_changed.notify_all();
}

void PushQueue::WaitIdle() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_items.empty() && !m_busy; });
}

void PushQueue::Run(std::stop_token stop) {
    for (;;) {
        Item item;
        {
            std::unique_lock lock(m_mutex);
            if (!m_changed.wait(lock, stop, [this] { return !m_items.empty(); }))
                return;
            item = std::move(m_items.front());
            m_items.pop_front();
            m_busy = true;
        }
        const std::vector<ChannelResult> results = SendToAll(m_target, item.notice, stop);
        if (stop.stop_requested())
            return;
        for (const ChannelResult& result : results)
            LogOnce(result);
        if (item.done)
            item.done(results);
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
        }
        m_changed.notify_all();
    }
}

void PushQueue::LogOnce(const ChannelResult& result) {
    bool& failing = m_failing[result.channel];
    if (result.result.kind == PushResult::Kind::Sent) {
        failing = false;
        return;
    }
    if (failing)
        return;
    failing = true;
    if (m_log)
        m_log(PushFailedLine(result));
}

} // namespace ta
