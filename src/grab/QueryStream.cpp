#include "grab/QueryStream.h"

#include <algorithm>
#include <system_error>

#include "grab/GrabTexts.h"

namespace ta {

QueryStream::QueryStream(QueryRoute route, Fetch fetch, QueryBudget& budget, Log log,
                         Backoff backoff)
    : m_route(std::move(route)), m_fetch(std::move(fetch)), m_budget(budget), m_log(std::move(log)),
      m_backoff(backoff) {}

QueryStream::~QueryStream() {
    m_end.request_stop();
    for (std::thread& sender : m_senders) {
        sender.join();
    }
}

std::uint64_t QueryStream::Sent() const {
    std::lock_guard lock(m_mutex);
    return m_sent;
}

bool QueryStream::FreshLocked(std::uint64_t seen, std::chrono::milliseconds pause,
                              std::chrono::steady_clock::time_point now,
                              const std::optional<StreamAim>& aim) const {
    if (m_last.number <= seen || (aim && m_last.sentAt < aim->notBefore)) {
        return false;
    }
    return m_pushedBack ? now < m_last.retryAt : now - m_last.sentAt <= pause;
}

std::optional<StreamAnswer> QueryStream::Next(const std::stop_token& stop, std::uint64_t seen,
                                              std::chrono::milliseconds pause,
                                              const std::optional<StreamAim>& aim) {
    const auto held = std::max(pause, std::chrono::milliseconds(kHeldAfter));
    std::unique_lock lock(m_mutex);
    // The answer to a request this call asked for, or waited for (aimed early enough), serves
    // however long the site took over it: it is the newest there is.
    using TimePoint = std::chrono::steady_clock::time_point;
    std::optional<TimePoint> asked, awaited;
    const auto serves = [&] {
        if (m_last.number <= seen) {
            return false;
        }
        if (asked && m_last.sentAt >= *asked) {
            return true;
        }
        return awaited && m_last.sentAt >= *awaited && (!aim || m_last.sentAt >= aim->notBefore);
    };
    while (!stop.stop_requested()) {
        const auto now = std::chrono::steady_clock::now();
        if (FreshLocked(seen, pause, now, aim) || serves()) {
            return m_last;
        }
        const std::uint64_t before = m_version;
        if (!m_inFlight.empty()) {
            awaited = std::min(awaited.value_or(TimePoint::max()), *m_inFlight.rbegin());
        }
        if (m_inFlight.size() >= static_cast<std::size_t>(kMostInFlight)) {
            m_changed.wait(lock, stop, [&] { return m_version != before; });
            continue;
        }
        if (!m_inFlight.empty() && now < *m_inFlight.rbegin() + held) {
            // Woken by its answer, or when it has taken long enough to count as held.
            m_changed.wait_until(lock, stop, *m_inFlight.rbegin() + held,
                                 [&] { return m_version != before; });
            continue;
        }
        const auto due =
            m_last.number == 0 ? now : (m_pushedBack ? m_last.retryAt : m_last.sentAt + pause);
        if (now >= due) {
            asked = now;
            Ask(lock, stop, aim.has_value());
            continue;
        }
        // Woken early when another worker's request brings an answer.
        m_changed.wait_until(lock, stop, due, [&] { return m_version != before; });
    }
    return std::nullopt;
}

void QueryStream::Ask(std::unique_lock<std::mutex>& lock, const std::stop_token& stop, bool aimed) {
    const Job job{m_inFlight.insert(std::chrono::steady_clock::now()), aimed};
    ++m_version;
    if (m_idleSenders <= m_jobs.size()) {
        try {
            m_senders.emplace_back([this] { SenderLoop(); });
        } catch (const std::system_error&) {
            // No thread to be had (resources exhausted): the caller sends it and waits for it.
            Send(lock, stop, job);
            return;
        }
    }
    m_jobs.push_back(job);
    m_work.notify_one();
}

void QueryStream::SenderLoop() {
    const std::stop_token end = m_end.get_token();
    std::unique_lock lock(m_mutex);
    while (!end.stop_requested()) {
        ++m_idleSenders;
        m_work.wait(lock, end, [this] { return !m_jobs.empty(); });
        --m_idleSenders;
        if (m_jobs.empty()) {
            return; // the stream ends
        }
        const Job job = m_jobs.front();
        m_jobs.pop_front();
        Send(lock, end, job);
    }
}

void QueryStream::Send(std::unique_lock<std::mutex>& lock, const std::stop_token& stop,
                       const Job& job) {
    lock.unlock();
    bool heldBack = false;
    const bool slot = m_budget.Acquire(stop, &heldBack, job.aimed);
    if (heldBack && m_budget.TakeStretchNotice()) {
        m_log(QueryBudgetLine(m_budget.PerSecond()));
    }
    const auto sentAt = std::chrono::steady_clock::now();
    QueryReply reply;
    if (slot) {
        reply = m_fetch(m_route, stop);
    }
    lock.lock();
    m_inFlight.erase(job.entry);
    ++m_version;
    m_changed.notify_all(); // another worker of the stream may ask now
    if (!slot || stop.stop_requested()) {
        return;
    }
    ++m_sent;
    if (m_last.number > 0 && sentAt < m_last.sentAt) {
        return; // a request sent after it was answered first
    }
    const auto now = std::chrono::steady_clock::now();
    StreamAnswer answer;
    answer.number = m_last.number + 1;
    answer.sentAt = sentAt;
    if (reply.pushback != Pushback::None) {
        const std::chrono::milliseconds wait = m_backoff.Next();
        answer.retryAt = now + wait;
        if (!m_pushedBack) {
            m_pushedBack = true;
            m_pushedSince = sentAt;
            m_log(PushbackStartLine(m_route.date, m_route.from, m_route.to, reply.pushback,
                                    SecondsUntil(answer.retryAt, now)));
        }
    } else if (m_pushedBack && reply.answered) {
        m_pushedBack = false;
        m_backoff.Reset();
        m_log(PushbackEndLine(
            m_route.date, m_route.from, m_route.to,
            std::chrono::duration_cast<std::chrono::seconds>(sentAt - m_pushedSince).count()));
    } else if (m_pushedBack) {
        // No answer while pushed back: the wait goes on growing.
        answer.retryAt = now + m_backoff.Next();
    }
    answer.reply = std::make_shared<const QueryReply>(std::move(reply));
    m_last = answer;
}

std::shared_ptr<QueryStream> QueryStreams::Join(const QueryRoute& route) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_streams, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<QueryStream>& slot = m_streams[route];
    // A worker can let go of its stream without taking this mutex, so even an entry that survived
    // the clean-up above may have expired by now; lock() then gives null, as it does for a new
    // route.
    std::shared_ptr<QueryStream> stream = slot.lock();
    if (!stream) {
        stream = std::make_shared<QueryStream>(route, m_fetch, m_budget, m_log);
        slot = stream;
    }
    return stream;
}

std::size_t QueryStreams::Count() const {
    std::lock_guard lock(m_mutex);
    std::size_t live = 0;
    // Entries of streams nobody holds stay in the map until the next Join, so its size could be
    // too high.
    for (const auto& [route, stream] : m_streams) {
        live += stream.expired() ? 0 : 1;
    }
    return live;
}

} // namespace ta
