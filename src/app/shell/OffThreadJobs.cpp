/*
 * Keeps each job's thread beside a shared done flag, so Run can drop finished jobs without waiting
 * for running ones.
 */
#include "app/shell/OffThreadJobs.h"

namespace ta {

OffThreadJobs::~OffThreadJobs() {
    StopAndJoin();
}

void OffThreadJobs::Run(std::function<void(std::stop_token)> work) {
    std::erase_if(m_jobs, [](const Job& job) { return job.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The thread shares ownership of the flag, because its Job may move within the vector while it
    // runs.
    m_jobs.push_back(Job{done, std::jthread([work = std::move(work), done](std::stop_token stop) {
                             work(stop);
                             done->store(true);
                         })});
}

void OffThreadJobs::Wait() {
    for (Job& job : m_jobs)
        if (job.thread.joinable())
            job.thread.join();
}

void OffThreadJobs::StopAndJoin() {
    for (Job& job : m_jobs)
        job.thread.request_stop();
    m_jobs.clear(); // joins
}

} // namespace ta
