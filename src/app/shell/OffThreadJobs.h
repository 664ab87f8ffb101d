#pragma once
// The worker threads of a window controller: each runs one request off the window's thread and
// posts its result back. Finished ones are dropped when the next one starts; the rest are asked
// to stop and joined by StopAndJoin() or with the object.

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

namespace ta {

class OffThreadJobs {
public:
    OffThreadJobs() = default;
    ~OffThreadJobs();
    OffThreadJobs(const OffThreadJobs&) = delete;
    OffThreadJobs& operator=(const OffThreadJobs&) = delete;

    void Run(std::function<void(std::stop_token)> work);
    // Waits until every job started so far has finished.
    void Wait();
    // Asks every job to stop and waits for them: a controller calls it first in its destructor,
    // so no job outlives the members it uses.
    void StopAndJoin();

private:
    struct Job {
        std::shared_ptr<std::atomic<bool>> done;
        std::jthread thread;
    };
    std::vector<Job> m_jobs;
};

} // namespace ta
