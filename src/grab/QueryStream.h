#pragma once
// One query stream per route (date, stations, purpose): the grab workers of every task on the
// route share its answers, so one request per pause serves them all. A worker that wants an answer
// newer than the one it saw, when none is fresh and none is on its way, asks for one; the request
// goes out on one of the stream's own sender threads, so no worker is tied to a transfer. A
// request held by the site longer than about a pause does not blind the route, not even a task
// alone on it: the next ask goes out meanwhile (a few requests at most on their way), and an
// answer that comes after a newer one is dropped. A request runs on when the worker that asked
// is stopped (the others may want it); the last worker to leave the stream ends them. When the
// site pushes back the stream waits (Backoff) before it asks again, and says so once when it
// starts and once when it ends.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "booking/BookingClient.h"
#include "grab/Backoff.h"
#include "grab/QueryBudget.h"

namespace ta {

// The route a stream queries; tasks with equal routes share one.
struct QueryRoute {
    std::string date;     // yyyy-MM-dd
    std::string from, to; // telecodes
    int student = 0;      // StudentFlagFor the ticket type
    int separate = 0;     // non-zero: a stream of its own (measurements without sharing)
    auto operator<=>(const QueryRoute&) const = default;
};

// One answer of a stream.
struct StreamAnswer {
    std::uint64_t number = 0; // counts the stream's answers from 1
    std::shared_ptr<const QueryReply> reply;
    std::chrono::steady_clock::time_point sentAt;
    // While pushed back: when the stream asks again.
    std::chrono::steady_clock::time_point retryAt;
};

// A request aimed at a sale opening: only an answer sent at `notBefore` or later will do, and
// the budget serves it in its reserved second (QueryBudget::Reservation).
struct StreamAim {
    std::chrono::steady_clock::time_point notBefore;
};

class QueryStream {
public:
    using Fetch = std::function<QueryReply(const QueryRoute&, std::stop_token)>;
    using Log = std::function<void(const std::string&)>;

    QueryStream(QueryRoute route, Fetch fetch, QueryBudget& budget, Log log,
                Backoff backoff = Backoff());
    // Ends the requests on their way and waits for the sender threads.
    ~QueryStream();
    QueryStream(const QueryStream&) = delete;
    QueryStream& operator=(const QueryStream&) = delete;

    const QueryRoute& Route() const { return m_route; }
    // The next answer after answer number `seen`: the newest when it was sent no longer than
    // `pause` ago (or while a pushback lasts), else a new one, sent by the caller when no other
    // is on its way and the last was sent `pause` ago (the back-off's wait while pushed back).
    // nullopt when stopped.
    std::optional<StreamAnswer> Next(const std::stop_token& stop, std::uint64_t seen,
                                     std::chrono::milliseconds pause,
                                     const std::optional<StreamAim>& aim = std::nullopt);
    // Requests this stream sent.
    std::uint64_t Sent() const;

    // A request on its way this long (or a pause, when longer) counts as held.
    static constexpr std::chrono::milliseconds kHeldAfter{200};
    // Requests on their way at once, held ones included.
    static constexpr int kMostInFlight = 3;

private:
    using InFlight = std::multiset<std::chrono::steady_clock::time_point>;
    struct Job {
        InFlight::iterator entry; // its place in m_inFlight
        bool aimed = false;
    };
    // Puts a request on its way (m_mutex held); a sender thread sends it, or the caller when no
    // thread can be had.
    void Ask(std::unique_lock<std::mutex>& lock, const std::stop_token& stop, bool aimed);
    void SenderLoop();
    void Send(std::unique_lock<std::mutex>& lock, const std::stop_token& stop, const Job& job);
    bool FreshLocked(std::uint64_t seen, std::chrono::milliseconds pause,
                     std::chrono::steady_clock::time_point now,
                     const std::optional<StreamAim>& aim) const;

    const QueryRoute m_route;
    const Fetch m_fetch;
    QueryBudget& m_budget;
    const Log m_log;

    mutable std::mutex m_mutex; // guards the members below
    std::condition_variable_any m_changed;
    Backoff m_backoff;
    StreamAnswer m_last;
    // When each request on its way was asked for.
    InFlight m_inFlight;
    std::uint64_t m_version = 0; // changes with every request sent or answered
    bool m_pushedBack = false;
    std::chrono::steady_clock::time_point m_pushedSince{};
    std::uint64_t m_sent = 0;
    std::stop_source m_end; // the stream's requests end with it
    std::condition_variable_any m_work;
    std::deque<Job> m_jobs; // requests no sender thread has taken yet
    std::size_t m_idleSenders = 0;
    std::vector<std::thread> m_senders; // at most kMostInFlight
};

// The streams of one grab engine: a stream lives while a worker holds it.
class QueryStreams {
public:
    QueryStreams(QueryStream::Fetch fetch, QueryBudget& budget, QueryStream::Log log)
        : m_fetch(std::move(fetch)), m_budget(budget), m_log(std::move(log)) {}
    std::shared_ptr<QueryStream> Join(const QueryRoute& route);
    // Streams held by a worker now.
    std::size_t Count() const;

private:
    QueryStream::Fetch m_fetch;
    QueryBudget& m_budget;
    QueryStream::Log m_log;
    mutable std::mutex m_mutex;
    std::map<QueryRoute, std::weak_ptr<QueryStream>> m_streams;
};

} // namespace ta
